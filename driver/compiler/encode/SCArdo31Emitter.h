#pragma once
#include "SCLostramEmitter.h"

namespace sc {

// Compiler family 6: the formats of the previous generation with its own
// opcode table.
class SCArdo31Emitter : public SCLostramEmitter {
public:
    using SCLostramEmitter::SCLostramEmitter;

protected:
    int OpcodeTable() const override { return 3; }
};

} // namespace sc

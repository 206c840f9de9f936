#pragma once
// Folds half-precision conversions into the buffer and image loads and the
// buffer stores that produce or consume them, and takes a fold back where
// only a round trip through 16 bits is left.
#include "ir/SCOperandUseMap.h"

#include <cstdint>

namespace sc {

class Compiler;
class SCInst;

class FoldD16MemoryConversions {
public:
    explicit FoldD16MemoryConversions(Compiler& compiler);

    // Walks every instruction once; the use map over the graph is built at
    // the first memory access. A graph in which no image or buffer access
    // was made is not walked.
    // True when anything changed.
    bool Run();

    bool CanNarrowLoad(SCInst* load);
    bool CanWidenLoad(SCInst* load, uint32_t* components);

private:
    void NarrowLoad(SCInst* load);
    void WidenLoad(SCInst* load);
    void NarrowStore(SCInst* store);
    void Users(const SCOperand* op);
    // Replaces a use by another operand slot, keeping the use map current.
    void Retarget(SCInst* user, uint32_t slot, SCOperand* op, uint16_t subLoc, uint16_t size);
    void Drop(SCInst* inst);
    SCInst* NewInst(uint32_t opcode, int dstSize);

    Compiler& c_;
    SCOperandUseMap uses_;
    SCUseList list_;
    bool changed_ = false;
};

// A conversion to half precision with no modifier that would change the
// value a 16-bit memory form stores.
bool IsPlainConversion624(const SCInst& inst);

} // namespace sc

#pragma once
#include "SCExpander.h"

namespace sc {

// The first expansion stage, right after the stage inputs are read. It walks
// each block in place, so what a visit inserts after the visited instruction
// is visited in the same run. It expands the 32-bit vector integer divisions
// and remainders the target cannot encode; the 16-bit ones stay, and the
// encoder refuses an opcode the target cannot run.
class SCExpanderFirst : public SCExpander {
public:
    using SCExpander::SCExpander;

    bool Run() override;
    void VisitVectorOp2(SCInstVectorOp2& inst) override;
};

} // namespace sc

#pragma once

#include <cstdint>

namespace sc {

class SCInst;

// The hardware joins memory instructions that follow one another into one
// clause. Where the program marks its clauses with notes (vector memory:
// kinds 2/3 and 8/9, scalar memory: 4/5), a wait state keeps a marked
// clause apart from a memory instruction outside it and from a clause
// right before or after it. One walk per block, in encoding order.
class SCClauseSeparation {
public:
    // The state a block starts in: that of the first predecessor (in list
    // order) that ends with a clause note; vector memory wins over scalar.
    void EnterBlock(bool vectorNoteBefore, bool scalarNoteBefore);
    // The wait states (0 or 1) needed before `inst`, an emittable
    // instruction, and the state after it.
    uint32_t WaitStatesBefore(const SCInst& inst);
    // Whether the last instruction walked was a vector-memory (scalar-memory)
    // clause note: what the block's successors start from.
    bool EndsWithVectorNote() const { return lastVectorNote_; }
    bool EndsWithScalarNote() const { return lastScalarNote_; }

private:
    bool prevVectorNote_ = false;
    bool prevScalarNote_ = false;
    bool prevFreeVector_ = false;
    bool prevFreeScalar_ = false;
    bool inVectorClause_ = false;
    bool inScalarClause_ = false;
    bool lastVectorNote_ = false;
    bool lastScalarNote_ = false;
};

} // namespace sc

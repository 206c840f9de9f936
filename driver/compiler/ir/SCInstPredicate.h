#pragma once
// Which instructions an analysis is to ignore: the lane-variance marking
// never marks an instruction its predicate accepts, and marking does not
// pass through it.
#include "support/ArenaVector.h"

namespace sc {

class SCInst;

class SCInstPredicate {
public:
    virtual bool Test(const SCInst* inst) const = 0;

protected:
    ~SCInstPredicate() = default;
};

namespace Uniform {

// Ignores nothing.
class SCInstPredicateFalse final : public SCInstPredicate {
public:
    bool Test(const SCInst*) const override { return false; }
};

} // namespace Uniform

// Ignores the instructions of its list: a caller that knows some values
// are the same in every lane (a system input taken as uniform) lists their
// definitions.
class SCInstPredicateInitInst final : public SCInstPredicate {
public:
    explicit SCInstPredicateInitInst(Arena* arena) : insts(arena) {}
    bool Test(const SCInst* inst) const override {
        for (uint32_t i = 0; i < insts.Size(); ++i)
            if (insts.At(i) == inst) return true;
        return false;
    }

    ArenaVector<SCInst*> insts;
};

} // namespace sc

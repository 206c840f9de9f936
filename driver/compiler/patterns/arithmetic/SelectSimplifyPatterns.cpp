// A select of one value twice, or under a constant lane mask, is a move; the
// AND of a value with select(0, 0xffffffff, m) is select(0, value, m), the
// common form of a compare's result used as a bit mask.
#include "arithmetic/SelectSimplifyPatterns.h"

#include "PatternGraphBuilders.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSelect = 609, kMove = 824, kAnd = 553;
constexpr uint64_t kAllOnes32 = 0xFFFFFFFFu;

// Match: S0 = select exact (a, b, m), root, where `shape` fixes which of the
// three are the same or constant. Replace: T0 = move of the arm that is
// selected, taking S0's result.
class SelectToMove : public PeepholePattern {
public:
    enum Shape { kSameArms, kMaskZero, kMaskAllOnes };

    SelectToMove(PeepholePatternIndex& index, int32_t number, Shape shape) : PeepholePattern(index, number) {
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* sel = CreateSourceInst(0, kSelect);
        SCOperand* result = RootResult(index, *sel);
        SCOperand* a = Value(index, *sel, 0);
        if (shape == kSameArms) {
            Read(*sel, 1, a);
            index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        } else {
            index.AddSrcOperand(*sel, 1, OPERAND_NONE);
            LaneMaskImmediate(index, *sel, 2, shape == kMaskAllOnes);
        }
        SCInst* move = CreateTargetInst(0, kMove, 1);
        TakeOver(index, *move, result);
        Feed(index, *move, 0, sel, shape == kMaskAllOnes ? 1 : 0);
    }
};

class PatternCndmaskToMov : public SelectToMove {
public:
    explicit PatternCndmaskToMov(PeepholePatternIndex& index) : SelectToMove(index, 132, kSameArms) {}
    const char* ClassName() const override { return "PatternCndmaskToMov"; }
};

class PatternCndmaskFalseToMov : public SelectToMove {
public:
    explicit PatternCndmaskFalseToMov(PeepholePatternIndex& index) : SelectToMove(index, 133, kMaskZero) {}
    const char* ClassName() const override { return "PatternCndmaskFalseToMov"; }
};

class PatternCndmaskTrueToMov : public SelectToMove {
public:
    explicit PatternCndmaskTrueToMov(PeepholePatternIndex& index) : SelectToMove(index, 134, kMaskAllOnes) {}
    const char* ClassName() const override { return "PatternCndmaskTrueToMov"; }
};

// Match: S0 = select (0, 0xffffffff, m) or (0xffffffff, 0, m); S1 = AND
// exact (S0, x), root. Replace: T0 = select (0, x, m) or (x, 0, m), taking
// S1's result. The AND is commutative: x is its other source either way.
class MaskSelectAndToSelect : public PeepholePattern {
public:
    MaskSelectAndToSelect(PeepholePatternIndex& index, int32_t number, bool onesWhereSet)
        : PeepholePattern(index, number) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* sel = CreateSourceInst(0, kSelect);
        SCOperand* mask = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
        Immediate(index, *sel, 0, onesWhereSet ? 0 : kAllOnes32);
        Immediate(index, *sel, 1, onesWhereSet ? kAllOnes32 : 0);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        SCInst* andInst = CreateSourceInst(1, kAnd);
        SCOperand* result = RootResult(index, *andInst);
        Read(*andInst, 0, mask);
        index.AddSrcOperand(*andInst, 1, OPERAND_NONE);

        SCInst* t = CreateTargetInst(0, kSelect, 3);
        TakeOver(index, *t, result);
        const uint32_t kept = onesWhereSet ? 1 : 0;
        Immediate(index, *t, 1 - kept, 0);
        Feed(index, *t, kept, andInst, 1);
        Feed(index, *t, 2, sel, 2);
    }
};

class PatternCndmask01AndToCndmask : public MaskSelectAndToSelect {
public:
    explicit PatternCndmask01AndToCndmask(PeepholePatternIndex& index) : MaskSelectAndToSelect(index, 135, true) {}
    const char* ClassName() const override { return "PatternCndmask01AndToCndmask"; }
};

class PatternCndmask10AndToCndmask : public MaskSelectAndToSelect {
public:
    explicit PatternCndmask10AndToCndmask(PeepholePatternIndex& index) : MaskSelectAndToSelect(index, 136, false) {}
    const char* ClassName() const override { return "PatternCndmask10AndToCndmask"; }
};

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 133: return arena.New<PatternCndmaskToMov>(index);
    case 134: return arena.New<PatternCndmaskFalseToMov>(index);
    case 135: return arena.New<PatternCndmaskTrueToMov>(index);
    case 136: return arena.New<PatternCndmask01AndToCndmask>(index);
    case 137: return arena.New<PatternCndmask10AndToCndmask>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{133, 137}};

} // namespace

const PatternFamily kSelectSimplifyPatterns{"select simplification", kPositions, 1, Construct};

} // namespace sc

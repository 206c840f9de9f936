// (a < 0) or (b < 0) is (a | b) < 0; compare(k, b) is compare(b, k) under
// the mirrored condition; a compare of a 0.0/1.0 select of another compare
// against its own negation is that compare again (or its complement); the
// float test of b >= 0 minus a >= 0 minus 0.5 is not (b >= 0) or (a >= 0); and
// whether a lane is the first set lane of a mask is 1 << first set bit ANDed
// with the mask.
#include "arithmetic/CompareCombinePatterns.h"

#include "IRContext.h"
#include "PatternCompareEval.h"
#include "PatternGraphBuilders.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"
#include "SCTargetInfo.h"

#include <initializer_list>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSelect = 609, kCmpI32 = 604, kCmpF32 = 601, kAddF32 = 540, kOr = 851;
constexpr uint32_t kMaskAnd = 60, kMaskOr = 67, kMaskOfExec = 343, kFirstSetBit = 408, kLaneIndex = 304,
                   kShiftLeft64 = 432;
constexpr uint32_t kEQ = 1, kNE = 2, kGE = 4, kLT = 5, kLE = 6, kNGE = 9, kNLE = 11;
constexpr uint64_t kConditionTolerated = 0x1, kFloatModeTolerated = 0x20;
constexpr uint64_t kOneF = 0x3F800000, kMinusHalfF = 0xBF000000;
// The compares the swap serves, in the order of its opcode list.
constexpr std::initializer_list<uint32_t> kCompares = {603, 604, 605, 606, 607, 608, 600, 601, 602};

const SCInst* Matched(const PeepholeContext& ctx, const SCInst* patternInst) {
    return ctx.matcher != nullptr && patternInst != nullptr ? ctx.matcher->BoundInst(*patternInst) : nullptr;
}
SCInst* Made(const PeepholeContext& ctx, const SCInst* patternInst) {
    return ctx.matcher != nullptr && patternInst != nullptr ? ctx.matcher->BoundInst(*patternInst) : nullptr;
}

void SetCondition(SCInst& compare, uint32_t condition) {
    if (compare.IsCompare()) static_cast<SCInstVectorOpc&>(compare).compareCondition = condition;
}

// The new compare of a target takes the float mode of a matched one.
void CopyFloatMode(const SCInst* from, SCInst* to) {
    if (from == nullptr || to == nullptr || from->AsVectorAlu() == nullptr || to->AsVectorAlu() == nullptr) return;
    to->AsVectorAlu()->denormMode = from->AsVectorAlu()->denormMode;
}

class ComparePattern : public PeepholePattern {
protected:
    using PeepholePattern::PeepholePattern;

    // A compare of the pattern under a fixed condition (0: tolerated).
    SCInst* NewCompare(int32_t i, uint32_t opcode, uint32_t condition, uint64_t tolerance) {
        SCInst* cmp = CreateSourceInst(i, opcode);
        SetCondition(*cmp, condition);
        SCInstPatternDescData::Of(*cmp)->attributeTolerance = tolerance;
        return cmp;
    }
    SCInst* NewTargetCompare(int32_t i, uint32_t opcode, uint32_t condition) {
        SCInst* cmp = CreateTargetInst(i, opcode, 2);
        SetCondition(*cmp, condition);
        return cmp;
    }
    // A new lane mask or vector temporary written by a target.
    static SCOperand* NewResult(PeepholePatternIndex& index, SCInst& target, uint32_t kind, int size) {
        return index.AddDstOperand(target, 0, kind, size, 0);
    }
    static void ReadNew(PeepholePatternIndex& index, SCInst& target, uint32_t slot, SCOperand* made) {
        index.AddSrcOperand(target, slot, OPERAND_NONE);
        target.SetSrcOperand(slot, made);
    }
};

// (a < 0) or (b < 0), signed: (a | b) < 0.
class PatternCmpCmpOrToOrCmp : public ComparePattern {
public:
    explicit PatternCmpCmpOrToOrCmp(PeepholePatternIndex& index) : ComparePattern(index, 47) {
        InitSourceInsts(3);
        InitTargetInsts(2);
        SCOperand* masks[2] = {};
        for (int32_t i = 0; i < 2; ++i) {
            SCInst* cmp = NewCompare(i, kCmpI32, kLT, 0);
            masks[i] = SourceResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8, 1);
            index.AddSrcOperand(*cmp, 0, OPERAND_NONE);
            Immediate(index, *cmp, 1, 0);
        }
        SCInst* either = CreateSourceInst(2, kMaskOr);
        SCOperand* result = RootResult(index, *either, OPERAND_LANE_MASK_TEMP, 8);
        Read(*either, 0, masks[0]);
        Read(*either, 1, masks[1]);

        SCInst* bits = CreateTargetInst(0, kOr, 2);
        SCOperand* both = NewResult(index, *bits, OPERAND_VECTOR_TEMP, 4);
        Feed(index, *bits, 0, SourceInst(0), 0);
        Feed(index, *bits, 1, SourceInst(1), 0);
        SCInst* sign = NewTargetCompare(1, kCmpI32, kLT);
        TakeOver(index, *sign, result);
        ReadNew(index, *sign, 0, both);
        Immediate(index, *sign, 1, 0);
    }
    const char* ClassName() const override { return "PatternCmpCmpOrToOrCmp"; }
    void Rewrite(PeepholeContext& ctx) override {
        if (SCInst* sign = Made(ctx, TargetInst(1))) SetCondition(*sign, kLT);
    }
};

// compare(k, b): compare(b, k) under the mirrored condition, unless b is an
// immediate too.
class PatternCmpSwapOperands : public ComparePattern {
public:
    explicit PatternCmpSwapOperands(PeepholePatternIndex& index) : ComparePattern(index, 48) {
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* cmp = NewCompare(0, 603, 0, kConditionTolerated | kFloatModeTolerated);
        SetOpcodeList(index, *cmp, kCompares);
        SCOperand* result = RootResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8);
        index.AddSrcOperand(*cmp, 0, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*cmp, 1, OPERAND_NONE);

        // Equality holds both ways: the support check needs a condition every
        // compare type encodes.
        SCInst* t = NewTargetCompare(0, 603, kEQ);
        SetOpcodeList(index, *t, kCompares);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, cmp, 1);
        Feed(index, *t, 1, cmp, 0);
    }
    const char* ClassName() const override { return "PatternCmpSwapOperands"; }
    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* cmp = Matched(ctx, SourceInst(0));
        const SCOperand* b = cmp != nullptr ? cmp->GetSrcOperand(1) : nullptr;
        return b != nullptr && !b->IsImmediate();
    }
    void Rewrite(PeepholeContext& ctx) override {
        const SCInst* cmp = Matched(ctx, SourceInst(0));
        SCInst* t = Made(ctx, TargetInst(0));
        if (cmp == nullptr || t == nullptr) return;
        SetCondition(*t, SwapCompareCondition(cmp->GetCondition()));
        CopyFloatMode(cmp, t);
    }
};

// S0 = (-a >= 0.0); S1 = select of 0.0 and 1.0 (either order) under S0;
// S2 = (S1 != -S1), root: S1 differs from its negation only where it is 1.0,
// so S2 is S0 (a <= 0.0) or its complement (not a <= 0.0, true for a NaN).
class SelectOfCompareRetested : public ComparePattern {
public:
    SelectOfCompareRetested(PeepholePatternIndex& index, int32_t number, bool oneWhereSet)
        : ComparePattern(index, number) {
        InitSourceInsts(3);
        InitTargetInsts(1);
        SCInst* test = NewCompare(0, kCmpF32, kGE, kFloatModeTolerated);
        SCOperand* mask = SourceResult(index, *test, OPERAND_LANE_MASK_TEMP, 8, 1);
        index.AddSrcOperand(*test, 0, OPERAND_NONE);
        test->AsVectorAlu()->negMask = 1;
        Immediate(index, *test, 1, 0);
        SCInst* sel = CreateSourceInst(1, kSelect);
        SCOperand* value = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 2);
        Immediate(index, *sel, 0, oneWhereSet ? 0 : kOneF);
        Immediate(index, *sel, 1, oneWhereSet ? kOneF : 0);
        Read(*sel, 2, mask);
        SCInst* cmp = NewCompare(2, kCmpF32, kNE, kFloatModeTolerated);
        SCOperand* result = RootResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8);
        Read(*cmp, 0, value);
        Read(*cmp, 1, value);
        cmp->AsVectorAlu()->negMask = 2;

        // The complement of -a >= 0.0 holds where a is a NaN too: "not
        // less or equal", never a plain greater-than.
        condition_ = oneWhereSet ? kLE : kNLE;
        SCInst* t = NewTargetCompare(0, kCmpF32, condition_);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, test, 0);
        Immediate(index, *t, 1, 0);
    }
    void Rewrite(PeepholeContext& ctx) override {
        SCInst* t = Made(ctx, TargetInst(0));
        if (t == nullptr) return;
        SetCondition(*t, condition_);
        CopyFloatMode(Matched(ctx, SourceInst(0)), t);
    }

private:
    uint32_t condition_ = kLE;
};

class PatternCmpCndmaskCmpToCmp1 : public SelectOfCompareRetested {
public:
    explicit PatternCmpCndmaskCmpToCmp1(PeepholePatternIndex& index) : SelectOfCompareRetested(index, 49, true) {}
    const char* ClassName() const override { return "PatternCmpCndmaskCmpToCmp1"; }
};

class PatternCmpCndmaskCmpToCmp2 : public SelectOfCompareRetested {
public:
    explicit PatternCmpCndmaskCmpToCmp2(PeepholePatternIndex& index) : SelectOfCompareRetested(index, 50, false) {}
    const char* ClassName() const override { return "PatternCmpCndmaskCmpToCmp2"; }
};

// S1 = select(0.0, 1.0, a >= 0.0), S3 = select(0.0, 1.0, b >= 0.0);
// (S3 - S1 - 0.5) < 0.0 holds unless only b >= 0.0 does: not (b >= 0.0),
// which a NaN b satisfies, or the mask of a >= 0.0, which stays.
class PatternCmpCndmaskAddCmpToCmpOr : public ComparePattern {
public:
    explicit PatternCmpCndmaskAddCmpToCmpOr(PeepholePatternIndex& index) : ComparePattern(index, 51) {
        InitSourceInsts(7);
        InitTargetInsts(2);
        SCOperand* values[2] = {};
        for (int32_t k = 0; k < 2; ++k) {
            SCInst* test = NewCompare(2 * k, kCmpF32, kGE, kFloatModeTolerated);
            SCOperand* mask = SourceResult(index, *test, OPERAND_LANE_MASK_TEMP, 8, k == 0 ? 0 : 1);
            index.AddSrcOperand(*test, 0, OPERAND_NONE);
            Immediate(index, *test, 1, 0);
            SCInst* sel = CreateSourceInst(2 * k + 1, kSelect);
            values[k] = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
            Immediate(index, *sel, 0, 0);
            Immediate(index, *sel, 1, kOneF);
            Read(*sel, 2, mask);
        }
        SCInst* difference = CreateSourceInst(4, kAddF32);
        SCInstPatternDescData::Of(*difference)->attributeTolerance = kFloatModeTolerated;
        SCOperand* d = SourceResult(index, *difference, OPERAND_VECTOR_TEMP, 4, 1);
        Read(*difference, 0, values[1]);
        Read(*difference, 1, values[0]);
        difference->AsVectorAlu()->negMask = 2;
        SCInst* less = CreateSourceInst(5, kAddF32);
        SCInstPatternDescData::Of(*less)->attributeTolerance = kFloatModeTolerated;
        SCOperand* e = SourceResult(index, *less, OPERAND_VECTOR_TEMP, 4, 1);
        Read(*less, 0, d);
        Immediate(index, *less, 1, kMinusHalfF);
        SCInst* cmp = NewCompare(6, kCmpF32, kLT, kFloatModeTolerated);
        SCOperand* result = RootResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8);
        Read(*cmp, 0, e);
        Immediate(index, *cmp, 1, 0);

        SCInst* below = NewTargetCompare(0, kCmpF32, kNGE);
        SCOperand* bMask = NewResult(index, *below, OPERAND_LANE_MASK_TEMP, 8);
        Feed(index, *below, 0, SourceInst(2), 0);
        Immediate(index, *below, 1, 0);
        SCInst* either = CreateTargetInst(1, kMaskOr, 2);
        TakeOver(index, *either, result);
        ReadNew(index, *either, 0, bMask);
        Feed(index, *either, 1, SourceInst(1), 2);
    }
    const char* ClassName() const override { return "PatternCmpCndmaskAddCmpToCmpOr"; }
    void Rewrite(PeepholeContext& ctx) override {
        SCInst* below = Made(ctx, TargetInst(0));
        if (below == nullptr) return;
        SetCondition(*below, kNGE);
        CopyFloatMode(Matched(ctx, SourceInst(2)), below);
    }
};

// lane index == first set bit of (all ones AND m): (1 << that bit) AND the
// masked value, on a 64-lane mask.
class PatternExecAndVmaskFF1VCmpLaneIdToScalarMaskFirstLane : public ComparePattern {
public:
    explicit PatternExecAndVmaskFF1VCmpLaneIdToScalarMaskFirstLane(PeepholePatternIndex& index)
        : ComparePattern(index, 52) {
        InitSourceInsts(4);
        InitTargetInsts(2);
        SCInst* masked = CreateSourceInst(0, kMaskOfExec);
        SCOperand* lanes = SourceResult(index, *masked, OPERAND_NONE, 8, 0);
        LaneMaskImmediate(index, *masked, 0, true);
        index.AddSrcOperand(*masked, 1, OPERAND_KIND_29);
        SCInst* first = CreateSourceInst(1, kFirstSetBit);
        SCOperand* bit = SourceResult(index, *first, OPERAND_NONE, 4, 0);
        Read(*first, 0, lanes);
        SCInst* lane = CreateSourceInst(2, kLaneIndex);
        SCOperand* id = SourceResult(index, *lane, OPERAND_NONE, 4, 1);
        SCInst* cmp = NewCompare(3, kCmpI32, kEQ, kFloatModeTolerated);
        SCOperand* result = RootResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8);
        Read(*cmp, 0, bit);
        Read(*cmp, 1, id);

        SCInst* shift = CreateTargetInst(0, kShiftLeft64, 2);
        SCOperand* single = NewResult(index, *shift, OPERAND_LANE_MASK_TEMP, 8);
        Immediate(index, *shift, 0, 1);
        Feed(index, *shift, 1, cmp, 0);
        SCInst* both = CreateTargetInst(1, kMaskAnd, 2);
        TakeOver(index, *both, result);
        ReadNew(index, *both, 0, single);
        Feed(index, *both, 1, first, 0);
    }
    const char* ClassName() const override { return "PatternExecAndVmaskFF1VCmpLaneIdToScalarMaskFirstLane"; }
    bool Condition(const PeepholeContext&) override {
        return ir::Target(Index().Session()).GetRegKindSize(OPERAND_LANE_MASK_TEMP) == 8;
    }
};

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 48: return arena.New<PatternCmpCmpOrToOrCmp>(index);
    case 49: return arena.New<PatternCmpSwapOperands>(index);
    case 50: return arena.New<PatternCmpCndmaskCmpToCmp1>(index);
    case 51: return arena.New<PatternCmpCndmaskCmpToCmp2>(index);
    case 52: return arena.New<PatternCmpCndmaskAddCmpToCmpOr>(index);
    case 53: return arena.New<PatternExecAndVmaskFF1VCmpLaneIdToScalarMaskFirstLane>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{48, 53}};

} // namespace

const PatternFamily kCompareCombinePatterns{"compare combining", kPositions, 1, Construct};

} // namespace sc

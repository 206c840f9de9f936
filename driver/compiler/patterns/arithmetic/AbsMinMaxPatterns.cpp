// A compare feeding a select of the compared values is one minimum or
// maximum; three forms of the absolute value become max(a, 0 - a).
#include "arithmetic/AbsMinMaxPatterns.h"

#include "PatternGraphBuilders.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCOperand.h"
#include "SCOpndPatternDescData.h"

#include <cstdint>
#include <initializer_list>

namespace sc {

namespace {

// Opcodes as the pattern graphs and opcode lists use them; the signed and unsigned variants are
// separate opcodes, so a pattern has to name each one it accepts or makes.
constexpr uint32_t kCmpI32 = 604, kCmpU32 = 607;
constexpr uint32_t kSelect = 609;
constexpr uint32_t kMaxI32 = 787, kMaxU32 = 790, kMinI32 = 810, kMinU32 = 813;
constexpr uint32_t kSub = 965, kAshr = 559, kAdd = 545, kXor = 998;
// Tested against GetCondition() of the matched compare, so they have to agree with the codes it
// returns.
constexpr uint32_t kGT = 3, kGE = 4, kLT = 5, kLE = 6;

using namespace patterns;

// SourceInst gives the pattern's own instruction, not the shader's. A condition that needs the
// real opcode, condition code or immediates goes through the matcher's binding for the current
// attempt, and gets null when there is no matcher or no pattern instruction.
const SCInst* Matched(const PeepholeContext& ctx, const SCInst* patternInst) {
    return ctx.matcher != nullptr && patternInst != nullptr ? ctx.matcher->BoundInst(*patternInst) : nullptr;
}

// True when the matched compare has one of the given codes; a compare that cannot be looked up
// counts as a refusal.
bool ConditionIs(const PeepholeContext& ctx, const SCInst* patternCompare, std::initializer_list<uint32_t> codes) {
    const SCInst* cmp = Matched(ctx, patternCompare);
    if (cmp == nullptr) return false;
    for (uint32_t code : codes)
        if (cmp->GetCondition() == code) return true;
    return false;
}

// The patterns of this family: a compare of signed (or, with `anySign`,
// also unsigned) 32-bit integers is their first source instruction.
class CompareFedPattern : public PeepholePattern {
protected:
    using PeepholePattern::PeepholePattern;

    // The pattern compare is given no condition code here, so each derived pattern has to test the
    // matched one in its Condition. The lane mask made as destination 0 is flagged as a source
    // result; the constructors fetch it with GetDst(0) to wire the select's source 2, so this has
    // to run before that.
    SCInst* NewCompare(PeepholePatternIndex& index, int32_t i, bool anySign) {
        SCInst* cmp = CreateSourceInst(i, kCmpI32);
        // Without a list only the instruction's own opcode is asked for, which is the signed
        // compare.
        if (anySign) SetOpcodeList(index, *cmp, {kCmpI32, kCmpU32});
        SCInstPatternDescData::Of(*cmp)->attributeTolerance = 1;
        SCOperand* mask = index.AddDstOperand(*cmp, 0, OPERAND_LANE_MASK_TEMP, 8, 1);
        SCOpndPatternDescData::Of(*mask)->flags |= SCOpndPatternDescData::kSourceResult;
        return cmp;
    }
};

// select(0 - a, a, a >= 0) or select(a, 0 - a, a < 0): max(a, 0 - a). The
// subtract stays, since the maximum reads it.
class SubCndmaskToSubMax : public CompareFedPattern {
public:
    // The select takes source 1 where the mask is set and source 0 elsewhere, so `negatedFirst`
    // has to go with the condition: a >= 0 needs a in source 1, a < 0 needs 0 - a there. The
    // opposite pairing would give the minimum. For the most negative a, 0 - a wraps back to a, and
    // both forms still yield a.
    SubCndmaskToSubMax(PeepholePatternIndex& index, int32_t number, uint32_t condition, bool negatedFirst)
        : CompareFedPattern(index, number), condition_(condition) {
        InitSourceInsts(3);
        InitTargetInsts(1);
        // Signed only: an unsigned a >= 0 holds for every a, so the select would return a itself,
        // while the signed maximum of a = 0xFFFFFFFB and 0 - a is 5.
        SCInst* cmp = NewCompare(index, 0, false);
        SCOperand* a = Value(index, *cmp, 0);
        Immediate(index, *cmp, 1, 0);
        SCInst* sub = CreateSourceInst(1, kSub);
        SCOperand* negated = index.AddDstOperand(*sub, 0, OPERAND_VECTOR_TEMP, 4, 0);
        SCOpndPatternDescData::Of(*negated)->flags |= SCOpndPatternDescData::kSourceResult;
        Immediate(index, *sub, 0, 0);
        // Reading the same pattern operand as the compare demands that the value negated is the
        // value compared; the select's read of a below adds the same demand.
        Read(*sub, 1, a);
        SCInst* sel = CreateSourceInst(2, kSelect);
        SCOperand* result = RootResult(index, *sel);
        Read(*sel, negatedFirst ? 0 : 1, negated);
        Read(*sel, negatedFirst ? 1 : 0, a);
        Read(*sel, 2, cmp->GetDst(0));

        SCInst* max = CreateTargetInst(0, kMaxI32, 2);
        TakeOver(index, *max, result);
        Feed(index, *max, 0, cmp, 0);
        // A feed names a source slot of a matched instruction, and the subtract's result is no
        // source of the subtract. It is therefore taken from the select's slot that reads it.
        Feed(index, *max, 1, sel, negatedFirst ? 0 : 1);
    }
    // Source instruction 0 has to stay the compare, here and in the other conditions of this
    // family.
    bool Condition(const PeepholeContext& ctx) override { return ConditionIs(ctx, SourceInst(0), {condition_}); }

private:
    uint32_t condition_;
};

class PatternCmpGESubCndmaskToSubMax : public SubCndmaskToSubMax {
public:
    // With a = -5 the compare fails, the select takes source 0, which is 5, and max(-5, 5) is 5
    // too.
    explicit PatternCmpGESubCndmaskToSubMax(PeepholePatternIndex& index) : SubCndmaskToSubMax(index, 93, kGE, true) {}
    const char* ClassName() const override { return "PatternCmpGESubCndmaskToSubMax"; }
};

class PatternCmpLTSubCndmaskToSubMax : public SubCndmaskToSubMax {
public:
    // With a = -5 the compare holds and the select takes source 1, which is 5; with a = 7 it takes
    // source 0, a itself.
    explicit PatternCmpLTSubCndmaskToSubMax(PeepholePatternIndex& index) : SubCndmaskToSubMax(index, 94, kLT, false) {}
    const char* ClassName() const override { return "PatternCmpLTSubCndmaskToSubMax"; }
};

// select(a, k1 + 1, a > k1): min(a, k1 + 1).
class PatternCmpGTCndmaskToMin : public CompareFedPattern {
public:
    // With k1 = 7 and k2 = 8, a = 7 fails the compare and stays 7, while a = 8 and a = 20 both
    // give 8: min(a, 8) in each case.
    explicit PatternCmpGTCndmaskToMin(PeepholePatternIndex& index) : CompareFedPattern(index, 95) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* cmp = NewCompare(index, 0, true);
        SCOperand* a = Value(index, *cmp, 0);
        // No number is fixed for this immediate or for the select's below, since a graph cannot
        // say that one is the other plus one; Condition checks that.
        index.AddSrcOperand(*cmp, 1, OPERAND_IMMEDIATE);
        SCInst* sel = CreateSourceInst(1, kSelect);
        SCOperand* result = RootResult(index, *sel);
        Read(*sel, 0, a);
        index.AddSrcOperand(*sel, 1, OPERAND_IMMEDIATE);
        Read(*sel, 2, cmp->GetDst(0));

        SCInst* min = CreateTargetInst(0, kMinI32, 2);
        // Same order as the compare's list, signed first. The minimum has to keep the compare's
        // signedness: of 0xFFFFFFFF and 1 the signed minimum is 0xFFFFFFFF, the unsigned one 1.
        SetOpcodeList(index, *min, {kMinI32, kMinU32});
        TakeOver(index, *min, result);
        Feed(index, *min, 0, cmp, 0);
        // The bound comes from the select, not the compare: with k1 = 7, min(a, 7) would turn a =
        // 20 into 7 where the select gives 8.
        Feed(index, *min, 1, sel, 1);
    }
    const char* ClassName() const override { return "PatternCmpGTCndmaskToMin"; }
    // k2 = k1 + 1; never for the largest k1 of the compare's type, where the
    // compare never holds (the select is a) but the minimum with the wrapped
    // bound would not be.
    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* cmp = Matched(ctx, SourceInst(0));
        const SCInst* sel = Matched(ctx, SourceInst(1));
        if (cmp == nullptr || sel == nullptr || cmp->GetCondition() != kGT) return false;
        const SCOperand* k1 = cmp->GetSrcOperand(1);
        const SCOperand* k2 = sel->GetSrcOperand(1);
        if (k1 == nullptr || k2 == nullptr || !k1->IsImmediate() || !k2->IsImmediate()) return false;
        // Only the low 32 bits count, and unsigned arithmetic makes the wrap below well defined. A
        // signed k1 of -1 is 0xFFFFFFFF, so k2 has to be 0, and a > -1 ? 0 : a is indeed min(a,
        // 0).
        const auto bound = static_cast<uint32_t>(k1->payload);
        const uint32_t largest = cmp->opcode == kCmpU32 ? 0xFFFFFFFFu : 0x7FFFFFFFu;
        return bound != largest && bound + 1u == static_cast<uint32_t>(k2->payload);
    }
};

// select(a, b, a ? b) or select(b, a, a ? b) with the conditions given: one
// minimum or maximum of (a, b).
class CndmaskToMinMax : public CompareFedPattern {
public:
    // The strict and the non-strict condition are both fine, because they differ only at a == b,
    // where either choice is the same value. With a = 5, b = 3 and a > b, the unswapped select
    // takes b = 3, the minimum; swapped it takes a = 5, the maximum. The less-than conditions turn
    // both results round.
    CndmaskToMinMax(PeepholePatternIndex& index, int32_t number, bool swapped, bool max,
                    std::initializer_list<uint32_t> conditions)
        : CompareFedPattern(index, number) {
        // Copied because the braced list's storage does not outlive the constructor call. At most
        // two codes fit in conditions_, and the loop relies on callers keeping to that.
        for (uint32_t c : conditions) conditions_[count_++] = c;
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* cmp = NewCompare(index, 0, true);
        SCOperand* a = Value(index, *cmp, 0);
        SCOperand* b = Value(index, *cmp, 1);
        SCInst* sel = CreateSourceInst(1, kSelect);
        SCOperand* result = RootResult(index, *sel);
        Read(*sel, 0, swapped ? b : a);
        Read(*sel, 1, swapped ? a : b);
        Read(*sel, 2, cmp->GetDst(0));

        SCInst* t = CreateTargetInst(0, max ? kMaxI32 : kMinI32, 2);
        if (max)
            SetOpcodeList(index, *t, {kMaxI32, kMaxU32});
        else
            SetOpcodeList(index, *t, {kMinI32, kMinU32});
        TakeOver(index, *t, result);
        // Both operands come from the compare whatever `swapped` is, as a minimum or maximum does
        // not depend on their order.
        Feed(index, *t, 0, cmp, 0);
        Feed(index, *t, 1, cmp, 1);
    }
    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* cmp = Matched(ctx, SourceInst(0));
        if (cmp == nullptr) return false;
        for (uint32_t i = 0; i < count_; ++i)
            if (cmp->GetCondition() == conditions_[i]) return true;
        return false;
    }

private:
    uint32_t conditions_[2] = {};
    uint32_t count_ = 0;
};

class PatternCmpGEGTCndmaskToMinL : public CndmaskToMinMax {
public:
    explicit PatternCmpGEGTCndmaskToMinL(PeepholePatternIndex& index)
        : CndmaskToMinMax(index, 96, false, false, {kGT, kGE}) {}
    const char* ClassName() const override { return "PatternCmpGEGTCndmaskToMinL"; }
};

class PatternCmpLELTCndmaskToMaxL : public CndmaskToMinMax {
public:
    explicit PatternCmpLELTCndmaskToMaxL(PeepholePatternIndex& index)
        : CndmaskToMinMax(index, 97, false, true, {kLT, kLE}) {}
    const char* ClassName() const override { return "PatternCmpLELTCndmaskToMaxL"; }
};

class PatternCmpGEGTCndmaskToMaxR : public CndmaskToMinMax {
public:
    explicit PatternCmpGEGTCndmaskToMaxR(PeepholePatternIndex& index)
        : CndmaskToMinMax(index, 98, true, true, {kGT, kGE}) {}
    const char* ClassName() const override { return "PatternCmpGEGTCndmaskToMaxR"; }
};

class PatternCmpLELTCndmaskToMinR : public CndmaskToMinMax {
public:
    explicit PatternCmpLELTCndmaskToMinR(PeepholePatternIndex& index)
        : CndmaskToMinMax(index, 99, true, false, {kLT, kLE}) {}
    const char* ClassName() const override { return "PatternCmpLELTCndmaskToMinR"; }
};

// (a + (a >> 31)) xor (a >> 31): max(0 - a, a).
class PatternAshrAddXorToSubMax : public PeepholePattern {
public:
    // The shift by 31 gives 0 for a >= 0 and -1 for a < 0. With a = -5 the sum is -6, and xor with
    // -1 makes it 5; with a = 7 both steps leave 7. The most negative a comes out unchanged, as it
    // does from max(0 - a, a).
    explicit PatternAshrAddXorToSubMax(PeepholePatternIndex& index) : PeepholePattern(index, 100) {
        InitSourceInsts(3);
        InitTargetInsts(2);
        SCInst* shift = CreateSourceInst(0, kAshr);
        SCOperand* sign = index.AddDstOperand(*shift, 0, OPERAND_VECTOR_TEMP, 4, 2);
        SCOpndPatternDescData::Of(*sign)->flags |= SCOpndPatternDescData::kSourceResult;
        SCOperand* a = Value(index, *shift, 0);
        Immediate(index, *shift, 1, 31);
        SCInst* add = CreateSourceInst(1, kAdd);
        SCOperand* sum = index.AddDstOperand(*add, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*sum)->flags |= SCOpndPatternDescData::kSourceResult;
        Read(*add, 0, sign);
        Read(*add, 1, a);
        SCInst* x = CreateSourceInst(2, kXor);
        SCOperand* result = RootResult(index, *x);
        Read(*x, 0, sum);
        Read(*x, 1, sign);

        // Target 0 is the subtract because target 1 reads its result.
        SCInst* neg = CreateTargetInst(0, kSub, 2);
        SCOperand* negated = index.AddDstOperand(*neg, 0, OPERAND_VECTOR_TEMP, 4, 0);
        index.AddSrcOperand(*neg, 0, OPERAND_IMMEDIATE);
        SCOpndPatternDescData* zero = index.GetSrcOperandDesc(*neg, 0);
        zero->flags |= SCOpndPatternDescData::kImmediateValue;
        // A bare 0 would be ambiguous between the bool and uint64_t overloads. This one also
        // clears valueIsLaneMask, which starts out true, so the operand is a plain number.
        zero->SetValue(uint64_t{0});
        Feed(index, *neg, 1, shift, 0);
        SCInst* max = CreateTargetInst(1, kMaxI32, 2);
        TakeOver(index, *max, result);
        // This source comes from the new subtract, not from a matched instruction, so it has no
        // feed: the slot is created empty and then pointed at the subtract's destination.
        index.AddSrcOperand(*max, 0, OPERAND_NONE);
        max->SetSrcOperand(0, negated);
        Feed(index, *max, 1, shift, 0);
    }
    const char* ClassName() const override { return "PatternAshrAddXorToSubMax"; }
};

// Positions are not pattern numbers: in this family each is one higher, so position 94 builds
// number 93. SCPeephole::Disable goes by the number. A position outside the family yields null.
PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 94: return arena.New<PatternCmpGESubCndmaskToSubMax>(index);
    case 95: return arena.New<PatternCmpLTSubCndmaskToSubMax>(index);
    case 96: return arena.New<PatternCmpGTCndmaskToMin>(index);
    case 97: return arena.New<PatternCmpGEGTCndmaskToMinL>(index);
    case 98: return arena.New<PatternCmpLELTCndmaskToMaxL>(index);
    case 99: return arena.New<PatternCmpGEGTCndmaskToMaxR>(index);
    case 100: return arena.New<PatternCmpLELTCndmaskToMinR>(index);
    case 101: return arena.New<PatternAshrAddXorToSubMax>(index);
    default: return nullptr;
    }
}

// Has to be kept in step with the case labels in Construct.
const PatternPositionRange kPositions[] = {{94, 101}};

} // namespace

const PatternFamily kAbsMinMaxPatterns{"absolute value, minimum and maximum", kPositions, 1, Construct};

} // namespace sc

// A compare of select(i0, i1, m) with an immediate depends on m alone: a move
// or NOT of m, or a constant. Two nested selects with zero arms tested for
// non-zero are the AND (or AND-NOT) of their conditions; two nested selects
// of x and zero are one select under the AND of both conditions; and a
// select of x and zero tested against zero is the test of x joined to the
// select's condition.
#include "arithmetic/SelectOfComparePatterns.h"

#include "DenormModes.h"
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

#include <cstring>
#include <initializer_list>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSelect = 609, kCmpI32 = 604, kCmpU32 = 607, kCmpF32 = 601;
constexpr uint32_t kMaskAnd = 60, kMaskAndNot = 61, kMaskMove = 63, kMaskNot = 66, kMaskOr = 67, kMaskOrNot = 68;
constexpr uint32_t kEqual = 1, kNotEqual = 2;
constexpr uint64_t kConditionTolerated = 0x1, kFloatModeTolerated = 0x20;

const SCInst* Matched(const PeepholeContext& ctx, const SCInst* patternInst) {
    return ctx.matcher != nullptr && patternInst != nullptr ? ctx.matcher->BoundInst(*patternInst) : nullptr;
}

// The immediate's value in `slot` of a matched instruction.
bool ImmediateOf(const SCInst* inst, uint32_t slot, uint64_t& value) {
    const SCOperand* op = inst != nullptr ? inst->GetSrcOperand(slot) : nullptr;
    if (op == nullptr || !op->IsImmediate()) return false;
    value = op->payload;
    return true;
}

// Whether the low 32 bits are a float zero of either sign, a denormal
// counting as one where the float mode flushes inputs; a NaN is not zero.
bool IsFloatZero(uint64_t value, bool flush) {
    auto bits = static_cast<uint32_t>(value);
    if (flush && (bits & 0x7F800000u) == 0) bits &= 0x80000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f == 0.0f;
}

class SelectComparePattern : public PeepholePattern {
protected:
    using PeepholePattern::PeepholePattern;

    // A select whose result is read once inside the pattern; its arms are
    // filled by the caller.
    SCInst* NewSelect(PeepholePatternIndex& index, int32_t i, SCOperand*& result) {
        SCInst* sel = CreateSourceInst(i, kSelect);
        result = SourceResult(index, *sel, OPERAND_VECTOR_TEMP, 4, 1);
        return sel;
    }
    // The root compare of `opcodes` (the first is its own), under a fixed
    // condition unless `condition` is 0.
    SCInst* NewRootCompare(PeepholePatternIndex& index, int32_t i, std::initializer_list<uint32_t> opcodes,
                           uint32_t condition, uint64_t tolerance, SCOperand*& result) {
        SCInst* cmp = CreateSourceInst(i, *opcodes.begin());
        if (opcodes.size() > 1) SetOpcodeList(index, *cmp, opcodes);
        SCInstPatternDescData::Of(*cmp)->attributeTolerance = tolerance;
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = condition;
        result = RootResult(index, *cmp, OPERAND_LANE_MASK_TEMP, 8);
        return cmp;
    }
};

// Match: S0 = select (i0, i1, m) with immediate arms; S1 = compare exact
// (S0, k), any condition and float mode, root. Replace: T0 = a move of m, of
// NOT m, or of a constant lane mask, by how the compare treats i0 and i1.
class EvaluatedCompare : public SelectComparePattern {
public:
    enum class Form { kMove, kNot, kTrue, kFalse };

    EvaluatedCompare(PeepholePatternIndex& index, int32_t number, Form form)
        : SelectComparePattern(index, number), form_(form) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCOperand* value = nullptr;
        SCInst* sel = NewSelect(index, 0, value);
        index.AddSrcOperand(*sel, 0, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*sel, 1, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        SCOperand* result = nullptr;
        SCInst* cmp =
            NewRootCompare(index, 1, {kCmpI32, kCmpU32, kCmpF32}, 0, kConditionTolerated | kFloatModeTolerated, result);
        Read(*cmp, 0, value);
        index.AddSrcOperand(*cmp, 1, OPERAND_IMMEDIATE);

        SCInst* t = CreateTargetInst(0, form == Form::kNot ? kMaskNot : kMaskMove, 1);
        TakeOver(index, *t, result);
        if (form == Form::kMove || form == Form::kNot)
            Feed(index, *t, 0, sel, 2);
        else
            LaneMaskImmediate(index, *t, 0, form == Form::kTrue);
    }

    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* sel = Matched(ctx, SourceInst(0));
        const SCInst* cmp = Matched(ctx, SourceInst(1));
        uint64_t i0 = 0, i1 = 0, k = 0;
        if (cmp == nullptr || !ImmediateOf(sel, 0, i0) || !ImmediateOf(sel, 1, i1) || !ImmediateOf(cmp, 1, k))
            return false;
        switch (form_) {
        case Form::kMove: return EvaluateComparePair(*cmp, i0, i1, k);
        case Form::kNot: return EvaluateComparePair(*cmp, i1, i0, k);
        case Form::kTrue:
            return EvaluateCompare(*cmp, cmp->GetCondition(), i0, k) &&
                   EvaluateCompare(*cmp, cmp->GetCondition(), i1, k);
        case Form::kFalse:
            return !EvaluateCompare(*cmp, cmp->GetCondition(), i0, k) &&
                   !EvaluateCompare(*cmp, cmp->GetCondition(), i1, k);
        }
        return false;
    }

private:
    Form form_;
};

// Match: S0 = select (0, k, c0); S1 = select (0, S0, c1), or (S0, 0, c1)
// with `clearSecond`; S2 = integer compare for inequality exact (S1, 0),
// root. The float form takes any immediates in the zero places and checks
// them in its condition. Replace: T0 = c0 AND c1, or c0 AND NOT c1.
class NestedSelectsTested : public SelectComparePattern {
public:
    NestedSelectsTested(PeepholePatternIndex& index, int32_t number, bool isFloat, bool clearSecond)
        : SelectComparePattern(index, number), float_(isFloat), clearSecond_(clearSecond) {
        InitSourceInsts(3);
        InitTargetInsts(1);
        const auto zeroArm = [&](SCInst& inst, uint32_t slot) {
            if (isFloat)
                index.AddSrcOperand(inst, slot, OPERAND_IMMEDIATE);
            else
                Immediate(index, inst, slot, 0);
        };
        SCOperand* inner = nullptr;
        SCInst* s0 = NewSelect(index, 0, inner);
        zeroArm(*s0, 0);
        index.AddSrcOperand(*s0, 1, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*s0, 2, OPERAND_NONE);
        SCOperand* outer = nullptr;
        SCInst* s1 = NewSelect(index, 1, outer);
        Read(*s1, clearSecond ? 0 : 1, inner);
        zeroArm(*s1, clearSecond ? 1 : 0);
        index.AddSrcOperand(*s1, 2, OPERAND_NONE);
        SCOperand* result = nullptr;
        SCInst* cmp = isFloat ? NewRootCompare(index, 2, {kCmpF32}, kNotEqual, kFloatModeTolerated, result)
                              : NewRootCompare(index, 2, {kCmpI32, kCmpU32}, kNotEqual, 0, result);
        Read(*cmp, 0, outer);
        zeroArm(*cmp, 1);

        SCInst* t = CreateTargetInst(0, clearSecond ? kMaskAndNot : kMaskAnd, 2);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, s0, 2);
        Feed(index, *t, 1, s1, 2);
    }

    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* s0 = Matched(ctx, SourceInst(0));
        const SCInst* s1 = Matched(ctx, SourceInst(1));
        const SCInst* cmp = Matched(ctx, SourceInst(2));
        uint64_t k = 0;
        if (!ImmediateOf(s0, 1, k)) return false;
        if (!float_) return static_cast<uint32_t>(k) != 0;
        uint64_t z1 = 0, z2 = 0, z3 = 0;
        if (cmp == nullptr || !ImmediateOf(s0, 0, z1) || !ImmediateOf(s1, clearSecond_ ? 1 : 0, z2) ||
            !ImmediateOf(cmp, 1, z3)) {
            return false;
        }
        const SCInstVectorAlu* alu = cmp->AsVectorAlu();
        const bool flush = alu != nullptr && FloatModeFlushesInputDenormals(alu->denormMode);
        return IsFloatZero(z1, flush) && IsFloatZero(z2, flush) && IsFloatZero(z3, flush) && !IsFloatZero(k, flush);
    }

private:
    bool float_;
    bool clearSecond_;
};

// Match: S0 = select (0, x, c0); S1 = select exact (0, S0, c1), root.
// Replace: T0 = c0 AND c1, a new lane mask; T1 = select (0, x, T0).
class PatternCndmaskCndmaskToAndCndmask : public SelectComparePattern {
public:
    explicit PatternCndmaskCndmaskToAndCndmask(PeepholePatternIndex& index) : SelectComparePattern(index, 61) {
        InitSourceInsts(2);
        InitTargetInsts(2);
        SCOperand* inner = nullptr;
        SCInst* s0 = NewSelect(index, 0, inner);
        Immediate(index, *s0, 0, 0);
        index.AddSrcOperand(*s0, 1, OPERAND_NONE);
        index.AddSrcOperand(*s0, 2, OPERAND_NONE);
        SCInst* s1 = CreateSourceInst(1, kSelect);
        SCOperand* result = RootResult(index, *s1);
        Immediate(index, *s1, 0, 0);
        Read(*s1, 1, inner);
        index.AddSrcOperand(*s1, 2, OPERAND_NONE);

        SCInst* both = CreateTargetInst(0, kMaskAnd, 2);
        SCOperand* mask = index.AddDstOperand(*both, 0, OPERAND_LANE_MASK_TEMP, 8, 0);
        Feed(index, *both, 0, s0, 2);
        Feed(index, *both, 1, s1, 2);
        SCInst* sel = CreateTargetInst(1, kSelect, 3);
        TakeOver(index, *sel, result);
        Immediate(index, *sel, 0, 0);
        Feed(index, *sel, 1, s0, 1);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        sel->SetSrcOperand(2, mask);
    }
    const char* ClassName() const override { return "PatternCndmaskCndmaskToAndCndmask"; }
};

// Match: S0 = select (0, x, m) or (x, 0, m); S1 = compare exact under
// `condition` (S0, 0), root. Replace: T0 = the same compare (x, 0), a new
// lane mask; T1 = `join` (T0, m).
class ZeroArmCompare : public SelectComparePattern {
public:
    ZeroArmCompare(PeepholePatternIndex& index, int32_t number, bool zeroFirst, uint32_t condition, uint32_t join)
        : SelectComparePattern(index, number), condition_(condition) {
        InitSourceInsts(2);
        InitTargetInsts(2);
        SCOperand* value = nullptr;
        SCInst* sel = NewSelect(index, 0, value);
        const uint32_t x = zeroFirst ? 1 : 0;
        index.AddSrcOperand(*sel, x, OPERAND_NONE);
        Immediate(index, *sel, 1 - x, 0);
        index.AddSrcOperand(*sel, 2, OPERAND_NONE);
        SCOperand* result = nullptr;
        SCInst* cmp = NewRootCompare(index, 1, {kCmpI32, kCmpU32, kCmpF32}, condition, kFloatModeTolerated, result);
        Read(*cmp, 0, value);
        Immediate(index, *cmp, 1, 0);

        SCInst* test = CreateTargetInst(0, kCmpI32, 2);
        SetOpcodeList(index, *test, {kCmpI32, kCmpU32, kCmpF32});
        // What the target must encode; the rewrite gives it to the new compare.
        static_cast<SCInstVectorOpc*>(test)->compareCondition = condition;
        SCOperand* mask = index.AddDstOperand(*test, 0, OPERAND_LANE_MASK_TEMP, 8, 0);
        Feed(index, *test, 0, sel, static_cast<int32_t>(x));
        Immediate(index, *test, 1, 0);
        SCInst* t = CreateTargetInst(1, join, 2);
        TakeOver(index, *t, result);
        index.AddSrcOperand(*t, 0, OPERAND_NONE);
        t->SetSrcOperand(0, mask);
        Feed(index, *t, 1, sel, 2);
    }

    // The new compare tests x as the matched one tested the select, in its
    // float mode.
    void Rewrite(PeepholeContext& ctx) override {
        const SCInst* matched = Matched(ctx, SourceInst(1));
        SCInst* test = ctx.matcher != nullptr ? ctx.matcher->BoundInst(*TargetInst(0)) : nullptr;
        if (matched == nullptr || test == nullptr || !test->IsCompare()) return;
        static_cast<SCInstVectorOpc*>(test)->compareCondition = condition_;
        if (SCInstVectorAlu* alu = test->AsVectorAlu()) alu->denormMode = matched->AsVectorAlu()->denormMode;
    }

private:
    uint32_t condition_;
};

#define EVALUATED_COMPARE(Name, number, form)                                                                          \
    class Name : public EvaluatedCompare {                                                                             \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index) : EvaluatedCompare(index, number, Form::form) {}                    \
        const char* ClassName() const override { return #Name; }                                                       \
    };

EVALUATED_COMPARE(PatternCndmaskCmpToMovL, 53, kMove)
EVALUATED_COMPARE(PatternCndmaskCmpToNotL, 54, kNot)
EVALUATED_COMPARE(PatternCndmaskCmpToTrueL, 55, kTrue)
EVALUATED_COMPARE(PatternCndmaskCmpToFalseL, 56, kFalse)

#define NESTED_SELECTS(Name, number, isFloat, clearSecond)                                                             \
    class Name : public NestedSelectsTested {                                                                          \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index) : NestedSelectsTested(index, number, isFloat, clearSecond) {}       \
        const char* ClassName() const override { return #Name; }                                                       \
    };

NESTED_SELECTS(PatternCndmaskCndmaskCmpToAndIU, 57, false, false)
NESTED_SELECTS(PatternCndmaskCndmaskCmpToAndF, 58, true, false)
NESTED_SELECTS(PatternCndmaskCndmaskCmpToAndN2IU, 59, false, true)
NESTED_SELECTS(PatternCndmaskCndmaskCmpToAndN2F, 60, true, true)

#define ZERO_ARM_COMPARE(Name, number, zeroFirst, condition, join)                                                     \
    class Name : public ZeroArmCompare {                                                                               \
    public:                                                                                                            \
        explicit Name(PeepholePatternIndex& index) : ZeroArmCompare(index, number, zeroFirst, condition, join) {}      \
        const char* ClassName() const override { return #Name; }                                                       \
    };

ZERO_ARM_COMPARE(PatternCndmask0xCmpEQToCmpOrN2, 62, true, kEqual, kMaskOrNot)
ZERO_ARM_COMPARE(PatternCndmaskx0CmpEQToCmpOr, 63, false, kEqual, kMaskOr)
ZERO_ARM_COMPARE(PatternCndmask0xCmpNEToCmpAnd, 64, true, kNotEqual, kMaskAnd)
ZERO_ARM_COMPARE(PatternCndmaskx0CmpNEToCmpAndN2, 65, false, kNotEqual, kMaskAndNot)

#undef EVALUATED_COMPARE
#undef NESTED_SELECTS
#undef ZERO_ARM_COMPARE

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 54: return arena.New<PatternCndmaskCmpToMovL>(index);
    case 55: return arena.New<PatternCndmaskCmpToNotL>(index);
    case 56: return arena.New<PatternCndmaskCmpToTrueL>(index);
    case 57: return arena.New<PatternCndmaskCmpToFalseL>(index);
    case 58: return arena.New<PatternCndmaskCndmaskCmpToAndIU>(index);
    case 59: return arena.New<PatternCndmaskCndmaskCmpToAndF>(index);
    case 60: return arena.New<PatternCndmaskCndmaskCmpToAndN2IU>(index);
    case 61: return arena.New<PatternCndmaskCndmaskCmpToAndN2F>(index);
    case 62: return arena.New<PatternCndmaskCndmaskToAndCndmask>(index);
    case 63: return arena.New<PatternCndmask0xCmpEQToCmpOrN2>(index);
    case 64: return arena.New<PatternCndmaskx0CmpEQToCmpOr>(index);
    case 65: return arena.New<PatternCndmask0xCmpNEToCmpAnd>(index);
    case 66: return arena.New<PatternCndmaskx0CmpNEToCmpAndN2>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{54, 66}};

} // namespace

const PatternFamily kSelectOfComparePatterns{"select of compare", kPositions, 1, Construct};

} // namespace sc

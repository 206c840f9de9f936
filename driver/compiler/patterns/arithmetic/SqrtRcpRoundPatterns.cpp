// Float operations that cancel or repeat, removed where the shader lets
// float operations be inexact (each changes some results: negative
// operands, NaN, infinities, rounding):
//   1/sqrt(a) = rsq(a), 1/rsq(a) = rsq(1/a) = sqrt(a);
//   sqrt(a * a) = |a|;
//   sqrt(a) * sqrt(a) = a, mad(sqrt(a), sqrt(a), c) = a + c;
//   rounding a whole number is a move of it.
// The 16-bit reciprocals and square roots pair with each other: the width
// the first instruction matched decides the others'.
#include "arithmetic/SqrtRcpRoundPatterns.h"

#include "PatternFloatFacts.h"
#include "PatternGraphBuilders.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <cstdint>
#include <initializer_list>

namespace sc {

namespace {

using namespace patterns;

constexpr uint32_t kSqrtF32 = 948, kSqrtF16 = 947, kSqrtF64 = 949;
constexpr uint32_t kRcpF32 = 918, kRcpF16 = 917;
constexpr uint32_t kRsqF32 = 931, kRsqF16 = 930;
constexpr uint32_t kMulF32 = 832, kMulF64 = 833;
constexpr uint32_t kMadF32 = 758, kAddF32 = 540;
constexpr uint32_t kMove32 = 824, kMove64 = 825;
constexpr uint32_t kTrunc = 972, kCeil = 581, kRoundEven = 926, kFloor = 698;

// Source 0's negation, absolute value and extension.
constexpr uint64_t kSource0Modifiers = 0xe;
// Both first sources' modifiers and the first's sub-dword selects.
constexpr uint64_t kTwoSourcesModifiers = 0x70e;
// Float and rounding modes; with the half-precision overflow mode.
constexpr uint64_t kFloatModes = 0x60, kFloatModesAndHalfOverflow = 0x10000000000060;

const SCInstVectorAlu* BoundAlu(const PeepholeContext& ctx, const SCInst* patternInst) {
    const SCInst* inst =
        ctx.matcher != nullptr && patternInst != nullptr ? ctx.matcher->BoundInst(*patternInst) : nullptr;
    return inst != nullptr ? const_cast<SCInst*>(inst)->AsVectorAlu() : nullptr;
}

SCInstVectorAlu* MadeAlu(const PeepholeContext& ctx, const SCInst* patternInst) {
    SCInst* inst = ctx.matcher != nullptr && patternInst != nullptr ? ctx.matcher->BoundInst(*patternInst) : nullptr;
    return inst != nullptr ? inst->AsVectorAlu() : nullptr;
}

// The slot of the matched instruction that the pattern's slot stands for.
uint32_t MatchedSlot(const PeepholeContext& ctx, const SCInst& patternInst, uint32_t slot) {
    return slot < 2 && ctx.matcher->SwappedSources(patternInst) ? 1 - slot : slot;
}

// A pattern whose first target reads, in its slot 0, the matched operand
// of a source instruction with the modifiers it had there.
class CarryingPattern : public PeepholePattern {
protected:
    using PeepholePattern::PeepholePattern;

    void CarryModifiers(const PeepholeContext& ctx, const SCInst* source) {
        const SCInstVectorAlu* from = BoundAlu(ctx, source);
        SCInstVectorAlu* to = MadeAlu(ctx, TargetInst(0));
        if (from == nullptr || to == nullptr) return;
        to->CopySrcFrom(0, MatchedSlot(ctx, *source, 0), from, Index().Session());
    }
};

// Match: S0 = first (a), modifiers carried; S1 = second exact (S0), root.
// Replace: T0 = made (a), taking S1's result. Both matched instructions
// round a 16-bit overflow alike; the new one takes that mode.
class ReciprocalPair : public CarryingPattern {
public:
    ReciprocalPair(PeepholePatternIndex& index, int32_t number, std::initializer_list<uint32_t> first,
                   std::initializer_list<uint32_t> second, std::initializer_list<uint32_t> made)
        : CarryingPattern(index, number) {
        SetFlags(kRelaxedFloat);
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, *first.begin());
        SetOpcodeList(index, *s0, first);
        SCInstPatternDescData::Of(*s0)->sourceTolerance = kSource0Modifiers;
        SCInstPatternDescData::Of(*s0)->attributeTolerance = kFloatModesAndHalfOverflow;
        SCOperand* inner = SourceResult(index, *s0, OPERAND_VECTOR_TEMP, 4, 1);
        index.AddSrcOperand(*s0, 0, OPERAND_NONE);
        SCInst* s1 = CreateSourceInst(1, *second.begin());
        SetOpcodeList(index, *s1, second);
        SCInstPatternDescData::Of(*s1)->exact = true;
        SCInstPatternDescData::Of(*s1)->attributeTolerance = kFloatModesAndHalfOverflow;
        SCOperand* result = RootResult(index, *s1);
        Read(*s1, 0, inner);
        SCInst* t = CreateTargetInst(0, *made.begin(), 1);
        SetOpcodeList(index, *t, made);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, s0, 0);
    }
    bool Condition(const PeepholeContext& ctx) override {
        const SCInstVectorAlu* s0 = BoundAlu(ctx, SourceInst(0));
        const SCInstVectorAlu* s1 = BoundAlu(ctx, SourceInst(1));
        return s0 != nullptr && s1 != nullptr && s0->halfResultMode == s1->halfResultMode;
    }
    void Rewrite(PeepholeContext& ctx) override {
        CarryModifiers(ctx, SourceInst(0));
        const SCInstVectorAlu* s0 = BoundAlu(ctx, SourceInst(0));
        SCInstVectorAlu* t = MadeAlu(ctx, TargetInst(0));
        if (s0 != nullptr && t != nullptr) t->halfResultMode = s0->halfResultMode;
    }
};

class PatternSqrtRcpToRsq : public ReciprocalPair {
public:
    explicit PatternSqrtRcpToRsq(PeepholePatternIndex& index)
        : ReciprocalPair(index, 17, {kSqrtF32, kSqrtF16}, {kRcpF32, kRcpF16}, {kRsqF32, kRsqF16}) {}
    const char* ClassName() const override { return "PatternSqrtRcpToRsq"; }
};

class PatternRsqRcpToSqrt : public ReciprocalPair {
public:
    explicit PatternRsqRcpToSqrt(PeepholePatternIndex& index)
        : ReciprocalPair(index, 18, {kRsqF32, kRsqF16}, {kRcpF32, kRcpF16}, {kSqrtF32, kSqrtF16}) {}
    const char* ClassName() const override { return "PatternRsqRcpToSqrt"; }
};

class PatternRcpRsqToSqrt : public ReciprocalPair {
public:
    explicit PatternRcpRsqToSqrt(PeepholePatternIndex& index)
        : ReciprocalPair(index, 19, {kRcpF32, kRcpF16}, {kRsqF32, kRsqF16}, {kSqrtF32, kSqrtF16}) {}
    const char* ClassName() const override { return "PatternRcpRsqToSqrt"; }
};

// Match: S0 = multiply (a, a), the two factors' modifiers free; S1 = square
// root exact (S0), root. Replace: T0 = move of |a|. Only factors of the
// same negation and absolute value multiply to a square: -a * a is never
// one but for zero, so its root is no |a|. The move takes the absolute
// value without the negation (which would give -|a|).
class SquareSqrtToAbs : public CarryingPattern {
public:
    SquareSqrtToAbs(PeepholePatternIndex& index, int32_t number, uint32_t mul, uint32_t sqrt, uint32_t move, int size)
        : CarryingPattern(index, number) {
        SetFlags(kRelaxedFloat);
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, mul);
        SCInstPatternDescData::Of(*s0)->sourceTolerance = kTwoSourcesModifiers;
        SCInstPatternDescData::Of(*s0)->attributeTolerance = kFloatModes;
        SCOperand* square = SourceResult(index, *s0, OPERAND_VECTOR_TEMP, size, 1);
        SCOperand* a = Value(index, *s0, 0);
        Read(*s0, 1, a);
        SCInst* s1 = CreateSourceInst(1, sqrt);
        SCInstPatternDescData::Of(*s1)->exact = true;
        SCInstPatternDescData::Of(*s1)->attributeTolerance = kFloatModes;
        SCOperand* result = RootResult(index, *s1, OPERAND_VECTOR_TEMP, size);
        Read(*s1, 0, square);
        SCInst* t = CreateTargetInst(0, move, 1);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, s0, 0);
    }
    bool Condition(const PeepholeContext& ctx) override {
        const SCInstVectorAlu* square = BoundAlu(ctx, SourceInst(0));
        if (square == nullptr) return false;
        return ((square->negMask ^ (square->negMask >> 1)) & 1u) == 0 &&
               ((square->absMask ^ (square->absMask >> 1)) & 1u) == 0;
    }
    void Rewrite(PeepholeContext& ctx) override {
        CarryModifiers(ctx, SourceInst(0));
        if (SCInstVectorAlu* t = MadeAlu(ctx, TargetInst(0))) {
            t->absMask |= 1u;
            t->negMask &= static_cast<uint8_t>(~1u);
        }
    }
};

class PatternSquareSqrtToAbs : public SquareSqrtToAbs {
public:
    explicit PatternSquareSqrtToAbs(PeepholePatternIndex& index)
        : SquareSqrtToAbs(index, 20, kMulF32, kSqrtF32, kMove32, 4) {}
    const char* ClassName() const override { return "PatternSquareSqrtToAbs"; }
};

class PatternDSquareSqrtToAbs : public SquareSqrtToAbs {
public:
    explicit PatternDSquareSqrtToAbs(PeepholePatternIndex& index)
        : SquareSqrtToAbs(index, 21, kMulF64, kSqrtF64, kMove64, 8) {}
    const char* ClassName() const override { return "PatternDSquareSqrtToAbs"; }
};

// Match: S0 = square root (a), modifiers carried, read twice by S1 = user
// exact (S0, S0[, c]), root. Replace: T0 = move of a, or with an addend
// the add (a, c). A square root read elsewhere too stays.
class SqrtTimesItself : public CarryingPattern {
public:
    SqrtTimesItself(PeepholePatternIndex& index, int32_t number, uint32_t sqrt, uint32_t user, uint32_t made, int size,
                    bool addend)
        : CarryingPattern(index, number) {
        SetFlags(kRelaxedFloat);
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, sqrt);
        SCInstPatternDescData::Of(*s0)->sourceTolerance = kSource0Modifiers;
        SCInstPatternDescData::Of(*s0)->attributeTolerance = kFloatModes;
        SCOperand* root = SourceResult(index, *s0, OPERAND_VECTOR_TEMP, size, 2);
        index.AddSrcOperand(*s0, 0, OPERAND_NONE);
        SCInst* s1 = CreateSourceInst(1, user);
        SCInstPatternDescData::Of(*s1)->exact = true;
        SCInstPatternDescData::Of(*s1)->attributeTolerance = kFloatModes;
        SCOperand* result = RootResult(index, *s1, OPERAND_VECTOR_TEMP, size);
        Read(*s1, 0, root);
        Read(*s1, 1, root);
        if (addend) index.AddSrcOperand(*s1, 2, OPERAND_NONE);
        SCInst* t = CreateTargetInst(0, made, addend ? 2 : 1);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, s0, 0);
        if (addend) Feed(index, *t, 1, s1, 2);
    }
    void Rewrite(PeepholeContext& ctx) override { CarryModifiers(ctx, SourceInst(0)); }
};

class PatternSqrtMulToMov : public SqrtTimesItself {
public:
    explicit PatternSqrtMulToMov(PeepholePatternIndex& index)
        : SqrtTimesItself(index, 22, kSqrtF32, kMulF32, kMove32, 4, false) {}
    const char* ClassName() const override { return "PatternSqrtMulToMov"; }
};

class PatternDSqrtMulToMov : public SqrtTimesItself {
public:
    explicit PatternDSqrtMulToMov(PeepholePatternIndex& index)
        : SqrtTimesItself(index, 23, kSqrtF64, kMulF64, kMove64, 8, false) {}
    const char* ClassName() const override { return "PatternDSqrtMulToMov"; }
};

class PatternSqrtMadToAdd : public SqrtTimesItself {
public:
    explicit PatternSqrtMadToAdd(PeepholePatternIndex& index)
        : SqrtTimesItself(index, 24, kSqrtF32, kMadF32, kAddF32, 4, true) {}
    const char* ClassName() const override { return "PatternSqrtMadToAdd"; }
};

// Match: S0 = truncation exact (or ceiling, round to even, floor) (a),
// modifiers carried, root. Replace: T0 = move of a, when a is known to be
// a whole number already.
class PatternFloorCeilRndFloorToMov : public CarryingPattern {
public:
    explicit PatternFloorCeilRndFloorToMov(PeepholePatternIndex& index) : CarryingPattern(index, 25) {
        SetFlags(kRelaxedFloat);
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, kTrunc);
        SetOpcodeList(index, *s0, {kTrunc, kCeil, kRoundEven, kFloor});
        SCInstPatternDescData::Of(*s0)->exact = true;
        SCInstPatternDescData::Of(*s0)->sourceTolerance = kSource0Modifiers;
        SCInstPatternDescData::Of(*s0)->attributeTolerance = kFloatModes;
        SCOperand* result = RootResult(index, *s0);
        index.AddSrcOperand(*s0, 0, OPERAND_NONE);
        SCInst* t = CreateTargetInst(0, kMove32, 1);
        TakeOver(index, *t, result);
        Feed(index, *t, 0, s0, 0);
    }
    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* s0 = ctx.matcher != nullptr ? ctx.matcher->BoundInst(*SourceInst(0)) : nullptr;
        return s0 != nullptr && s0->SrcSlotCount() > 0 &&
               IsKnownIntegralFloat(const_cast<SCInst*>(s0)->GetSrcOperand(0));
    }
    void Rewrite(PeepholeContext& ctx) override { CarryModifiers(ctx, SourceInst(0)); }
    const char* ClassName() const override { return "PatternFloorCeilRndFloorToMov"; }
};

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    switch (position) {
    case 18: return arena.New<PatternSqrtRcpToRsq>(index);
    case 19: return arena.New<PatternRsqRcpToSqrt>(index);
    case 20: return arena.New<PatternRcpRsqToSqrt>(index);
    case 21: return arena.New<PatternSquareSqrtToAbs>(index);
    case 22: return arena.New<PatternDSquareSqrtToAbs>(index);
    case 23: return arena.New<PatternSqrtMulToMov>(index);
    case 24: return arena.New<PatternDSqrtMulToMov>(index);
    case 25: return arena.New<PatternSqrtMadToAdd>(index);
    case 26: return arena.New<PatternFloorCeilRndFloorToMov>(index);
    default: return nullptr;
    }
}

const PatternPositionRange kPositions[] = {{18, 26}};

} // namespace

const PatternFamily kSqrtRcpRoundPatterns{"square root, reciprocal and rounding", kPositions, 1, Construct};

} // namespace sc

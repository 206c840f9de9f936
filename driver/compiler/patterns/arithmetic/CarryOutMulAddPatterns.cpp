// An add or reverse subtract whose carry-out is absent or unread becomes the
// form without carry-out, which frees the lane-mask register and has a short
// encoding; a narrow integer multiply feeding an add becomes one multiply-add.
// A negated factor beside an immediate goes into the immediate; a multiply by
// 1.0 feeding a float multiply-add is bypassed; under relaxed float rules a
// multiply-add of a zero addend is a multiply.
#include "arithmetic/CarryOutMulAddPatterns.h"

#include "IRContext.h"
#include "PatternGraphBuilders.h"
#include "PatternOrder.h"
#include "PeepholeMatcher.h"
#include "PeepholePattern.h"
#include "PeepholePatternIndex.h"
#include "SCInst.h"
#include "SCInstPatternDescData.h"
#include "DenormModes.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCOperandUseMap.h"
#include "SCTargetInfo.h"
#include "SCOpndPatternDescData.h"

#include <cstring>
#include <initializer_list>

namespace sc {

namespace {

// The carry opcodes here pair with the plain ones by position in the lists handed to
// CarryOutPattern: 537 becomes 545, 959 becomes 965, and 953 becomes 956 in a list of its own. A
// new opcode must go into the source and target lists at the same index, or the replacement
// computes a different operation.
constexpr uint32_t kAddCarryOut = 537;
constexpr uint32_t kSubBorrowOut = 959;
constexpr uint32_t kAdd = 545;
constexpr uint32_t kSub = 965;
constexpr uint32_t kRevSubBorrowOut = 953;
constexpr uint32_t kRevSub = 956;
// Unsigned 24-bit, signed 24-bit, unsigned 16-bit, signed 16-bit factors.
constexpr uint32_t kMulU24 = 846, kMulI24 = 839, kMulU16 = 845, kMulI16 = 838;
// Same order as the multiplies above, since PatternMulAddToMad24 pairs the two lists by index: 846
// gives 773, 839 gives 761, 845 gives 772 and 838 gives 760. Reordering one list alone would mix
// signed with unsigned or 24-bit with 16-bit factors.
constexpr uint32_t kMadU24 = 773, kMadI24 = 761, kMadU16 = 772, kMadI16 = 760;
// Float multiplies and multiply-adds: the legacy forms (zero times anything
// is zero) first, as the alternatives pair them.
constexpr uint32_t kMulLegacy = 840, kMulF32 = 832, kMadLegacy = 766, kMadF32 = 758, kFmaF32 = 701;
constexpr uint32_t kMadF16 = 757, kFmaF16 = 700, kMulF16 = 831, kAddF16 = 539, kAddF32 = 540;
constexpr uint32_t kMulF64 = 833, kAddF64 = 541, kFmaF64 = 702;
// Options: 16-bit multiply-adds may be fused.
constexpr unsigned kOptionF16FmaForMad = 188;
// Set by SCOption_REASSOCIATE_AGGRESSIVELY.
constexpr unsigned kOptionReassociate = 191;
// Source tolerance: negation, absolute value and extension of slots 0 and 1.
constexpr uint64_t kSourcesZeroOneModifiers = 0x70e;
// Attribute tolerance: output shift, float and rounding modes, clamp; the
// half-precision overflow mode.
constexpr uint64_t kShiftModesClampTolerated = 0xF0, kHalfOverflowTolerated = uint64_t{1} << 52;
// Passed as a flag tolerance by the 32-bit form of MulAddToMad alone, for both its multiply and
// its add; the 16-bit and 64-bit forms leave their flag tolerance untouched.
constexpr uint32_t kFlagFloatCompared = 0x8;
// Bit pattern of 1.0f: sign 0, biased exponent 127, fraction 0. Immediates are compared and stored
// as raw bits, so the constant is an integer and not a float.
constexpr uint32_t kOneF32 = 0x3F800000;
// Attribute tolerance bits: the float mode, and the float and rounding modes.
constexpr uint64_t kFloatModeTolerated = 0x20, kFloatAndRoundTolerated = 0x60;
// The float-mode code of a new instruction that has none of its own.
constexpr uint8_t kDefaultFloatMode = 1;

using patterns::SetOpcodeList;

// The behaviours (bit k: behaviour k + 1) each float-mode code admits.
constexpr uint8_t kModeBehaviours[10] = {0, 0x1, 0x2, 0x4, 0x8, 0xF, 0x3, 0xC, 0x5, 0xA};

// The mode of the behaviours two modes have in common; 0 when none (and
// for 0 against 0).
uint8_t FloatModeIntersection(uint8_t m, uint8_t n) {
    // Codes above 9 would index past the table, so they are turned away before the lookup. Code 0
    // admits no behaviour and therefore shares none with any other code.
    if (m > 9 || n > 9 || m == 0 || n == 0) return 0;
    const uint8_t common = kModeBehaviours[m] & kModeBehaviours[n];
    // The table holds every non-empty overlap of two of its entries, so the search fails only for
    // disjoint modes. Codes 6 (0x3) and 8 (0x5) share 0x1, which is code 1; codes 5 (0xF) and 7
    // (0xC) share 0xC, which is code 7; codes 6 (0x3) and 7 (0xC) share nothing and give 0. A new
    // table entry must keep this closure, or a real overlap would be reported as none.
    for (uint8_t code = 1; code < 10; ++code)
        if (kModeBehaviours[code] == common) return code;
    return 0;
}

// The source slot of the matched instruction that the pattern's slot `slot`
// stands for, after a swap of the first two.
uint32_t MatchedSlot(const PeepholeContext& ctx, const SCInst& patternInst, uint32_t slot) {
    // With swapped sources, pattern slot 0 is matched slot 1 and pattern slot 1 is matched slot 0;
    // slot 2 stays where it is. Code that reads an operand or a modifier bit from the matched
    // instruction needs this translation, because the pattern's own slot numbers describe only the
    // unswapped order. The matcher in ctx must be set, as it is used without a test.
    return slot < 2 && ctx.matcher->SwappedSources(patternInst) ? 1 - slot : slot;
}

// Match: S0 = from (a, b), root, exact; with `withCarry` it also declares its
// carry-out, which must be unread. Replace: T0 = to (a, b), taking S0's result.
class CarryOutPattern : public PeepholePattern {
public:
    // Both lists must be non-empty, since their first elements are read at once, and of equal
    // length, since the alternative that S0 matched selects the opcode of T0. With {537, 959} and
    // {545, 965}, a matched 959 is replaced by 965.
    CarryOutPattern(PeepholePatternIndex& index, int32_t number, std::initializer_list<uint32_t> from,
                    std::initializer_list<uint32_t> to, bool withCarry)
        : PeepholePattern(index, number) {
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* s0 = CreateSourceInst(0, *from.begin());
        SCInstPatternDescData::Of(*s0)->exact = true;
        if (from.size() > 1) SetOpcodeList(index, *s0, from);
        SCOperand* result = index.AddDstOperand(*s0, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*result)->flags |= SCOpndPatternDescData::kResultTakenOver;
        // Declaring the second destination makes the pattern describe an instruction that does
        // write a carry-out. The derived classes that ask for it also override Condition with
        // CarryUnread; those that do not ask for it rely on the shape alone.
        if (withCarry) index.AddDstOperand(*s0, 1, OPERAND_LANE_MASK_TEMP, 8, 0);
        index.AddSrcOperand(*s0, 0, OPERAND_NONE);
        index.AddSrcOperand(*s0, 1, OPERAND_NONE);

        SCInst* t0 = CreateTargetInst(0, *to.begin(), 2);
        if (to.size() > 1) SetOpcodeList(index, *t0, to);
        // T0 gets no result register of its own: its destination is linked to the operand S0
        // defined, so the readers of that result need no change. The link has to point at the
        // operand created above for S0, not at a new one.
        SCOperand* takes = index.AddDstOperand(*t0, 0, OPERAND_VECTOR_TEMP, 4, 0);
        SCOpndPatternDescData* takesDesc = SCOpndPatternDescData::Of(*takes);
        takesDesc->flags |= SCOpndPatternDescData::kBoundById;
        takesDesc->link = result;
        index.AddSrcOperand(*t0, 0, OPERAND_NONE);
        index.AddSrcOperand(*t0, 1, OPERAND_NONE);
        // The two maps are read in pairs: target slot i takes its value from source instruction
        // sourceInstMap[i], at slot operandIndexMap[i]. Both slots come straight from S0 in the
        // same order, which matters for the subtracts, where exchanging the sources would change
        // the value.
        SCInstPatternDescData* t0Desc = SCInstPatternDescData::Of(*t0);
        (*t0Desc->sourceInstMap)[0] = s0;
        (*t0Desc->operandIndexMap)[0] = 0;
        (*t0Desc->sourceInstMap)[1] = s0;
        (*t0Desc->operandIndexMap)[1] = 1;
    }

protected:
    // The carry-out destination of the matched instruction has no reader.
    static bool CarryUnread(const PeepholeContext& ctx, const SCInst& s0) {
        // S0 is only the pattern's template; the destinations to inspect belong to the program
        // instruction bound to it. Without a binding, or with fewer than two destinations, there
        // is no carry-out to judge and the match is refused.
        const SCInst* matched = ctx.matcher ? ctx.matcher->BoundInst(s0) : nullptr;
        if (matched == nullptr || matched->GetDstCount() < 2) return false;
        // A limit of 0 means that a single reader is enough to refuse. The replacement opcode
        // writes no carry, so a remaining reader would be left without a definition.
        return ctx.uses == nullptr || !ctx.uses->HasMoreUsesThan(const_cast<SCInst*>(matched)->GetDst(1), 0);
    }
};

// Add and subtract share one pattern through the two-entry opcode lists. The carry-out is not
// declared, so no Condition is needed.
class PatternCarryOutToNoCarryOut1 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOut1(PeepholePatternIndex& index)
        : CarryOutPattern(index, 0, {kAddCarryOut, kSubBorrowOut}, {kAdd, kSub}, false) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOut1"; }
};

// The reverse subtract has its own pattern with one-entry lists, so the base class skips
// SetOpcodeList and the opcodes given at creation stand.
class PatternCarryOutToNoCarryOutRev1 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOutRev1(PeepholePatternIndex& index)
        : CarryOutPattern(index, 1, {kRevSubBorrowOut}, {kRevSub}, false) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOutRev1"; }
};

// Same opcode pairs as PatternCarryOutToNoCarryOut1, but for instructions that carry the second
// destination; the rewrite is then allowed only if Condition finds that destination unread.
class PatternCarryOutToNoCarryOut2 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOut2(PeepholePatternIndex& index)
        : CarryOutPattern(index, 2, {kAddCarryOut, kSubBorrowOut}, {kAdd, kSub}, true) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOut2"; }
    bool Condition(const PeepholeContext& ctx) override { return CarryUnread(ctx, *SourceInst(0)); }
};

class PatternCarryOutToNoCarryOutRev2 : public CarryOutPattern {
public:
    explicit PatternCarryOutToNoCarryOutRev2(PeepholePatternIndex& index)
        : CarryOutPattern(index, 3, {kRevSubBorrowOut}, {kRevSub}, true) {}
    const char* ClassName() const override { return "PatternCarryOutToNoCarryOutRev2"; }
    // The test uses the same helper as the add and subtract form, since the carry-out is
    // destination 1 in both.
    bool Condition(const PeepholeContext& ctx) override { return CarryUnread(ctx, *SourceInst(0)); }
};

// Match: S0 = mul (a, b); S1 = add (S0, c), root, exact.
// Replace: T0 = mad of S0's factor width (a, b, c), taking S1's result.
class PatternMulAddToMad24 : public PeepholePattern {
public:
    // All values are integers, so merging the two operations changes no rounding and there are no
    // float modes to reconcile; that is why this pattern has neither a Condition nor a Rewrite,
    // unlike MulAddToMad below.
    explicit PatternMulAddToMad24(PeepholePatternIndex& index) : PeepholePattern(index, 4) {
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* mul = CreateSourceInst(0, kMulU24);
        // Only the multiply has alternatives, so its match alone decides the opcode of the
        // multiply-add. A signed 16-bit multiply, the fourth alternative, selects the fourth
        // target opcode, 760.
        SetOpcodeList(index, *mul, {kMulU24, kMulI24, kMulU16, kMulI16});
        SCOperand* product = index.AddDstOperand(*mul, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*product)->flags |= SCOpndPatternDescData::kSourceResult;
        index.AddSrcOperand(*mul, 0, OPERAND_NONE);
        index.AddSrcOperand(*mul, 1, OPERAND_NONE);
        SCInst* add = CreateSourceInst(1, kAdd);
        SCInstPatternDescData::Of(*add)->exact = true;
        SCOperand* sum = index.AddDstOperand(*add, 0, OPERAND_VECTOR_TEMP, 4, 1);
        SCOpndPatternDescData::Of(*sum)->flags |= SCOpndPatternDescData::kResultTakenOver;
        // The add reads the very operand object the multiply defines. This shared object is what
        // ties the two source instructions together; a fresh operand here would let the add read
        // any value at all.
        add->SetSrcOperand(0, product);
        index.AddSrcOperand(*add, 1, OPERAND_NONE);

        SCInst* mad = CreateTargetInst(0, kMadU24, 3);
        SetOpcodeList(index, *mad, {kMadU24, kMadI24, kMadU16, kMadI16});
        SCOpndPatternDescData* takes =
            SCOpndPatternDescData::Of(*index.AddDstOperand(*mad, 0, OPERAND_VECTOR_TEMP, 4, 0));
        takes->flags |= SCOpndPatternDescData::kBoundById;
        takes->link = sum;
        for (uint32_t i = 0; i < 3; ++i) index.AddSrcOperand(*mad, i, OPERAND_NONE);
        // For mul (a, b) and add (S0, c), target slots 0 and 1 read slots 0 and 1 of the multiply,
        // and slot 2 reads slot 1 of the add. Slot 0 of the add is the product, which no longer
        // exists after the rewrite and so must not be mapped.
        SCInstPatternDescData* desc = SCInstPatternDescData::Of(*mad);
        (*desc->sourceInstMap)[0] = mul;
        (*desc->operandIndexMap)[0] = 0;
        (*desc->sourceInstMap)[1] = mul;
        (*desc->operandIndexMap)[1] = 1;
        (*desc->sourceInstMap)[2] = add;
        (*desc->operandIndexMap)[2] = 1;
    }
    const char* ClassName() const override { return "PatternMulAddToMad24"; }
};

// Match: S0 = multiply exact (-a, K), root; K an immediate; its float and
// rounding modes may differ. Replace: T0 = the same multiply (-K, a), taking
// S0's result and its modes: the negation moves into the immediate.
class PatternMulNegImmToMulImm : public PeepholePattern {
public:
    explicit PatternMulNegImmToMulImm(PeepholePatternIndex& index) : PeepholePattern(index, 5) {
        using namespace patterns;
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* mul = CreateSourceInst(0, kMulLegacy);
        // The source and target lists are identical, so the rewrite keeps the opcode: a legacy
        // multiply stays legacy and its rule for zero factors still holds.
        SetOpcodeList(index, *mul, {kMulLegacy, kMulF32});
        SCInstPatternDescData::Of(*mul)->attributeTolerance = kFloatAndRoundTolerated;
        SCOperand* result = RootResult(index, *mul);
        index.AddSrcOperand(*mul, 0, OPERAND_NONE);
        // Bit i of negMask negates source i, so the value 1 asks for a negation on slot 0 and none
        // on slot 1.
        mul->AsVectorAlu()->negMask = 1;
        index.AddSrcOperand(*mul, 1, OPERAND_IMMEDIATE);
        SCInst* t = CreateTargetInst(0, kMulLegacy, 2);
        SetOpcodeList(index, *t, {kMulLegacy, kMulF32});
        TakeOver(index, *t, result);
        // The 0 is a placeholder, because K is known only once an instruction is bound. Rewrite
        // must overwrite it; otherwise the product would be taken with zero.
        Immediate(index, *t, 0, 0);
        Feed(index, *t, 1, mul, 0);
    }
    const char* ClassName() const override { return "PatternMulNegImmToMulImm"; }
    void Rewrite(PeepholeContext& ctx) override {
        const SCInst* mul = ctx.matcher->BoundInst(*SourceInst(0));
        SCInst* t = ctx.matcher->BoundInst(*TargetInst(0));
        if (mul == nullptr || t == nullptr) return;
        // The immediate is looked up through MatchedSlot: when the match swapped the sources, K
        // stands in slot 0 and slot 1 holds the register operand, whose payload is not the
        // constant.
        const uint64_t k = mul->GetSrcOperand(MatchedSlot(ctx, *SourceInst(0), 1))->payload;
        // Inverting bit 31 negates a 32-bit float without arithmetic, so zeros, infinities and
        // NaNs need no special case. For K = 2.0 the bits 0x40000000 become 0xC0000000, and with a
        // = 3 both (-3) * 2 and (-2) * 3 are -6.
        t->SetSrcImmed(0, static_cast<uint32_t>(k) ^ 0x80000000u);
        CopyModes(*mul, *t);
    }

private:
    // The pattern tolerates any float and rounding mode instead of comparing them, so the new
    // instruction does not get the right ones from the template. Both have to be copied from the
    // matched multiply to keep its rounding and denormal handling.
    static void CopyModes(const SCInst& from, SCInst& to) {
        to.AsVectorAlu()->fpRoundMode = from.AsVectorAlu()->fpRoundMode;
        to.AsVectorAlu()->denormMode = from.AsVectorAlu()->denormMode;
    }
};

// Match: S0 = multiply-add exact (-a, K, c), root; K an immediate; c any
// operand, its modifiers carried. Replace: T0 = the same multiply-add
// (a, -K, c): a 32-bit K has its sign bit inverted, a 16-bit one bit 15.
class PatternMadNegToMad : public PeepholePattern {
public:
    explicit PatternMadNegToMad(PeepholePatternIndex& index) : PeepholePattern(index, 13) {
        using namespace patterns;
        InitSourceInsts(1);
        InitTargetInsts(1);
        SCInst* mad = CreateSourceInst(0, kMadF32);
        // The same four opcodes in the same order are given to the target, so width and fusing
        // stay as matched; only the sign moves from the factor to the immediate.
        SetOpcodeList(index, *mad, {kMadF32, kMadF16, kFmaF32, kFmaF16});
        SCInstPatternDescData* desc = SCInstPatternDescData::Of(*mad);
        desc->attributeTolerance = uint64_t{1} << 52; // the half-precision overflow mode
        desc->sourceTolerance = 0x38000; // negation, absolute value and extension of c
        SCOperand* result = RootResult(index, *mad);
        index.AddSrcOperand(*mad, 0, OPERAND_NONE);
        mad->AsVectorAlu()->negMask = 1;
        index.AddSrcOperand(*mad, 1, OPERAND_IMMEDIATE);
        index.AddSrcOperand(*mad, 2, OPERAND_NONE);
        SCInst* t = CreateTargetInst(0, kMadF32, 3);
        SetOpcodeList(index, *t, {kMadF32, kMadF16, kFmaF32, kFmaF16});
        TakeOver(index, *t, result);
        Feed(index, *t, 0, mad, 0);
        // Placeholder again: Rewrite fills in the negated K, whose width depends on the opcode
        // that matched.
        Immediate(index, *t, 1, 0);
        Feed(index, *t, 2, mad, 2);
    }
    const char* ClassName() const override { return "PatternMadNegToMad"; }
    void Rewrite(PeepholeContext& ctx) override {
        const SCInst* mad = ctx.matcher->BoundInst(*SourceInst(0));
        SCInst* t = ctx.matcher->BoundInst(*TargetInst(0));
        if (mad == nullptr || t == nullptr) return;
        const uint64_t k = mad->GetSrcOperand(MatchedSlot(ctx, *SourceInst(0), 1))->payload;
        // The width comes from the bound instruction, not from the template, whose opcode is only
        // the first of the four alternatives.
        const bool half = mad->opcode == kMadF16 || mad->opcode == kFmaF16;
        if (half) {
            // The mask drops whatever lies above the 16-bit value before its sign bit is inverted:
            // 1.0 is 0x3C00 and becomes 0xBC00. Inverting bit 31 here would leave the
            // half-precision sign unchanged.
            t->SetSrcImmed(1, (static_cast<uint32_t>(k) & 0xFFFFu) ^ 0x8000u);
            // The overflow mode was tolerated and not compared, so it is carried over by hand; it
            // is set only for the 16-bit opcodes.
            t->AsVectorAlu()->halfResultMode = mad->AsVectorAlu()->halfResultMode;
        } else {
            t->SetSrcImmed(1, static_cast<uint32_t>(k) ^ 0x80000000u);
        }
        // The match accepts negation, absolute value and extension on c, so c is copied together
        // with its modifiers. Slot 2 takes no part in the swap of the first two sources, hence the
        // plain slot number on both sides.
        t->CopySrcFrom(2, 2, mad, Index().Session());
    }
};

// Match: S0 = multiply-add exact (a, b, K), root, K an immediate equal to a
// float zero of the operation's width; its float mode (and 16-bit overflow
// mode) may differ. Replace: T0 = the multiply of that width (a, b). Relaxed
// float rules only: a*b + 0 is +0 where a*b is -0.
class MadZeroToMul : public PeepholePattern {
public:
    enum class Width { k32, k16, k64 };

    MadZeroToMul(PeepholePatternIndex& index, int32_t number, Width width)
        : PeepholePattern(index, number), width_(width) {
        using namespace patterns;
        SetFlags(kRelaxedFloat);
        InitSourceInsts(1);
        InitTargetInsts(1);
        const int size = width == Width::k64 ? 8 : 4;
        SCInst* mad = CreateSourceInst(0, width == Width::k32 ? kMadLegacy : width == Width::k16 ? kMadF16 : kFmaF64);
        // Three source alternatives meet three target entries below, where the plain multiply
        // appears twice: the separately rounded and the fused multiply-add both become it. With a
        // zero addend the sum rounds to the same value as the product, so the two differ no
        // longer. The legacy form keeps its own multiply.
        if (width == Width::k32) SetOpcodeList(index, *mad, {kMadLegacy, kMadF32, kFmaF32});
        if (width == Width::k16) SetOpcodeList(index, *mad, {kMadF16, kFmaF16});
        SCInstPatternDescData::Of(*mad)->attributeTolerance =
            width == Width::k16 ? kFloatModeTolerated | kHalfOverflowTolerated : kFloatModeTolerated;
        SCOperand* result = RootResult(index, *mad);
        // RootResult takes no size, so the width is written afterwards: 8 bytes for the 64-bit
        // form and 4 for the others, 16-bit values included.
        result->size = static_cast<uint16_t>(size);
        index.AddSrcOperand(*mad, 0, OPERAND_NONE);
        index.AddSrcOperand(*mad, 1, OPERAND_NONE);
        // The shape accepts any immediate as addend; that it is zero is checked in Condition, on
        // the bound instruction.
        index.AddSrcOperand(*mad, 2, OPERAND_IMMEDIATE);
        SCInst* t = CreateTargetInst(0, width == Width::k32 ? kMulLegacy : width == Width::k16 ? kMulF16 : kMulF64, 2);
        if (width == Width::k32) SetOpcodeList(index, *t, {kMulLegacy, kMulF32, kMulF32});
        if (width == Width::k16) SetOpcodeList(index, *t, {kMulF16, kMulF16});
        TakeOver(index, *t, result);
        Feed(index, *t, 0, mad, 0);
        Feed(index, *t, 1, mad, 1);
    }

    // +0.0 and -0.0 of 32 and 64 bits (never a NaN); of 16 bits only +0.0.
    bool Condition(const PeepholeContext& ctx) override {
        const SCInst* mad = ctx.matcher->BoundInst(*SourceInst(0));
        if (mad == nullptr) return false;
        const uint64_t bits = mad->GetSrcOperand(2)->payload;
        switch (width_) {
        // Only the low 16 bits belong to the value, so anything above them is ignored. A
        // half-precision -0.0 is 0x8000 and fails this test.
        case Width::k16: return (bits & 0xFFFFu) == 0;
        case Width::k32: {
            // The bits are copied into a float so that the comparison follows float rules:
            // 0x00000000 and 0x80000000 both equal 0.0f, while a NaN equals nothing. An integer
            // comparison with 0 would miss the negative zero.
            const auto low = static_cast<uint32_t>(bits);
            float k;
            std::memcpy(&k, &low, sizeof k);
            return k == 0.0f;
        }
        case Width::k64: {
            double k;
            std::memcpy(&k, &bits, sizeof k);
            return k == 0.0;
        }
        }
        return false;
    }

    void Rewrite(PeepholeContext& ctx) override {
        const SCInst* mad = ctx.matcher->BoundInst(*SourceInst(0));
        SCInst* t = ctx.matcher->BoundInst(*TargetInst(0));
        if (mad == nullptr || t == nullptr) return;
        // The float mode was tolerated in the match, so it must be set here. The 64-bit form
        // always takes the matched mode; the others take it only if the target's class flag holds
        // for the opcode that actually matched, and get the default mode 1 otherwise.
        const bool moded = width_ == Width::k64 || ir::Target(Index().Session()).TestOpcodeClassFlag(mad->opcode);
        t->AsVectorAlu()->denormMode = moded ? mad->AsVectorAlu()->denormMode : kDefaultFloatMode;
        if (width_ == Width::k16) t->AsVectorAlu()->halfResultMode = mad->AsVectorAlu()->halfResultMode;
    }

private:
    Width width_;
};

class PatternMadToMul32 : public MadZeroToMul {
public:
    explicit PatternMadToMul32(PeepholePatternIndex& index) : MadZeroToMul(index, 11, Width::k32) {}
    const char* ClassName() const override { return "PatternMadToMul32"; }
};

class PatternMadToMul16 : public MadZeroToMul {
public:
    explicit PatternMadToMul16(PeepholePatternIndex& index) : MadZeroToMul(index, 12, Width::k16) {}
    const char* ClassName() const override { return "PatternMadToMul16"; }
};

class PatternMadToMul64 : public MadZeroToMul {
public:
    explicit PatternMadToMul64(PeepholePatternIndex& index) : MadZeroToMul(index, 14, Width::k64) {}
    const char* ClassName() const override { return "PatternMadToMul64"; }
};

// Match: S0 = multiply (x, 1.0), its float mode free; S1 = multiply-add exact
// (a, b, S0) or (a, S0, c), root, the legacy multiply feeding the legacy
// multiply-add. Replace: T0 = the multiply-add reading x in S0's place.
class MulByOneIntoMad : public PeepholePattern {
public:
    // productSlot names the place of the multiply's result in the multiply-add: 2 makes it the
    // addend, 1 the second factor. Slot 1 gives T0 = (slot 0 of the multiply-add, x, slot 2 of the
    // multiply-add). No Rewrite is needed, since every source comes through the slot map.
    MulByOneIntoMad(PeepholePatternIndex& index, int32_t number, uint32_t productSlot)
        : PeepholePattern(index, number) {
        using namespace patterns;
        InitSourceInsts(2);
        InitTargetInsts(1);
        SCInst* mul = CreateSourceInst(0, kMulLegacy);
        SetOpcodeList(index, *mul, {kMulLegacy, kMulF32});
        SCInstPatternDescData::Of(*mul)->attributeTolerance = kFloatModeTolerated;
        SCOperand* product = SourceResult(index, *mul, OPERAND_VECTOR_TEMP, 4, 1);
        index.AddSrcOperand(*mul, 0, OPERAND_NONE);
        // The factor must equal these exact bits; any other constant would scale x, and bypassing
        // the multiply would change the value.
        Immediate(index, *mul, 1, kOneF32);
        SCInst* mad = CreateSourceInst(1, kMadLegacy);
        SetOpcodeList(index, *mad, {kMadLegacy, kMadF32});
        SCOperand* result = RootResult(index, *mad);
        for (uint32_t i = 0; i < 3; ++i) {
            if (i == productSlot)
                Read(*mad, i, product);
            else
                index.AddSrcOperand(*mad, i, OPERAND_NONE);
        }
        SCInst* t = CreateTargetInst(0, kMadLegacy, 3);
        SetOpcodeList(index, *t, {kMadLegacy, kMadF32});
        TakeOver(index, *t, result);
        for (uint32_t i = 0; i < 3; ++i) {
            // In the product's place the target reads slot 0 of the multiply, which is x; the
            // other two slots are taken over from the multiply-add with their numbers unchanged.
            if (i == productSlot)
                Feed(index, *t, i, mul, 0);
            else
                Feed(index, *t, i, mad, static_cast<int32_t>(i));
        }
    }
};

class PatternMul32by1MadaToMad : public MulByOneIntoMad {
public:
    explicit PatternMul32by1MadaToMad(PeepholePatternIndex& index) : MulByOneIntoMad(index, 15, 2) {}
    const char* ClassName() const override { return "PatternMul32by1MadaToMad"; }
};

class PatternMul32by1MadmToMad : public MulByOneIntoMad {
public:
    explicit PatternMul32by1MadmToMad(PeepholePatternIndex& index) : MulByOneIntoMad(index, 16, 1) {}
    const char* ClassName() const override { return "PatternMul32by1MadmToMad"; }
};

// Match: S0 = multiply (a, b); S1 = multiply-add exact (a, c, S0), root.
// Replace: T0 = add (c, b), T1 = multiply (a, T0), taking S1's result:
// a*c + a*b as a*(c + b), both marked as reassociated. A relaxed rewrite (the
// roundings differ); the 32-bit form only under the aggressive option.
class MulFmaToAddMul : public PeepholePattern {
public:
    // With a = 2, b = 3 and c = 5, the matched pair gives 2*5 + 2*3 = 16; the replacement adds 5 +
    // 3 = 8 and then multiplies by 2, which is 16 again. In floats the intermediate roundings fall
    // elsewhere, so the last bits may differ.
    MulFmaToAddMul(PeepholePatternIndex& index, int32_t number, bool half)
        : PeepholePattern(index, number), half_(half) {
        using namespace patterns;
        SetFlags(kRelaxedFloat);
        InitSourceInsts(2);
        InitTargetInsts(2);
        const uint64_t modes = half ? kFloatAndRoundTolerated | kHalfOverflowTolerated : kFloatAndRoundTolerated;
        SCInst* mul = CreateSourceInst(0, half ? kMulF16 : kMulF32);
        SCInstPatternDescData* mulDesc = SCInstPatternDescData::Of(*mul);
        mulDesc->attributeTolerance = modes;
        if (half) mulDesc->sourceTolerance = kSourcesZeroOneModifiers;
        SCOperand* product = SourceResult(index, *mul, OPERAND_VECTOR_TEMP, 4, 1);
        // This operand is read again by slot 0 of the multiply-add, so the match requires both
        // instructions to use the same value a. Without the common factor the sum cannot be
        // factored.
        SCOperand* a = Value(index, *mul, 0);
        index.AddSrcOperand(*mul, 1, OPERAND_NONE);
        SCInst* fma = CreateSourceInst(1, half ? kFmaF16 : kMadF32);
        if (half)
            SetOpcodeList(index, *fma, {kFmaF16, kMadF16});
        else
            SetOpcodeList(index, *fma, {kMadF32, kFmaF32});
        SCInstPatternDescData* fmaDesc = SCInstPatternDescData::Of(*fma);
        fmaDesc->attributeTolerance = modes;
        if (half) fmaDesc->sourceTolerance = kSourcesZeroOneModifiers;
        SCOperand* result = RootResult(index, *fma);
        Read(*fma, 0, a);
        index.AddSrcOperand(*fma, 1, OPERAND_NONE);
        Read(*fma, 2, product);

        SCInst* sum = CreateTargetInst(0, half ? kAddF16 : kAddF32, 2);
        SCOperand* summed = index.AddDstOperand(*sum, 0, OPERAND_VECTOR_TEMP, 4, 0);
        // The sum takes c from slot 1 of the multiply-add and b from slot 1 of the multiply; the
        // common factor goes to the second target instruction alone.
        Feed(index, *sum, 0, fma, 1);
        Feed(index, *sum, 1, mul, 1);
        SCInst* times = CreateTargetInst(1, half ? kMulF16 : kMulF32, 2);
        TakeOver(index, *times, result);
        Feed(index, *times, 0, mul, 0);
        index.AddSrcOperand(*times, 1, OPERAND_NONE);
        // The second target instruction reads the operand the first one defines. This fixes their
        // order: the add has to come before the multiply.
        times->SetSrcOperand(1, summed);
    }

    bool Condition(const PeepholeContext& ctx) override {
        const SCInstVectorAlu* m = Bound(ctx, 0);
        const SCInstVectorAlu* f = Bound(ctx, 1);
        // The add and the multiply that replace the pair inherit one rounding mode each, so a pair
        // with different modes has no faithful counterpart and is refused.
        if (m == nullptr || f == nullptr || m->fpRoundMode != f->fpRoundMode) return false;
        if (half_) {
            // Source 0 of each as it stands, whatever order the match took.
            if (((m->negMask ^ f->negMask) & 1u) != 0 || ((m->absMask ^ f->absMask) & 1u) != 0) return false;
            if (m->halfResultMode != f->halfResultMode) return false;
        } else if (!ir::TestOption(Index().Session(), kOptionReassociate)) {
            return false;
        }
        // A fused multiply-add needs a float mode whose behaviours both instructions admit; a
        // separately rounded one is judged by DenormModeCompatible instead. Rewrite makes the same
        // distinction when it computes the mode, so the two places must change together.
        return Fused(*f) ? FloatModeIntersection(m->denormMode, f->denormMode) != 0
                         : DenormModeCompatible(m->denormMode, f->denormMode);
    }

    void Rewrite(PeepholeContext& ctx) override {
        const SCInstVectorAlu* m = Bound(ctx, 0);
        const SCInstVectorAlu* f = Bound(ctx, 1);
        SCInst* sumInst = ctx.matcher->BoundInst(*TargetInst(0));
        SCInst* timesInst = ctx.matcher->BoundInst(*TargetInst(1));
        if (m == nullptr || f == nullptr || sumInst == nullptr || timesInst == nullptr) return;
        SCInstVectorAlu* sum = sumInst->AsVectorAlu();
        SCInstVectorAlu* times = timesInst->AsVectorAlu();
        MachineSession& session = Index().Session();
        // Only the 16-bit form tolerates modifiers on its sources, so only there do the operands
        // have to be copied with them. Each slot is translated for the instruction it is read
        // from, as the multiply and the multiply-add may have been swapped independently.
        if (half_) {
            // The factors and the addend keep their modifiers.
            sumInst->CopySrcFrom(0, MatchedSlot(ctx, *SourceInst(1), 1), f, session);
            sumInst->CopySrcFrom(1, MatchedSlot(ctx, *SourceInst(0), 1), m, session);
            timesInst->CopySrcFrom(0, MatchedSlot(ctx, *SourceInst(0), 0), m, session);
        }
        // Both new instructions get one common mode, derived from the two matched ones by the rule
        // that Condition has already tested. For a fused match with codes 5 and 6 that is 0xF &
        // 0x3 = 0x3, code 6.
        const uint8_t mode = Fused(*f) ? FloatModeIntersection(m->denormMode, f->denormMode)
                                       : DenormModeMerge(m->denormMode, f->denormMode);
        for (SCInstVectorAlu* t : {sum, times}) {
            t->reassociated = true;
            t->denormMode = mode;
        }
        // Condition has required equal rounding modes, and equal overflow modes for 16 bits, so it
        // makes no difference which of the two matched instructions each value is taken from.
        sum->fpRoundMode = m->fpRoundMode;
        times->fpRoundMode = f->fpRoundMode;
        if (half_) {
            sum->halfResultMode = m->halfResultMode;
            times->halfResultMode = f->halfResultMode;
        }
    }

private:
    // Separates the fused opcode from the other alternative of the same width, which rounds the
    // product before adding.
    bool Fused(const SCInst& f) const { return f.opcode == (half_ ? kFmaF16 : kFmaF32); }
    // Returns null when the source is not bound, which both callers treat as a reason to stop
    // before reading any mode.
    const SCInstVectorAlu* Bound(const PeepholeContext& ctx, int32_t source) const {
        const SCInst* inst = ctx.matcher->BoundInst(*SourceInst(source));
        return inst != nullptr ? inst->AsVectorAlu() : nullptr;
    }

    bool half_;
};

class PatternMulFMAToAddMul : public MulFmaToAddMul {
public:
    explicit PatternMulFMAToAddMul(PeepholePatternIndex& index) : MulFmaToAddMul(index, 6, false) {}
    const char* ClassName() const override { return "PatternMulFMAToAddMul"; }
};

class PatternMulFMA16ToAddMulF16 : public MulFmaToAddMul {
public:
    explicit PatternMulFMA16ToAddMulF16(PeepholePatternIndex& index) : MulFmaToAddMul(index, 7, true) {}
    const char* ClassName() const override { return "PatternMulFMA16ToAddMulF16"; }
};

// Match: S0 = multiply (a, b); S1 = add exact (S0, c), root; the factors'
// and the addend's modifiers carried. Replace: T0 = the separately rounded
// (or, for 64-bit, fused) multiply-add (a, b, c), taking S1's result.
class MulAddToMad : public PeepholePattern {
public:
    enum class Width { k32, k16, k64 };

    MulAddToMad(PeepholePatternIndex& index, int32_t number, Width width)
        : PeepholePattern(index, number), width_(width) {
        using namespace patterns;
        // The 64-bit target is fused and rounds once, where the matched multiply and add round
        // twice. The results can differ in the last bit, so this width alone is limited to relaxed
        // float rules.
        if (width == Width::k64) SetFlags(kRelaxedFloat);
        InitSourceInsts(2);
        InitTargetInsts(1);
        const uint32_t mulOp = width == Width::k32 ? kMulLegacy : width == Width::k16 ? kMulF16 : kMulF64;
        const uint32_t addOp = width == Width::k32 ? kAddF32 : width == Width::k16 ? kAddF16 : kAddF64;
        const uint32_t madOp = width == Width::k32 ? kMadLegacy : width == Width::k16 ? kMadF16 : kFmaF64;
        const int size = width == Width::k64 ? 8 : 4;
        const uint64_t modes =
            width == Width::k16 ? kFloatAndRoundTolerated | kHalfOverflowTolerated : kFloatAndRoundTolerated;
        SCInst* mul = CreateSourceInst(0, mulOp);
        if (width == Width::k32) SetOpcodeList(index, *mul, {kMulLegacy, kMulF32});
        SCInstPatternDescData* mulDesc = SCInstPatternDescData::Of(*mul);
        mulDesc->sourceTolerance = kSourcesZeroOneModifiers;
        mulDesc->attributeTolerance = modes;
        if (width == Width::k32) mulDesc->flagTolerance = kFlagFloatCompared;
        SCOperand* product = SourceResult(index, *mul, OPERAND_VECTOR_TEMP, size, 1);
        index.AddSrcOperand(*mul, 0, OPERAND_NONE);
        index.AddSrcOperand(*mul, 1, OPERAND_NONE);
        SCInst* add = CreateSourceInst(1, addOp);
        SCInstPatternDescData* addDesc = SCInstPatternDescData::Of(*add);
        addDesc->sourceTolerance = kSourcesZeroOneModifiers;
        // The 32-bit add may also carry an output shift and a clamp, because Rewrite copies both
        // to the multiply-add. The multiply's tolerance stops at the float and rounding modes: a
        // shift or clamp there would act before the addition and could not be expressed on the
        // merged result.
        addDesc->attributeTolerance = width == Width::k32 ? kShiftModesClampTolerated : modes;
        if (width == Width::k32) addDesc->flagTolerance = kFlagFloatCompared;
        SCOperand* result = RootResult(index, *add);
        result->size = static_cast<uint16_t>(size);
        Read(*add, 0, product);
        index.AddSrcOperand(*add, 1, OPERAND_NONE);
        SCInst* t = CreateTargetInst(0, madOp, 3);
        // The legacy multiply selects the legacy multiply-add and the plain one the plain form, so
        // the treatment of zero factors stays the same. The add has one opcode and does not
        // influence the choice.
        if (width == Width::k32) SetOpcodeList(index, *t, {kMadLegacy, kMadF32});
        TakeOver(index, *t, result);
        Feed(index, *t, 0, mul, 0);
        Feed(index, *t, 1, mul, 1);
        Feed(index, *t, 2, add, 1);
    }

    bool Condition(const PeepholeContext& ctx) override {
        const SCInstVectorAlu* m = Bound(ctx, 0);
        const SCInstVectorAlu* a = Bound(ctx, 1);
        if (m == nullptr || a == nullptr || m->fpRoundMode != a->fpRoundMode) return false;
        // Negation and absolute value of the product can be moved onto its factors, but an
        // extension picks part of the finished product and cannot. An add that extends the product
        // is therefore refused, whichever of its slots holds the product.
        if (a->GetSrcExtend(MatchedSlot(ctx, *SourceInst(1), 0)) != 0) return false;
        switch (width_) {
        // The 32-bit form changes no rounding flag of its own but still refuses if either
        // instruction is marked precise; the float modes must be compatible so that
        // DenormModeMerge has something to merge.
        case Width::k32: return DenormModeCompatible(m->denormMode, a->denormMode) && !m->Precise() && !a->Precise();
        case Width::k16:
            // The merged instruction has a single half-precision overflow mode, so the two matched
            // ones must agree.
            if (m->halfResultMode != a->halfResultMode) return false;
            if (ir::TestOption(Index().Session(), kOptionF16FmaForMad) &&
                FloatModeIntersection(m->denormMode, a->denormMode) != 0)
                return true;
            return DenormModeCompatible(m->denormMode, a->denormMode);
        // The 64-bit replacement is fused and takes the common mode of both instructions; an empty
        // intersection would leave it with none.
        case Width::k64: return FloatModeIntersection(m->denormMode, a->denormMode) != 0;
        }
        return false;
    }

    void Rewrite(PeepholeContext& ctx) override {
        const SCInstVectorAlu* m = Bound(ctx, 0);
        const SCInstVectorAlu* a = Bound(ctx, 1);
        SCInst* t = ctx.matcher->BoundInst(*TargetInst(0));
        if (m == nullptr || a == nullptr || t == nullptr) return;
        MachineSession& session = Index().Session();
        // Four translations, as each of the two matched instructions may have its first two
        // sources swapped. For an add written as (c, product), productSlot is 1 and cSlot is 0,
        // and the modifier bits of the product are then read from bit 1.
        const uint32_t aSlot = MatchedSlot(ctx, *SourceInst(0), 0);
        const uint32_t bSlot = MatchedSlot(ctx, *SourceInst(0), 1);
        const uint32_t productSlot = MatchedSlot(ctx, *SourceInst(1), 0);
        const uint32_t cSlot = MatchedSlot(ctx, *SourceInst(1), 1);
        // The opcode is changed before the float mode is chosen, since the test for a fused result
        // further down looks at it.
        if (width_ == Width::k16 && ir::TestOption(session, kOptionF16FmaForMad)) t->opcode = kFmaF16;
        SCInstVectorAlu* mad = t->AsVectorAlu();
        t->CopySrcFrom(0, aSlot, m, session);
        t->CopySrcFrom(1, bSlot, m, session);
        t->CopySrcFrom(2, cSlot, a, session);
        // -(a*b) is (-a)*b; |a*b| is |a|*|b|.
        const auto bit = [](uint8_t mask, uint32_t slot) { return ((mask >> slot) & 1u) != 0; };
        // These are the modifiers the add applied to the finished product. The product disappears,
        // so they have to be pushed onto the factors.
        const bool outerNeg = bit(a->negMask, productSlot), outerAbs = bit(a->absMask, productSlot);
        // An absolute value is taken before the negation, so an outer one erases the factor's own
        // sign and leaves only the outer negation. Otherwise the two negations cancel or combine:
        // -((-a)*b) gives true != true, no negation, hence a*b, while -(a*b) gives (-a)*b.
        const bool neg0 = outerAbs ? outerNeg : bit(m->negMask, aSlot) != outerNeg;
        const bool abs0 = outerAbs || bit(m->absMask, aSlot);
        mad->negMask = static_cast<uint8_t>((mad->negMask & ~1u) | (neg0 ? 1u : 0u));
        mad->absMask = static_cast<uint8_t>((mad->absMask & ~1u) | (abs0 ? 1u : 0u));
        // Under an outer absolute value the second factor must be made non-negative too. For
        // -|(-a)*(-b)| slot 0 ends up negated and absolute and slot 1 absolute only, which is
        // (-|a|)*|b|. Without an outer absolute value slot 1 keeps the modifiers copied from the
        // multiply.
        if (outerAbs) {
            mad->absMask |= 2u;
            mad->negMask &= static_cast<uint8_t>(~2u);
        }
        // Runs after the masks are final, because folding works the modifiers into the constant
        // itself; a mask changed later would no longer match it. Only the two factors are treated,
        // since only their modifiers were rewritten above.
        for (uint32_t slot = 0; slot < 2; ++slot)
            if (t->GetSrcOperand(slot) != nullptr && t->GetSrcOperand(slot)->IsImmediate())
                t->FoldSrcModifiersIntoImmed(slot, session);
        mad->fpRoundMode = m->fpRoundMode;
        const bool fused = width_ == Width::k64 || t->opcode == kFmaF16;
        // Follows the split in Condition: one fused rounding takes the behaviours both modes
        // admit, while a separately rounded multiply-add takes the merged mode.
        mad->denormMode =
            fused ? FloatModeIntersection(m->denormMode, a->denormMode) : DenormModeMerge(m->denormMode, a->denormMode);
        if (width_ == Width::k16) mad->halfResultMode = a->halfResultMode;
        // Clamp and output shift belong to the final sum, so they come from the add. The other
        // widths do not tolerate them in the match and have nothing to carry over.
        if (width_ == Width::k32) {
            mad->SetClamp(a->Clamp());
            mad->omod = a->omod;
        }
    }

private:
    const SCInstVectorAlu* Bound(const PeepholeContext& ctx, int32_t source) const {
        const SCInst* inst = ctx.matcher->BoundInst(*SourceInst(source));
        return inst != nullptr ? inst->AsVectorAlu() : nullptr;
    }

    Width width_;
};

class PatternMulAddToMadF : public MulAddToMad {
public:
    explicit PatternMulAddToMadF(PeepholePatternIndex& index) : MulAddToMad(index, 8, Width::k32) {}
    const char* ClassName() const override { return "PatternMulAddToMadF"; }
};

class PatternMulAddToMadF16 : public MulAddToMad {
public:
    explicit PatternMulAddToMadF16(PeepholePatternIndex& index) : MulAddToMad(index, 9, Width::k16) {}
    const char* ClassName() const override { return "PatternMulAddToMadF16"; }
};

class PatternMulAddToFma64 : public MulAddToMad {
public:
    explicit PatternMulAddToFma64(PeepholePatternIndex& index) : MulAddToMad(index, 10, Width::k64) {}
    const char* ClassName() const override { return "PatternMulAddToFma64"; }
};

PeepholePattern* Construct(int position, PeepholePatternIndex& index) {
    Arena& arena = index.PatternArena();
    // Each position is the pattern's own number plus one: position 1 builds number 0 and position
    // 17 builds number 16. The two counts are easy to confuse when a pattern is added. The objects
    // are created in the index's arena, and a position outside this family gives null.
    switch (position) {
    case 1: return arena.New<PatternCarryOutToNoCarryOut1>(index);
    case 2: return arena.New<PatternCarryOutToNoCarryOutRev1>(index);
    case 3: return arena.New<PatternCarryOutToNoCarryOut2>(index);
    case 4: return arena.New<PatternCarryOutToNoCarryOutRev2>(index);
    case 5: return arena.New<PatternMulAddToMad24>(index);
    case 6: return arena.New<PatternMulNegImmToMulImm>(index);
    case 7: return arena.New<PatternMulFMAToAddMul>(index);
    case 8: return arena.New<PatternMulFMA16ToAddMulF16>(index);
    case 9: return arena.New<PatternMulAddToMadF>(index);
    case 10: return arena.New<PatternMulAddToMadF16>(index);
    case 11: return arena.New<PatternMulAddToFma64>(index);
    case 12: return arena.New<PatternMadToMul32>(index);
    case 13: return arena.New<PatternMadToMul16>(index);
    case 14: return arena.New<PatternMadNegToMad>(index);
    case 15: return arena.New<PatternMadToMul64>(index);
    case 16: return arena.New<PatternMul32by1MadaToMad>(index);
    case 17: return arena.New<PatternMul32by1MadmToMad>(index);
    default: return nullptr;
    }
}

// Both ends are included and must cover the cases of Construct: a new case 18 needs the range
// extended to 18.
const PatternPositionRange kPositions[] = {{1, 17}};

} // namespace

// The 1 is the number of entries in kPositions and has to grow with that array.
const PatternFamily kCarryOutMulAddPatterns{"carry-out and multiply-add", kPositions, 1, Construct};

} // namespace sc

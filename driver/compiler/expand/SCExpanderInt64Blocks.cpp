// The 64-bit steps the 64-bit divisions are built from, on dword pairs: a
// float estimate of 2^64 / d, the low and the high halves of a 64 x 64-bit
// product, an add and an absolute value.
//
// The high half of the product adds the four columns with explicit carries:
//
//   bits 32-63:   mulhi(al, bl) + lo(ah * bl) + lo(al * bh)   -> carries t1
//   bits 64-95:   t1 + mulhi(ah, bl) + mulhi(al, bh) + lo(ah * bh)
//   bits 96-127:  carries + mulhi(ah, bh)
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpander.h"
#include "SCInst.h"

namespace sc {

namespace {

// Builds 64-bit steps from dword instructions. The reciprocal, the products and the add append to
// the end of a given block, returning the low half and passing the high half back by reference;
// the absolute value goes before its instruction and returns a joined pair. A carry lives in
// destination 1 of the instruction that made it, so the steps pass whole instructions to each
// other.
constexpr uint32_t kCombine = 307;
constexpr uint32_t kAddCarryIn = 536, kAddCarryOut = 537, kAdd32 = 545;
constexpr uint32_t kSubBorrowIn = 958, kSubBorrowOut = 959;
constexpr uint32_t kCompareI64 = 605, kSelect = 609;
constexpr uint32_t kCvtF32U32 = 627, kCvtU32F32 = 655, kMadConstant = 756;
constexpr uint32_t kMulF32 = 832, kMulHighU32 = 836, kMulLow32 = 844, kTruncF32 = 972;
constexpr uint32_t kRcpF32 = 918, kRcpF32Option = 920;
constexpr uint32_t kOptionReciprocalForm = 106;

constexpr uint32_t kTwoTo32 = 0x4f800000u, kBelowTwoTo64 = 0x5f7ffffcu;
constexpr uint32_t kTwoToMinus32 = 0x2f800000u, kMinusTwoTo32 = 0xcf800000u;

} // namespace

// The divisor is source 1 of inst, made into one float as high * 2^32 + low, then inverted and
// scaled. A single float has 24 significant bits, so the 64-bit result is an estimate.
SCInst* SCExpander::EmitReciprocal64(SCBlock* block, SCInst* inst, SCInst*& hi) {
    const auto append = [&](uint32_t opcode) {
        SCInst* i = NewVectorInst(opcode);
        AppendTo(block, i);
        return i;
    };
    SCInst* low = append(kCvtF32U32);
    SetSrcDword(low, 0, inst, 1, 0);
    SCInst* high = append(kCvtF32U32);
    SetSrcDword(high, 0, inst, 1, 1);
    SCInst* asFloat = append(kMadConstant);
    SetSrcFromInst(asFloat, 0, high);
    asFloat->SetSrcImmed(1, kTwoTo32);
    SetSrcFromInst(asFloat, 2, low);
    SCInst* rcp = append(ir::TestOption(*compiler, kOptionReciprocalForm) ? kRcpF32Option : kRcpF32);
    SetSrcFromInst(rcp, 0, asFloat);
    SCInst* scaled = append(kMulF32);
    SetSrcFromInst(scaled, 0, rcp);
    // The factor is 2^64 - 2^42 so that the result fits two dwords even for d = 1: the upper half
    // is then 2^32 - 2^10, where a full 2^64 would give 2^32 and overflow the conversion.
    scaled->SetSrcImmed(1, kBelowTwoTo64);
    SCInst* upper = append(kMulF32);
    SetSrcFromInst(upper, 0, scaled);
    upper->SetSrcImmed(1, kTwoToMinus32);
    // The upper half is made whole before it is subtracted back out, so that lower = scaled -
    // upperWhole * 2^32 keeps the part the upper dword does not cover.
    SCInst* upperWhole = append(kTruncF32);
    SetSrcFromInst(upperWhole, 0, upper);
    SCInst* lower = append(kMadConstant);
    SetSrcFromInst(lower, 0, upperWhole);
    lower->SetSrcImmed(1, kMinusTwoTo32);
    SetSrcFromInst(lower, 2, scaled);
    SCInst* lo = append(kCvtU32F32);
    SetSrcFromInst(lo, 0, lower);
    hi = append(kCvtU32F32);
    SetSrcFromInst(hi, 0, upperWhole);
    return lo;
}

namespace {

// Appends a two- or three-source step on instruction results (null: the
// immediate 0) to a block.
struct Steps {
    SCExpander& e;
    SCBlock* block;

    SCInst* Op(uint32_t opcode, SCInst* a, SCInst* b, SCInst* c = nullptr, bool threeSources = false) {
        SCInst* i = e.NewVectorInst(opcode);
        SCInst* sources[] = {a, b, c};
        for (uint32_t n = 0; n < (threeSources ? 3u : 2u); ++n) {
            if (sources[n] != nullptr)
                SetSrcFromInst(i, n, sources[n]);
            else
                i->SetSrcImmed(n, 0);
        }
        SCExpander::AppendTo(block, i);
        return i;
    }
    SCInst* AddCarryOut(SCInst* a, SCInst* b) {
        SCInst* i = Op(kAddCarryOut, a, b);
        SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *e.compiler, i, 1);
        return i;
    }
    // carryOf has to come from AddCarryOut, since its destination 1 is read as the carry mask.
    SCInst* AddCarryIn(SCInst* a, SCInst* b, SCInst* carryOf) {
        SCInst* i = Op(kAddCarryIn, a, b);
        i->SetSrcOperand(2, carryOf->GetDst(1));
        return i;
    }
    // The carry of an add as the number 0 or 1.
    SCInst* CarryAsNumber(SCInst* add) {
        SCInst* i = e.NewVectorInst(kSelect);
        i->SetSrcImmed(0, 0);
        i->SetSrcImmed(1, 1);
        i->SetSrcOperand(2, add->GetDst(1));
        SCExpander::AppendTo(block, i);
        return i;
    }
};

} // namespace

// The sums drop their carries, which have weight 2^64 and lie outside the low half.
SCInst* SCExpander::EmitMul64Lo(SCBlock* block, SCInst* aLo, SCInst* aHi, SCInst* bLo, SCInst* bHi, SCInst*& hi) {
    Steps s{*this, block};
    SCInst* p = s.Op(kMulLow32, aLo, bHi);
    SCInst* q = s.Op(kMulLow32, aHi, bLo);
    SCInst* cross = s.Op(kAdd32, p, q);
    SCInst* k = s.Op(kMulHighU32, aLo, bLo);
    hi = s.Op(kAdd32, cross, k);
    return s.Op(kMulLow32, aLo, bLo);
}

// The column lo(aLo * bLo) is left out because it fits bits 0-31 and cannot carry. With the four
// dwords at 0xFFFFFFFF the result is hi 0xFFFFFFFF, lo 0xFFFFFFFE, the upper half of (2^64 - 1)^2.
SCInst* SCExpander::EmitMul64Hi(SCBlock* block, SCInst* aLo, SCInst* aHi, SCInst* bLo, SCInst* bHi, SCInst*& hi) {
    Steps s{*this, block};
    SCInst* p1 = s.Op(kMulHighU32, aLo, bLo);
    SCInst* p2 = s.Op(kMulLow32, aHi, bLo);
    SCInst* s1 = s.AddCarryOut(p1, p2);
    SCInst* k1 = s.CarryAsNumber(s1);
    SCInst* p3 = s.Op(kMulLow32, aLo, bHi);
    SCInst* s2 = s.AddCarryOut(s1, p3);
    // Two adds into bits 32-63 can carry, so t1 ranges from 0 to 2. In the example above s1 does
    // not carry and s2 does, which gives 1.
    SCInst* t1 = s.AddCarryIn(k1, nullptr, s2);
    SCInst* p4 = s.Op(kMulHighU32, aHi, bLo);
    SCInst* s3 = s.AddCarryOut(t1, p4);
    SCInst* k2 = s.CarryAsNumber(s3);
    SCInst* p5 = s.Op(kMulHighU32, aLo, bHi);
    SCInst* s4 = s.AddCarryOut(s3, p5);
    SCInst* t2 = s.AddCarryIn(k2, nullptr, s4);
    SCInst* p6 = s.Op(kMulLow32, aHi, bHi);
    SCInst* lo = s.AddCarryOut(s4, p6);
    SCInst* p7 = s.Op(kMulHighU32, aHi, bHi);
    // Needs no carry out: the upper half of a 128-bit product fits in 64 bits.
    hi = s.AddCarryIn(t2, p7, lo);
    return lo;
}

// Unchained, the high sum comes out twice: with the low carry in hi, without it in hiNoCarry.
// Chained, hiNoCarry is left untouched, aLo has to be the result of an AddCarryOut, and aHi must
// not yet include that add's carry, or it would count twice.
SCInst* SCExpander::EmitAdd64(SCBlock* block, SCInst* aLo, SCInst* aHi, SCInst* bLo, SCInst* bHi, SCInst*& hi,
                              SCInst*& hiNoCarry, bool chained) {
    Steps s{*this, block};
    SCInst* low = s.AddCarryOut(aLo, bLo);
    if (!chained) {
        hiNoCarry = s.Op(kAdd32, aHi, bHi);
        hi = s.AddCarryIn(aHi, bHi, low);
    } else {
        // The carry out of aLo's own add enters here too.
        SCInst* h1 = s.AddCarryIn(aHi, bHi, aLo);
        hi = s.AddCarryIn(h1, nullptr, low);
    }
    return low;
}

// Negates as 0 - x with a borrow between the dwords: for -5 the low dword 0xFFFFFFFB gives 5 and a
// borrow, the high one 0 - 0xFFFFFFFF - 1 = 0. The most negative value negates to itself, which
// read as unsigned is its magnitude 2^63.
SCInst* SCExpander::EmitAbs64(SCInst* inst, uint32_t slot) {
    SCInst* negLo = NewVectorInst(kSubBorrowOut);
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, negLo, 1);
    negLo->SetSrcImmed(0, 0);
    SetSrcDword(negLo, 1, inst, slot, 0);
    InsertBefore(inst, negLo);
    SCInst* negHi = NewVectorInst(kSubBorrowIn);
    negHi->SetSrcImmed(0, 0);
    SetSrcDword(negHi, 1, inst, slot, 1);
    negHi->SetSrcOperand(2, negLo->GetDst(1));
    InsertBefore(inst, negHi);
    SCInst* negative = CompareBefore(inst, kCompareI64, kCondLess);
    negative->CopySrcFrom(0, slot, inst, *compiler);
    negative->SetSrcImmed64(1, 0);
    const auto pick = [&](uint32_t dword, SCInst* negated) {
        SCInst* sel = NewVectorInst(kSelect);
        SetSrcDword(sel, 0, inst, slot, dword);
        SetSrcFromInst(sel, 1, negated);
        SetSrcFromInst(sel, 2, negative);
        InsertBefore(inst, sel);
        return sel;
    };
    SCInst* lo = pick(0, negLo);
    SCInst* hi = pick(1, negHi);
    SCInst* abs = NewVectorInst64(kCombine);
    SetSrcFromInst(abs, 0, lo);
    SetSrcFromInst(abs, 1, hi);
    InsertBefore(inst, abs);
    abs->sourceLocation[0] = inst->sourceLocation[0];
    abs->sourceLocation[1] = inst->sourceLocation[1];
    return abs;
}

} // namespace sc

/*
 * Each call makes one instruction with a fixed opcode, gives it its sources and returns it. Most
 * bodies are a nested expression read from the inside out: Vector, Scalar, Mask or To starts the
 * instruction, the calls around it add the sources, and Cond and Modes come outermost. The nesting
 * is therefore the operand order, and swapping two inner calls changes what the instruction
 * computes. The selects differ: their arguments carry slot numbers and are attached with Bind.
 * Nothing is kept here between calls; the session `c` is passed through to the steps that need it.
 */
#include "SCFixedBuilders.h"

#include "SCInst.h"
#include "SCInstBuildSteps.h"

namespace sc {

using namespace build;

namespace {

constexpr uint32_t kSignBit = 0x80000000u;
// In the high dword of a double, the low 20 bits are the top of the 52-bit mantissa.
constexpr uint32_t kLow20Bits = 0xfffffu;
// Bit 52 of a double is bit 20 of its high dword, the place of the implicit leading one.
constexpr uint32_t kBit20 = 0x100000u;
// Read as byte indices from the lowest up, this is 0, 1, 4, 5: the low two bytes of each of two
// adjacent dwords.
constexpr uint32_t kLowHalvesSelector = 0x05040100u;
// The exponent field is 0x433 = 1075, and 1075 - 1023 = 52.
constexpr uint64_t kTwoPow52 = 0x4330000000000000ull;
constexpr uint32_t kF64ExponentHigh = 0x7ff00000u;
// The exponent field is 0x9f = 159, and 159 - 127 = 32.
constexpr uint32_t kTwoPow32F32 = 0x4f800000u;
constexpr uint32_t kHalfPi = 0x3fc90fdbu;
constexpr uint32_t kMinusHalfPi = 0xbfc90fdbu;
// The two pairs of polynomial coefficients of the arc-tangent sequence.
constexpr uint32_t kPolyA0 = 0xbaac860du, kPolyA1 = 0x3be3b0b4u;
constexpr uint32_t kPolyB0 = 0x3b47bf1du, kPolyB1 = 0xbc8bf91au;
// The flag bits a copied instruction lends; the upper five stay the builder's,
// and so does the bit that says how this instruction stores its destinations
// (lending it would make the new instruction read its own storage wrongly),
// and so do those its own operands set.
constexpr uint32_t kLentFlagBits =
    ((1u << 27) - 1) & ~static_cast<uint32_t>(SCInst::FlagDstArray) & ~SCInst::kOwnOperandFlags;

// Slot 2 holds the lane mask: a lane takes slot 1 where the mask is set and slot 0 where it is
// clear.
constexpr uint32_t kSelect = 609;

// The slot index is the current source count, so the value lands behind the sources already there.
// Double and Modified append the same way.
SCInst* Float(SCInst* inst, float f) {
    inst->SetSrcImmedFloat(inst->SrcSlotCount(), f);
    return inst;
}
SCInst* Double(SCInst* inst, double d) {
    inst->SetSrcImmedDouble(inst->SrcSlotCount(), d);
    return inst;
}
// `negate` goes straight to SetSrcModified. The Neg builders below pass true for the negated
// operand, the Abs ones false for theirs.
SCInst* Modified(MachineSession& c, SCInst* inst, SCModifiedInst m, bool negate) {
    SetSrcModified(c, inst, inst->SrcSlotCount(), m, negate);
    return inst;
}

SCInst* LendFlags(SCInst* inst, const SCInst* from) {
    // The lent bits are replaced, not merged: one that is clear in `from` ends up clear in `inst`
    // even if it was set before.
    inst->flags = (inst->flags & ~kLentFlagBits) | (from->flags & kLentFlagBits);
    return inst;
}

} // namespace

// The order of the Bind calls does not decide the operand order, since each argument names its own
// slot; the three must cover slots 0, 1 and 2 between them.
SCInst* BuildVectorCndmask(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotRef b, SCSlotInst d) {
    SCInst* inst = Vector(c, kSelect, n);
    Bind(inst, a);
    Bind(c, inst, b);
    Bind(inst, d);
    return inst;
}
SCInst* BuildVectorCndmaskImm(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotImm b, SCSlotImm d) {
    SCInst* inst = Vector(c, kSelect, n);
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, d);
    return inst;
}
SCInst* BuildVectorCndmaskInstImmInst(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotImm b, SCSlotInst d) {
    SCInst* inst = Vector(c, kSelect, n);
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, d);
    return inst;
}
SCInst* BuildVectorCndmaskInstInstImm(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotInst b, SCSlotImm d) {
    SCInst* inst = Vector(c, kSelect, n);
    Bind(inst, a);
    Bind(inst, b);
    Bind(inst, d);
    return inst;
}
SCInst* BuildVectorCndmaskRefs(MachineSession& c, uint16_t n, SCSlotInst a, SCSlotRef b, SCSlotRef d) {
    SCInst* inst = Vector(c, kSelect, n);
    Bind(inst, a);
    Bind(c, inst, b);
    Bind(c, inst, d);
    return inst;
}

SCInst* BuildVectorAndImm(MachineSession& c, uint16_t n, SCOperandRef r, uint32_t k) {
    return Imm(Ref(c, Vector(c, 553, n), r), k);
}
SCInst* BuildVectorAndSrcImm(MachineSession& c, uint16_t n, SCSrcRef s, uint32_t k) {
    return Imm(Copy(c, Vector(c, 553, n), s), k);
}
// The constant is the first source here, while the two And builders above put it second.
SCInst* BuildSignBitOfSrc(MachineSession& c, uint16_t n, SCSrcRef s) {
    return Copy(c, Imm(Vector(c, 553, n), kSignBit), s);
}
// With the mask as first source, a bit-field insert takes the low 20 bits from `r` and the rest
// from the constant, which restores the leading one of a normal double. For 1.5 the high dword
// 0x3ff80000 becomes 0x00180000.
SCInst* BuildBfiMantissaHigh(MachineSession& c, uint16_t n, SCOperandRef r) {
    return Imm(Ref(c, Imm(Vector(c, 573, n), kLow20Bits), r), kBit20);
}
SCInst* BuildPermTo(MachineSession& c, SCOperand* dst, SCOperand* a, SCOperand* b) {
    return Imm(Opnd(Opnd(To(c, 855, dst), a), b), kLowHalvesSelector);
}
SCInst* BuildLshl64OneSrc(MachineSession& c, uint16_t n, SCSrcRef s) { return Copy(c, Imm64(Vector(c, 742, n), 1), s); }
// The source comes before the 1, the reverse of BuildLshl64OneSrc, so the two bodies cannot be
// made alike.
SCInst* BuildVectorOp738SrcOne(MachineSession& c, uint16_t n, SCSrcRef s) {
    return Imm64(Copy(c, Vector(c, 738, n), s), 1);
}
SCInst* BuildScalarAnd64OpndSrc(MachineSession& c, uint16_t n, SCOperand* a, SCSrcRef s) {
    return Copy(c, Opnd(Scalar(c, 339, n), a), s);
}

SCInst* BuildAddF32NegF32(MachineSession& c, uint16_t n, SCModifiedInst m, float f, uint8_t rm, uint8_t fm) {
    return Modes(Float(Modified(c, Vector(c, 540, n), m, true), f), rm, fm, -1);
}
// `k` is the raw bit pattern of the addend, so 1.0 is passed as 0x3f800000; BuildAddF32NegF32
// takes the number itself.
SCInst* BuildAddF32NegImm(MachineSession& c, uint16_t n, SCModifiedInst m, uint32_t k, uint8_t rm, uint8_t fm) {
    return Modes(Imm(Modified(c, Vector(c, 540, n), m, true), k), rm, fm, -1);
}
// The unnamed argument is ignored: the addend is kMinusHalfPi whatever the caller passes there.
SCInst* BuildAddF32MinusHalfPi(MachineSession& c, uint16_t n, SCInst* a, uint32_t, uint8_t rm, uint8_t fm) {
    return Modes(Imm(Src(Vector(c, 540, n), a), kMinusHalfPi), rm, fm, -1);
}
SCInst* BuildAddF32HalfPi(MachineSession& c, uint16_t n, SCInst* a, uint32_t, uint8_t rm) {
    return Modes(Imm(Src(Vector(c, 540, n), a), kHalfPi), rm, -1, -1);
}
SCInst* BuildMulF32Imm(MachineSession& c, uint16_t n, float f, SCInst* a, uint8_t fm) {
    return Modes(Src(Float(Vector(c, 832, n), f), a), -1, fm, -1);
}
SCInst* BuildOp840Modes(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint8_t rm, uint8_t fm) {
    return Modes(Src(Src(Vector(c, 840, n), a), b), rm, fm, -1);
}
SCInst* BuildOp840Round(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint8_t rm) {
    return Modes(Src(Src(Vector(c, 840, n), a), b), rm, -1, -1);
}
// The fused multiply-add has its first factor negated, giving f - m * a with one rounding. With f
// = 1, m = 0.5 and a = 1.5 the result is 0.25, the form of a residual in a refinement step.
SCInst* BuildF32Op3NegImm(MachineSession& c, uint16_t n, SCModifiedInst m, SCInst* a, float f, uint8_t fm) {
    return Modes(Float(Src(Modified(c, Vector(c, 701, n), m, true), a), f), -1, fm, -1);
}
// The coefficients go into slots 0 and 2 with `a` between them; PolyB has the same layout with the
// other pair. The caller's unnamed constant has no effect.
SCInst* BuildOp766PolyA(MachineSession& c, uint16_t n, SCInst* a, uint32_t, uint8_t rm) {
    return Modes(Imm(Src(Imm(Vector(c, 766, n), kPolyA0), a), kPolyA1), rm, -1, -1);
}
SCInst* BuildOp766PolyB(MachineSession& c, uint16_t n, SCInst* a, uint32_t, uint8_t rm) {
    return Modes(Imm(Src(Imm(Vector(c, 766, n), kPolyB0), a), kPolyB1), rm, -1, -1);
}
SCInst* BuildOp766InstInstImm(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, uint32_t k, uint8_t rm) {
    return Modes(Imm(Src(Src(Vector(c, 766, n), a), b), k), rm, -1, -1);
}
SCInst* BuildOp766InstInstF32(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, float f, uint8_t rm) {
    return Modes(Float(Src(Src(Vector(c, 766, n), a), b), f), rm, -1, -1);
}
SCInst* BuildRcpSrc(MachineSession& c, uint16_t n, SCSrcRef s, uint8_t rm) {
    return Modes(Copy(c, Vector(c, 921, n), s), rm, -1, -1);
}

SCInst* BuildAddF64AbsNeg(MachineSession& c, uint16_t n, SCModifiedInst a, SCModifiedInst b, uint8_t rm, uint8_t fm) {
    return Modes(Modified(c, Modified(c, Vector(c, 541, n), a, false), b, true), rm, fm, -1);
}
// Doubles from 2^52 to 2^53 are 1 apart, so adding 2^52 to a smaller non-negative value rounds its
// fraction away in the sum. Under round to nearest, 2.75 gives 2^52 + 3; another rounding mode can
// give 2^52 + 2, so `rm` matters.
SCInst* BuildAddF64TwoPow52(MachineSession& c, uint16_t n, SCInst* a, uint32_t, uint8_t rm, uint8_t fm) {
    return Modes(Imm64(Src(Vector(c, 541, n), a), kTwoPow52), rm, fm, -1);
}
SCInst* BuildAddF64Neg(MachineSession& c, uint16_t n, SCInst* a, SCModifiedInst b, uint8_t rm, uint8_t fm) {
    return Modes(Modified(c, Src(Vector(c, 541, n), a), b, true), rm, fm, -1);
}
// This computes 0 + (-b), which is not a plain sign flip: for b = +0 the sum is +0 under round to
// nearest.
SCInst* BuildAddF64ZeroNeg(MachineSession& c, uint16_t n, SCModifiedInst b, uint8_t rm, uint8_t fm) {
    return Modes(Modified(c, Imm64(Vector(c, 541, n), 0), b, true), rm, fm, -1);
}
SCInst* BuildMulF64Imm(MachineSession& c, uint16_t n, double d, SCInst* a, uint8_t fm) {
    return Modes(Src(Double(Vector(c, 833, n), d), a), -1, fm, -1);
}
SCInst* BuildF64Op3(MachineSession& c, uint16_t n, SCInst* a, SCInst* b, SCInst* d, uint8_t rm, uint8_t fm) {
    return Modes(Src(Src(Src(Vector(c, 702, n), a), b), d), rm, fm, -1);
}
// The double form of BuildF32Op3NegImm: d - m * a, rounded once.
SCInst* BuildF64Op3NegImm(MachineSession& c, uint16_t n, SCModifiedInst m, SCInst* a, double d, uint8_t fm) {
    return Modes(Double(Src(Modified(c, Vector(c, 702, n), m, true), a), d), -1, fm, -1);
}
SCInst* BuildVectorOp706Abs(MachineSession& c, uint16_t n, SCModifiedInst m, uint8_t rm, uint8_t fm) {
    return Modes(Modified(c, Vector(c, 706, n), m, false), rm, fm, -1);
}
SCInst* BuildVectorOp632TwoPow32(MachineSession& c, uint16_t n, uint8_t fm) {
    return Modes(Imm(Vector(c, 632, n), kTwoPow32F32), -1, fm, -1);
}

// The mask is the first source, so `cc` reads as mask against `a`. The compare is a signed 32-bit
// one on a high dword: with less-than, 0x7ff80000 (a NaN) passes and 0x7ff00000 (infinity) does
// not.
SCInst* BuildCompareF64ExponentMask(MachineSession& c, uint32_t, SCInst* a, uint32_t cc) {
    return Cond(Src(Imm(Mask(c, 604), kF64ExponentHigh), a), cc);
}
SCInst* BuildCompareRefZero(MachineSession& c, uint32_t, SCOperandRef r, uint32_t, uint32_t cc) {
    return Cond(Imm(Ref(c, Mask(c, 604), r), 0), cc);
}
SCInst* BuildCompareF32SrcImm(MachineSession& c, uint32_t, SCSrcRef s, float f, uint32_t cc) {
    return Cond(Float(Copy(c, Mask(c, 601), s), f), cc);
}
SCInst* BuildCompareF32SrcSrc(MachineSession& c, uint32_t, SCSrcRef a, SCSrcRef b, uint32_t cc, uint8_t fm) {
    return Modes(Cond(Copy(c, Copy(c, Mask(c, 601), a), b), cc), -1, fm, -1);
}
// The integer 0 serves as the float zero because +0.0 has all bits clear.
SCInst* BuildCompareF32SrcZero(MachineSession& c, uint32_t, SCSrcRef s, uint32_t, uint32_t cc, uint8_t fm) {
    return Modes(Cond(Imm(Copy(c, Mask(c, 601), s), 0), cc), -1, fm, -1);
}
// Zero is the first source, so less-than asks whether 0 < a, not whether a < 0.
SCInst* BuildCompare64ZeroTo(MachineSession& c, SCOperand* dst, SCInst* a, uint32_t cc) {
    return Cond(Src(Imm64(To(c, 608, dst), 0), a), cc);
}
SCInst* BuildVectorCmpselImm3(MachineSession& c, uint16_t n, SCInst* a, float f0, float f1, float f2, uint32_t cc,
                              uint8_t fm) {
    return Modes(Cond(Float(Float(Float(Src(Vector(c, 584, n), a), f0), f1), f2), cc), -1, fm, -1);
}
// The fourth source is a fixed 0; the unnamed argument in its place is ignored.
SCInst* BuildVectorCmpselInstImmInst(MachineSession& c, uint16_t n, SCInst* a, float f, SCInst* b, uint32_t,
                                     uint32_t cc, uint8_t fm) {
    return Modes(Cond(Imm(Src(Float(Src(Vector(c, 584, n), a), f), b), 0), cc), -1, fm, -1);
}
SCInst* BuildVectorCmpselTo(MachineSession& c, SCOperand* dst, SCInst* a, float f, SCInst* b, SCInst* d, uint32_t cc,
                            uint8_t fm) {
    return Modes(Cond(Src(Src(Float(Src(To(c, 584, dst), a), f), b), d), cc), -1, fm, -1);
}
SCInst* BuildScalarCmpselZero(MachineSession& c, uint32_t, uint16_t n, SCInst* a, uint32_t, SCInst* b, SCInst* d,
                              uint32_t cc) {
    return Cond(Src(Src(Imm(Src(Scalar(c, 386, n), a), 0), b), d), cc);
}

// Two zero immediates go in ahead of `a` and `b`, so the real sources are the third and fourth.
SCInst* BuildPackedAddF16SrcsTo(MachineSession& c, SCOperand* dst, uint32_t, SCSrcRef a, SCSrcRef b) {
    return Copy(c, Copy(c, Imm(Imm(To(c, 858, dst), 0), 0), a), b);
}
SCInst* BuildMergeTo(MachineSession& c, SCOperand* dst, SCOperandRef a, SCOperandRef b) {
    return Ref(c, Ref(c, To(c, 307, dst), a), b);
}
SCInst* BuildMergeScalarSrc(MachineSession& c, uint16_t n, SCSrcRef s) { return Copy(c, Scalar(c, 307, n), s); }
// LendFlags is outermost, so the flags are merged once the sources are in place and the bits those
// set are kept.
SCInst* BuildOpcode791(MachineSession& c, uint32_t, uint16_t n, SCOperandRef r, uint32_t, SCInst* flagsFrom) {
    return LendFlags(Imm(Ref(c, Vector(c, 791, n), r), 0), flagsFrom);
}
SCInst* BuildOpcode792To(MachineSession& c, SCOperand* dst, SCOperandRef r, SCOperand* o, SCInst* flagsFrom) {
    return LendFlags(Opnd(Ref(c, To(c, 792, dst), r), o), flagsFrom);
}

} // namespace sc

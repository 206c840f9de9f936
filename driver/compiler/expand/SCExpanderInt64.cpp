// 64-bit integer arithmetic on hardware whose vector ALU works in dwords.
//
//   t0 = op538 a, b            m = op537 a[0:4], b[0:4]     (low, carry out)
//                        =>    h = op536 a[4:4], b[4:4], m  (high, carry in)
//                              t0 = op307 lo, h
//
// The multiply sums the cross products into the high dword of the low
// product: hi = a.lo*b.hi + a.hi*b.lo + mulhi(a.lo, b.lo).
#include "IRContext.h"
#include "SCBlock.h"
#include "SCExpander.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"

#include <bit>

namespace sc {

namespace {

// Splits a 64-bit add, subtract or multiply into dword instructions placed before it, then joins
// their low and high results in a combine that takes over the original's destination. ExpandMul64
// offers an immediate second factor to ExpandMul64ByConstant first and builds the general four
// products when that returns false. FinishReplacement unlinks the original, which until then
// serves as insertion point and as the source of operands, so it comes after the other steps have
// read them.
constexpr uint32_t kCombine = 307;
constexpr uint32_t kAddCarryIn = 536, kAddCarryOut = 537, kAdd64 = 538;
constexpr uint32_t kSubBorrowIn = 958, kSubBorrowOut = 959;
constexpr uint32_t kAdd32 = 545, kMove32 = 824, kMove64 = 825;
constexpr uint32_t kShiftLeft64 = 742;
constexpr uint32_t kMulHighU32 = 836, kMulLow32 = 844;

} // namespace

// Besides the operand, moves the negate and absolute bits from position fromSlot to position slot
// and copies the extension. The target bit is cleared first, so a modifier already on that slot
// does not survive. If either instruction is not a vector ALU one, or a slot lies past the eight
// mask bits, the operand alone is copied.
void SCExpander::CopySrcWithModifiers(SCInst* to, uint32_t slot, const SCInst* from, uint32_t fromSlot) {
    to->CopySrcFrom(slot, fromSlot, from, *compiler);
    SCInstVectorAlu* dst = to->AsVectorAlu();
    const SCInstVectorAlu* src = from->AsVectorAlu();
    if (dst == nullptr || src == nullptr || slot >= 8 || fromSlot >= 8) return;
    const auto moveBit = [&](uint8_t& into, uint8_t bits) {
        into = static_cast<uint8_t>((into & ~(1u << slot)) | (((bits >> fromSlot) & 1u) << slot));
    };
    moveBit(dst->negMask, src->negMask);
    moveBit(dst->absMask, src->absMask);
    to->SetSrcExtend(slot, from->GetSrcExtend(fromSlot));
}

// Dword 0 is the low half, 1 the high half. The offset adds to the source's own sub-location, so a
// pair at byte 8 of a wider register is read at bytes 8 and 12. Negate and absolute bits are not
// carried over.
void SCExpander::SetSrcDword(SCInst* to, uint32_t slot, const SCInst* from, uint32_t fromSlot, uint32_t dword) {
    to->SetSrcOperandSub(slot, from->GetSrcOperand(fromSlot), from->SrcSubLoc(fromSlot) + 4 * dword, 4, *compiler, 0);
}

// The replacement may already sit in the block, as the constant multiply's moves and shift do; it
// is inserted here when it has no block or is flagged removed. The expanded instruction is the
// anchor for that, so the unlink comes last.
void SCExpander::FinishReplacement(SCInst* expanded, SCInst* last) {
    if (last->block == nullptr || (last->flags & SCInst::FlagRemoved)) InsertBefore(expanded, last);
    last->sourceLocation[0] = expanded->sourceLocation[0];
    last->sourceLocation[1] = expanded->sourceLocation[1];
    expanded->block->Unlink(expanded);
}

bool SCExpander::ExpandAddSub64(SCInst* inst) {
    const bool add = inst->opcode == kAdd64;
    SCInst* low = NewVectorInst(add ? kAddCarryOut : kSubBorrowOut);
    SetDstOperandOfKind({OPERAND_LANE_MASK_TEMP, -1, -1}, *compiler, low, 1);
    SetSrcDword(low, 0, inst, 0, 0);
    SetSrcDword(low, 1, inst, 1, 0);
    InsertBefore(inst, low);

    SCInst* high = NewVectorInst(add ? kAddCarryIn : kSubBorrowIn);
    // The carry out of the whole operation is that of the high dwords, so the original's carry
    // destination moves to the high step.
    if (inst->GetCarryOutDstIndex() == 1) high->SetDstOperand(1, inst->GetDst(1));
    SetSrcDword(high, 0, inst, 0, 1);
    SetSrcDword(high, 1, inst, 1, 1);
    // Links the halves: 0xFFFFFFFF + 1 gives a low dword of 0 and a carry, which makes the high
    // dword 1.
    high->SetSrcOperand(2, low->GetDst(1));
    InsertBefore(inst, high);

    SCInst* combine = SCInst::Create(*compiler, kCombine);
    combine->SetDstOperand(0, inst->GetDst(0));
    SetSrcFromInst(combine, 0, low);
    SetSrcFromInst(combine, 1, high);
    RemapDebugEntries(inst, low, high);
    FinishReplacement(inst, combine);
    return true;
}

bool SCExpander::ExpandMul64(SCInst* inst) {
    SCOperand* b = inst->GetSrcOperand(1);
    if (b != nullptr && b->kind == OPERAND_IMMEDIATE && ExpandMul64ByConstant(inst, b->payload)) return true;
    const auto product = [&](uint32_t opcode, uint32_t aDword, uint32_t bDword) {
        SCInst* p = NewVectorInst(opcode);
        SetSrcDword(p, 0, inst, 0, aDword);
        SetSrcDword(p, 1, inst, 1, bDword);
        InsertBefore(inst, p);
        return p;
    };
    const auto sum = [&](SCInst* x, SCInst* y) {
        SCInst* s = NewVectorInst(kAdd32);
        SetSrcFromInst(s, 0, x);
        SetSrcFromInst(s, 1, y);
        InsertBefore(inst, s);
        return s;
    };
    // The cross products have weight 2^32, so their low dwords suffice: what lies above would land
    // at bit 64 or higher. For the same reason the sums need no carry out.
    SCInst* t1 = product(kMulLow32, 0, 1);
    SCInst* t2 = product(kMulLow32, 1, 0);
    SCInst* cross = sum(t1, t2);
    SCInst* carry = product(kMulHighU32, 0, 0);
    SCInst* high = sum(cross, carry);
    SCInst* low = product(kMulLow32, 0, 0);

    SCInst* combine = SCInst::Create(*compiler, kCombine);
    SCOperand* result = inst->GetDst(0);
    result->size = 8;
    combine->SetDstOperand(0, result);
    SetSrcFromInst(combine, 0, low);
    SetSrcFromInst(combine, 1, high);
    RemapDebugEntries(inst, low, high);
    FinishReplacement(inst, combine);
    return true;
}

bool SCExpander::ExpandMul64ByConstant(SCInst* inst, uint64_t value) {
    const uint32_t lowDword = static_cast<uint32_t>(value);
    const uint32_t highDword = static_cast<uint32_t>(value >> 32);
    if (lowDword != 0 && highDword != 0 && !std::has_single_bit(value)) return false;

    const auto single = [&](SCInst* with) {
        with->SetDstOperand(0, inst->GetDst(0));
        InsertBefore(inst, with);
        TransferDebugEntries(inst, with);
        FinishReplacement(inst, with);
        return with;
    };
    if (value == 0) {
        SCInst* move = SCInst::Create(*compiler, kMove64);
        move->SetSrcImmed64(0, 0);
        single(move);
        return true;
    }
    if (value == 1) {
        SCInst* move = SCInst::Create(*compiler, kMove64);
        CopySrcWithModifiers(move, 0, inst, 0);
        single(move);
        return true;
    }
    // A bit in either dword will do: 0x100000000 becomes a shift by 32.
    if (std::has_single_bit(value)) {
        SCInst* shift = SCInst::Create(*compiler, kShiftLeft64);
        CopySrcWithModifiers(shift, 0, inst, 0);
        shift->SetSrcImmed(1, static_cast<uint32_t>(std::countr_zero(value)));
        single(shift);
        // A 64-bit shift the target cannot encode is expanded in turn.
        shift->Accept(*this);
        return true;
    }

    SCInst* low;
    SCInst* high;
    if (highDword == 0) {
        // A combine whose second source is the immediate 0 shows that the high dword is zero, so
        // its product is left out and the high result is the mulhi alone.
        const SCInst* def = inst->GetSrcDefInst(0);
        const bool highKnownZero = def != nullptr && def->opcode == kCombine && def->SrcSlotCount() > 1 &&
                                   def->GetSrcOperand(1) != nullptr && def->GetSrcOperand(1)->IsImmediate() &&
                                   def->GetSrcOperand(1)->payload == 0;
        SCInst* carry = NewVectorInst(kMulHighU32);
        SetSrcDword(carry, 0, inst, 0, 0);
        carry->SetSrcImmed(1, lowDword);
        InsertBefore(inst, carry);
        high = carry;
        // For 0x180000000 * 10 the cross product is 1 * 10 and the carry mulhi(0x80000000, 10) is
        // 5, so the high dword is 15 and the low one 0.
        if (!highKnownZero) {
            SCInst* cross = NewVectorInst(kMulLow32);
            SetSrcDword(cross, 0, inst, 0, 1);
            cross->SetSrcImmed(1, lowDword);
            InsertBefore(inst, cross);
            high = NewVectorInst(kAdd32);
            SetSrcFromInst(high, 0, cross);
            SetSrcFromInst(high, 1, carry);
            InsertBefore(inst, high);
        }
        low = NewVectorInst(kMulLow32);
        SetSrcDword(low, 0, inst, 0, 0);
        low->SetSrcImmed(1, lowDword);
        InsertBefore(inst, low);
    } else {
        // The constant is a multiple of 2^32, so the source's high dword falls past bit 63 and
        // drops out: times 3 * 2^32 the result is low 0, high a.lo * 3.
        high = NewVectorInst(kMulLow32);
        SetSrcDword(high, 0, inst, 0, 0);
        high->SetSrcImmed(1, highDword);
        InsertBefore(inst, high);
        low = NewVectorInst(kMove32);
        low->SetSrcImmed(0, 0);
        InsertBefore(inst, low);
    }
    SCInst* combine = SCInst::Create(*compiler, kCombine);
    SCOperand* result = inst->GetDst(0);
    result->size = 8;
    combine->SetDstOperand(0, result);
    SetSrcFromInst(combine, 0, low);
    SetSrcFromInst(combine, 1, high);
    RemapDebugEntries(inst, low, high);
    FinishReplacement(inst, combine);
    return true;
}

} // namespace sc

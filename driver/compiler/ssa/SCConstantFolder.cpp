/*
 * Evaluates two-source 32-bit integer ALU instructions at compile time. TryFold reads slots 0 and
 * 1 as immediates and hands them to TryFoldValues, which callers can also use with values of their
 * own choosing. That method checks the form, computes by opcode, then turns down extra sources or
 * destinations. The result is written only on success, so a false return leaves it as it was.
 */
#include "SCConstantFolder.h"

#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <algorithm>
#include <bit>

namespace sc {

namespace {

bool ImmediateSource(const SCInst& inst, uint32_t slot, uint32_t& value) {
    if (slot >= inst.SrcSlotCount()) return false;
    const SCOperand* op = inst.GetSrcOperand(slot);
    // Only a whole dword read from offset 0 qualifies, since a partial read would need bits
    // extracted from the payload first.
    if (op == nullptr || !op->IsImmediate() || inst.SrcSlotSize(slot) != 4 || inst.SrcSubLoc(slot) != 0) return false;
    value = static_cast<uint32_t>(op->payload);
    return true;
}

// Source modifiers, output modifiers and clamping change the bits: such a
// form is not evaluated.
bool PlainForm(const SCInst& inst) {
    const SCInstVectorAlu* v = inst.AsVectorAlu();
    return v == nullptr ||
           (v->omod == 0 && !v->Clamp() && v->negMask == 0 && v->absMask == 0 && v->sextMask == 0 && v->zextMask == 0);
}

uint32_t Bits24(uint32_t v, bool sign) {
    const uint32_t low = v & 0xffffffu;
    // With sign, 0x800000 becomes 0xff800000; without it, the value stays 0x800000.
    return sign && (low & 0x800000u) != 0 ? low | 0xff000000u : low;
}

} // namespace

bool SCConstantFolder::TryFold(const SCInst& inst, SCFoldResult& result) {
    uint32_t a = 0;
    uint32_t b = 0;
    return ImmediateSource(inst, 0, a) && ImmediateSource(inst, 1, b) && TryFoldValues(inst, a, b, result);
}

bool SCConstantFolder::TryFoldValues(const SCInst& inst, uint32_t a, uint32_t b, SCFoldResult& result) {
    if (!inst.IsAlu() || !PlainForm(inst) || inst.GetDstCount() == 0 || inst.GetDst(0) == nullptr ||
        inst.GetDst(0)->size != 4 || inst.SrcSlotCount() < 2)
        return false;
    // Sign-extended so the 64-bit product is exact: for 0xffffffff and 2, opcode 834 yields
    // 0xffffffff (from -2), while the unsigned 836 yields 1.
    const int64_t sa = static_cast<int32_t>(a);
    const int64_t sb = static_cast<int32_t>(b);
    uint32_t r = 0;
    bool flag = false;
    uint64_t exact = 0;
    switch (inst.opcode) {
    case 329:
    case 330:
    case 537:
    case 543:
    case 545:
        r = a + b;
        // Widened before adding: 0xffffffff + 1 gives r 0, exact 0x100000000, and sets both flag
        // and wrapped.
        exact = static_cast<uint64_t>(a) + b;
        flag = exact > 0xffffffffu;
        break;
    case 492:
    case 959:
        r = a - b;
        flag = b > a;
        // A borrow has no unsigned exact value, so all ones forces wrapped: 3 - 5 leaves r at
        // 0xfffffffe.
        exact = flag ? ~0ull : r;
        break;
    case 452:
    case 844:
        r = a * b;
        exact = static_cast<uint64_t>(a) * b;
        break;
    case 836: r = static_cast<uint32_t>((static_cast<uint64_t>(a) * b) >> 32); break;
    case 834: r = static_cast<uint32_t>(static_cast<uint64_t>(sa * sb) >> 32); break;
    case 846: r = Bits24(a, false) * Bits24(b, false); break;
    case 839: r = Bits24(a, true) * Bits24(b, true); break;
    case 741:
        // The mask keeps the C++ shift defined; a count of 33 shifts by 1.
        r = a << (b & 31);
        exact = static_cast<uint64_t>(a) << (b & 31);
        break;
    case 737:
        r = b << (a & 31);
        exact = static_cast<uint64_t>(b) << (a & 31);
        break;
    case 748: r = a >> (b & 31); break;
    case 745: r = b >> (a & 31); break;
    case 559: r = static_cast<uint32_t>(static_cast<int32_t>(a) >> (b & 31)); break;
    case 556: r = static_cast<uint32_t>(static_cast<int32_t>(b) >> (a & 31)); break;
    case 338:
    case 553: r = a & b; break;
    case 467:
    case 851: r = a | b; break;
    case 813: r = std::min(a, b); break;
    case 790: r = std::max(a, b); break;
    default: return false;
    }
    // Every evaluated form reads two 32-bit sources and nothing else.
    if (inst.SrcSlotCount() > 3) return false;
    if (inst.SrcSlotCount() == 3 && inst.GetSrcOperand(2) != nullptr &&
        inst.GetSrcOperand(2)->kind != OPERAND_UNDEFINED && inst.GetSrcOperand(2)->kind != OPERAND_KIND_42)
        return false;
    // Only these two opcodes may have a second destination, whose value the caller gets through
    // flag.
    if (inst.GetDstCount() > 1 && inst.opcode != 537 && inst.opcode != 959) return false;
    result.value = r;
    result.flag = flag;
    result.wrapped = exact > 0xffffffffu;
    return true;
}

} // namespace sc

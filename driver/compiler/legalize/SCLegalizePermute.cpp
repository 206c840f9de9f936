// A byte permute with a constant selector: selector byte values 0 to 3 pick
// bytes of source 1, 4 to 7 bytes of source 0, 12 gives a zero byte.
//
//   t2 = v_perm_b32 t0, t1, #0x03020100   =>  t2 = v_mov_b32 t1
//   t2 = v_perm_b32 t0, t1.b0, #0x0c0c0100 (t1 a zero-extended byte)
//                                         =>  t2 = v_perm_b32 t0, t1, #0x0c0c0c00
//
// A zero-extended source narrower than a dword at a dword-aligned place is
// read whole, the selector giving zeros for the bytes past it; a selector
// picking one source's dword in order is a move of it, one picking aligned
// halves a pack (SCLegalizePermutePack.cpp).
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"

namespace sc {

namespace {

constexpr uint32_t kOpBytePermute = 855, kOpVectorMove = 824;
constexpr uint32_t kZeroByte = 12;
constexpr uint32_t kSource1InOrder = 0x03020100, kSource0InOrder = 0x07060504;

} // namespace

bool SCLegalizer::IsConstantPermute(const SCInst& inst) {
    if (inst.opcode != kOpBytePermute || inst.AsVectorAlu() == nullptr || inst.SrcSlotCount() < 3) return false;
    const SCOperand* selector = inst.GetSrcOperand(2);
    return selector != nullptr && selector->IsImmediate() && inst.GetSrcOperand(0) != nullptr &&
           inst.GetSrcOperand(1) != nullptr;
}

SCInst* SCLegalizer::SimplifyPermute(SCBlock* block, SCInst* inst) {
    auto selector = static_cast<uint32_t>(inst->GetSrcOperand(2)->payload);
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const uint32_t size = inst->SrcSlotSize(slot);
        const SCOperand* op = inst->GetSrcOperand(slot);
        if (size == 0 || size >= 4 || inst->GetSrcExtend(slot) != 1 || inst->SrcSubLoc(slot) % 4 != 0 ||
            op->IsImmediate() || op->size < inst->SrcSubLoc(slot) + 4u)
            continue;
        // Source 0's bytes are selector values 4 to 7, source 1's 0 to 3.
        const uint32_t base = slot == 0 ? 4 : 0;
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t pick = (selector >> (8 * k)) & 0xffu;
            if (pick >= base + size && pick < base + 4)
                selector = (selector & ~(0xffu << (8 * k))) | (kZeroByte << (8 * k));
        }
        inst->SetSrcOperandSub(slot, inst->GetSrcOperand(slot), static_cast<int32_t>(inst->SrcSubLoc(slot)), 4,
                               compiler_, 0);
        alu->sextMask = static_cast<uint8_t>(alu->sextMask & ~(1u << slot));
        alu->zextMask = static_cast<uint8_t>(alu->zextMask & ~(1u << slot));
        inst->SetSrcImmed(2, selector);
    }
    const bool moveOf1 = selector == kSource1InOrder, moveOf0 = selector == kSource0InOrder;
    const uint32_t slot = moveOf0 ? 0 : 1;
    if (!moveOf1 && !moveOf0) return PackPermute(block, inst, selector);
    if (inst->SrcSlotSize(slot) != 4 || inst->GetSrcExtend(slot) != 0 || inst->GetDstCount() != 1 ||
        inst->GetDst(0) == nullptr || inst->GetDst(0)->size != 4)
        return nullptr;
    SCInst* move = SCInst::Create(compiler_, kOpVectorMove);
    move->SetDstOperand(0, inst->GetDst(0));
    move->CopySrcFrom(0, slot, inst, compiler_);
    return ReplaceByMade(block, inst, move);
}

} // namespace sc

// The multiply-adds with a constant have only the compact form, with the
// constant as the word that follows (the 16-bit forms use its low half):
//
//   753, 754  v_madak  dst, source 0, source 1 (vector), constant in slot 2
//   755, 756  v_madmk  dst, source 0, constant in slot 1, source 2 (vector)
//
// That word is the instruction's one literal, so source 0 must not need
// another; no modifier, clamp or output scale has room.
#include "SCAssembler.h"
#include "SCEmitter.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCRegisterCodes.h"

namespace sc {

void SCAssembler::VisitVectorOp2MadXk(SCInstVectorOp2MadXk& inst) {
    constexpr uint32_t kAddConstant16 = 753, kAddConstant = 754, kMulConstant16 = 755, kMulConstant = 756;
    if (inst.opcode < kAddConstant16 || inst.opcode > kMulConstant || ((inst.negMask | inst.absMask) & 7u) != 0 ||
        inst.Clamp() || inst.omod != 0) {
        SetEncodeFailed();
        return;
    }
    const bool addsConstant = inst.opcode == kAddConstant16 || inst.opcode == kAddConstant;
    const bool half = inst.opcode == kAddConstant16 || inst.opcode == kMulConstant16;
    const SCOperand* constant = inst.GetSrcOperand(addsConstant ? 2 : 1);
    if (constant == nullptr || !constant->IsImmediate()) {
        SetEncodeFailed();
        return;
    }
    const uint32_t source0 = VectorSrcCode(inst, 0);
    if (source0 == kLiteralCode) SetEncodeFailed();
    const uint32_t vector = VectorRegisterField(inst, addsConstant ? 1 : 2);
    const auto value = static_cast<uint32_t>(constant->payload);
    emitter->SetLiteral(half ? value & 0xFFFFu : value);
    emitter->EncodeVOP2(Hw(inst.opcode), VectorDstCode(inst, 0), source0, vector);
}

} // namespace sc

// A multiply-add whose one literal is its addend or a factor takes the
// compact form with a trailing constant, which reads it without a register:
//
//   t3 = v_mad_f32 t0, t1, #0x40400000       =>  t3 = v_madak_f32 t0, t1, #0x40400000
//   t3 = v_mad_f32 #0x40400000, -t0, t1      =>  t3 = v_madmk_f32 t0, #0xc0400000, t1
//
// The compact form has no modifiers, clamp or output scale: a negated
// factor is taken into a constant factor's sign or cancels against the
// other factor's; any other modifier keeps the long form. The vector factor of
// the addend form goes in slot 1, the only one the encoding reads from a
// vector register alone.
#include "IRContext.h"
#include "LegaliserSlots.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kMadHalf = 757, kMad = 758;
constexpr uint32_t kAddConstantHalf = 753, kAddConstant = 754, kMulConstantHalf = 755, kMulConstant = 756;

bool IsInlineImmediate(MachineSession& c, const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    return op != nullptr && op->kind == OPERAND_IMMEDIATE && !SCLegalizer::IsVectorLiteral(c, inst, slot);
}

} // namespace

SCInst* SCLegalizer::TakeConstantForm(SCBlock* block, SCInst* inst) {
    if (inst->opcode != kMadHalf && inst->opcode != kMad) return nullptr;
    const SCInstVectorAlu& alu = *inst->AsVectorAlu();
    const bool half = inst->opcode == kMadHalf;
    if (alu.Clamp() || alu.omod != 0 || (alu.absMask & 7u) != 0 || (alu.negMask & 4u) != 0) return nullptr;
    const bool lit0 = IsVectorLiteral(compiler_, *inst, 0), lit1 = IsVectorLiteral(compiler_, *inst, 1);
    const bool lit2 = IsVectorLiteral(compiler_, *inst, 2);
    const bool vec0 = legalise::ReadsVectorRegister(*inst, 0), vec1 = legalise::ReadsVectorRegister(*inst, 1);
    const bool vec2 = legalise::ReadsVectorRegister(*inst, 2);
    const SCTargetInfo& target = ir::Target(compiler_);
    SCInst* made = nullptr;
    if (lit2 && !lit0 && !lit1) {
        const uint32_t opcode = half ? kAddConstantHalf : kAddConstant;
        const bool factors = (vec0 && (vec1 || IsInlineImmediate(compiler_, *inst, 1))) ||
                             (vec1 && IsInlineImmediate(compiler_, *inst, 0));
        // Equal negations cancel in the product; one alone has no bit.
        if (!factors || ((alu.negMask ^ (alu.negMask >> 1)) & 1u) != 0 || !target.HasOpcode(opcode)) return nullptr;
        made = SCInst::Create(compiler_, opcode);
        const uint32_t vector = vec1 ? 1 : 0;
        made->CopySrcFrom(0, 1 - vector, inst, compiler_);
        made->CopySrcFrom(1, vector, inst, compiler_);
        made->CopySrcFrom(2, 2, inst, compiler_);
    } else if (lit0 != lit1 && !lit2 && (lit0 ? vec1 : vec0) && vec2) {
        const uint32_t opcode = half ? kMulConstantHalf : kMulConstant;
        if (!target.HasOpcode(opcode)) return nullptr;
        const uint32_t literal = lit0 ? 0 : 1, factor = 1 - literal;
        made = SCInst::Create(compiler_, opcode);
        made->CopySrcFrom(0, factor, inst, compiler_);
        made->CopySrcFrom(1, literal, inst, compiler_);
        made->CopySrcFrom(2, 2, inst, compiler_);
        // A negated factor (or a negated constant) flips the product's sign.
        if (((alu.negMask ^ (alu.negMask >> 1)) & 1u) != 0) {
            const uint64_t sign = half ? 0x8000u : 0x80000000u;
            const uint64_t value = made->GetSrcOperand(1)->payload ^ sign;
            if (half)
                made->SetSrcImmed16(1, static_cast<uint16_t>(value));
            else
                made->SetSrcImmed(1, static_cast<uint32_t>(value));
        }
    } else {
        return nullptr;
    }
    SCInstVectorAlu& form = *made->AsVectorAlu();
    form.negMask = 0;
    form.absMask = 0;
    form.denormMode = alu.denormMode;
    form.fpRoundMode = alu.fpRoundMode;
    form.ieeeMode = alu.ieeeMode;
    made->SetDstOperand(0, inst->GetDst(0));
    return ReplaceByMade(block, inst, made);
}

} // namespace sc

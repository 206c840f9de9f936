// The multiply-adds with a constant carry it as their one literal, so the
// other sources must be vector registers without modifiers:
//
//   before:  t3 = v_madmk_f32 -st1, #0x40400000(k), t2
//   after:   t4 = v_mov_b32 -st1
//            t3 = v_madmk_f32 t4, #0x40400000(k), t2
//
// The 16-bit forms read a 16-bit first source: a wider immediate there is
// cut to its low half, which goes to a register unless it is an inline
// constant of its own.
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

// Sources 0 and 1 times the constant in slot 2 (753 the 16-bit form), or
// source 0 times the constant in slot 1 plus source 2 (755 the 16-bit form).
constexpr uint32_t kOpMadAddConstant16 = 753, kOpMadAddConstant = 754;
constexpr uint32_t kOpMadMulConstant16 = 755, kOpMadMulConstant = 756;

bool IsVectorRegister(const SCOperand* op) {
    return op != nullptr && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_VECTOR_TEMP);
}

bool HasModifier(const SCInst& inst, uint32_t slot) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu != nullptr && slot < 8 && (((alu->negMask | alu->absMask) >> slot) & 1u) != 0;
}

} // namespace

bool SCLegalizer::IsMadConstant(const SCInst& inst) {
    return inst.opcode >= kOpMadAddConstant16 && inst.opcode <= kOpMadMulConstant && inst.AsVectorAlu() != nullptr;
}

const char* SCLegalizer::IllegalMadConstantOperand(MachineSession& c, const SCInst& inst) {
    const bool half = inst.opcode == kOpMadAddConstant16 || inst.opcode == kOpMadMulConstant16;
    const uint32_t other = inst.opcode == kOpMadAddConstant16 || inst.opcode == kOpMadAddConstant ? 1 : 2;
    for (uint32_t slot : {0u, other}) {
        if (HasModifier(inst, slot)) return "modifier beside the constant";
        const SCOperand* op = inst.GetSrcOperand(slot);
        if (op == nullptr || IsVectorRegister(op)) continue;
        if (slot != 0 || op->kind != OPERAND_IMMEDIATE) return "source beside the constant";
        if (half ? legalise::SlotSize(inst, 0) > 2 ||
                       !ir::Target(c).IsInlineConstant16(static_cast<uint16_t>(op->payload))
                 : IsVectorLiteral(c, inst, 0))
            return "second literal";
    }
    return nullptr;
}

// The copy takes the slot's modifiers, which the instruction then drops.
void SCLegalizer::CopyWithModifiers(SCBlock* block, SCInst* inst, uint32_t slot) {
    SCInstVectorAlu* alu = inst->AsVectorAlu();
    const auto bit = static_cast<uint8_t>(1u << slot);
    const bool neg = (alu->negMask & bit) != 0, abs = (alu->absMask & bit) != 0;
    CopyToVector(block, inst, slot);
    if (SCInstVectorAlu* move = inst->GetSrcOperand(slot)->Definer()->AsVectorAlu()) {
        move->negMask = neg ? 1 : 0;
        move->absMask = abs ? 1 : 0;
    }
    alu->negMask = static_cast<uint8_t>(alu->negMask & ~bit);
    alu->absMask = static_cast<uint8_t>(alu->absMask & ~bit);
}

void SCLegalizer::LegaliseMadConstant(SCBlock* block, SCInst* inst) {
    const bool half = inst->opcode == kOpMadAddConstant16 || inst->opcode == kOpMadMulConstant16;
    const SCOperand* first = inst->GetSrcOperand(0);
    if (HasModifier(*inst, 0)) {
        CopyWithModifiers(block, inst, 0);
    } else if (first != nullptr && !IsVectorRegister(first)) {
        if (first->kind != OPERAND_IMMEDIATE) {
            CopyToVector(block, inst, 0);
        } else if (!half) {
            if (IsVectorLiteral(compiler_, *inst, 0)) CopyToVector(block, inst, 0);
        } else {
            if (legalise::SlotSize(*inst, 0) > 2) inst->SetSrcImmed16(0, static_cast<uint16_t>(first->payload));
            if (!ir::Target(compiler_).IsInlineConstant16(static_cast<uint16_t>(inst->GetSrcOperand(0)->payload)))
                CopyToVector(block, inst, 0);
        }
    }
    const uint32_t other = inst->opcode == kOpMadAddConstant16 || inst->opcode == kOpMadAddConstant ? 1 : 2;
    if (HasModifier(*inst, other))
        CopyWithModifiers(block, inst, other);
    else if (inst->GetSrcOperand(other) != nullptr && !IsVectorRegister(inst->GetSrcOperand(other)))
        CopyToVector(block, inst, other);
}

} // namespace sc

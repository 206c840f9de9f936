// A vector move copies bits: its encoding applies no clamp and no output
// scale, which a float operation does. A move asking for either becomes the
// float operation that gives it:
//
//   t1 = v_mov_b32 t0 clamp       =>  t1 = v_max_f32 t0, t0 clamp
//   t1 = v_mov_b32 t0 (times 2)   =>  t1 = v_mul_f32 #2.0, t0
//
// A literal source is moved into a register first, so that the maximum's two
// sources read one value.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kMove16 = 823, kMove32 = 824, kMove64 = 825;
// The denormal request that changes nothing in the mode (the float-mode
// pass's code 5).
constexpr uint8_t kNoDenormRequest = 5;

struct MoveForms {
    uint32_t move, maximum, multiply;
    // The scale factors 0.5, 2 and 4 in the width's float format.
    uint64_t half, two, four;
};

constexpr MoveForms kForms[] = {
    {kMove16, 783, 831, 0x3800, 0x4000, 0x4400},
    {kMove32, 784, 832, 0x3f000000, 0x40000000, 0x40800000},
    {kMove64, 785, 833, 0x3fe0000000000000ull, 0x4000000000000000ull, 0x4010000000000000ull},
};

const MoveForms* FormsOf(uint32_t opcode) {
    for (const MoveForms& f : kForms)
        if (f.move == opcode) return &f;
    return nullptr;
}

bool IsRegisterKind(uint32_t kind) {
    switch (kind) {
    case OPERAND_VECTOR_REG:
    case OPERAND_SCALAR_REG:
    case OPERAND_VCC:
    case OPERAND_VECTOR_TEMP:
    case OPERAND_SCALAR_TEMP:
    case OPERAND_LANE_MASK_TEMP: return true;
    default: return false;
    }
}

// A move writing part of its destination keeps the rest through its
// preserved-value slot, which the float operations do not read.
bool WritesWholeDestination(const SCInst& inst) {
    const int tied = inst.GetPartialDstSrcIndex();
    if (tied < 0 || static_cast<uint32_t>(tied) >= inst.SrcSlotCount()) return true;
    const SCOperand* kept = inst.GetSrcOperand(static_cast<uint32_t>(tied));
    return kept == nullptr || kept->kind == OPERAND_KIND_42 || kept->kind == OPERAND_UNDEFINED;
}

} // namespace

bool SCLegalizer::ClampsOrScalesMove(const SCInst& inst) {
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return FormsOf(inst.opcode) != nullptr && alu != nullptr && (alu->Clamp() || alu->omod != 0);
}

bool SCLegalizer::IsClampedOrScaledMove(MachineSession& c, const SCInst& inst) {
    const MoveForms* forms = FormsOf(inst.opcode);
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    if (!ClampsOrScalesMove(inst)) return false;
    if (inst.GetDstCount() != 1 || inst.GetSrcOperand(0) == nullptr || !WritesWholeDestination(inst)) return false;
    const SCTargetInfo& target = ir::Target(c);
    return target.HasOpcode(alu->omod != 0 ? forms->multiply : forms->maximum);
}

SCInst* SCLegalizer::LegaliseClampedOrScaledMove(SCBlock* block, SCInst* inst) {
    const MoveForms& forms = *FormsOf(inst->opcode);
    const SCInstVectorAlu& move = *inst->AsVectorAlu();
    SCInst* made = nullptr;
    if (move.omod != 0) {
        // The scale is the multiply's own factor; the clamp stays on it.
        made = SCInst::Create(compiler_, forms.multiply);
        made->SetDstOperand(0, inst->GetDst(0));
        const uint64_t factor = move.omod < 0 ? forms.half : move.omod == 1 ? forms.two : forms.four;
        if (inst->opcode == kMove64)
            made->SetSrcImmed64(0, factor);
        else if (inst->opcode == kMove16)
            made->SetSrcImmed16(0, static_cast<uint16_t>(factor));
        else
            made->SetSrcImmed(0, static_cast<uint32_t>(factor));
        made->CopySrcFrom(1, 0, inst, compiler_);
    } else {
        // max(x, x) of a value in a register or an inline constant; another
        // value is moved into a register first.
        const SCOperand* source = inst->GetSrcOperand(0);
        if (!IsRegisterKind(source->kind) &&
            (source->kind != OPERAND_IMMEDIATE || IsVectorLiteral(compiler_, *inst, 0))) {
            SCInst* copy = SCInst::Create(compiler_, inst->opcode);
            copy->SetDst(0, OPERAND_VECTOR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)),
                         inst->GetDst(0)->size);
            copy->CopySrcFrom(0, 0, inst, compiler_);
            copy->sourceLocation[0] = inst->sourceLocation[0];
            copy->sourceLocation[1] = inst->sourceLocation[1];
            SCBlock::InsertBefore(block, inst, copy);
            VisitMade(block, copy);
            inst->SetSrcOperand(0, copy->GetDst(0));
            SCInstVectorAlu* plain = inst->AsVectorAlu();
            plain->negMask &= ~1u;
            plain->absMask &= ~1u;
        }
        made = SCInst::Create(compiler_, forms.maximum);
        made->SetDstOperand(0, inst->GetDst(0));
        made->CopySrcFrom(0, 0, inst, compiler_);
        made->CopySrcFrom(1, 0, inst, compiler_);
    }
    SCInstVectorAlu* to = made->AsVectorAlu();
    to->SetClamp(move.Clamp());
    to->halfResultMode = move.halfResultMode;
    to->fpRoundMode = move.fpRoundMode;
    to->ieeeMode = move.ieeeMode;
    // A move asks nothing of the denormal mode (it copies bits): the
    // operation runs under the mode in force, so no mode write comes with
    // it.
    to->denormMode = kNoDenormRequest;
    return ReplaceByMade(block, inst, made);
}

} // namespace sc

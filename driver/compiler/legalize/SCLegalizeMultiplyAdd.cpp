// Multiply-adds (16-bit 757, 32-bit 758, 766 with the zero rule). One whose
// only literal is its addend or a factor takes a constant form
// (SCLegalizeMadToConstantForm.cpp). A single multiply-add asked to keep
// denormals, which it flushes, becomes a fused one where the generation may
// substitute it, else a multiply and an add that each honour the request:
//
//   t3 = v_mad_f32 t0, t1, t2 (keep denormals)  =>  t3 = v_fma_f32 t0, t1, t2          (newest)
//                                               =>  t4 = v_mul_f32 t0, t1
//                                                   t3 = v_add_f32 t2, t4              (older)
//
// The zero-rule form with a literal addend and a literal or scalar factor
// becomes a multiply and an add whose one-word forms carry both.
#include "IRContext.h"
#include "LegaliserTarget.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCLegalizer.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"
#include "frontend/CFG.h"
#include "frontend/DbgMap.h"

namespace sc {

namespace {

constexpr uint32_t kMadHalf = 757, kMad = 758, kMadLegacy = 766;
constexpr uint32_t kFusedMad = 701, kMul = 832, kMulLegacy = 840, kAdd = 540;

bool IsScalarSource(const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    return op != nullptr && (op->kind == OPERAND_SCALAR_REG || op->kind == OPERAND_SCALAR_TEMP);
}

// Denormal requests the single multiply-add already meets: it flushes
// denormals, which these ask for or leave to the mode in force (0 and 5
// ask nothing).
bool MadKeepsDenormRequest(uint8_t request) {
    switch (request) {
    case 0:
    case 1:
    case 5:
    case 6:
    case 8:
    case 12:
    case 15: return true;
    default: return false;
    }
}

void CopyFloatModes(const SCInstVectorAlu& from, SCInstVectorAlu& to) {
    to.denormMode = from.denormMode;
    to.fpRoundMode = from.fpRoundMode;
    to.ieeeMode = from.ieeeMode;
}

} // namespace

bool SCLegalizer::IsMultiplyAdd(const SCInst& inst) {
    return (inst.opcode == kMadHalf || inst.opcode == kMad || inst.opcode == kMadLegacy) &&
           inst.AsVectorAlu() != nullptr;
}

// The made instruction takes the replaced one's place in the source and
// debug maps.
void SCLegalizer::TakeOver(SCInst* from, SCInst* to) {
    to->sourceLocation[0] = from->sourceLocation[0];
    to->sourceLocation[1] = from->sourceLocation[1];
    if (CFG* frontEnd = compiler_.GetFrontEndCFG())
        if (DbgMap* map = frontEnd->GetDbgMap()) map->TransferEntries(from->id, to->id, true);
}

SCInst* SCLegalizer::ReplaceByMade(SCBlock* block, SCInst* inst, SCInst* made) {
    SCBlock::InsertBefore(block, inst, made);
    TakeOver(inst, made);
    block->Unlink(inst);
    VisitMade(block, made);
    return made;
}

SCInst* SCLegalizer::LegaliseMultiplyAdd(SCBlock* block, SCInst* inst) {
    LegaliseNarrowReads(block, inst);
    const SCInstVectorAlu& alu = *inst->AsVectorAlu();
    // The constant forms flush denormals as the single multiply-add does:
    // only a request that one meets may take them.
    if (inst->opcode == kMadHalf || MadKeepsDenormRequest(alu.denormMode))
        if (SCInst* made = TakeConstantForm(block, inst)) return made;
    if (inst->opcode == kMadHalf) {
        LegaliseVectorAlu(block, inst);
        return inst;
    }
    const SCTargetInfo& target = ir::Target(compiler_);
    // The zero-rule form has no form with a constant: with a literal addend
    // and one factor the short multiply carries (a literal or a scalar
    // value, which goes first), a multiply and an add read both in their
    // one-word forms.
    const bool plain = !alu.Clamp() && alu.omod == 0 && (alu.absMask & 7u) == 0 && (alu.negMask & 7u) == 0;
    const bool bus0 = IsVectorLiteral(compiler_, *inst, 0) || IsScalarSource(*inst, 0);
    const bool bus1 = IsVectorLiteral(compiler_, *inst, 1) || IsScalarSource(*inst, 1);
    if (inst->opcode == kMadLegacy && plain && IsVectorLiteral(compiler_, *inst, 2) && bus0 != bus1)
        return SplitMultiplyAdd(block, inst, bus0 ? 0 : 1);
    if (!MadKeepsDenormRequest(alu.denormMode)) {
        // The zero rule is kept: a fused multiply-add would make zero times
        // infinity a NaN.
        if (inst->opcode == kMad && legalise::HasFusedMadSubstitute(target.Family()) && !alu.Precise() &&
            target.HasOpcode(kFusedMad)) {
            inst->opcode = kFusedMad;
            LegaliseVectorAlu(block, inst);
            return inst;
        }
        return SplitMultiplyAdd(block, inst, 0);
    }
    LegaliseVectorAlu(block, inst);
    return inst;
}

// product = source first * the other factor, then destination = source 2 +
// product; the multiply takes the float modes, the add also the clamp and
// the output modifier, which apply to the sum alone.
SCInst* SCLegalizer::SplitMultiplyAdd(SCBlock* block, SCInst* inst, uint32_t first) {
    const SCInstVectorAlu& alu = *inst->AsVectorAlu();
    SCInst* mul = SCInst::Create(compiler_, inst->opcode == kMadLegacy ? kMulLegacy : kMul);
    mul->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    mul->CopySrcFrom(0, first, inst, compiler_);
    mul->CopySrcFrom(1, 1 - first, inst, compiler_);
    CopyFloatModes(alu, *mul->AsVectorAlu());
    SCInst* add = SCInst::Create(compiler_, kAdd);
    add->SetDstOperand(0, inst->GetDst(0));
    add->CopySrcFrom(0, 2, inst, compiler_);
    add->SetSrcOperand(1, mul->GetDst(0));
    SCInstVectorAlu* sum = add->AsVectorAlu();
    CopyFloatModes(alu, *sum);
    sum->SetClamp(alu.Clamp());
    sum->omod = alu.omod;
    SCBlock::InsertBefore(block, inst, mul);
    mul->sourceLocation[0] = inst->sourceLocation[0];
    mul->sourceLocation[1] = inst->sourceLocation[1];
    VisitMade(block, mul);
    return ReplaceByMade(block, inst, add);
}

} // namespace sc

#include "SCLegalizer.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCHwOpcodes.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpVectorMove = 824;

// The operand rules cover the plain vector ALU forms; interpolation and
// cross-lane forms read their scalar operands by design.
bool IsPlainVectorAlu(const SCInst& inst) { return inst.IsVectorAlu() && !inst.IsInterp() && !inst.IsDPP(); }

bool IsVectorKind(uint32_t kind) { return kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP; }

// A value the constant bus carries: any scalar register or temporary.
bool IsScalarValueKind(uint32_t kind) {
    switch (kind) {
    case OPERAND_SCALAR_REG:
    case OPERAND_M0:
    case OPERAND_EXEC:
    case OPERAND_VCC:
    case OPERAND_SCALAR_TEMP:
    case OPERAND_LANE_MASK_TEMP:
    case OPERAND_KIND_12:
    case OPERAND_KIND_29: return true;
    default: return false;
    }
}

uint32_t SourceCount(const SCInst& inst) {
    const auto n = static_cast<uint32_t>(inst.GetNumSrcs());
    return n < inst.SrcSlotCount() ? n : inst.SrcSlotCount();
}

// An immediate that no inline-constant code encodes.
bool IsLiteral(MachineSession& c, const SCInst& inst, uint32_t slot) {
    const SCOperand* op = inst.GetSrcOperand(slot);
    if (op == nullptr || op->kind != OPERAND_IMMEDIATE) return false;
    const SCTargetInfo& target = ir::Target(c);
    switch (inst.SrcSlotSize(slot)) {
    case 2: return target.Family() < 4 || !target.IsInlineConstant16(static_cast<uint16_t>(op->payload));
    case 8: return !target.IsInlineConstant64(op->payload);
    default: return !target.IsInlineConstant32(static_cast<uint32_t>(op->payload));
    }
}

// Whether the instruction can take a one-word form, which alone carries a
// literal: natively one or two sources, the second in a vector register,
// no modifier of the long form. Compares write a scalar register pair and
// selects read one, which only the long form names.
bool HasShortForm(MachineSession& c, const SCInst& inst) {
    const SCHwFormat format =
        HwFormatOf(HwOpcodeTableOfFamily(ir::Target(c).Family()), static_cast<int32_t>(inst.opcode));
    if (format != SCHwFormat::VOP1 && format != SCHwFormat::VOP2) return false;
    if (inst.IsCompare() || inst.GetNumSrcs() > 2 || inst.GetCarryOutDstIndex() >= 0) return false;
    if (inst.GetNumSrcs() == 2 && !IsVectorKind(inst.GetSrcKind(1))) return false;
    const SCInstVectorAlu* alu = inst.AsVectorAlu();
    return alu == nullptr || (!alu->NeedsVop3ForModifiers(c) && alu->omod == 0 && !alu->Clamp());
}

// Distinct scalar values and literals the instruction reads.
uint32_t ConstantBusReads(MachineSession& c, const SCInst& inst) {
    uint32_t reads = 0;
    for (uint32_t i = 0; i < SourceCount(inst); ++i) {
        const SCOperand* op = inst.GetSrcOperand(i);
        if (op == nullptr) continue;
        if (IsLiteral(c, inst, i)) {
            ++reads;
            continue;
        }
        if (!IsScalarValueKind(op->kind)) continue;
        bool seen = false;
        for (uint32_t j = 0; j < i && !seen; ++j)
            seen = inst.GetSrcOperand(j) == op && inst.SrcSubLoc(j) == inst.SrcSubLoc(i);
        if (!seen) ++reads;
    }
    return reads;
}

const char* IllegalReason(MachineSession& c, const SCInst& inst) {
    if (inst.IsExport()) {
        for (uint32_t i = 0; i < inst.SrcSlotCount() && i < 4; ++i)
            if (inst.GetSrcOperand(i) != nullptr && !IsVectorKind(inst.GetSrcKind(i))) return "export source";
        return nullptr;
    }
    if (!IsPlainVectorAlu(inst)) return nullptr;
    const bool shortForm = HasShortForm(c, inst);
    for (uint32_t i = 0; i < SourceCount(inst); ++i)
        if (IsLiteral(c, inst, i) && (i != 0 || !shortForm)) return "literal";
    if (ConstantBusReads(c, inst) > 1) return "scalar reads";
    return nullptr;
}

} // namespace

void SCLegalizer::CopyToVector(SCBlock* block, SCInst* inst, uint32_t slot) {
    SCInst* move = SCInst::Create(compiler_, kOpVectorMove);
    move->SetDst(0, OPERAND_VECTOR_TEMP, static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    move->CopySrcFrom(0, slot, inst, compiler_);
    move->flags |= SCInst::FlagSingleUseCopy;
    move->sourceLocation[0] = inst->sourceLocation[0];
    move->sourceLocation[1] = inst->sourceLocation[1];
    SCBlock::InsertBefore(block, inst, move);
    inst->SetSrcOperand(slot, move->GetDst(0));
}

void SCLegalizer::LegaliseVectorAlu(SCBlock* block, SCInst* inst) {
    // The later sources first: a second source moved into a register may
    // give the instruction its one-word form, which carries a literal first.
    for (uint32_t i = SourceCount(*inst); i-- > 0;)
        if (IsLiteral(compiler_, *inst, i) && (i != 0 || !HasShortForm(compiler_, *inst)) && inst->SrcSlotSize(i) <= 4)
            CopyToVector(block, inst, i);
    // One scalar value stays; the others move to vector registers, last
    // first (the lane mask of a select is its last source and must stay).
    for (uint32_t i = 0; i < SourceCount(*inst) && ConstantBusReads(compiler_, *inst) > 1; ++i) {
        const SCOperand* op = inst->GetSrcOperand(i);
        if (op == nullptr || !IsScalarValueKind(op->kind) || inst->SrcSlotSize(i) > 4 ||
            inst->IsConditionSrc(compiler_, i))
            continue;
        CopyToVector(block, inst, i);
    }
}

// Exports read vector registers only: a constant (as a colour the program
// never computes) is moved into one first. A colour export whose format is
// patched in later packs its channels through three spare registers.
void SCLegalizer::LegaliseExport(SCBlock* block, SCInst* inst) {
    if (inst->GetDstKind(0) == OPERAND_COLOR_EXPORT)
        for (uint32_t t = inst->GetDstCount(); t <= 3; ++t)
            inst->SetDst(t, OPERAND_VECTOR_TEMP,
                         static_cast<int32_t>(ir::NextRegNumber(compiler_, OPERAND_VECTOR_TEMP)), 4);
    for (uint32_t i = 0; i < inst->SrcSlotCount() && i < 4; ++i) {
        const SCOperand* op = inst->GetSrcOperand(i);
        if (op != nullptr && !IsVectorKind(op->kind) && inst->SrcSlotSize(i) <= 4) CopyToVector(block, inst, i);
    }
}

// A buffer store reads its address and its data from vector registers: a
// constant the copies carried there is moved into one first.
void SCLegalizer::LegaliseBufferStore(SCBlock* block, SCInst* inst) {
    for (uint32_t i : {0u, 2u}) {
        if (i >= inst->SrcSlotCount()) continue;
        const SCOperand* op = inst->GetSrcOperand(i);
        if (op != nullptr && !IsVectorKind(op->kind) && inst->SrcSlotSize(i) <= 4) CopyToVector(block, inst, i);
    }
}

void SCLegalizer::Run() {
    SCCFG& cfg = *ir::CurrentCFG(compiler_);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            if (NeedsCarryForm(compiler_, *inst)) inst = RebuildWithCarry(b, inst);
            if (inst->IsExport())
                LegaliseExport(b, inst);
            else if (inst->IsBufferMemory() && inst->IsStore())
                LegaliseBufferStore(b, inst);
            else if (IsPlainVectorAlu(*inst))
                LegaliseVectorAlu(b, inst);
        }
}

SCInst* SCLegalizer::FindIllegal(MachineSession& compiler) {
    SCCFG& cfg = *ir::CurrentCFG(compiler);
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->IsLinked() && IllegalReason(compiler, *inst) != nullptr) return inst;
    return nullptr;
}

} // namespace sc

// Dense value numbers per class: values read outside their block first
// (they are the universe of the liveness sets), block-local values after.
#include "SCRegisterAllocator.h"

#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

void SCRegisterAllocator::AssignNextNumber(SCInst* inst, uint32_t dst, bool commit) {
    SCOperand* op = inst->GetDst(dst);
    const int k = RegClassOfKind(op->kind);
    if (k == kNoClass) return;
    op->number = static_cast<int32_t>(currentFunctionInfo->nextNumber[k]);
    currentFunctionInfo->nextNumber[k] += op->GetDwordCount();
    if (commit) currentFunctionInfo->numberCount[k] = currentFunctionInfo->nextNumber[k];
    InstData(inst)->dstRecords[dst].numbered = true;
}

void SCRegisterAllocator::NumberSourceDefinition(SCInst* inst, uint32_t slot) {
    SCOperand* op = inst->GetSrcOperand(slot);
    SCInst* def = op->Definer();
    if (def == nullptr || def->passData == nullptr) return;
    if (InstData(def)->flags & SCInstRegAllocData::kNoRegisterResult) return;
    // A phi reads its operands at the ends of its predecessors, so they are
    // never local, even in a block that loops to itself.
    if (def->block == inst->block && !inst->IsPhi()) return;
    for (uint32_t e = 0; e < def->GetDstCount(); ++e) {
        if (def->GetDst(e) != op) continue;
        if (!InstData(def)->dstRecords[e].numbered) AssignNextNumber(def, e, true);
        return;
    }
}

void SCRegisterAllocator::RenumberTemporaries() {
    SCFunctionRegInfo* info = currentFunctionInfo;
    if (info == nullptr || info->blockOrder[0] == nullptr) return;
    for (int k = 0; k < 2; ++k) {
        info->nextNumber[k] = info->fixedEnd[k];
        info->numberCount[k] = info->fixedEnd[k];
    }
    ArenaVector<SCBlock*>& order = *info->blockOrder[0];
    if (reprocessNeeded) {
        for (SCBlock* b : order)
            for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
                SCInstRegAllocData* data = InstData(inst);
                if (data->flags & SCInstRegAllocData::kNoRegisterResult) continue;
                for (uint32_t d = 0; d < data->dstCount; ++d) {
                    const SCOperand* op = inst->GetDst(d);
                    data->dstRecords[d].numbered =
                        op && (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG);
                }
            }
    }
    reprocessNeeded = true;
    for (uint32_t i = order.Size(); i-- > 0;)
        for (SCInst* inst = order[i]->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const uint32_t kind = inst->GetSrcKind(s);
                if (kind == OPERAND_VECTOR_TEMP || kind == OPERAND_SCALAR_TEMP) NumberSourceDefinition(inst, s);
            }
    for (uint32_t i = order.Size(); i-- > 0;)
        for (SCInst* inst = order[i]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            SCInstRegAllocData* data = InstData(inst);
            for (uint32_t d = 0; d < inst->GetDstCount() && d < data->dstCount; ++d) {
                const SCOperand* op = inst->GetDst(d);
                if (op == nullptr || (op->kind != OPERAND_VECTOR_TEMP && op->kind != OPERAND_SCALAR_TEMP)) continue;
                if (!data->dstRecords[d].numbered) AssignNextNumber(inst, d, false);
            }
        }
    for (int k = 0; k < 2; ++k) info->analysisState[k] |= SCFunctionRegInfo::kPrepared;
}

} // namespace sc

#include "SCUseTables.h"

#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

namespace sc {

bool IsScalarPressureKind(uint32_t kind) {
    return kind == OPERAND_SCALAR_REG || kind == 7 || kind == OPERAND_SCALAR_TEMP || kind == OPERAND_LANE_MASK_TEMP;
}

bool IsPressureKind(uint32_t kind) {
    return IsScalarPressureKind(kind) || kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP;
}

SCUseTable* SCUseTable::Of(const SCOperand* op) {
    return op != nullptr && IsPressureKind(op->kind) ? static_cast<SCUseTable*>(op->passData) : nullptr;
}

void BuildUseTables(MachineSession& compiler) {
    SCCFG& cfg = *compiler.MachineCFG();
    Arena& arena = ir::PassArena(compiler);
    uint32_t values = 0;
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* dst = inst->GetDst(d);
                if (dst == nullptr || !IsPressureKind(dst->kind) || dst->Definer() != inst) continue;
                auto* table = arena.New<SCUseTable>();
                table->count = dst->GetDwordCount() > 0 ? dst->GetDwordCount() : 1;
                table->value = values++;
                table->entries = static_cast<SCUseEntry*>(arena.AllocZeroed(table->count, sizeof(SCUseEntry)));
                dst->passData = table;
            }
        }
    }
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                const SCOperand* op = inst->GetSrcOperand(k);
                SCUseTable* table = SCUseTable::Of(op);
                if (table == nullptr) continue;
                const SCInst* definer = op->Definer();
                const uint32_t bytes = inst->SrcSlotSize(k) ? inst->SrcSlotSize(k) : op->size;
                const uint32_t first = inst->SrcSubLoc(k) / 4;
                for (uint32_t i = first; i < first + (bytes + 3) / 4 && i < table->count; ++i) {
                    ++table->entries[i].uses;
                    ++table->entries[i].savedUses;
                    if (definer != nullptr && definer->block != block)
                        table->entries[i].flags |= SCUseEntry::kUsedOutside;
                }
            }
        }
    }
}

void ClearUseTables(MachineSession& compiler) {
    SCCFG& cfg = *compiler.MachineCFG();
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d) {
                SCOperand* dst = inst->GetDst(d);
                if (dst != nullptr && IsPressureKind(dst->kind)) dst->passData = nullptr;
            }
        }
    }
}

void ResetUseTables(MachineSession& compiler) {
    ClearUseTables(compiler);
    BuildUseTables(compiler);
}

} // namespace sc

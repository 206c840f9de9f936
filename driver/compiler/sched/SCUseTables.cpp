#include "SCUseTables.h"

#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"

#include <vector>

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
    const auto count = [](const SCInst* inst, uint32_t k, const SCOperand* op, const SCBlock* block) {
        SCUseTable* table = SCUseTable::Of(op);
        if (table == nullptr) return;
        const SCInst* definer = op->Definer();
        const uint32_t bytes = inst->SrcSlotSize(k) ? inst->SrcSlotSize(k) : op->size;
        const uint32_t first = inst->SrcSubLoc(k) / 4;
        for (uint32_t i = first; i < first + (bytes + 3) / 4 && i < table->count; ++i) {
            ++table->entries[i].uses;
            ++table->entries[i].savedUses;
            if (definer != nullptr && definer->block != block) table->entries[i].flags |= SCUseEntry::kUsedOutside;
        }
    };
    // A block's reads are counted right after its tables are made, while
    // its instructions are still in the cache: a walk over the whole program
    // for the tables and a second for the reads met every instruction of a
    // long program in memory twice. Only a definer's table is its result's,
    // so a read whose definer lies in this block or one before is counted
    // as it stands; the others (a phi's source from a later block) once
    // every table is made.
    std::vector<uint8_t> done(cfg.madeBlocks.Size(), 0);
    const auto madeAbove = [&](const SCInst* definer) {
        return definer != nullptr && definer->block != nullptr && definer->block->id < done.size() &&
               done[definer->block->id] != 0;
    };
    struct Read {
        const SCInst* inst;
        uint32_t slot;
        const SCBlock* block;
    };
    std::vector<Read> later;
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
        if (block->id < done.size()) done[block->id] = 1;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t k = 0; k < inst->SrcSlotCount(); ++k) {
                const SCOperand* op = inst->GetSrcOperand(k);
                if (op == nullptr || !IsPressureKind(op->kind)) continue;
                if (madeAbove(op->Definer()))
                    count(inst, k, op, block);
                else
                    later.push_back(Read{inst, k, block});
            }
        }
    }
    for (const Read& r : later) count(r.inst, r.slot, r.inst->GetSrcOperand(r.slot), r.block);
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

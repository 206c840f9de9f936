#include "SCPinned.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

namespace sc {

namespace {

bool IsInputDefinition(const SCInst* def) { return def != nullptr && (def->opcode == 320 || def->opcode == 297); }

// Sources every instruction may be moved with: SSA temporaries, object
// descriptors, immediates, labels, constructs and undefined values.
bool FreeSourceKind(uint32_t kind) {
    return SCOperand::IsTempKind(kind) || kind == OPERAND_OBJECT_DESCRIPTOR || kind == OPERAND_IMMEDIATE ||
           kind == OPERAND_BLOCK_LABEL || kind == OPERAND_CF_CONSTRUCT || kind == OPERAND_KIND_42 ||
           kind == OPERAND_UNDEFINED;
}

bool KindInList(uint32_t kind) { return kind == 2 || kind == 7 || kind == 10 || kind == 11; }

} // namespace

bool IsPinned(const SCCFG& cfg, const SCInst* inst, bool allowDataShareLoads, bool unchangingMemory) {
    if ((inst->flags & (SCInst::FlagRequired | SCInst::FlagExecDependent)) != 0) return true;
    if (inst == cfg.markedInstA) return true;
    // Memory and the other exceptions of the fuller rule are pinned as a
    // whole: none of them is merged or moved here.
    if (inst->GetDstCount() == 0 || inst->GetDst(0) == nullptr || !SCOperand::IsTempKind(inst->GetDstKind(0)))
        return true;
    // An interpolation reads the wave's barycentrics, its attribute and the
    // primitive's parameter mask as the wave received them: none changes
    // while the shader runs, so they do not hold it in place.
    if (!inst->IsInterp())
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            if (op == nullptr || FreeSourceKind(op->kind) || IsInputDefinition(op->Definer())) continue;
            return true;
        }
    const SCBlock* block = inst->block;
    if (block != nullptr) {
        if (block->region != nullptr && block->region->IsJumpTable()) return true;
        // Blocks inside an if-with-break are treated as loop-break blocks:
        // a result there may only exist on the breaking path.
        const bool breakBlock = block->region != nullptr && block->region->IsIfWithBreak();
        if ((block->flags & 1u) != 0 || breakBlock)
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (!KindInList(inst->GetDstKind(d))) return true;
    }
    switch (inst->opcode) {
    case SCOpCallBlock:
    case 295:
    case 298:
    case 311:
    case 317: return true;
    default: break;
    }
    if (inst->opcode == 447 && inst->SrcSlotCount() > 0) {
        const SCOperand* src = inst->GetSrcOperand(0);
        const SCInst* def = src != nullptr ? src->Definer() : nullptr;
        if (src != nullptr && !src->IsImmediate() && def != nullptr && def->GetDst(0) != src) return true;
    }
    if (inst->IsImage() && inst->IsAtomic()) return true;
    if (inst->IsDataShare()) {
        if (inst->opcode == 96) return false;
        // A load of the group's local data share may move where the caller
        // knows what writes it (loop-invariant motion counts the loop's
        // stores, atomics and barriers); the global data share is shared
        // with other groups, which may write it at any time.
        const auto* ds = dynamic_cast<const SCInstDataShare*>(inst);
        return !(allowDataShareLoads && inst->IsLoad() && ds != nullptr && ds->gds == 0);
    }
    if (unchangingMemory && inst->IsLoad() && !inst->IsStore() && !inst->IsAtomic()) return false;
    if (inst->IsMemory() || inst->IsStore() || inst->IsAtomic()) return true;
    return false;
}

} // namespace sc

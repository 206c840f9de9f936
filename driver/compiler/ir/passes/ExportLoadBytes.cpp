// How many bytes of vector memory loads the vertex-pipeline exports depend
// on, for the stage's statistics: the loads that feed the exports of the
// first target kind count as position fetches, the rest as parameter
// fetches. Each load counts once per kind, however many paths reach it.
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCOperand.h"
#include "SCShaderInfo.h"
#include "support/ArenaVector.h"
#include "support/BitVector.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeExport = 277;
constexpr uint32_t kOpcodeInternalExport = 278;

// Walks the definitions back from the exports and sums the destination
// bytes of the vector memory loads met.
uint32_t LoadBytesFeeding(ArenaVector<SCInst*>& stack, uint32_t idBound, Arena& arena) {
    BitVector* seen = BitVector::Create(idBound, &arena);
    uint32_t bytes = 0;
    while (!stack.Empty()) {
        SCInst* inst = stack.PopBack();
        const auto id = static_cast<uint32_t>(inst->id);
        if (id < idBound) {
            if (seen->Test(id)) continue;
            seen->Set(id);
        }
        if (inst->IsVectorMemory() && inst->IsLoad() && inst->GetDstCount() > 0 && inst->GetDst(0) != nullptr)
            bytes += static_cast<uint32_t>(inst->GetDst(0)->size);
        for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
            const SCOperand* op = inst->GetSrcOperand(s);
            if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
            SCInst* def = op->Definer();
            if (def != nullptr) stack.PushBack(def);
        }
    }
    return bytes;
}

} // namespace

void SCCFG::CountExportFeedingLoadBytes() {
    SCShaderInfo* info = ir::ShaderInfo(*compiler);
    if (info == nullptr || !info->IsVertexOrDomainStage() || info->hwTable == nullptr) return;
    SCBlock* exit = MainFuncExit();
    if (exit == nullptr) return;
    Arena& arena = ir::PassArena(*compiler);
    ArenaVector<SCInst*> position(&arena);
    ArenaVector<SCInst*> other(&arena);
    for (SCInst* inst = exit->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (inst->opcode != kOpcodeExport && inst->opcode != kOpcodeInternalExport) continue;
        (static_cast<const SCInstExportBase*>(inst)->channelType[0] == 0 ? position : other).PushBack(inst);
    }
    const uint32_t idBound = ir::InstIdBound(*compiler);
    info->hwTable->uNumPosFetchBytes += LoadBytesFeeding(position, idBound, arena);
    info->hwTable->uNumParamFetchBytes += LoadBytesFeeding(other, idBound, arena);
}

} // namespace sc

// A parameter export whose every written channel is undefined sends
// nothing the next stage can rely on: it goes, and the main program's exit
// is marked for the parameter slots to be packed again.
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstExportBase.h"
#include "SCOperand.h"
#include "SCSCCVN.h"
#include "SCShaderInfoVS.h"

#include "IRContext.h"

namespace sc {

namespace {

constexpr uint32_t kOpExport = 277;
constexpr uint32_t kOpUndefined = 325;
// The main exit's mark: a parameter export was removed.
constexpr uint32_t kBlockParameterExportRemoved = 0x10;

bool IsParameterExport(const SCInst* inst) {
    return inst->opcode == kOpExport && inst->GetDstCount() > 0 && inst->GetDstKind(0) == OPERAND_PARAM_EXPORT;
}

// The parameter exports the program still holds, up to two.
uint32_t CountParameterExports(const SCCFG& cfg) {
    uint32_t count = 0;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr && count < 2; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr && count < 2; inst = inst->NextInBlock())
            count += IsParameterExport(inst) ? 1 : 0;
    return count;
}

} // namespace

bool SC_SCCVN::RemoveUndefOp277(SCInst* inst) {
    if (!IsParameterExport(inst) || inst->block == nullptr) return false;
    const auto* exp = dynamic_cast<const SCInstExportBase*>(inst);
    if (exp == nullptr) return false;
    const auto* vertex = dynamic_cast<const SCShaderInfoVS*>(ir::ShaderInfo(compiler_));
    if (vertex != nullptr && vertex->UsesNewestTargetStagePath()) return false;
    for (uint32_t s = 0; s < static_cast<uint32_t>(inst->GetNumSrcs()) && s < 4; ++s) {
        if (exp->channelEnable[s] == 0) continue;
        const SCOperand* op = s < inst->SrcSlotCount() ? inst->GetSrcOperand(s) : nullptr;
        if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) return false;
        const SCInst* def = op->Definer();
        if (def == nullptr || def->opcode != kOpUndefined) return false;
    }
    // The last one stays: a stage without any parameter export needs a
    // placeholder export in its place.
    if (CountParameterExports(cfg_) < 2) return false;
    if (cfg_.ContainsInst(inst)) cfg_.RemoveInstById(inst);
    inst->block->Unlink(inst);
    inst->flags |= SCInst::FlagRemoved;
    if (SCBlock* exit = cfg_.MainFuncExit()) exit->flags |= kBlockParameterExportRemoved;
    simplifiedAny_ = true;
    return true;
}

} // namespace sc

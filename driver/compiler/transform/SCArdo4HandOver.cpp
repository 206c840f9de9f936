// The first half of a merged program runs in the wave the second half
// continues: the registers the hardware loaded for the second half must
// come through the first half unchanged. The hand-over at the first half's
// end reads each of them, which keeps them out of the first half's
// allocation:
//
//   LS   s3 merged wave information, s2 off-chip offset, s4 factor offset,
//        v0 patch id, v1 the control point and patch indices
//   ES   s3 merged wave information, s2 output ring offset, v0-v1 the
//        vertex offsets of vertices 0-3, v2 primitive id, v3 invocation
//        id, v4 the offsets of vertices 4 and 5
//
// then every value the other passes listed for the second half.
#include "SCArdo4Transform.h"

#include <iterator>

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstHsaMem.h"
#include "SCShaderInfo.h"

namespace sc {

namespace {

constexpr uint32_t kOpInput = 320;
constexpr uint32_t kOpHandOver = 317;
constexpr uint32_t kOpEndProgram = 404;
constexpr uint32_t kOpExitMarker = 279;
constexpr uint8_t kExitMarkerMode = 1;

struct HandedRegister {
    uint32_t kind;
    int32_t number;
    int32_t bytes;
};

constexpr HandedRegister kLocalStage[] = {
    {OPERAND_SCALAR_REG, 2, 4}, {OPERAND_SCALAR_REG, 4, 4}, {OPERAND_VECTOR_REG, 0, 4}, {OPERAND_VECTOR_REG, 1, 4}};
constexpr HandedRegister kExportStage[] = {{OPERAND_SCALAR_REG, 2, 4},
                                           {OPERAND_VECTOR_REG, 0, 8},
                                           {OPERAND_VECTOR_REG, 2, 4},
                                           {OPERAND_VECTOR_REG, 3, 4},
                                           {OPERAND_VECTOR_REG, 4, 4}};

} // namespace

void SCArdo4Transform::EmitHandOver() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr || OnCullingPath()) return;
    const uint32_t hw = info->HwStageWord();
    if (hw != kHwLs && hw != kHwEs) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* entry = cfg.MainFuncEntry();
    SCBlock* exit = cfg.MainFuncExit();
    if (entry == nullptr || exit == nullptr || exit->LastInst() == nullptr) return;

    handOver = SCInst::Create(*compiler, kOpHandOver);
    handOver->SetDst(0, OPERAND_NONE, 0, 4);
    SCBlock::InsertBefore(exit, exit->LastInst(), handOver);
    cfg.FindOrAddInstById(handOver);

    uint32_t source = 0;
    if (SCInst* waveInfo = cfg.MarkedSlot(hw == kHwLs ? kSlotWaveInfoLsHs : kSlotWaveInfoEsGs))
        handOver->SetSrcOperand(source++, waveInfo->GetDst(0));
    const HandedRegister* fixed = hw == kHwLs ? kLocalStage : kExportStage;
    const size_t count = hw == kHwLs ? std::size(kLocalStage) : std::size(kExportStage);
    for (size_t i = 0; i < count; ++i) {
        // The input as the hardware loaded it, defined at the entry.
        SCInst* input = SCInst::Create(*compiler, kOpInput);
        input->SetDst(0, fixed[i].kind, fixed[i].number, fixed[i].bytes);
        entry->InsertAfterHeaderPseudos(input);
        cfg.FindOrAddInstById(input);
        handOver->SetSrcOperand(source++, input->GetDst(0));
    }
    if (handOverValues != nullptr)
        for (SCInst* value : *handOverValues) handOver->SetSrcOperand(source++, value->GetDst(0));
}

void SCArdo4Transform::DropFirstHalfEndOfProgram() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr || !info->MergedStages()) return;
    const uint32_t hw = info->HwStageWord();
    if (hw != kHwLs && hw != kHwEs) return;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* exit = cfg.MainFuncExit();
    SCInst* last = exit != nullptr ? exit->LastInst() : nullptr;
    if (last == nullptr || last->opcode != kOpEndProgram) return;
    exit->Unlink(last);
    cfg.RemoveInstById(last);
}

// The marker stands where the first half ends, before the jump to the
// second half (when there is one) and the end of program; the encoder
// writes nothing for it.
SCInst* SCArdo4Transform::PlaceFirstHalfExit() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr) return nullptr;
    const uint32_t hw = info->HwStageWord();
    if (hw != kHwLs && hw != kHwEs && hw != kHwCullingEs) return nullptr;
    if (hw != kHwLs && OnCullingPath()) return nullptr;
    SCCFG& cfg = *ir::CurrentCFG(*compiler);
    SCBlock* exit = cfg.MainFuncExit();
    if (exit == nullptr || exit->LastInst() == nullptr) return nullptr;
    SCInst* marker = SCInst::Create(*compiler, kOpExitMarker);
    if (auto* misc = dynamic_cast<SCInstInternalMisc*>(marker)) misc->miscKind = kExitMarkerMode;
    marker->SetDst(0, OPERAND_NONE, 0, 4);
    SCBlock::InsertBefore(exit, exit->LastInst(), marker);
    cfg.FindOrAddInstById(marker);
    // In merged mode the compiler keeps no embedded data, so no jump was
    // built: the first half runs on into the second.
    if (exitJump != nullptr && exitJump->block != nullptr) {
        SCBlock* at = exitJump->block;
        at->Unlink(exitJump);
        SCBlock::InsertAfter(exit, marker, exitJump);
    }
    return marker;
}

} // namespace sc

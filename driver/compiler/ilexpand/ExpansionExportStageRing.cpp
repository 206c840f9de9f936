// Direct path: the outputs of a vertex or domain stage that feeds a
// geometry stage go to the ring the geometry stage reads. Each output's
// export at the end of the program becomes a ring export of its register
// (the output slot), with the ring's descriptor (dword 8 of the driver's
// global table) and the wave's offset in the ring (marked slot 1); the early
// stage writes each enabled channel to dword 4L + i of the vertex, where the
// geometry stage's reads find it.
#include "ExpansionInfo.h"

#include "ir/MachineSession.h"
#include "ir/SCBlock.h"
#include "ir/SCCFG.h"
#include "ir/SCInst.h"
#include "ir/SCInstExportBase.h"
#include "ir/SCOperand.h"
#include "ir/SCShaderInfo.h"
#include "ir/SCTargetInfo.h"
#include "session/CompilerInterface.h"

namespace sc {

namespace {

constexpr uint32_t kOpcodeRingExport = 278;
constexpr uint32_t kOutputState = 40;
constexpr uint32_t kRingEntry = 8;
constexpr uint32_t kDefinitionSystem = 38;
// The key of the wave's ring offset among the entry definitions, above
// every register table type.
constexpr uint32_t kKeyRingOffset = 0x2000 | SCCFG::kSlotExportRingOffset;

} // namespace

void ExpansionInfo::WriteExportStageRing() {
    SCCFG* graph = compiler_->MachineCFG();
    SCInst* offset = graph->MarkedSlot(SCCFG::kSlotExportRingOffset);
    SCInst* ring = nullptr;
    int32_t highest = -1;
    SCShaderInfo* info = compiler_->ShaderInfo();
    // On the data share the ring is the wave's vertices from a base the
    // expansion computes (ExpansionMergedExport.cpp) instead of a
    // descriptor and an offset.
    const bool dataShare = compiler_->TargetInfo()->UsesDataShareForExportRing();
    VRegInfo* waveBase = nullptr;
    const uint32_t vertexBytes = dataShare ? MergedVertexBytes() : 0;
    for (uint32_t index = kPositionSlot; index < kPositionSlot + 2 * kVertexOutputs; ++index) {
        auto* exp = static_cast<SCInstExport*>(slots_[index]);
        if (!exp) continue;
        slots_[index] = nullptr;
        const uint32_t reg = (index - kPositionSlot) % kVertexOutputs;
        uint32_t channels = 0;
        for (uint32_t c = 0; c < 4; ++c) channels |= exp->channelEnable[c] ? 1u << c : 0u;
        if (channels != 0 && dataShare && !waveBase) waveBase = MergedExportWaveBase(vertexBytes);
        if (channels != 0 && !dataShare && !ring) {
            ring = ReadGlobalTableDescriptor(kRingEntry);
            if (!offset) {
                offset = NewInputDefinition(kDefinitionSystem, kKeyRingOffset, OPERAND_SCALAR_TEMP,
                                            static_cast<int32_t>(compiler_->RegisterCounter(OPERAND_SCALAR_TEMP)++), 4);
                graph->SetMarkedSlot(SCCFG::kSlotExportRingOffset, offset);
            }
        }
        auto* write = static_cast<SCInstInternalExport*>(SCInst::Create(*compiler_, kOpcodeRingExport));
        if (!write) compiler_->Fail(CompileSession::kErrorGeneric, kOpcodeRingExport);
        write->SetDst(0, kOutputState, static_cast<int32_t>(reg), 4);
        for (uint32_t c = 0; c < 4; ++c) {
            write->CopySrcFrom(c, c, exp, *compiler_);
            write->channelEnable[c] = exp->channelEnable[c];
            write->channelType[c] = exp->channelType[c];
        }
        exp->block->Unlink(exp);
        graph->RemoveInstById(exp);
        if (channels == 0) continue;
        if (dataShare) {
            write->SetSrcValue(4, waveBase);
            write->SetSrcSwizzle(4, 0);
        } else {
            write->SetSrcOperand(4, ring->GetDst(0));
            write->SetSrcOperand(5, offset->GetDst(0));
        }
        PlaceMachineInst(write, scExitBlock_);
        if (static_cast<int32_t>(reg) > highest) highest = static_cast<int32_t>(reg);
        // The geometry stage's input table says which attribute each slot
        // carries.
        if (info) info->RecordShaderIo(reg, exp->channelType[0], reg, false, false, channels, 0, false, false, reg);
    }
    if (waveBase) MergedFirstHalfMeets();
}

} // namespace sc

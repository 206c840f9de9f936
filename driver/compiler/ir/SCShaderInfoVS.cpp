#include "SCShaderInfoVS.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCStageDescriptor.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

SCShaderInfoVS::SCShaderInfoVS(MachineSession& compiler, uint32_t stage, SCStageDescriptor& descriptor)
    : SCShaderInfo(compiler, stage, descriptor), pendingStreamOut(&ir::InstArena(compiler)) {
    // A merged domain shader that does not feed a geometry shader has no
    // record of its own to count into.
    if (MergedStages() && stage == 5 && !EsWord()) return;
    AttachStatistics(HardwareStageRecord(MergedStages()));
}

SCStageDescriptor* SCShaderInfoVS::GetMergedPartnerInput() const {
    if (!ir::Target(*owner).HasMergedStages()) return nullptr;
    if (HwStageWord() == 0) return stageDescriptors[4];
    return HwStageWord() == 2 ? stageDescriptors[2] : nullptr;
}

bool SCShaderInfoVS::IsVertexStageOfOtherType() const {
    if (Stage() == 0) return !EsWord() && HwStageWord() != Stage();
    return Stage() == 5 && !EsWord();
}

bool SCShaderInfoVS::UsesNewestTargetStagePath() const {
    return ir::Target(*owner).IsNewestStagePath() && (Stage() == 0 || Stage() == 2 || Stage() == 5) &&
           (descriptor->newestPathWord != 0 || HwStageWord() == 7);
}

bool SCShaderInfoVS::UsesExplicitParamSlots() const {
    return (descriptor->flags & SCStageDescriptor::ExplicitParamSlots) != 0 &&
           ir::Target(*owner).UsesExplicitParamSlots();
}

uint32_t SCShaderInfoVS::NewestTargetStageParamC() const {
    return ir::Target(*owner).IsNewestStagePath() ? descriptor->newestGate : 0;
}

uint32_t SCShaderInfoVS::CountExports(uint32_t kind) const {
    const SCCFG* cfg = ir::CurrentCFG(*owner);
    if (cfg == nullptr) return 0;
    // Numbered densely from 0: the count is the highest number + 1.
    uint32_t count = 0;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            if (inst->IsExport() && inst->GetDstCount() != 0 && inst->GetDstKind(0) == kind &&
                inst->GetDst(0)->number >= 0)
                count = std::max(count, static_cast<uint32_t>(inst->GetDst(0)->number) + 1);
    return count;
}

SCTargetInfo::VertexOutputControl SCShaderInfoVS::OutputControl() const {
    SCTargetInfo::VertexOutputControl control;
    control.clipDistances = clipDistanceMask;
    control.cullDistances = cullDistanceMask;
    control.pointSize = writesPointSize;
    control.renderTargetIndex = writesRenderTargetIndex;
    control.viewportIndex = writesViewportIndex;
    return control;
}

uint32_t SCShaderInfoVS::PositionExportCount() const {
    uint32_t count = miscVectorExport != 0 ? 2 : 1;
    for (uint32_t i = 0; i < 32; ++i)
        if (outputs[i].valid && (outputs[i].usage == 7 || outputs[i].usage == 8)) ++count;
    return count;
}

void SCShaderInfoVS::FillVertexWords(ShaderOutput* record) {
    MachineSession& c = *owner;
    const SCTargetInfo& target = ir::Target(c);
    // Merged programs of the newest generation have records of their own:
    // the vertex size the second half's reads count in (its data-share item
    // as an export stage, its stride as a local stage).
    const bool merged = MergedStages() && (HwStageWord() == 0 || HwStageWord() == 2);
    // A vertex's bytes in the data share, where a later stage reads it.
    const uint32_t vertexBytes = static_cast<uint32_t>(maxOutputSlot) * 16 + 16;
    const uint32_t preloaded = PreloadedVectorInputs();
    if (merged && (Stage() == 0 || Stage() == 5)) {
        record->exportVertexSize = static_cast<uint32_t>(maxOutputSlot) * 4 + 4;
        // The half's own preloaded registers follow the second half's. The
        // size goes into the word of the program, which the second half
        // writes too: whichever comes first, the field survives.
        if (HwStageWord() == 0 && Stage() == 0) {
            // In bytes: the stride the hull reads its input points at.
            record->lsStride = vertexBytes;
            record->vgprCompCnt = preloaded > 2 ? preloaded - 2 : 0;
            record->SPI_SHADER_PGM_RSRC2_HS |= target.LdsSizeField(vertexBytes, target.HsLdsSizeShift());
        } else {
            record->esGsRingItemSize = record->exportVertexSize;
            record->vgprCompCnt = preloaded > 5 ? preloaded - 5 : 0;
            record->SPI_SHADER_PGM_RSRC2_GS |= target.LdsSizeField(vertexBytes, target.GsLdsSizeShift());
        }
        return;
    }
    // The geometry stage writes its own words.
    if (UsesNewestTargetStagePath() || (Stage() != 0 && Stage() != 5)) return;
    const uint32_t params = CountExports(OPERAND_PARAM_EXPORT);
    if (IsVertexStageOfOtherType()) {
        record->PA_CL_VS_OUT_CNTL = target.PackPaClVsOutCntl(OutputControl());
        const uint32_t count = UsesExplicitParamSlots() ? 1u : params != 0 ? params - 1 : 0u;
        record->SPI_VS_OUT_CONFIG = SCTargetInfo::DoubleLow5(count);
    }
    record->SPI_SHADER_POS_FORMAT = SCTargetInfo::ModeFlagsFor(std::max(1u, CountExports(OPERAND_POSITION_EXPORT)));
    // Four dwords for each output slot up to the highest one; a stage that
    // feeds a geometry stage writes as many for each vertex to its ring.
    record->exportVertexSize = static_cast<uint32_t>(maxOutputSlot) * 4 + 4;
    if (EsWord()) record->esGsRingItemSize = record->exportVertexSize;

    const SCCFG* cfg = ir::CurrentCFG(c);
    SCTargetInfo::VertexProgramWord word;
    word.graphFlag = cfg != nullptr && cfg->flagWord.test(0) ? 1u : 0u;
    word.streamOutput = (descriptor->flags & SCStageDescriptor::StreamOutput) != 0;
    word.streamBuffers = streamBufferMask;
    word.scratch = record->ScratchSize != 0;
    word.userDataCount = userSgprCount;
    word.domain = Stage() == 5;
    record->SPI_SHADER_PGM_RSRC2_VS = target.PackProgramWordVs(word);
    // A local stage's vertices go to the data share for the hull stage,
    // which its word sizes; an export stage's only where the target says.
    const bool local = Stage() == 0 && HwStageWord() == 0;
    if (local)
        record->SPI_SHADER_PGM_RSRC2_VS |= target.LdsSizeField(vertexBytes, target.VertexLdsSizeShift());
    else if (EsWord() && target.PacksLdsSizeInRsrc2())
        record->SPI_SHADER_PGM_RSRC2_VS |= target.LdsSizeField(vertexBytes, target.LdsSizeShift());
    // Only where a merged program's first half finds its registers behind
    // the second half's does the count leave those out; elsewhere they are
    // the wave's first (the instance id in v3 also for a local stage).
    const uint32_t ahead = !target.HasMergedStages() ? 0u : local ? 2u : EsWord() ? 5u : 0u;
    record->vgprCompCnt = preloaded > ahead ? preloaded - ahead : 0;
}

uint32_t SCShaderInfoVS::PreloadedVectorInputs() const {
    uint32_t highest = highestSystemVectorInput > 0 ? static_cast<uint32_t>(highestSystemVectorInput) : 0u;
    if (!usesInstanceId) return highest;
    const SCTargetInfo& target = ir::Target(*owner);
    const int32_t instance = target.SystemValueInputSlot(6, target.CurrentEntryStage()).input;
    // Where the target names no register the instance id is the fourth.
    return std::max(highest, instance >= 0 ? static_cast<uint32_t>(instance) : 3u);
}

int SCShaderInfoVS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfo::FillStageOutput(record)) return result;
    FillVertexWords(record);
    FillIoMappings(record);
    return 0;
}

void SCShaderInfoVS::WriteInputMappings(ShaderOutput* record) const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < kMaxInputs && count < ShaderOutput::kMaxInputMappings; ++i) {
        const SCShaderIoRecord& r = inputs[i];
        if (!r.valid) continue;
        record->inputMappings[count][0] = (r.usage & 0xFFu) | (r.usageIndex & 0xFFu) << 8 |
                                          (r.channelFlags & 0xFu) << 16 | (r.inputSlot & 0xFFu) << 20 |
                                          (r.componentCount & 3u) << 28;
        record->inputMappings[count][1] = 0;
        ++count;
    }
    record->inputMappingCount = count;
}

void SCShaderInfoVS::FillIoMappings(ShaderOutput* record) {
    // The fetched inputs: where the driver's fetch code puts each one.
    if (Stage() == 0) WriteInputMappings(record);
    // A local shader's outputs go to the hull stage through memory, not
    // through parameter exports.
    if (IsVertexStageOfType0()) return;
    WriteOutputMappings(record);
}

} // namespace sc

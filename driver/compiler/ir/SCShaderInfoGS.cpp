#include "SCShaderInfoGS.h"

#include "IRContext.h"
#include "SCTargetInfo.h"

#include <cstring>

namespace sc {

SCShaderInfoGS::SCShaderInfoGS(MachineSession& compiler, SCStageDescriptor& descriptor)
    : SCShaderInfoVS(compiler, 2, descriptor) {
    AttachStatistics(MergedStages() ? 14 : 8);
}

SCStageDescriptor* SCShaderInfoGS::GetMergedPartnerInput() const {
    if (!ir::Target(*owner).HasMergedStages() || HwStageWord() != 2) return nullptr;
    return stageDescriptors[0] ? stageDescriptors[0] : stageDescriptors[5];
}

void SCShaderInfoGS::FillIoMappings(ShaderOutput* record) { WriteOutputMappings(record); }

bool SCShaderInfoGS::NoteStreamOutDeclarations(const uint32_t (*declarations)[7], uint32_t count) {
    uint32_t masks[4] = {};
    for (uint32_t d = 0; d < count; ++d) {
        const uint32_t buffer = declarations[d][kDeclBuffer];
        const uint32_t stream = declarations[d][kDeclStream];
        // The last dword the declaration's components reach.
        const auto components = static_cast<uint32_t>(__builtin_popcount(declarations[d][kDeclMask] & 15u));
        const uint64_t last = uint64_t{declarations[d][kDeclOffset]} + (components != 0 ? components - 1 : 0);
        if (buffer >= 4 || stream >= 4 || declarations[d][kDeclSlot] >= 32 || last > kLastDeclOffset) return false;
        masks[stream] |= 1u << buffer;
    }
    std::memcpy(soBufferMasks, masks, sizeof masks);
    soDeclarations = declarations;
    soDeclarationCount = count;
    return true;
}

void SCShaderInfoGS::NoteRingOutput(uint32_t reg, uint32_t kind, uint64_t mask, uint32_t stream) {
    if (reg >= 32 || stream >= 4) return;
    for (uint32_t c = 0; c < 4; ++c)
        if (((mask >> (8 * c)) & 0xFFu) == 'w') {
            ringChannels[reg] |= static_cast<uint8_t>(1u << c);
            streamRingChannels[stream][reg] |= static_cast<uint8_t>(1u << c);
        }
    ringKinds[reg] = static_cast<uint8_t>(kind);
    if (streamRingChannels[stream][reg] != 0 && static_cast<int32_t>(reg) > streamMaxSlot[stream])
        streamMaxSlot[stream] = static_cast<int32_t>(reg);
}

int32_t SCShaderInfoGS::HighestRingSlot() const {
    for (int32_t reg = 31; reg >= 0; --reg)
        if (ringChannels[reg] != 0) return reg;
    return -1;
}

uint32_t SCShaderInfoGS::SlotDwords(int32_t highestSlot) {
    return highestSlot >= 0 ? static_cast<uint32_t>(highestSlot) * 4 + 4 : 0;
}

uint32_t SCShaderInfoGS::RingItemDwords() const {
    uint32_t item = 0;
    if (multiStream) {
        for (uint32_t s = 0; s < 4; ++s)
            if (streamMask >> s & 1u) item += SlotDwords(streamMaxSlot[s]);
    } else {
        item = SlotDwords(HighestRingSlot());
    }
    return item * maxOutputVertexCount;
}

// The vertex size of each stream that is rasterised or written to stream
// output, the ring's item (every stream's vertices, as many as the stage
// may emit) and the stream-output configuration: the streams written out in
// bits 0-3, the rasterised one in bits 4-6 (4: none) or, when the driver
// rasterises several, their mask in bits 8-11 with bit 31.
void SCShaderInfoGS::FillStreamWords(ShaderOutput* record, uint32_t vertexDwords) const {
    const bool streamOutput = (descriptor->flags & SCStageDescriptor::StreamOutput) != 0;
    const bool rasterMask = descriptor->rasterizedStreamMode == SCStageDescriptor::kRasterizedStreamMask;
    auto streamDwords = [&](uint32_t s) { return multiStream ? SlotDwords(streamMaxSlot[s]) : vertexDwords; };
    for (uint32_t& size : record->streamVertexSize) size = 0;
    if (rasterStream != -1) {
        if (rasterMask) {
            for (uint32_t s = 0; s < 4; ++s)
                if (static_cast<uint32_t>(rasterStream) >> s & 1u) record->streamVertexSize[s] = streamDwords(s);
        } else if (rasterStream >= 0 && rasterStream < 4) {
            record->streamVertexSize[rasterStream] = vertexDwords;
        }
    }
    if (streamOutput && multiStream) {
        for (uint32_t s = 0; s < 4; ++s)
            if (streamMask >> s & 1u) record->streamVertexSize[s] = streamDwords(s);
    } else if (streamOutput) {
        record->streamVertexSize[0] = vertexDwords;
    }
    record->gsVsRingItemSize = RingItemDwords();

    const bool firstOut = streamOutput && (!multiStream || (streamMask & 1u) != 0);
    uint32_t written = firstOut ? 1u : 0u;
    if (streamOutput && multiStream) written |= streamMask & 0xEu;
    if (rasterMask)
        record->VGT_STRMOUT_CONFIG = written | (static_cast<uint32_t>(rasterStream) & 0xFu) << 8 | 1u << 31;
    else
        record->VGT_STRMOUT_CONFIG = written | static_cast<uint32_t>(rasterStream < 0 ? 4 : rasterStream & 7) << 4;
}

// The geometry stage's words, then the record of its copy shader, which runs
// as the hardware vertex stage.
int SCShaderInfoGS::FillStageOutput(ShaderOutput* record) {
    if (int result = SCShaderInfoVS::FillStageOutput(record)) return result;
    const SCTargetInfo& target = ir::Target(*owner);
    // The data-share size the merged program's first half put in the word
    // stays.
    const uint32_t kept = target.HasMergedStages() ? record->SPI_SHADER_PGM_RSRC2_GS &
                                                         SCTargetInfo::LdsSizeMask(target.GsLdsSizeShift(), false)
                                                   : 0u;
    record->SPI_SHADER_PGM_RSRC2_GS =
        target.PackProgramWordSimple(record->ScratchSize != 0, userSgprCount, false, false) | kept;
    bool unique = false;
    for (uint32_t s = 1; s < 4; ++s)
        if ((streamMask >> s & 1u) && outPrimType[s] != outPrimType[0]) unique = true;
    record->VGT_GS_OUT_PRIM_TYPE = SCTargetInfo::PackProgramWordC(outPrimType, unique);
    record->VGT_GS_INSTANCE_CNT = SCTargetInfo::EncodeSizeField(gsInstanceCount);
    record->maxOutputVertexCount = maxOutputVertexCount;
    const uint32_t vertexDwords = SlotDwords(HighestRingSlot());
    FillStreamWords(record, vertexDwords);
    record->gsUseInstanceID = gsUseInstanceID;
    // On the merged generations a geometry half whose preloaded inputs run
    // up to the first movable register takes them all.
    record->vgprCompCnt =
        target.HasMergedStages() && target.FirstMovableInputReg() == gsVgprCompCnt + 1 ? 3u : gsVgprCompCnt;
    record->exportVertexSize = vertexDwords;
    if (copyShaderOffset == 0) return 0;
    record->codeStartOffset = 0;
    record->codeEndOffset = copyShaderOffset;
    record->copyShaderCodeEndOffset = codeBytes;
    FillCopyShaderRecord(record, vertexDwords);
    return 0;
}

// The copy shader lays its user data out itself: the driver's global table
// in its first two registers, with stream output the buffers' table in the
// next two. Its registers are those it reserves on top of the stage
// descriptor's.
void SCShaderInfoGS::FillCopyShaderRecord(ShaderOutput* record, uint32_t vertexDwords) const {
    const SCTargetInfo& target = ir::Target(*owner);
    CopyShaderRecord& copy = record->copyShader;
    copy = CopyShaderRecord{};
    const bool streamOutput = (descriptor->flags & SCStageDescriptor::StreamOutput) != 0;
    uint32_t userSgprs = kCopyShaderUserData + (streamOutput ? 2 : 0);
    if (copyUserElementCount != 0) {
        // The generator's layout, or the driver's.
        copy.userElementCount = copyUserElementCount;
        std::memcpy(copy.userElements, copyUserElements, sizeof copy.userElements);
        userSgprs = copyUserSgprs;
        copy.userDataLayoutFlags = descriptor->userDataLayoutFlags;
        if (descriptor->userDataLayoutFlags & SCStageDescriptor::kDriverUserDataLayout)
            copy.extUserElementCount = descriptor->extUserElementCount;
    } else {
        copy.userElementCount = streamOutput ? 2 : 1;
        copy.userElements[0] = SCUserDataElement{kDriverKindGlobalTable, 0, 0, kCopyShaderUserData, 0};
        if (streamOutput)
            copy.userElements[1] = SCUserDataElement{kDriverKindStreamOutTable, 0, kCopyShaderStreamOutTable, 2, 0};
    }
    if (record->programCode != nullptr) {
        copy.programCode = static_cast<const uint8_t*>(record->programCode) + copyShaderOffset;
        copy.codeLenInByte = codeBytes - copyShaderOffset;
        copy.pm4CrcCodeLength = sc::ComputeCodeHash(static_cast<const uint32_t*>(copy.programCode), copy.codeLenInByte,
                                                    target.EndProgramWord(), copy.pm4Crc);
    }
    copy.NumVgprs = descriptor->reservedVgprs + copyVgprs;
    copy.NumSgprs = copySgprs + target.ExtraScalarRegisterCount(false) + descriptor->reservedSgprs;
    copy.numVgprsReserved = descriptor->reservedVgprs;
    copy.numSgprsReserved = descriptor->reservedSgprs;
    copy.FirstReservedVgpr = copyVgprs;
    copy.FirstReservedSgpr = copySgprs;
    SCTargetInfo::VertexProgramWord word;
    word.userDataCount = userSgprs;
    // With several streams the waves start with the stream-output
    // configuration, which says their stream.
    word.flagB = multiStream != 0;
    // Whatever stream a wave copies, the buffers any stream writes.
    word.streamOutput = streamOutput;
    if (word.streamOutput)
        word.streamBuffers = soBufferMasks[0] | soBufferMasks[1] | soBufferMasks[2] | soBufferMasks[3];
    copy.SPI_SHADER_PGM_RSRC2_VS = target.PackProgramWordVs(word);
    copy.PA_CL_VS_OUT_CNTL = target.PackPaClVsOutCntl(OutputControl());
    copy.SPI_VS_OUT_CONFIG = SCTargetInfo::DoubleLow5(copyParameterExports != 0 ? copyParameterExports - 1 : 0);
    copy.SPI_SHADER_POS_FORMAT = SCTargetInfo::ModeFlagsFor(copyPositionExports);
    copy.exportVertexSize = vertexDwords;
    // The copy shader recorded its parameters as the stage's outputs.
    static_assert(sizeof copy.outputMappings == sizeof record->outputMappings);
    copy.outputMappingCount = record->outputMappingCount;
    copy.paramExportCount = record->paramExportCount;
    std::memcpy(copy.outputMappings, record->outputMappings, sizeof copy.outputMappings);
}

} // namespace sc

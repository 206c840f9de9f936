/*
 * Copies a compiled shader's record field by field into the structure that the register dump
 * prints. RegisterFieldsOf covers the record itself, and CopyShaderRegisterFieldsOf covers the
 * copy shader inside a geometry record, whose result can be linked into the first one's. Both
 * start from a value-initialised structure, so fields they don't assign keep their initial values.
 * Array counts taken from the record are limited before the arrays are read, and the record itself
 * isn't changed.
 */
#include "RegisterFields.h"

#include "ListingFields.h"

#include <algorithm>
#include <cstring>

namespace sc {

namespace {

// Serves the main record and the copy shader alike, so both mapping arrays must have at least
// ShaderOutput::kMaxOutputMappings rows. A larger count is cut to that bound, and a count of 0
// gives an empty vector.
std::vector<std::array<uint8_t, 8>> OutputMappingsOf(const uint8_t (*mappings)[8], uint32_t count) {
    std::vector<std::array<uint8_t, 8>> to(std::min<uint32_t>(count, ShaderOutput::kMaxOutputMappings));
    for (size_t i = 0; i < to.size(); ++i) std::memcpy(to[i].data(), mappings[i], 8);
    return to;
}

void MarkUsageUnknown(RegisterDumpFields& f) {
    f.inputUsage.unknown = true;
    f.inputControlPointUsage.unknown = true;
    f.inputPatchConstantUsage.unknown = true;
}

} // namespace

RegisterDumpFields RegisterFieldsOf(const ShaderOutput& out, const RegisterDumpFields* copyShader) {
    RegisterDumpFields f{};
    f.shaderType = out.stageKind;
    f.hwStage = out.hwStage;
    f.chipEnum = out.chip;
    f.codeLenInByte = out.codeLenInByte;
    f.programInfo = ProgramInfoFieldsOf(out);
    f.SPI_SHADER_PGM_RSRC2_VS = out.SPI_SHADER_PGM_RSRC2_VS;
    f.SPI_SHADER_PGM_RSRC2_PS = out.SPI_SHADER_PGM_RSRC2_PS;
    f.SPI_SHADER_PGM_RSRC2_GS = out.SPI_SHADER_PGM_RSRC2_GS;
    f.SPI_SHADER_PGM_RSRC2_HS = out.SPI_SHADER_PGM_RSRC2_HS;
    f.COMPUTE_PGM_RSRC2 = out.COMPUTE_PGM_RSRC2;
    f.PA_CL_VS_OUT_CNTL = out.PA_CL_VS_OUT_CNTL;
    f.SPI_VS_OUT_CONFIG = out.SPI_VS_OUT_CONFIG;
    f.SPI_SHADER_POS_FORMAT = out.SPI_SHADER_POS_FORMAT;
    f.VGT_STRMOUT_CONFIG = out.VGT_STRMOUT_CONFIG;
    f.SPI_PS_IN_CONTROL = out.SPI_PS_IN_CONTROL;
    f.SPI_PS_INPUT_ADDR = out.SPI_PS_INPUT_ADDR;
    f.DB_SHADER_CONTROL = out.DB_SHADER_CONTROL;
    f.SPI_SHADER_Z_FORMAT = out.SPI_SHADER_Z_FORMAT;
    f.CB_SHADER_MASK = out.CB_SHADER_MASK;
    f.VGT_GS_OUT_PRIM_TYPE = out.VGT_GS_OUT_PRIM_TYPE;
    f.VGT_GS_INSTANCE_CNT = out.VGT_GS_INSTANCE_CNT;
    // A count above the bound would make the loop read past the end of inputMappings, so it is cut
    // first.
    const uint32_t inputs = std::min(out.inputMappingCount, ShaderOutput::kMaxInputMappings);
    for (uint32_t i = 0; i < inputs; ++i) f.inputMappings.push_back({out.inputMappings[i][0], out.inputMappings[i][1]});
    f.outputMappings = OutputMappingsOf(out.outputMappings, out.outputMappingCount);
    f.paramExportCount = out.paramExportCount;
    MarkUsageUnknown(f);
    const TransformShaderBlock& t = out.transformShader;
    f.transformShader.returnAddrReg = t.returnAddrReg;
    f.transformShader.scratchOffsetReg = t.scratchOffsetReg;
    // These four are narrowed to 16 bits, so only values up to 65535 come through unchanged.
    f.transformShader.dataInStart = static_cast<uint16_t>(t.dataInStart);
    f.transformShader.dataInCount = static_cast<uint16_t>(t.dataInCount);
    f.transformShader.dataOutStart = static_cast<uint16_t>(t.dataOutStart);
    f.transformShader.dataOutCount = static_cast<uint16_t>(t.dataOutCount);
    // The size is that of the source array, so the destination must be at least as large. For
    // streamVertexSize below it is the other way round: the destination gives the size.
    std::memcpy(f.transformShader.sgprMod, t.sgpr_mod, sizeof t.sgpr_mod);
    std::memcpy(f.transformShader.vgprMod, t.vgpr_mod, sizeof t.vgpr_mod);
    // The only register modifiers the record keeps are the transform block's.
    std::memcpy(f.sgprMod, t.sgpr_mod, sizeof t.sgpr_mod);
    std::memcpy(f.vgprMod, t.vgpr_mod, sizeof t.vgpr_mod);
    f.vgprCompCnt = out.vgprCompCnt;
    f.exportVertexSize = out.exportVertexSize;
    f.lsStride = out.lsStride;
    f.esGsRingItemSize = out.esGsRingItemSize;
    f.keepReuseWithVPAI = out.keepReuseWithVPAI;
    f.gsUseInstanceID = out.gsUseInstanceID;
    f.maxOutputVertexCount = out.maxOutputVertexCount;
    std::memcpy(f.streamVertexSize, out.streamVertexSize, sizeof f.streamVertexSize);
    f.gsVsRingItemSize = out.gsVsRingItemSize;
    f.numInputCP = out.numInputCP;
    f.numOutputCP = out.numOutputCP;
    f.numPatchConst = out.numPatchConst;
    f.cpStride = out.cpStride;
    f.numThreadsPerPatch = out.numThreadsPerPatch;
    f.tessFactorStride = out.tessFactorStride;
    f.NumGDSBytes = out.NumGDSBytes;
    f.NumThreadX = out.NumThreadX;
    f.NumThreadY = out.NumThreadY;
    f.NumThreadZ = out.NumThreadZ;
    f.posFloatLocation = out.posFloatLocation;
    f.runAtSampleRate = out.runAtSampleRate;
    f.dx9TexCubeMask = out.dx9TexCubeMask;
    // Only the pointer is kept, so the structure it points to must outlive every use of the result
    // through this link.
    f.copyShader = copyShader;
    return f;
}

// Values come from geometry.copyShader, apart from the chip, Intent and VGT_STRMOUT_CONFIG, which
// belong to the enclosing record, and the two stage numbers, which are fixed here. The result's
// own copyShader link is not set.
RegisterDumpFields CopyShaderRegisterFieldsOf(const ShaderOutput& geometry) {
    const CopyShaderRecord& c = geometry.copyShader;
    RegisterDumpFields f{};
    f.shaderType = 0;
    f.hwStage = 4;
    f.chipEnum = geometry.chip;
    f.codeLenInByte = c.codeLenInByte;
    // A reference, so whatever is assigned through p lands in f.programInfo. RegisterFieldsOf gets
    // this block from ProgramInfoFieldsOf, which is passed a whole ShaderOutput; here it is filled
    // in by hand.
    ProgramInfoFields& p = f.programInfo;
    p.codeLenInByte = c.codeLenInByte;
    p.crc = c.pm4Crc;
    p.crcCodeLength = c.pm4CrcCodeLength;
    for (uint32_t i = 0; i < std::min(c.userElementCount, CopyShaderRecord::kMaxUserElements); ++i) {
        const SCUserDataElement& e = c.userElements[i];
        p.userElements.push_back({e.driverKind, e.data, e.location, e.countAndTable, e.logicalId});
    }
    p.numVgprs = c.NumVgprs;
    p.numSgprs = c.NumSgprs;
    p.numVgprsReserved = c.numVgprsReserved;
    p.firstReservedVgpr = c.FirstReservedVgpr;
    p.numSgprsReserved = c.numSgprsReserved;
    p.firstReservedSgpr = c.FirstReservedSgpr;
    p.scratchSize = c.ScratchSize;
    p.optimizationIntent = geometry.Intent;
    f.SPI_SHADER_PGM_RSRC2_VS = c.SPI_SHADER_PGM_RSRC2_VS;
    f.PA_CL_VS_OUT_CNTL = c.PA_CL_VS_OUT_CNTL;
    f.SPI_VS_OUT_CONFIG = c.SPI_VS_OUT_CONFIG;
    f.SPI_SHADER_POS_FORMAT = c.SPI_SHADER_POS_FORMAT;
    // The copy shader does the geometry stage's stream output.
    f.VGT_STRMOUT_CONFIG = geometry.VGT_STRMOUT_CONFIG;
    f.outputMappings = OutputMappingsOf(c.outputMappings, c.outputMappingCount);
    f.paramExportCount = c.paramExportCount;
    MarkUsageUnknown(f);
    f.exportVertexSize = c.exportVertexSize;
    return f;
}

} // namespace sc

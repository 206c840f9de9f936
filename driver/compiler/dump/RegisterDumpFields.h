// The fields of a compiled stage's output record that the register dump
// reads. The compiler core fills this view from its own record; a geometry
// stage's copy shader has a view of its own.
#pragma once

#include "ProgramInfo.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sc {

// A list of input words (vertex, element, channel mask). `unknown` when the
// record does not know which inputs are read.
struct InputUsageList {
    bool unknown = false;
    std::vector<uint32_t> words;
};

struct TransformShaderFields {
    uint32_t returnAddrReg; // 0: not a transform shader
    uint32_t scratchOffsetReg;
    uint32_t dataInStart, dataInCount;
    uint32_t dataOutStart, dataOutCount;
    uint32_t sgprMod[4];
    uint32_t vgprMod[8];
};

struct RegisterDumpFields {
    uint32_t shaderType; // 0 vertex, 1 pixel, 2 geometry, 3 compute, 4 hull, 5 domain
    uint32_t hwStage;
    uint32_t chipEnum;
    uint32_t codeLenInByte;
    ProgramInfoFields programInfo;

    uint32_t SPI_SHADER_PGM_RSRC2_VS, SPI_SHADER_PGM_RSRC2_PS, SPI_SHADER_PGM_RSRC2_GS, SPI_SHADER_PGM_RSRC2_HS;
    uint32_t COMPUTE_PGM_RSRC2;
    uint32_t PA_CL_VS_OUT_CNTL, SPI_VS_OUT_CONFIG, SPI_SHADER_POS_FORMAT, VGT_STRMOUT_CONFIG;
    uint32_t SPI_PS_IN_CONTROL, SPI_PS_INPUT_ADDR, DB_SHADER_CONTROL, SPI_SHADER_Z_FORMAT, CB_SHADER_MASK;
    uint32_t VGT_GS_OUT_PRIM_TYPE, VGT_GS_INSTANCE_CNT;

    // Vertex-pipeline inputs are one word each, pixel inputs two.
    std::vector<std::array<uint32_t, 2>> inputMappings;
    // Eight-byte export entries; `paramExportCount` is the record's second
    // count of the same list.
    std::vector<std::array<uint8_t, 8>> outputMappings;
    uint32_t paramExportCount;

    InputUsageList inputUsage;
    InputUsageList inputControlPointUsage;
    InputUsageList inputPatchConstantUsage;

    TransformShaderFields transformShader;
    uint32_t sgprMod[4];
    uint32_t vgprMod[8];

    uint32_t vgprCompCnt, exportVertexSize, lsStride, esGsRingItemSize, keepReuseWithVPAI;
    uint32_t gsUseInstanceID, maxOutputVertexCount, streamVertexSize[4], gsVsRingItemSize;
    uint32_t numInputCP, numOutputCP, numPatchConst, cpStride, numThreadsPerPatch, tessFactorStride;
    uint32_t NumGDSBytes, NumThreadX, NumThreadY, NumThreadZ;
    bool orderedAppendEnable;
    uint32_t posFloatLocation, runAtSampleRate, dx9TexCubeMask;

    // A geometry stage's copy shader, dumped as a vertex stage after it.
    const RegisterDumpFields* copyShader;
};

} // namespace sc

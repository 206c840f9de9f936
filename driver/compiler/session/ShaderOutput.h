#pragma once

// The result record of one hardware stage, owned by the driver and filled by
// the compiler. The front end marks registers and entries in the leading
// fields; at the end of a stage compile the shader information writes the
// program, its resources and the stage's register words. Field order is part
// of the contract with the driver's compile bridge.

#include <cstdint>

namespace sc {

struct CodeBufferDesc;

struct ShaderOutputEntry {
    uint32_t kind;
    uint32_t value;
};

// One user-data element: driver element kind, data word, start register (or
// dword offset inside an extended table), count in bits 0-23 with the
// extended-table number in the top byte (0 = directly in user data), and a
// range (logical binding) id. The stage descriptor's lists and the record's
// lists share this layout.
struct SCUserDataElement {
    uint32_t driverKind;
    uint32_t data;
    uint32_t location;
    uint32_t countAndTable;
    uint32_t logicalId;
};

// Instruction counts, in the order the program listing prints them.
struct ShaderStats {
    uint32_t NumInst;
    uint32_t uNumVALUInst;
    uint32_t uNumVMemInst;
    uint32_t uNumPosFetchBytes;
    uint32_t uNumParamFetchBytes;
    uint32_t uNumDSInst;
    uint32_t uNumExportInst;
    uint32_t uNumCFlowInst;
    uint32_t uNumBranchInst;
    uint32_t uNumSALUInst;
    uint32_t uNumSMemInst;
    uint32_t uNumAtomicOper;
    uint32_t uNumLocalAtomicOper;
    uint32_t uNumGlobalAtomicOper;
    uint32_t uNumLocalLoads;
    uint32_t uNumGlobalLoads;
    uint32_t uNumLocalStores;
    uint32_t uNumGlobalStores;
    uint32_t uNumWait;
    uint32_t uNumTexReads;
    uint32_t uNumTexWrites;
    uint32_t uNumF16Inst;
    uint32_t uNumF32Inst;
    uint32_t uNumFpInst;
    uint32_t uNumInt16Inst;
    uint32_t uNumInt32Inst;
    uint32_t uNumIntInst;
    uint32_t uNumCompilerSpills;
    uint32_t uNumCompilerVectorSpills;
    uint32_t uNumCompilerScalarSpills;
    uint32_t uNumSMovInst;
    uint32_t uNumVMovInst;
    uint32_t uNumMovInst;
};

// What a vertex shader compiled as a transform shader hands back: where its
// return address, scratch offset, user data and data in/out live, and which
// registers it modifies.
struct TransformShaderBlock {
    uint16_t returnAddrReg;
    uint16_t scratchOffsetReg;
    uint16_t userElementCount;
    const SCUserDataElement* userElements;
    int16_t dataInStart;
    int16_t dataInCount;
    int16_t dataOutStart;
    int16_t dataOutCount;
    uint32_t scratchSize;
    uint32_t sgpr_mod[4];
    uint32_t vgpr_mod[8];
};

// The record of a geometry stage's copy shader, kept inside the geometry
// stage's record: the hardware vertex program behind the geometry program
// in the same code buffer, with its own user data, registers and vertex
// words. The driver binds it on the vertex stage from these fields alone.
struct CopyShaderRecord {
    static constexpr uint32_t kMaxUserElements = 4;

    // The stage descriptor's user-data layout flags (0: the compiler laid
    // the user data out).
    uint32_t userDataLayoutFlags;
    uint32_t userElementCount;
    SCUserDataElement userElements[kMaxUserElements];
    uint32_t extUserElementCount;
    // Points into the geometry record's code buffer.
    const void* programCode;
    uint32_t codeLenInByte;
    uint64_t pm4Crc;
    uint32_t pm4CrcCodeLength;
    uint32_t NumVgprs;
    uint32_t NumSgprs;
    uint32_t numVgprsReserved;
    uint32_t numSgprsReserved;
    uint32_t FirstReservedVgpr;
    uint32_t FirstReservedSgpr;
    uint32_t ScratchSize;
    uint32_t SPI_SHADER_PGM_RSRC2_VS;
    uint32_t PA_CL_VS_OUT_CNTL;
    uint32_t SPI_VS_OUT_CONFIG;
    uint32_t SPI_SHADER_POS_FORMAT;
    uint32_t exportVertexSize;
    // The parameters the copy shader exports, as the pixel stage's inputs
    // are linked to them (the layout of the record's own mappings).
    uint32_t outputMappingCount;
    uint32_t paramExportCount;
    uint8_t outputMappings[33][8];
};

struct ShaderOutput {
    static constexpr uint32_t kMaxInputMappings = 32;
    static constexpr uint32_t kMaxOutputMappings = 33;

    // --- marked by the front end ---
    uint32_t stageKind; // 0 vertex, 1 pixel, 2 geometry, 3 compute, 4 hull, 5 domain
    uint32_t chip;
    uint32_t mergedRegisterMask[4];
    uint32_t entryRegisterMask[4];
    uint32_t entryCapacity;
    uint32_t entryCount;
    ShaderOutputEntry* entries;
    // Constant-buffer entries that decide a branch against a constant:
    // bits 0-7 buffer, 8-21 entry (16-byte units), 22-23 component, 24-31
    // compare mode.
    uint32_t inputEntries[16];
    uint32_t inputEntryCount;
    // Registers the program uses, as the front end marks them.
    uint32_t usedRegisters[8];
    uint32_t usedRegistersB[8];
    uint32_t registerMaskC;
    uint32_t lowRegisters[4];
    CodeBufferDesc* code;
    CodeBufferDesc* copyShaderCode;
    uint32_t mergedStageKind;

    // --- set by the driver ---
    uint32_t size;
    // Handed back to the client's code-memory callback for buffers of this record.
    void* clientHandle;

    // --- written at the end of the stage compile ---
    ShaderStats stats;
    const void* programCode;
    uint32_t objectHeaderByteSize;
    uint32_t codeLenInByte;
    uint64_t pm4Crc;
    uint32_t pm4CrcCodeLength;
    // Byte offsets of the program within the code buffer, and the end of the
    // copy shader behind it (0 without one).
    uint32_t codeStartOffset;
    uint32_t codeEndOffset;
    uint32_t copyShaderCodeEndOffset;
    // The second program of a merged stage pair.
    ShaderOutput* secondProgram;

    uint32_t NumVgprs;
    uint32_t NumSgprs;
    uint32_t numVgprsReserved;
    uint32_t numSgprsReserved;
    uint32_t FirstReservedVgpr;
    uint32_t FirstReservedSgpr;
    // Smallest non-zero limit any stage of the record asked for.
    uint32_t minNonZeroLimit;

    uint32_t FloatMode;
    uint32_t floatModeBit8;
    uint32_t IeeeMode;
    uint32_t flagD;
    uint32_t FlatPtr32;
    uint32_t flagB;
    uint32_t flagsBit13;

    uint32_t ScratchSize; // dwords per thread
    uint32_t LDSByteSize;
    uint16_t ScratchWaveOffsetReg;
    uint16_t secondReg;

    const void* debugStart;
    const void* debugEnd;
    uint32_t debugSize;

    uint32_t uavResourceUsage[32];
    uint32_t uavReadOnlyUsage[32];

    uint32_t launchModeFlags;
    uint32_t userElementCount;
    SCUserDataElement* userElements;
    uint32_t extUserElementCount;
    SCUserDataElement* extUserElements;

    TransformShaderBlock transformShader;

    // Where the program runs (the stage descriptor's hardware stage word:
    // 0 local, 1 hull, 2 export, 3 geometry, 4 vertex, 5 pixel, 6 compute, 7 as 2).
    uint32_t hwStage;
    uint32_t firstUserReg;
    // User-data registers the program starts with (the record's user-register
    // field); the hardware's system inputs follow them.
    uint32_t userSgprCount;
    uint32_t Intent;
    uint32_t MinVgprStrategy;
    uint32_t MemSizePerThread;

    // --- stage register words ---
    uint32_t SPI_SHADER_PGM_RSRC2_VS;
    uint32_t SPI_SHADER_PGM_RSRC2_PS;
    uint32_t SPI_SHADER_PGM_RSRC2_GS;
    uint32_t SPI_SHADER_PGM_RSRC2_HS;
    uint32_t COMPUTE_PGM_RSRC2;
    uint32_t PA_CL_VS_OUT_CNTL;
    uint32_t SPI_VS_OUT_CONFIG;
    uint32_t SPI_SHADER_POS_FORMAT;
    uint32_t VGT_STRMOUT_CONFIG;
    uint32_t SPI_PS_IN_CONTROL;
    uint32_t SPI_PS_INPUT_ADDR;
    uint32_t DB_SHADER_CONTROL;
    uint32_t SPI_SHADER_Z_FORMAT;
    uint32_t CB_SHADER_MASK;
    uint32_t VGT_GS_OUT_PRIM_TYPE;
    uint32_t VGT_GS_INSTANCE_CNT;

    // Semantic mappings: inputs as one packed word (vertex pipeline) or two
    // (pixel stage), outputs as eight bytes (usage, usage index, export slot,
    // 16-bit flags, high usage index of a pair, parameter slot).
    uint32_t inputMappingCount;
    uint32_t inputMappings[kMaxInputMappings][2];
    uint32_t outputMappingCount;
    uint32_t paramExportCount;
    uint8_t outputMappings[kMaxOutputMappings][8];

    uint32_t vgprCompCnt;
    uint32_t exportVertexSize;
    uint32_t esGsRingItemSize;
    uint32_t lsStride;
    uint32_t keepReuseWithVPAI;
    uint32_t maxOutputVertexCount;
    uint32_t streamVertexSize[4];
    uint32_t gsVsRingItemSize;
    uint32_t gsUseInstanceID;
    // The hull stage's control-point and patch words.
    uint32_t numInputCP;
    uint32_t numOutputCP;
    uint32_t numPatchConst;
    uint32_t cpStride;
    uint32_t numThreadsPerPatch;
    uint32_t tessDomain;
    uint32_t hsWords[3];
    uint32_t hsLast;
    uint32_t tessFactorStride;
    // The hull shader's declared partitioning and tessellator output
    // primitive (as their declarations number them) and its largest factor
    // (0 when it declares none).
    uint32_t tessPartitioning;
    uint32_t tessOutputPrimitive;
    float maxTessFactor;
    uint32_t NumGDSBytes;
    uint32_t NumThreadX;
    uint32_t NumThreadY;
    uint32_t NumThreadZ;
    uint32_t posFloatLocation;
    uint32_t runAtSampleRate;
    uint32_t dx9TexCubeMask;

    // A geometry stage's copy shader; all zero without one.
    CopyShaderRecord copyShader;
};

} // namespace sc

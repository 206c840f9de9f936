// The program information listing of a compiled shader.
#pragma once

#include <cstdint>
#include <vector>

#include "PrintCallback.h"
#include "UserDataListing.h"

namespace sc {

struct DefinedFloatConstant {
    uint32_t index;
    float value[4];
};
struct DefinedIntConstant {
    uint32_t index;
    uint32_t value[3];
};
struct DefinedBoolConstant {
    uint32_t index;
    uint32_t value;
};
struct InternalConstant {
    uint32_t index;
    uint32_t component;
    uint32_t srcType;
    uint32_t srcNum;
    uint32_t srcValue; // float bits for float constants, the integer otherwise
};

// Order of the instruction statistics as printed under "; Shader Stats".
constexpr int kShaderStatCount = 34;

// The output record fields that the listing prints; the compiler core
// fills them from its own record.
struct ProgramInfoFields {
    uint32_t codeLenInByte;
    uint32_t objectHeaderByteSize;
    uint32_t crcCodeLength;
    uint64_t crc;
    uint32_t launchModeFlags;
    std::vector<UserDataElement> userElements;
    std::vector<UserDataElement> extUserElements;
    uint32_t firstUserReg;
    uint32_t numVgprs, numSgprs;
    uint32_t numVgprsReserved, firstReservedVgpr;
    uint32_t numSgprsReserved, firstReservedSgpr;
    uint32_t floatMode, ieeeMode, flatPtr32;
    uint32_t scratchSize;
    uint32_t ldsSize;
    uint16_t scratchWaveOffsetReg;
    uint32_t texResourceUsage[8];
    uint32_t fetch4ResourceUsage[8];
    uint32_t uavResourceUsage[32];
    uint32_t uavReadOnlyUsage[32];
    uint32_t texSamplerUsage;
    uint32_t constBufUsage[4];
    uint32_t boolConstantUsage[8];
    uint32_t intConstantUsage[8];
    uint32_t floatConstantUsage[8];
    uint32_t floatArrayConstantUsage[8];
    std::vector<DefinedFloatConstant> floatConstants;
    std::vector<DefinedIntConstant> intConstants;
    std::vector<DefinedBoolConstant> boolConstants;
    std::vector<InternalConstant> internalFloatConstants;
    std::vector<InternalConstant> internalIntConstants;
    std::vector<InternalConstant> internalBoolConstants;
    uint32_t optimizationIntent; // 0 to 4
    uint32_t minVgprStrategy;
    uint32_t stats[kShaderStatCount];
    double scheduleScores[3];
};

void DumpProgramInfo(void* handle, PrintCallbackFn* callback, const ProgramInfoFields& info);

} // namespace sc

#pragma once

#include "dump/ProgramInfo.h"
#include "dump/ShaderOutputFields.h"
#include "session/ShaderOutput.h"

#include <cstring>

namespace sc {

// The fields of a record that the disassembly listings read. A merged pair's
// second program is described by `second`, which the caller fills first.
inline ShaderOutputFields ListingFieldsOf(const ShaderOutput& out, const ShaderOutputFields* second = nullptr) {
    return ShaderOutputFields{out.codeStartOffset,
                              out.codeEndOffset,
                              out.copyShaderCodeEndOffset,
                              second,
                              out.stageKind,
                              out.hwStage,
                              out.chip,
                              out.userSgprCount};
}

// The program information listing's view of a record. What the record does
// not carry (resource and constant usage, defined constants, the scheduler's
// scores) stays empty.
inline ProgramInfoFields ProgramInfoFieldsOf(const ShaderOutput& out) {
    ProgramInfoFields p{};
    p.codeLenInByte = out.codeLenInByte;
    p.objectHeaderByteSize = out.objectHeaderByteSize;
    p.crcCodeLength = out.pm4CrcCodeLength;
    p.crc = out.pm4Crc;
    p.launchModeFlags = out.launchModeFlags;
    auto elements = [](const SCUserDataElement* from, uint32_t count) {
        std::vector<UserDataElement> to;
        for (uint32_t i = 0; from != nullptr && i < count; ++i)
            to.push_back(
                {from[i].driverKind, from[i].data, from[i].location, from[i].countAndTable, from[i].logicalId});
        return to;
    };
    p.userElements = elements(out.userElements, out.userElementCount);
    p.extUserElements = elements(out.extUserElements, out.extUserElementCount);
    p.firstUserReg = out.firstUserReg;
    p.numVgprs = out.NumVgprs;
    p.numSgprs = out.NumSgprs;
    p.numVgprsReserved = out.numVgprsReserved;
    p.firstReservedVgpr = out.FirstReservedVgpr;
    p.numSgprsReserved = out.numSgprsReserved;
    p.firstReservedSgpr = out.FirstReservedSgpr;
    p.floatMode = out.FloatMode;
    p.ieeeMode = out.IeeeMode;
    p.flatPtr32 = out.FlatPtr32;
    p.scratchSize = out.ScratchSize;
    p.ldsSize = out.LDSByteSize;
    p.scratchWaveOffsetReg = out.ScratchWaveOffsetReg;
    std::memcpy(p.uavResourceUsage, out.uavResourceUsage, sizeof p.uavResourceUsage);
    std::memcpy(p.uavReadOnlyUsage, out.uavReadOnlyUsage, sizeof p.uavReadOnlyUsage);
    p.optimizationIntent = out.Intent;
    p.minVgprStrategy = out.MinVgprStrategy;
    // The record's counters in listing order, then the scratch memory per thread.
    static_assert(sizeof(ShaderStats) == (kShaderStatCount - 1) * sizeof(uint32_t));
    std::memcpy(p.stats, &out.stats, sizeof(ShaderStats));
    p.stats[kShaderStatCount - 1] = out.MemSizePerThread;
    return p;
}

} // namespace sc

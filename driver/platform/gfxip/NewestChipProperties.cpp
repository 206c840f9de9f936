#include "gfxip/NewestChipProperties.h"

#include "gfxip/EngineProperties.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Ardo4 {

using ::Platform::ChipProperties;
using ::Platform::EngineInfo;
using ::Platform::NewestChipProperties;
using ::Platform::PerfBlock;

namespace {

// Writable, because every initialisation re-asserts the type fields a caller
// may have disturbed.
uint32_t g_nullBuffer[4] = {};
uint32_t g_nullImage[8] = {};
const uint32_t kNullSampler[4] = {};

struct Band {
    uint32_t family;
    uint32_t revLo;
    uint32_t revHi;
    uint32_t chipRevision;
    uint32_t rbPerSe;
    uint32_t cuPerSa;
    uint32_t l2Channels;
    uint32_t chipTier;
    uint32_t extraCaps;
};

const Band kBands[] = {
    {141, 1, 19, 24, 4, 16, 16, 0, 0},
    {141, 20, 39, 25, 2, 5, 8, 4, 0x10},
    {142, 1, 128, 27, 2, 11, 4, 2, 0x10},
    {142, 129, 254, 28, 1, 3, 2, 2, 0x10010},
};

void SetBlock(PerfBlock* blocks, uint32_t index, uint32_t engines, uint32_t arrays, uint32_t instances, uint32_t first,
              uint32_t second, uint32_t stride) {
    PerfBlock& b = blocks[index];
    b.available = 1;
    b.engines = engines;
    b.arrays = arrays;
    b.instances = instances;
    b.firstRegister = first;
    b.secondRegister = second;
    b.registerStride = stride;
    b.streaming = 0xFFFF;
}

} // namespace

void InitChipProperties(ChipProperties* chip) {
    NewestChipProperties& n = chip->newest;
    const uint32_t capsBefore = n.capabilityFlags;
    chip->generationCode = 1;
    chip->maxImageWidth = 16384;
    chip->maxImageHeight = 16384;
    chip->maxImageDepth = 8192;
    chip->featureMaskA = 0x7FF;
    chip->sizeLimitA = 0x10000;
    chip->flagPairA[0] = chip->flagPairA[1] = 1;
    chip->flagC = chip->revisionId >= 20 && chip->revisionId <= 39 ? 0 : 1;
    chip->userDataRegistersPerStage = 16;
    const uint32_t exponents[6] = {12, 27, 27, 29, 27, 30};
    std::memcpy(chip->exponentTable, exponents, sizeof exponents);
    chip->virtualAddressBits = 48;
    chip->pageSizeA = 0x10000;
    chip->valueB = 8;
    chip->valueC = 0x8000;
    chip->valueD = 0x10000;
    chip->l2CacheSize = 0x400000;
    chip->l1CacheSize = 0x4000;
    chip->valueE = 64;
    chip->flagE = 1;

    n.numShaderArrays = 1;
    n.waveSize = 64;
    n.sgprsPerWave = 104;
    n.sgprsPerSimd = 800;
    n.sgprGranularity = 16;
    n.minSgprAlloc = 16;
    n.vgprsPerWave = 256;
    n.vgprGranularity = 4;
    n.minVgprAlloc = 4;
    n.simdsPerCu = 4;
    n.wavesPerSimd = 10;
    n.fixedValueA = 32;
    n.fixedValueB = 0x700;
    n.miscByteA = 1;
    n.miscValueA = 7;
    n.miscValueB = 17;
    n.miscByteB = (capsBefore >> 4) & 1u;
    n.miscByteC = 1;
    n.miscValueC = 0;
    n.tailFloats[0] = 2.0f;
    n.tailFloats[1] = -1.0f;
    n.tailFloats[2] = 1.0f;
    n.tailFloats[3] = 0.015625f;
    n.capabilityFlags |= 0x2FB6F;

    if (chip->familyId == 141 || chip->familyId == 142) {
        const bool f141 = chip->familyId == 141;
        chip->gpuKind = f141 ? 2 : 1;
        n.numShaderEngines = f141 ? 4 : 1;
        n.familyValueA = f141 ? 32 : 16;
        n.familyValueB = f141 ? 0x1000 : 0x400;
        uint32_t caps = f141 ? 0 : 0x10;
        for (const Band& b : kBands) {
            if (b.family == chip->familyId && chip->revisionId >= b.revLo && chip->revisionId <= b.revHi) {
                chip->chipRevision = b.chipRevision;
                n.numRbPerShaderEngine = b.rbPerSe;
                n.numCuPerShaderArray = b.cuPerSa;
                n.numL2Channels = b.l2Channels;
                chip->chipTier = b.chipTier;
                caps = b.extraCaps;
            }
        }
        n.capabilityFlags |= caps;
        if (!f141) {
            n.miscByteB = 0;
        }
    }

    chip->descriptorSizes[0] = 16;
    chip->descriptorSizes[1] = 32;
    chip->descriptorSizes[2] = 32;
    chip->descriptorSizes[3] = 16;
    g_nullImage[3] = (g_nullImage[3] & 0x0FFFFFFFu) | 0xD0000000u;
    g_nullBuffer[3] &= 0x3FFFFFFFu;
    chip->nullDescriptors[0] = g_nullBuffer;
    chip->nullDescriptors[1] = g_nullImage;
    chip->nullDescriptors[2] = g_nullImage;
    chip->nullDescriptors[3] = kNullSampler;
    chip->maxImageArraySlices = 2048;
}

void FinalizeChipProperties(ChipProperties* chip) {
    NewestChipProperties& n = chip->newest;
    n.perfShaderEngineCount = n.numShaderEngines;
    n.activeRbCount = n.totalRbCount = n.numRbPerShaderEngine * n.numShaderEngines;
    const uint32_t arrays = std::min(n.numShaderArrays, 4u);
    const uint32_t engines = std::min(n.numShaderEngines, 4u);
    for (uint32_t a = 0; a < arrays; ++a) {
        for (uint32_t e = 0; e < engines; ++e) {
            n.maxCuPerShaderArray =
                std::max<uint32_t>(n.maxCuPerShaderArray, static_cast<uint32_t>(std::popcount(n.cuMaskA[a][e])));
        }
    }
    n.perfCounterFlags |= 0xF;
    std::memset(n.perfBlocks, 0, sizeof n.perfBlocks);
    const uint32_t se = n.numShaderEngines;
    SetBlock(n.perfBlocks, 11, 1, 1, n.numL2Channels, 0xD380, 0xD381, 2);
    SetBlock(n.perfBlocks, 12, 1, 1, 2, 0xD390, 0xD391, 2);
    SetBlock(n.perfBlocks, 20, 1, 1, 2, 0x12B8, 0x12B9, 0x1FF);
    SetBlock(n.perfBlocks, 6, se, 1, 1, 0xD1C0, 0xD1C1, 2);
    SetBlock(n.perfBlocks, 2, se, 1, 1, 0xD090, 0xD091, 2);
    SetBlock(n.perfBlocks, 1, std::max(1u, se / 2), 1, 1, 0xD088, 0xD089, 2);
    SetBlock(n.perfBlocks, 24, 1, 1, 1, 0xD080, 0xD081, 2);
    for (uint32_t b = 26; b <= 30; ++b) {
        n.perfBlocks[b].available = 1;
        n.perfBlocks[b].streaming = 0xFFFF;
    }
}

void FillPerfCounterSummary(const ChipProperties& chip, GfxIp::PerfCounterSummary* summary) {
    GfxIp::FillPerfCounterSummary(chip.newest.perfCounterFlags, chip.newest.perfBlocks, chip.newest.numShaderEngines,
                                  summary);
}

void InitEngineProperties(EngineInfo* engines) {
    EngineInfo& universal = engines[::Platform::EngineTypeUniversal];
    universal.capabilityFlags |= 0x3FFC;
    universal.contextLimit = 8;
    universal.reservationReserved = 1088;
    GfxIp::SetCopyAlignments(&universal, 1);
    universal.sizeGranularity = 8;
    universal.queueSupportMask = 1;

    EngineInfo& compute = engines[::Platform::EngineTypeCompute];
    compute.capabilityFlags |= 0x3EFC;
    compute.contextLimit = 8;
    GfxIp::SetCopyAlignments(&compute, 1);
    compute.sizeGranularity = 8;
    compute.queueSupportMask = 2;

    engines[::Platform::EngineTypeDma].capabilityFlags |= 0xC00;
    universal.reservationRequest[0] = universal.reservationRequest[1] = 4032;
    compute.reservationRequest[0] = compute.reservationRequest[1] = 4032;
    GfxIp::CopyComputeToExclusiveCompute(engines);
}

uint32_t SizeToIndex(uint32_t size) { return static_cast<uint32_t>(std::countr_zero(size)) - 5; }

} // namespace Ardo4

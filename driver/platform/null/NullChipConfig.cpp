/*
 * Fills a chip record with fixed register values and unit counts looked up by family and revision.
 * Both configure functions take the same path: the generation's InitChipProperties runs first, a
 * matching band then overwrites the configuration fields, the backend total and compute-unit masks
 * are derived from the counts, and FinalizeChipProperties runs last. The caller must have set
 * familyId and revisionId, and the older path also reads gfxIpLevel. Without a matching band the
 * initial counts stand and the masks written are zero.
 */
#include "null/NullChipConfig.h"

#include "gfxip/NewestChipProperties.h"
#include "gfxip/OlderChipProperties.h"

#include <algorithm>

namespace Platform {

namespace {

constexpr uint32_t AllVersions = 0xFFFFFFFFu;

struct OlderBand {
    uint32_t family;
    uint32_t revLo;
    uint32_t revHi;
    uint32_t addrConfig;
    uint32_t secondConfig;
    uint32_t shaderEngines;
    uint32_t arraysPerEngine;
    uint32_t backendsPerEngine;
    uint32_t cusPerArray;
    // In order: numL2Channels, fixedValueA, fixedValueB and familyValueA, as
    // ConfigureOlderNullChip copies them out.
    uint32_t figures[4];
};

// Bands of one family do not overlap, so the order of the rows has no effect. Gaps are possible:
// family 130 has no row for revisions 40 to 59.
constexpr OlderBand kOlderBands[] = {
    {110, 5, 19, 0x02011003, 0x0D0D0DCD, 2, 2, 4, 8, {12, 32, 1792, 32}},
    {110, 70, 254, 0x02010001, 0x0D0D0DCD, 1, 1, 1, 5, {2, 16, 768, 16}},
    {120, 20, 39, 0x02011002, 0x0D0D0DCD, 2, 1, 2, 7, {4, 32, 1792, 32}},
    {120, 40, 59, 0x02011003, 0x0D0DCDCD, 4, 1, 4, 11, {16, 32, 1792, 32}},
    {125, 161, 254, 0x02010001, 0x0D0D0DCD, 1, 1, 2, 2, {2, 16, 256, 16}},
    {125, 129, 160, 0x02010001, 0x0D0D0DCD, 1, 1, 1, 2, {2, 16, 256, 16}},
    {130, 1, 19, 0x22010001, 0x0D0DCDCD, 1, 1, 2, 6, {2, 16, 768, 16}},
    {130, 20, 39, 0x22011003, 0x0D0DCDCD, 4, 1, 2, 8, {12, 32, 1792, 32}},
    {130, 60, 79, 0x22011003, 0x0D0DCDCD, 4, 1, 4, 16, {16, 32, 1792, 32}},
    {135, 1, 32, 0x22011003, 0x0D0DCDCD, 1, 1, 2, 8, {4, 16, 768, 16}},
    {135, 97, 254, 0x22010001, 0x0D0DCDCD, 1, 1, 2, 3, {2, 16, 256, 16}},
};

struct NewestBand {
    uint32_t family;
    uint32_t revLo;
    uint32_t revHi;
    uint32_t addrConfig;
    uint32_t shaderEngines;
    uint32_t backendsPerEngine;
    uint32_t cusPerArray;
    uint32_t l2Channels;
};

constexpr NewestBand kNewestBands[] = {
    {142, 1, 128, 0x26010011, 1, 2, 11, 4},
    {141, 1, 19, 0x2A110012, 4, 4, 16, 16},
    {141, 20, 39, 0x26110011, 4, 2, 5, 8},
};

// Both revision bounds are inclusive: family 130 with revision 21 gets the row for 20 to 39. The
// result is null when no row fits, so callers must test it.
template <typename Band, size_t N> const Band* FindBand(const Band (&bands)[N], const ChipProperties& chip) {
    for (const Band& b : bands) {
        if (b.family == chip.familyId && chip.revisionId >= b.revLo && chip.revisionId <= b.revHi) {
            return &b;
        }
    }
    return nullptr;
}

// One bit per compute unit: 8 gives 0xFF, 0 gives 0. Shifting a 32-bit value by 32 is undefined,
// hence the separate case for a full mask.
uint32_t CuMask(uint32_t cusPerArray) { return cusPerArray >= 32 ? 0xFFFFFFFFu : (1u << cusPerArray) - 1; }

} // namespace

void ConfigureOlderNullChip(ChipProperties* chip) {
    Ardo1::InitChipProperties(AllVersions, chip);
    OlderChipProperties& o = chip->older;
    uint32_t cusPerArray = 0;
    if (const OlderBand* b = FindBand(kOlderBands, *chip)) {
        o.addrConfig = b->addrConfig;
        o.configValueD = b->secondConfig;
        o.numShaderEngines = b->shaderEngines;
        o.numShaderArrays = b->arraysPerEngine;
        o.numRbPerShaderEngine = b->backendsPerEngine;
        o.numCuPerShaderArray = cusPerArray = b->cusPerArray;
        o.numL2Channels = b->figures[0];
        o.fixedValueA = b->figures[1];
        o.fixedValueB = b->figures[2];
        o.familyValueA = b->figures[3];
        o.capabilityFlags |= 1u;
        o.tilingConfig = 0x7001;
        o.waveSize = 64;
        o.vgprsPerSimd = 256;
    }
    // Stands outside the band test, so it also covers counts left by the initialisation. Family
    // 110, revision 5 gives 2 * 4 = 8.
    o.totalRbCount = o.numShaderEngines * o.numRbPerShaderEngine;
    // Level 1 keeps a mask per engine and array; the later levels one per
    // engine. Counts past the tables' four entries are not written.
    const bool perArray = chip->gfxIpLevel == 1;
    for (uint32_t e = 0; e < o.numShaderEngines; ++e) {
        for (uint32_t a = 0; a < (perArray ? o.numShaderArrays : 1u); ++a) {
            // Level 1 reserves two slots per engine, so engine 1 with array 1 lands in slot 3.
            const uint32_t slot = perArray ? e * 2 + a : e;
            if (slot < 4) {
                o.cuMaskA[slot] = o.cuMaskB[slot] = CuMask(cusPerArray);
            }
        }
    }
    Ardo1::FinalizeChipProperties(chip);
}

void ConfigureNewestNullChip(ChipProperties* chip) {
    Ardo4::InitChipProperties(chip);
    NewestChipProperties& n = chip->newest;
    uint32_t cusPerArray = 0;
    if (const NewestBand* b = FindBand(kNewestBands, *chip)) {
        n.addrConfig = b->addrConfig;
        n.numShaderEngines = b->shaderEngines;
        n.numRbPerShaderEngine = b->backendsPerEngine;
        n.numCuPerShaderArray = cusPerArray = b->cusPerArray;
        n.numL2Channels = b->l2Channels;
        n.capabilityFlags |= 1u;
        n.numShaderArrays = 1;
        n.waveSize = 64;
        n.vgprsPerSimd = 256;
        n.fixedValueA = 32;
        n.fixedValueB = 1792;
        n.familyValueA = 32;
    }
    n.totalRbCount = n.numShaderEngines * n.numRbPerShaderEngine;
    // Clamped so that no mask index exceeds 3. The masks here are indexed by array first and
    // engine second; family 142, with one of each and 11 units, gets 0x7FF at [0][0] alone.
    const uint32_t arrays = std::min(n.numShaderArrays, 4u);
    const uint32_t engines = std::min(n.numShaderEngines, 4u);
    for (uint32_t a = 0; a < arrays; ++a) {
        for (uint32_t e = 0; e < engines; ++e) {
            n.cuMaskA[a][e] = n.cuMaskB[a][e] = CuMask(cusPerArray);
        }
    }
    Ardo4::FinalizeChipProperties(chip);
}

} // namespace Platform

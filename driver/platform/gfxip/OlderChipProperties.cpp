/*
 * Fills the chip and engine records for five older GPU families in layers. InitChipProperties
 * writes common limits, then family defaults, then the values of the matching revision band, each
 * layer overriding the one before. FinalizeChipProperties multiplies those counts into totals and
 * expands a table of performance-counter blocks, so it must run after them and needs the graphics
 * level and the compute-unit masks. FillPerfCounterSummary reads what that step produced.
 * InitEngineProperties works on the engine records alone and expects the universal engine's
 * firmware version to be there already.
 */
#include "gfxip/OlderChipProperties.h"

#include "gfxip/EngineProperties.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace Ardo1 {

using ::Platform::ChipProperties;
using ::Platform::EngineInfo;
using ::Platform::OlderChipProperties;
using ::Platform::PerfBlock;

namespace {

// The chip record keeps pointers to these arrays, so they need static storage.
const uint32_t kNullBuffer[4] = {};
const uint32_t kNullImage[8] = {0, 0, 0, 0xD0000000u, 0, 0, 0, 0};
const uint32_t kNullSampler[4] = {};

// Marks a table cell that must not be written. Set compares against it, so an all-ones value can't
// be stored through a table.
constexpr uint32_t Keep = 0xFFFFFFFFu;

// One revision band; Keep leaves the family's or the fixed value.
struct Band {
    // A band applies when the family is equal and the revision lies between revLo and revHi, both
    // included.
    uint32_t family;
    uint32_t revLo;
    uint32_t revHi;
    uint32_t chipRevision;
    // Counts nest: engines, arrays per engine, compute units per array. The first row has 2 * 2 *
    // 8 = 32 compute units, while its render backends count per engine, 2 * 4 = 8.
    uint32_t se;
    uint32_t sa;
    uint32_t cuPerSa;
    uint32_t rbPerSe;
    uint32_t cacheUnits;
    uint32_t l2Channels;
    uint32_t l2CacheSize;
    uint32_t chipTier;
    // From here to pageSizeA a cell may hold Keep. The columns before are copied as they are, so
    // Keep there would end up in the chip record.
    uint32_t wavesPerSimd;
    uint32_t sgprsPerWave;
    uint32_t fixedValueA;
    uint32_t familyValueA;
    uint32_t fixedValueB;
    uint32_t virtualAddressBits;
    uint32_t pageSizeA;
    // Zero leaves the record's flag alone, so a band can set it but not clear it.
    uint8_t flagF;
    // ORed into the capability flags after the family rules, so a band can add bits but not remove
    // them.
    uint32_t capBits;
};

// clang-format off
const Band kBands[] = {
    {110,   5,  19,  1, 2, 2,  8, 4, 6, 12, 0xC0000,  0, Keep, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 0},
    {110,  21,  39,  2, 2, 2,  5, 4, 4,  8, 0x80000,  1, Keep, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 0},
    {110,  41,  59,  3, 1, 2,  5, 4, 2,  4, 0x80000,  1, Keep, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 0},
    {110,  60,  69,  4, 1, 1,  6, 2, 0,  4, 0x40000,  1, Keep, Keep,   16,   16, 0x300, Keep, Keep, 0, 0},
    {110,  70, 254,  5, 1, 1,  5, 1, 1,  2, 0x40000,  1, Keep, Keep,   16,   16, 0x300, Keep, Keep, 0, 0},
    {120,  20,  39,  6, 2, 1,  7, 2, 2,  4, 0x80000,  0, Keep, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 0},
    {120,  40,  59,  7, 4, 1, 11, 4, 8, 16, 0x100000, 1, Keep, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 0},
    {125, 129, 160, 10, 1, 1,  2, 1, 1,  2, 0x20000,  3, Keep, Keep, Keep, Keep, 0x100,   40, 0x1000, 1, 0},
    {125, 161, 254, 11, 1, 1,  2, 1, 1,  2, 0x20000,  3, Keep, Keep, Keep, Keep, 0x100,   40, 0x1000, 1, 0},
    {125,   1,  64, 12, 1, 1,  8, 2, 2,  4, 0x80000,  0, Keep, Keep, Keep, Keep, 0x300,   48, 0x10000, 0, 0},
    {125,  65, 128, 13, 1, 1,  8, 2, 2,  4, 0x80000,  0, Keep, Keep, Keep, Keep, 0x300,   48, 0x10000, 0, 0},
    {135,   1,  15, 14, 1, 1,  8, 2, 2,  4, 0x80000,  1, Keep, Keep, Keep, Keep, 0x300, Keep, 0x10000, 0, 0},
    {135,  16,  32, 15, 1, 1,  8, 2, 2,  4, 0x80000,  1, Keep, Keep, Keep, Keep, 0x300, Keep, 0x10000, 0, 0},
    {135,  97, 254, 16, 1, 1,  3, 1, 1,  2, 0x20000,  0, Keep, Keep, Keep, Keep, 0x100, Keep, 0x1000, 0, 1u << 1},
    {130,   1,  19, 17, 1, 1,  6, 2, 1,  2, 0x40000,  0,    8,   96,   16,   16, 0x300, Keep, Keep, 0, 0},
    {130,  20,  39, 18, 4, 1,  8, 2, 0, 12, 0xC0000,  2,    8,   96, Keep, Keep, Keep,  Keep, Keep, 0, 0},
    {130,  60,  79, 19, 4, 1, 16, 4, 8, 16, 0x200000, 3, Keep, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 1u << 14},
    {130,  80,  89, 20, 4, 1,  9, 2, 4,  8, 0x200000, 3,    8, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 1u << 14},
    {130,  90,  99, 21, 2, 1,  8, 2, 2,  4, 0x100000, 3,    8, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 1u << 14},
    {130, 100, 109, 22, 2, 1,  5, 2, 2,  4, 0x80000,  3,    8, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 1u << 14},
    {130, 110, 254, 23, 4, 1,  6, 4, 2,  8, 0x100000, 3,    8, Keep, Keep, Keep, Keep,  Keep, Keep, 0, 1u << 14},
};
// clang-format on

void Set(uint32_t* field, uint32_t value) {
    if (value != Keep) {
        *field = value;
    }
}

// Instance factors of a block: one of these or a fixed number.
enum Factor : uint32_t {
    // One and Two are plain numbers that stand for themselves. The symbolic factors start at 100
    // so that ResolveFactor can return anything it doesn't recognise unchanged; a literal factor
    // has to stay below that.
    One = 1,
    Two = 2,
    FSe = 100,
    FHalfSe, // 1 at level 1, else max(1, SE / 2)
    FSa,
    FCu,
    FL2,
    FRbPerSa,
    FCacheUnits,
};

struct BlockRow {
    uint32_t engines;
    uint32_t arrays;
    uint32_t instances;
    uint32_t counters[3]; // level 1, 2, 3-4; 0 = not available
    // Indexed by the same level column as counters.
    uint32_t maxEvent[3];
    // Extra, reserved and streaming are used from level 2 on; level 1 gets fixed values instead.
    uint32_t extra;
    uint32_t reserved;
    uint32_t streaming; // Keep = not written
};

// clang-format off
const BlockRow kBlocks[26] = {
    /* 0 */  {One, One, One,         {1, 2, 2},   {0x2E, 0x11, 0x13},    4, 1, 2},
    /* 1 */  {FHalfSe, One, One,     {4, 4, 4},   {0x16, 0x16, 0x16},    4, 1, 6},
    /* 2 */  {FSe, One, One,         {4, 4, 4},   {0x8C, 0x8C, 0x92},    6, 2, 10},
    /* 3 */  {FSe, One, One,         {4, 4, 4},   {0x88, 0x99, 0x99},    6, 2, 2},
    /* 4 */  {FSe, One, One,         {8, 8, 8},   {0x124, 0x18B, 0x18D}, 4, 1, 4},
    /* 5 */  {FSe, One, One,         {4, 6, 6},   {0xBD, 0xBA, 0xC5},    16, 4, 8},
    /* 6 */  {FSe, One, One,         {8, 16, 16}, {399, 0xFB, 0x110},    16, 16, 9},
    /* 7 */  {FSe, FSa, One,         {4, 4, 4},   {0x20, 0x20, 0x22},    8, 2, 3},
    /* 8 */  {FSe, FSa, FCu,         {2, 2, 2},   {0x6A, 0x6F, 0x77},    4, 1, 5},
    /* 9 */  {FSe, FSa, FCu,         {1, 2, 2},   {0x31, 0x37, 0x37},    4, 1, 6},
    /* 10 */ {FSe, FSa, FCu,         {4, 4, 4},   {0x6E, 0x9A, 0xB4},    6, 2, 7},
    /* 11 */ {One, One, FL2,         {4, 4, 4},   {0x80, 0xA0, 0xC0},    8, 2, 4},
    /* 12 */ {One, One, Two,         {4, 4, 4},   {0x23, 0x27, 0x23},    8, 2, 5},
    /* 13 */ {FSe, FSa, FRbPerSa,    {4, 4, 4},   {0xF9, 0x101, 0x101},  6, 2, 1},
    /* 14 */ {FSe, FSa, FRbPerSa,    {4, 4, 4},   {0xD7, 0xE2, 0x18C},   4, 1, 0},
    /* 15 */ {One, One, One,         {4, 4, 4},   {0x41, 0x79, 0x79},    4, 1, 3},
    /* 16 */ {One, One, One,         {2, 2, 2},   {0x12, 0x13, 0x1C},    0, 0, 0xFFFF},
    /* 17 */ {One, One, One,         {2, 2, 2},   {0x1D, 0x22, 0x22},    0, 0, 0xFFFF},
    /* 18 */ {One, One, FSe,         {1, 1, 1},   {0xF, 0xF, 0xF},       0, 0, 0xFFFF},
    /* 19 */ {One, One, One,         {0, 2, 2},   {0, 7, 7},             0, 0, 0xFFFF},
    /* 20 */ {One, One, Two,         {0, 2, 0},   {0, 0x3C, 0},          0, 0, 0xFFFF},
    /* 21 */ {Two, One, FCacheUnits, {0, 0, 4},   {0, 0, 0x16},          0, 0, Keep},
    /* 22 */ {One, One, One,         {0, 2, 2},   {0, 0x2E, 0x30},       4, 1, 0},
    /* 23 */ {One, One, One,         {0, 2, 2},   {0, 0x16, 0x18},       4, 1, 1},
    /* 24 */ {One, One, One,         {0, 4, 4},   {0, 10, 0x25},         0, 0, 0xFFFF},
    /* 25 */ {One, One, One,         {0, 4, 0},   {0, 0x80, 0},          4, 1, 7},
};
// clang-format on

bool IsFamily130Rev60To79(const ChipProperties& chip) {
    return chip.familyId == 130 && chip.revisionId >= 60 && chip.revisionId <= 79;
}

// Turns a table factor into a count for this chip. With 4 shader engines FHalfSe gives 2 from
// level 2 on, and with a single one the maximum keeps it at 1. FRbPerSa splits an engine's
// backends over its arrays, 4 over 2 giving 2, and returns 0 instead of dividing when there are no
// arrays.
uint32_t ResolveFactor(uint32_t f, const OlderChipProperties& o, uint32_t level) {
    const uint32_t se = o.numShaderEngines;
    const uint32_t sa = o.numShaderArrays;
    switch (f) {
    case FSe: return se;
    case FHalfSe: return level == 1 ? 1 : std::max(1u, se / 2);
    case FSa: return sa;
    case FCu: return o.numCuPerShaderArray;
    case FL2: return o.numL2Channels;
    case FRbPerSa: return sa == 0 ? 0 : o.numRbPerShaderEngine / sa;
    case FCacheUnits: return o.cacheUnitCount;
    default: return f;
    }
}

} // namespace

// Needs familyId and revisionId in the record beforehand. A family not listed here receives the
// common values only. A listed family whose revision falls between bands keeps the family
// defaults, and unit counts that no default covers stay as the caller left them.
void InitChipProperties(uint32_t firmware, ChipProperties* chip) {
    OlderChipProperties& o = chip->older;
    chip->generationCode = 2;
    chip->maxImageWidth = 16384;
    chip->maxImageHeight = 16384;
    chip->maxImageDepth = 8192;
    chip->maxImageArraySlices = 2048;
    chip->sizeLimitA = 0x10000;
    chip->flagPairA[0] = chip->flagPairA[1] = 1;
    chip->flagC = 0;
    chip->userDataRegistersPerStage = 16;
    const uint32_t exponents[6] = {12, 12, 13, 13, 13, 13};
    std::memcpy(chip->exponentTable, exponents, sizeof exponents);
    chip->valueB = 8;
    chip->valueC = 0x8000;
    chip->valueD = 0x10000;
    chip->l1CacheSize = 0x4000;
    // Sizes in bytes, with the same index order as the null descriptors below: the four-word
    // arrays take 16 and the eight-word image takes 32.
    chip->descriptorSizes[0] = 16;
    chip->descriptorSizes[1] = 32;
    chip->descriptorSizes[2] = 32;
    chip->descriptorSizes[3] = 16;
    chip->nullDescriptors[0] = kNullBuffer;
    chip->nullDescriptors[1] = kNullImage;
    chip->nullDescriptors[2] = kNullImage;
    chip->nullDescriptors[3] = kNullSampler;

    o.simdsPerCu = 4;
    // Defaults that a band may lower; family 130 revisions 1 to 19 end up with 8 waves and 96
    // registers.
    o.wavesPerSimd = 10;
    o.sgprsPerWave = 104;
    o.vgprsPerSimd = 256;
    o.vgprsPerWave = 256;
    o.vgprGranularity = 4;
    o.minVgprAlloc = 4;
    o.waveSize = 64;
    o.configValueE = 2;
    // Done for all families, before any rule below can set capability bits.
    o.capabilityFlags &= ~((1u << 9) | (1u << 16));

    const uint32_t family = chip->familyId;
    const uint32_t rev = chip->revisionId;
    // Wide covers families 130 and 135, small covers 125 and 135, so 135 follows both sets of
    // rules.
    const bool wide = family == 130 || family == 135;
    if (family == 110 || family == 120 || family == 125 || wide) {
        const bool small = family == 125 || family == 135;
        chip->gpuKind = small ? 1 : 2;
        chip->featureMaskA = family == 110 ? 99 : 0xEE3;
        chip->virtualAddressBits = family == 135 ? 48 : 40;
        chip->pageSizeA = 0x10000;
        o.sgprsPerSimd = wide ? 800 : 512;
        o.sgprGranularity = o.minSgprAlloc = wide ? 16 : 8;
        o.fixedValueA = o.familyValueA = small ? 16 : 32;
        o.fixedValueB = 0x700;
        // Matters for revisions between bands: family 135 revision 40 matches no row and still
        // gets one engine and one array.
        if (small) {
            o.numShaderEngines = 1;
        }
        if (family != 110) {
            o.numShaderArrays = 1;
        }
        if (family == 110) {
            chip->chipTier = 1;
        }
        if (family == 135) {
            chip->valueE = 64;
            chip->flagE = 0;
        }
        if (!wide) {
            // Clears the bits this branch decides before setting any, so the outcome for them
            // doesn't depend on what the record held.
            o.capabilityFlags &= ~((1u << 0) | (1u << 3) | (1u << 9) | (1u << 15) | (1u << 16));
            if (family != 110) {
                o.capabilityFlags |= 1u << 0;
            }
        } else {
            // Clears bits 5 to 9 and 16, then sets 0, 3, 4, 12, 13 and 15. Clearing has to come
            // first because bits 5 to 8 are granted again below by firmware version.
            o.capabilityFlags &= ~(0x3E0u | (1u << 16));
            o.capabilityFlags |= 0x8019u | 0x3000u;
            // The steps add up: family 130 with firmware 45 gains bits 5, 6 and 7 but not 8. For
            // bit 5, family 130 needs version 36 and family 135 needs 35.
            if (firmware > (family == 130 ? 35u : 34u)) {
                o.capabilityFlags |= 1u << 5;
            }
            // Bit 6 is the one Device::SupportsFirmwareFeature reports.
            if (firmware > 40) {
                o.capabilityFlags |= 1u << 6;
            }
            if (firmware > 44) {
                o.capabilityFlags |= 1u << 7;
            }
            if (firmware > 45) {
                o.capabilityFlags |= 1u << 8;
            }
        }
        if (family == 120 && rev >= 40 && rev <= 59) {
            if (firmware > 28) {
                o.capabilityFlags |= 1u << 5;
            } else {
                // The family rules above don't touch bit 5 for family 120, so it's cleared here
                // explicitly when the firmware is too old.
                o.capabilityFlags &= ~(1u << 5);
            }
        }
    }

    // Bands of one family don't overlap, so at most one row applies and the loop needs no break. A
    // new row must keep to that, or the later one would win.
    for (const Band& b : kBands) {
        if (b.family != family || rev < b.revLo || rev > b.revHi) {
            continue;
        }
        chip->chipRevision = b.chipRevision;
        o.numShaderEngines = b.se;
        o.numShaderArrays = b.sa;
        o.numCuPerShaderArray = b.cuPerSa;
        o.numRbPerShaderEngine = b.rbPerSe;
        o.cacheUnitCount = b.cacheUnits;
        o.numL2Channels = b.l2Channels;
        chip->l2CacheSize = b.l2CacheSize;
        // Replaces the family default: family 110 starts at tier 1, and revisions 5 to 19 go back
        // to 0.
        chip->chipTier = b.chipTier;
        Set(&o.wavesPerSimd, b.wavesPerSimd);
        Set(&o.sgprsPerWave, b.sgprsPerWave);
        Set(&o.fixedValueA, b.fixedValueA);
        Set(&o.familyValueA, b.familyValueA);
        Set(&o.fixedValueB, b.fixedValueB);
        // Family 125 starts with 40 address bits, and its revisions 1 to 128 raise that to 48
        // here.
        Set(&chip->virtualAddressBits, b.virtualAddressBits);
        Set(&chip->pageSizeA, b.pageSizeA);
        if (b.flagF != 0) {
            o.flagF = b.flagF;
        }
        o.capabilityFlags |= b.capBits;
    }
}

// Derives totals for any level, but fills the counter blocks for levels 1 to 4 only. It reads the
// unit counts, capability flags and compute-unit masks, so these must be final by now.
void FinalizeChipProperties(ChipProperties* chip) {
    OlderChipProperties& o = chip->older;
    const uint32_t level = chip->gfxIpLevel;
    const uint32_t se = o.numShaderEngines;
    const uint32_t sa = o.numShaderArrays;
    o.perfShaderEngineCount = se;
    // Active and total start out equal: 4 engines with 4 backends each give 16 for both.
    o.activeRbCount = o.totalRbCount = se * o.numRbPerShaderEngine;
    o.totalCuCount = o.totalCuCountCopy = o.numCuPerShaderArray * sa * se;
    // Capability bit 1 doubles the rate per backend from 4 to 8. The family 135 band from revision
    // 97 sets it, so its single backend gives 8.
    o.rbPixelRate = ((o.capabilityFlags & (1u << 1)) != 0 ? 8u : 4u) * se * o.numRbPerShaderEngine;
    for (uint32_t e = 0; e < se; ++e) {
        for (uint32_t a = 0; a < sa; ++a) {
            // Level 1 keeps two masks per engine, one for each array, so engine 1, array 1 reads
            // entry 3. Later levels have one entry per engine, read again for each of its arrays.
            // Indexes from 4 up are skipped, so larger layouts don't contribute.
            const uint32_t index = level == 1 ? e * 2 + a : e;
            if (index >= 4) {
                continue;
            }
            // The set bits of a mask are its units. The maximum builds on the value already in the
            // record, so a larger earlier value survives.
            o.maxCuPerShaderArray =
                std::max<uint32_t>(o.maxCuPerShaderArray, static_cast<uint32_t>(std::popcount(o.cuMaskA[index])));
            o.maxCuPerShaderArrayB =
                std::max<uint32_t>(o.maxCuPerShaderArrayB, static_cast<uint32_t>(std::popcount(o.cuMaskB[index])));
        }
    }
    o.perfCounterFlags |= 0x10;
    if (level == 1) {
        o.perfCounterFlags |= 3;
    } else if (level == 2) {
        o.perfCounterFlags |= 7;
    } else if (level == 3 || level == 4) {
        o.perfCounterFlags |= 7;
        if (IsFamily130Rev60To79(*chip)) {
            o.perfCounterFlags |= 8;
        } else {
            // Cleared explicitly, since the flags are otherwise only ORed and an earlier bit 3
            // would remain.
            o.perfCounterFlags &= ~8u;
        }
    }
    if (level < 1 || level > 4) {
        return;
    }
    // Levels 3 and 4 share the last column of the block table.
    const uint32_t column = level == 1 ? 0 : level == 2 ? 1 : 2;
    for (uint32_t i = 0; i < 26; ++i) {
        const BlockRow& row = kBlocks[i];
        PerfBlock& b = o.perfBlocks[i];
        // A zero count means the block doesn't exist at this level, and its record isn't touched.
        // Block 21, for instance, is filled for levels 3 and 4 only.
        if (row.counters[column] == 0) {
            continue;
        }
        b.available = 1;
        // With 2 engines, 2 arrays and 8 compute units per array, block 8 gets 2, 2 and 8; a
        // consumer has to multiply them for the chip-wide number.
        b.engines = ResolveFactor(row.engines, o, level);
        b.arrays = ResolveFactor(row.arrays, o, level);
        b.instances = ResolveFactor(row.instances, o, level);
        b.counterCount = row.counters[column];
        b.maxEventId = row.maxEvent[column];
        // One revision range has a higher event limit for block 6 than the 0x110 in the shared
        // column.
        if (i == 6 && column == 2 && IsFamily130Rev60To79(*chip)) {
            b.maxEventId = 0x12A;
        }
        if (level == 1) {
            b.extraCounters = 0;
            b.reservedCounters = 0;
            b.streaming = 0xFFFF;
        } else {
            b.extraCounters = row.extra;
            b.reservedCounters = row.reserved;
            // The row of block 21 holds Keep, so its streaming value stays whatever the record
            // had.
            Set(&b.streaming, row.streaming);
        }
    }
}

// Call it after FinalizeChipProperties, which sets the flags and blocks passed on here.
void FillPerfCounterSummary(const ChipProperties& chip, GfxIp::PerfCounterSummary* summary) {
    GfxIp::FillPerfCounterSummary(chip.older.perfCounterFlags, chip.older.perfBlocks, chip.older.numShaderEngines,
                                  summary);
}

// Capability bits are ORed in, so bits set earlier on the engine records survive; limits,
// granularities and requests are assigned outright.
void InitEngineProperties(uint32_t level, uint32_t family, uint32_t revision, EngineInfo* engines) {
    EngineInfo& universal = engines[::Platform::EngineTypeUniversal];
    universal.capabilityFlags |= 0x3FFC;
    universal.contextLimit = 8;
    universal.reservationReserved = 320;
    GfxIp::SetCopyAlignments(&universal, 1);
    universal.sizeGranularity = 8;
    universal.queueSupportMask = 1;

    EngineInfo& compute = engines[::Platform::EngineTypeCompute];
    const uint32_t firmware = universal.firmwareVersion;
    // The universal engine's firmware decides this for the compute engine as well. Level 1
    // qualifies with any version, level 2 from 27 and later levels from 32.
    if (level == 1 || (level == 2 && firmware > 26) || (level > 2 && firmware > 31)) {
        compute.capabilityFlags |= 0xC0;
        compute.contextLimit = 8;
    }
    compute.capabilityFlags |= 0x3E3C;
    GfxIp::SetCopyAlignments(&compute, 1);
    compute.sizeGranularity = 8;
    compute.queueSupportMask = 2;

    engines[::Platform::EngineTypeDma].capabilityFlags |= 0x1C20;

    // Four requests in a row: the first two go to the universal engine, the last two to compute.
    // Families without a case below keep 0x1000 throughout.
    uint32_t request[4] = {0x1000, 0x1000, 0x1000, 0x1000};
    if (family == 110) {
        request[0] = request[1] = request[2] = 0x8000;
        request[3] = 0x4000;
    } else if ((family == 125 && revision >= 129 && revision <= 254) ||
               (family == 135 && revision >= 97 && revision <= 254)) {
        request[0] = request[1] = request[2] = request[3] = 0x400;
    }
    universal.reservationRequest[0] = request[0];
    universal.reservationRequest[1] = request[1];
    compute.reservationRequest[0] = request[2];
    compute.reservationRequest[1] = request[3];
    // Has to stay last, so that the exclusive compute engine takes over the finished compute
    // settings, reservations included.
    GfxIp::CopyComputeToExclusiveCompute(engines);
}

} // namespace Ardo1

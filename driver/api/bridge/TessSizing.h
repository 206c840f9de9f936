#pragma once
// The sizing of a tessellated pipeline on the newest generation: how many
// patches one hull thread group takes so that its local data and its
// off-chip share fit, where each part of a patch's data lies (the
// tessellation layout record) and the hull stage's local data size. Pure
// arithmetic over the hull layout words and the fixed-function state.
#include <cstdint>

namespace Gr {

// The hull stage's layout words P1-P8, as the pipeline uses them.
struct HullLayout {
    uint32_t localStride; // P1: the local stage's output bytes per vertex
    uint32_t inputPoints; // P2: input control points per patch
    uint32_t pointOutputSize; // P3: output bytes per control point
    uint32_t outputPoints; // P4: output control points per patch
    uint32_t patchOutputSize; // P5: per-patch output bytes
    uint32_t localPoints; // P6: output control points held in local data
    uint32_t offChipPatchBytes; // P7: off-chip bytes per patch
    uint32_t factorWord; // P8: the hull factor word
};

// The limits a thread group of the hull stage meets.
struct TessLimits {
    uint32_t waveThreads; // threads per wave
    uint32_t localDataBytes; // local data one thread group may use
    uint32_t offChipDwords; // the off-chip buffer's share of one group, in dwords
};

// The newest family's limits; the platform properties carry none yet.
inline constexpr TessLimits kNewestTessLimits = {64, 32768, 16384};

// Bits 1-2 of fixed-function word 7.
inline uint32_t TessCopyMode(const uint32_t fixedFunction[16]) { return (fixedFunction[7] >> 1) & 3u; }

// Patches per hull thread group; `tessWord` is the hull stage's
// tessellation word. A zero size or count bounds nothing (the compiler's
// output excludes them; they must not divide).
uint32_t CalcPatchesPerGroup(const uint32_t fixedFunction[16], const HullLayout& hull, uint32_t tessWord,
                             const TessLimits& limits);

// The nine words of the tessellation layout record for `patches` patches
// per group.
void CalcTessLayout(const uint32_t fixedFunction[16], const HullLayout& hull, uint32_t patches, uint32_t record[9]);

// The 0x2D0B word: the hull stage's resource word 2 base with its local
// data size for `patches` patches per group.
uint32_t SetHsLdsSize(const uint32_t fixedFunction[16], const HullLayout& hull, uint32_t patches,
                      uint32_t resourceWord2);

} // namespace Gr

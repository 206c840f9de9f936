/*
 * Turns a hull layout into a patch count per group, the offsets of each data part and the local
 * data size field. CalcPatchesPerGroup starts from an unlimited count and lowers it by one limit
 * after another. CalcTessLayout and SetHsLdsSize must be given the same count, since offsets and
 * size both scale with it. Copy mode 1 makes the outputs follow the inputs in local data.
 */
#include "api/bridge/TessSizing.h"

#include <algorithm>

namespace Gr {

namespace {

// Bit 4 of fixed-function word 7 holds back 4 bytes of local data.
bool HoldsBackLocalData(const uint32_t fixedFunction[16]) { return (fixedFunction[7] & 0x10u) != 0; }

// `bound` lowered to what / size, when size bounds anything.
uint32_t Bounded(uint32_t bound, uint64_t what, uint32_t size) {
    // The minimum cannot exceed bound, so the narrowing loses nothing; a size larger than what
    // gives 0.
    return size == 0 ? bound : static_cast<uint32_t>(std::min<uint64_t>(bound, what / size));
}

} // namespace

uint32_t CalcPatchesPerGroup(const uint32_t fixedFunction[16], const HullLayout& hull, uint32_t tessWord,
                             const TessLimits& limits) {
    const bool copyAll = TessCopyMode(fixedFunction) == 1;
    const uint32_t d = hull.localStride * hull.inputPoints;
    const uint32_t t = hull.pointOutputSize * hull.localPoints;
    // With local points and a mode other than 1, inputs and outputs are bounded separately,
    // because CalcTessLayout then places outputs at offset 0. With d 48, t 48 and 16 patch bytes,
    // u1 is 48 and u2 is 64; mode 1 raises u1 to 112.
    const uint32_t u1 = hull.localPoints != 0 && !copyAll ? d : d + hull.patchOutputSize + t;
    const uint32_t u2 = hull.localPoints != 0 ? hull.patchOutputSize + t : hull.patchOutputSize + d;
    const uint32_t r = limits.localDataBytes - (HoldsBackLocalData(fixedFunction) ? 4u : 0u);
    const uint64_t offChip = 4ull * limits.offChipDwords;
    uint32_t b = UINT32_MAX;
    b = Bounded(b, r, u1);
    b = Bounded(b, r, u2);
    // The threads of four waves are shared out by the larger point count: 256 / 3 gives 85
    // patches.
    b = Bounded(b, 4ull * limits.waveThreads, std::max(hull.inputPoints, hull.outputPoints));
    b = Bounded(b, offChip, hull.offChipPatchBytes);
    uint32_t limit = fixedFunction[6];
    if (limit == 0) {
        limit = ((tessWord >> 17) & 3u) != 0 ? 64 : 16;
    }
    b = std::min(b, limit);
    // The subtraction wraps to a bound above b when b patches already take
    // the whole share, as the 64-bit arithmetic has it.
    return Bounded(b, offChip - 4ull * b, hull.offChipPatchBytes);
}

void CalcTessLayout(const uint32_t fixedFunction[16], const HullLayout& hull, uint32_t patches, uint32_t record[9]) {
    const uint32_t b = patches;
    const uint32_t d = hull.localStride * hull.inputPoints;
    record[2] = b;
    record[0] = hull.localStride;
    record[4] = hull.patchOutputSize;
    record[7] = 0xFF800000u;
    record[8] = hull.factorWord;
    if (hull.localPoints != 0) {
        const uint32_t t = hull.pointOutputSize * hull.localPoints;
        record[1] = hull.localPoints;
        record[6] = t;
        if (TessCopyMode(fixedFunction) == 1) {
            // The outputs start behind the inputs of all patches: 64 patches with d and t of 48
            // give 3072 here and 6144 for record[5].
            record[3] = b * d;
            record[5] = b * d + b * t;
        } else {
            record[3] = 0;
            record[5] = b * t;
        }
    } else {
        record[1] = hull.localStride;
        record[6] = d;
        record[5] = b * d;
        record[3] = 0;
    }
}

uint32_t SetHsLdsSize(const uint32_t fixedFunction[16], const HullLayout& hull, uint32_t patches,
                      uint32_t resourceWord2) {
    const uint32_t d = hull.localStride * hull.inputPoints;
    const uint32_t x = hull.localPoints != 0 && TessCopyMode(fixedFunction) != 1
                           ? 0
                           : hull.pointOutputSize * hull.localPoints + hull.patchOutputSize;
    const uint32_t bytes = (d + x) * patches + (HoldsBackLocalData(fixedFunction) ? 4u : 0u);
    // Rounds up to units of 128 dwords: 7168 bytes make 14 units, and 4 held-back bytes more make
    // it 15.
    const uint32_t units = (bytes / 4 + 127) / 128;
    return (resourceWord2 & ~(0x1FFu << 16)) | (units & 0x1FFu) << 16;
}

} // namespace Gr

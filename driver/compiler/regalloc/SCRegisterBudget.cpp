/*
 * Settles per register class, 0 for scalar and 1 for vector, how many registers may be handed out.
 * The constructor fills the counts, and GetAllocatableCount works from the fields as they stand
 * when it is called.
 */
#include "SCRegisterBudget.h"

#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

SCRegisterBudget::SCRegisterBudget(const SCTargetInfo& target, uint32_t scalarLimit, uint32_t vectorLimit,
                                   bool limitToReserve_)
    : limitToReserve(limitToReserve_) {
    hwCount[0] = target.MaxScalarRegisters();
    hwCount[1] = target.MaxVectorRegisters();
    const uint32_t limits[2] = {scalarLimit, vectorLimit};
    for (int k = 0; k < 2; ++k) {
        limit[k] = (limits[k] == 0 || limits[k] > hwCount[k]) ? hwCount[k] : limits[k];
        working[k] = hwCount[k];
    }
}

uint32_t SCRegisterBudget::GetAllocatableCount(int cls) const {
    const uint32_t r = reserved[cls];
    const uint32_t rr = cls == 0 ? r : (r != 0 ? 3u : 0u);
    const uint32_t w = working[cls];
    const uint32_t big = std::max(w, 20u);
    uint32_t base = hwCount[cls];
    if (limitToReserve) {
        // Class 1 with working 24, minSpare 10 and 4 reserved gives max(16 + 24, 24 + 3) = 40;
        // with that many in hardware, 36 remain.
        base = std::max(std::max(minSpare[cls], 16u) + w, big + rr);
        if (base < rr + big + 10) base += 10;
    }
    const uint32_t capped = std::min(base, hwCount[cls]);
    // A reserve larger than the register file leaves nothing, never a
    // wrapped-around count.
    return capped > r ? capped - r : 0;
}

} // namespace sc

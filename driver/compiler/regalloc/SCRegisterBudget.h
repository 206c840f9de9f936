#pragma once
#include <cstdint>

namespace sc {

class MachineSession;
class SCTargetInfo;

// How many registers of each class allocation may hand out: the target's
// counts, the client's per-stage limits, the registers reserved at entry and
// an optional headroom rule.
class SCRegisterBudget {
public:
    SCRegisterBudget() = default;
    // Counts from the target and the client limits (0 means no limit).
    SCRegisterBudget(const SCTargetInfo& target, uint32_t scalarLimit, uint32_t vectorLimit, bool limitToReserve);

    uint32_t GetAllocatableCount(int cls) const;

    bool limitToReserve = false;
    uint32_t reserved[2] = {0, 0};
    uint32_t hwCount[2] = {0, 0};
    uint32_t limit[2] = {0, 0};
    uint32_t minSpare[2] = {20, 10};
    uint32_t working[2] = {0, 0};
    uint32_t pressureResult = 0;
};

} // namespace sc

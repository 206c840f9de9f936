#pragma once
// Entries of the older kernel interface's lists in the operating system's
// published layouts: an allocation entry names a kernel allocation and
// whether the batch writes it; a patch-location entry carries a command word
// (code x 1024 + sub in the low 24 bits of its slot word) that tells the
// kernel driver what the allocation is for.
#include <cstdint>

namespace Wddm {

struct AllocationListEntry {
    uint32_t handle;
    uint32_t flags; // bit 0: the batch writes the allocation
};
static_assert(sizeof(AllocationListEntry) == 8);

struct PatchLocationEntry {
    uint32_t allocationIndex;
    uint32_t slotWord;
    uint32_t driverId;
    uint32_t allocationOffset;
    uint32_t patchOffset;
    uint32_t reserved;
};
static_assert(sizeof(PatchLocationEntry) == 24);

inline constexpr uint32_t SlotWord(uint32_t code, uint32_t sub) { return ((code << 10) | (sub & 0x3FF)) & 0xFFFFFF; }

} // namespace Wddm

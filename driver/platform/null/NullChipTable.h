#pragma once
// The chips a null device can stand for: one GPU of every family and
// revision band the hardware layers know, by chip index 0-15.
#include <cstdint>

namespace Platform {

struct NullChipEntry {
    const char* name;
    uint32_t familyId;
    uint32_t revisionId;
    uint32_t pciRevision;
    uint32_t engineVersion;
    uint32_t deviceId;
};

inline constexpr uint32_t NullChipCount = 16;
// The selector that asks for every valid entry.
inline constexpr uint32_t NullSelectorAll = 17;

// Null past the table.
const NullChipEntry* GetNullChip(uint32_t index);

// Only an entry with a family, a revision, an engine version and a device
// identifier describes a chip; the others are never made into devices.
bool IsValidNullChip(const NullChipEntry& entry);

} // namespace Platform

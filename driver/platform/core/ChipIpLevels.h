#pragma once
#include <cstdint>

namespace Platform {

// Which hardware layers serve a chip: graphics level 0 none, 1-4 the older
// generation, 5 the newest; DMA levels 1-4 the DMA layer.
struct ChipIpLevels {
    uint32_t gfxIpLevel;
    uint32_t dmaIpLevel;
    uint64_t reserved[2];
};

// Classifies a chip family and revision; version is the kernel driver's
// adapter value (all ones passes every version test). False when neither
// level is served, which makes device creation fail.
bool GetChipIpLevels(uint32_t family, uint32_t revision, uint32_t version, ChipIpLevels* levels);

// Whether a swizzle component may name a channel of the format: 0 (zero) and
// 1 (one) always, 2-5 (x, y, z, w) when the format has that channel.
bool FormatHasSwizzleChannel(uint32_t format, uint32_t component);

} // namespace Platform

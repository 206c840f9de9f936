#pragma once
// The records of the preferred swizzle-mode query.
#include <cstdint>

namespace SurfaceAddr {
inline namespace Lib {

namespace SwizzleKind {
inline constexpr uint32_t Z = 1, Standard = 2, Display = 4, Rotated = 8;
} // namespace SwizzleKind

namespace BlockBit {
inline constexpr uint32_t B256 = 1, B4K = 2, B64K = 4, Var = 8, Linear = 16;
} // namespace BlockBit

struct PreferredModeInput {
    uint32_t size;
    uint32_t flags;
    uint32_t resourceType;
    uint32_t format;
    uint32_t reserved;
    uint32_t forbiddenBlocks;
    uint32_t allowedKinds;
    uint32_t forbidXor;
    uint32_t bitsPerPixel;
    uint32_t width;
    uint32_t height;
    uint32_t depth;
    uint32_t mipLevels;
    uint32_t samples;
    uint32_t fragments;
    uint32_t maxBaseAlign;
    uint32_t granularity;
};
static_assert(sizeof(PreferredModeInput) == 68);

struct PreferredModeOutput {
    uint32_t size;
    uint32_t swizzleMode;
    uint32_t resourceType;
    uint32_t allowedBlocks;
    uint32_t xorFlag;
    uint32_t kinds;
    uint32_t allowedKinds;
};
static_assert(sizeof(PreferredModeOutput) == 28);

} // namespace Lib
} // namespace SurfaceAddr

#pragma once
#include <cstdint>

namespace Ardo4 {

// One colour target's blend equation as the classification reads it: the
// factors are 0x1000 plus the hardware factor number (0-20).
struct BlendDescription {
    uint32_t srcColor;
    uint32_t dstColor;
    uint32_t srcAlpha;
    uint32_t dstAlpha;
    bool colorCase;
    bool alphaCase;
};

inline constexpr uint32_t BlendFactorBase = 0x1000;

// The blend-optimisation mode 0-7 of the equation under variant 1 or 2; 0
// when it fits none.
uint32_t ClassifyBlend(const BlendDescription& blend, uint32_t variant);

// The 24 modes of eight targets' blend-control values: per target colour
// only, alpha only and both, variant 2 tried where variant 1 gave 0.
void ClassifyBlendTargets(const uint32_t blendControl[8], uint32_t modes[24]);

} // namespace Ardo4

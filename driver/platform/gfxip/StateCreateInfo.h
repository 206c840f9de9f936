#pragma once
// Create records of the state objects the blit manager makes for itself.
#include <cstdint>

namespace GfxIp {

enum StencilOp : uint32_t {
    StencilOpKeep = 0,
    StencilOpReplace = 2,
};

inline constexpr uint32_t CompareAlways = 7;

struct StencilFace {
    uint32_t failOp;
    uint32_t passOp;
    uint32_t depthFailOp;
    uint32_t compareFunc;
};

struct DepthStencilStateCreateInfo {
    uint32_t depthEnable;
    uint32_t depthWriteEnable;
    uint32_t depthFunc;
    uint32_t depthBoundsEnable;
    uint32_t stencilEnable;
    StencilFace front;
    StencilFace back;
};

struct ColorBlendStateCreateInfo {
    struct Target {
        uint32_t blendEnable;
        uint32_t srcColor;
        uint32_t dstColor;
        uint32_t colorFunc;
        uint32_t srcAlpha;
        uint32_t dstAlpha;
        uint32_t alphaFunc;
    } targets[8];
};

// Sample counts, in order: coverage, A, pixel shader, depth-stencil, colour
// target, then the sample mask, B and alpha-to-coverage.
struct MsaaStateCreateInfo {
    static constexpr uint32_t CoverageSamples = 0;
    static constexpr uint32_t SamplesA = 1;
    static constexpr uint32_t PixelShaderSamples = 2;
    static constexpr uint32_t DepthStencilSamples = 3;
    static constexpr uint32_t ColorTargetSamples = 4;
    static constexpr uint32_t SampleMask = 5;
    static constexpr uint32_t SamplesB = 6;
    static constexpr uint32_t AlphaToCoverageSamples = 7;

    uint32_t values[8];
    uint32_t samplesC;
    uint8_t altDetailMode;
    uint16_t chipValue;
    uint32_t flags; // bit 0: alternative rasteriser configuration
};

} // namespace GfxIp

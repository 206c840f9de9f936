#pragma once
#include <cstdint>

namespace Platform {

// The fixed-function state a command buffer sets directly, outside any
// state object.

// Fill mode 0 points, 1 wireframe, 2 solid; cull mode 0 none, 1 front, 2
// back; front face 0 counter-clockwise, 1 clockwise; provoking vertex 1 the
// last.
struct TriangleRasterStateParams {
    uint32_t fillMode;
    uint32_t cullMode;
    uint32_t frontFace;
    uint32_t provokingVertex;
    uint32_t depthBiasEnable;
};

// Sizes in pixels.
struct PointLineRasterStateParams {
    float pointSize;
    float lineWidth;
    float pointSizeMin;
    float pointSizeMax;
};

struct DepthBiasParams {
    float depthBias;
    float depthBiasClamp;
    float slopeScaledDepthBias;
};

// Front and back stencil reference, read mask, write mask and operation
// value, one byte each; bit i of the update mask selects byte i.
struct StencilRefMaskParams {
    uint8_t values[8];
    uint8_t updateMask;
};

// Topologies 0-13: point list, line list, line strip, triangle list,
// triangle strip, rectangle list, quad list, quad strip, line list and
// strip with adjacency, triangle list and strip with adjacency, triangle
// fan, line loop.
struct InputAssemblyStateParams {
    uint32_t topology;
    uint32_t primitiveRestartIndex;
    bool primitiveRestartEnable;
};

struct GlobalScissorParams {
    uint32_t left;
    uint32_t top;
    uint32_t width;
    uint32_t height;
};

// Hierarchical stencil compare: function 0-7, an 8-bit mask and value.
struct HiSCompareParams {
    uint32_t compareFunc;
    uint32_t mask;
    uint32_t value;
    bool enable;
};

// Sample positions of the four pixels of a 2x2 quad, sixteen samples each,
// as x and y in sixteenths of a pixel.
struct MsaaQuadSamplePattern {
    int32_t positions[4][16][2];
};

inline constexpr uint32_t MaxViewports = 16;

// Viewports in pixels with their depth range; flip non-zero turns the y
// axis. The tail's four floats are the guard band's base factors: T0 and T1
// go to the hardware as they are, T2 and T3 bound the horizontal and
// vertical clip factors.
struct ViewportParams {
    uint32_t count;
    struct {
        float originX;
        float originY;
        float width;
        float height;
        float minDepth;
        float maxDepth;
        uint32_t flip;
    } viewports[MaxViewports];
    float tail[4];
};

struct ScissorRectParams {
    uint32_t count;
    struct {
        int32_t x;
        int32_t y;
        int32_t width;
        int32_t height;
    } scissors[MaxViewports];
};

} // namespace Platform

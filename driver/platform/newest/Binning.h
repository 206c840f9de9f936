#pragma once
// The rasteriser's primitive binning: whether a draw bins, and the bin size
// register 0xA311, sized by the bytes one pixel takes in the bound colour
// targets and in the depth-stencil target on the device's topology.
#include <cstdint>

namespace Ardo4 {

// A bin of x by y pixels; 0 by 0 is binning off.
struct BinSize {
    uint32_t x;
    uint32_t y;
    bool operator==(const BinSize& other) const { return x == other.x && y == other.y; }
};

// What the decision and the register read of the bound state.
struct BinningState {
    uint32_t cachedSettings; // bits 7-10 as the command buffer caches them
    uint32_t psA203; // the pixel stage's 0xA203
    uint32_t pipelineA08F;
    uint32_t colorTargetCount;
    bool msaaBound;
    bool depthStencilBound;
    uint32_t depthStencilFlags; // bit 0 depth test, 1 stencil test, 2 depth writes, 3 stencil writes
    bool depthTargetBound;
    bool viewFlagDepth;
    bool viewFlagStencil;
    bool blendBound;
    uint32_t blendEnableMask;
    uint32_t dstReadMask;
};

// A colour target's image as the colour size counts it; no image counts 0.
struct BinColorTarget {
    bool hasImage;
    uint32_t bitsPerElement;
    uint32_t fragments;
};

struct BinDepthTarget {
    bool hasImage;
    uint32_t samples;
};

class Binning {
public:
    static constexpr uint32_t BinSizeRegister = 0xA311;
    // The register with binning off and bit 18 kept.
    static constexpr uint32_t OffValue = 0x40003;

    // Bin sizes of the two tables for a pixel's bytes on a device of 2^log2Se
    // by 2^log2Sh units; a topology outside 1, 2 or 4 of each bins nothing.
    static BinSize ColorTableSize(uint32_t log2Se, uint32_t log2Sh, uint32_t bytesPerPixel);
    static BinSize DepthTableSize(uint32_t log2Se, uint32_t log2Sh, uint32_t bytesPerPixel);

    static bool ShouldEnable(const BinningState& state);
    // Bytes of a pixel in the colour targets: fragments count when 0xA293
    // bit 16 asks for them, else a fragmented image counts twice.
    static uint32_t ColorBytesPerPixel(const BinColorTarget* targets, uint32_t count, bool a293Bit16);
    // Bytes of a pixel in the depth target: 5 for a depth test and 1 for a
    // stencil test the view does not flag, times the samples, times 4.
    static uint32_t DepthBytesPerPixel(const BinningState& state, const BinDepthTarget& depth);
    // The size a binning draw takes: the custom one when both halves are
    // set, else the smaller area of the two (depth wins a tie); 0 by 0 when
    // binning is off.
    static BinSize Choose(bool enabled, BinSize custom, BinSize color, BinSize depth);
    // Register 0xA311 for a size: `defaults` gives the fields 10-17 and
    // 19-27 when binning is on; `keep` is draw-time's flag that keeps bit 18.
    static uint32_t PackRegister(const BinningState& state, BinSize size, uint32_t defaults, bool keep);
};

} // namespace Ardo4

#pragma once
// The depth metadata of a depth-stencil image: per 8 x 8 pixels one word of
// compression state. Besides its place in the image's memory it keeps the
// control data the depth target programs for each mip level.
#include "newest/MaskRam.h"

#include <cstdint>

namespace Ardo4 {

namespace HtileControl {
inline constexpr uint32_t Valid = 1u << 0;
// The depth format's capability word lacks stencil targets: the metadata
// covers no stencil.
inline constexpr uint32_t NoStencil = 1u << 3;
} // namespace HtileControl

// A mip level's rectangle, in units of 64 pixels.
struct HtileRect {
    uint8_t x0, y0, x1, y1;
};

class Htile final : public MaskRam {
public:
    Htile() : MaskRam(2, 3) {}

    uint32_t GetTileSwizzleXor(const MetaSurface& surface) const override;
    uint32_t GetLog2Samples(const MetaSurface& surface) const override;
    void GetLog2CompBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const override { *x = *y = *z = 3; }
    void GetLog2MetaBlockDims(uint32_t* x, uint32_t* y, uint32_t* z) const override {
        *x = Log2Of(layout_.blockWidth);
        *y = Log2Of(layout_.blockHeight);
        *z = 0;
    }

    // Lays the metadata out through the address library and places it at
    // the running offset: 0, or -3 without a library or when it refuses.
    int32_t Init(const MetaSurface& surface, const Settings& settings, void* library, uint64_t* runningOffset,
                 bool reserveEquation);

    uint32_t ControlFlags() const { return controlFlags_; }
    uint32_t MipControl(uint32_t mip) const { return mipControl_[mip]; }
    HtileRect MipRect(uint32_t mip) const { return mipRect_[mip]; }
    bool CoversStencil() const { return (controlFlags_ & HtileControl::NoStencil) == 0; }

    // The rectangle of a mip level of w x h pixels (padded area a) on a chip
    // of d render back ends.
    static HtileRect Rect(uint32_t width, uint32_t height, uint64_t area, uint32_t units);

private:
    const Settings* settings_ = nullptr;
    uint32_t controlFlags_ = 0;
    uint32_t mipControl_[SurfaceAddrCalls::MetaMipLimit] = {};
    HtileRect mipRect_[SurfaceAddrCalls::MetaMipLimit] = {};
};

} // namespace Ardo4

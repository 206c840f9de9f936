#pragma once
// What a colour-target or depth-stencil view of an application's image is
// made from. The image is the one the caller holds (a layer's decorator
// passes the image below it on); the hardware layer reads the image below
// every layer.
#include "core/Formats.h"

#include <cstdint>

namespace Platform {

class IImage;
class ColorTargetView;
class DepthStencilView;

struct ColorTargetViewInfo {
    SwizzledFormat format;
    const IImage* image;
    uint32_t flags; // ZRange: the slices are depth slices of a 3D image
    uint32_t mipLevel;
    uint32_t baseSlice;
    uint32_t sliceCount;
    static constexpr uint32_t ZRange = 4;
};

struct DepthStencilViewInfo {
    uint32_t flags; // bit 0 depth read-only, bit 1 stencil read-only
    const IImage* image;
    uint32_t mipLevel;
    uint32_t baseSlice;
    uint32_t sliceCount;
};

} // namespace Platform

#pragma once
// The newest generation's depth-stencil state: the depth and stencil control
// registers as a bind-time image, and the flags draw-time decisions read.
#include "gfxip/GfxIpDevice.h"
#include "gfxip/StateCreateInfo.h"

#include <cstdint>

namespace Ardo4 {

class DepthStencilState final : public GfxIp::InternalObject {
public:
    static constexpr uint32_t ImageDwordCount = 6;
    // flags bits.
    static constexpr uint32_t DepthTest = 1u << 0;
    static constexpr uint32_t StencilTest = 1u << 1;
    static constexpr uint32_t DepthWrites = 1u << 2;
    static constexpr uint32_t StencilWrites = 1u << 3;
    static constexpr uint32_t DepthCompareOrdered = 1u << 4;
    static constexpr uint32_t StencilCompareOrdered = 1u << 5;
    static constexpr uint32_t DepthEarlyReject = 1u << 6;

    explicit DepthStencilState(const GfxIp::DepthStencilStateCreateInfo& createInfo);

    const uint32_t* Image() const { return image_; }
    uint32_t ImageDwords() const { return ImageDwordCount; }
    uint32_t Flags() const { return flags_; }
    uint32_t DepthControl() const { return image_[2]; }
    uint32_t StencilControl() const { return image_[5]; }

private:
    uint32_t image_[ImageDwordCount] = {};
    uint32_t flags_ = 0;
};

} // namespace Ardo4

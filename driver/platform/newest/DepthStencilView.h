#pragma once
// The depth target of draws: one mip level and a slice range of a depth
// and/or stencil image. Creation builds the register packets that bind it;
// binding writes them adjusted to the two layouts. Images of this layer
// carry no depth metadata yet, so no layout keeps an aspect compressed and
// the view never reloads fast-clear values.
#include "gfxip/BlitImage.h"
#include "gfxip/TargetViewCreateInfo.h"

#include <cstdint>

namespace Platform {
class DepthStencilView;
class Device;
} // namespace Platform

namespace GfxIp {
class ViewImage;
}

namespace Ardo4 {

class CmdStream;
struct Settings;

class DepthStencilView {
public:
    static constexpr uint32_t ImageDwords = 49;

    // Create-info flag bits.
    static constexpr uint32_t ReadOnlyDepth = 1u << 0;
    static constexpr uint32_t ReadOnlyStencil = 1u << 1;
    static constexpr uint32_t BakeAddresses = 1u << 2;
    static constexpr uint32_t NoPolyOffsetFormat = 1u << 3;

    // viewFlags bits.
    static constexpr uint32_t ViewHasDepth = 1u << 1;
    static constexpr uint32_t ViewHasStencil = 1u << 2;
    static constexpr uint32_t ViewReadOnlyDepth = 1u << 3;
    static constexpr uint32_t ViewReadOnlyStencil = 1u << 4;
    static constexpr uint32_t ViewFlushOnChange = 1u << 8;
    static constexpr uint32_t ViewBakeAddresses = 1u << 9;
    static constexpr uint32_t ViewInternalFlags = 1u << 10;
    static constexpr uint32_t ViewExplicitCompression = 1u << 11;

    // Format capability bits of the device's format table.
    static constexpr uint32_t CapabilityDepth = 1u << 10;
    static constexpr uint32_t CapabilityStencil = 1u << 11;

    DepthStencilView(const ::Platform::Device* device, const Settings& settings,
                     const GfxIp::DepthStencilViewCreateInfo& info,
                     const GfxIp::DepthStencilViewInternalInfo& internal);

    // The platform's handle of a view is this layer's object.
    static const DepthStencilView* Of(const ::Platform::DepthStencilView* view) {
        return reinterpret_cast<const DepthStencilView*>(view);
    }

    uint32_t* WriteCommands(GfxIp::ImageLayout depthLayout, GfxIp::ImageLayout stencilLayout, CmdStream& stream,
                            uint32_t* space) const;

    // Register 0xA00E with its z-range precision bit clear; conditional:
    // only where the view's mip level's z-range word is non-zero (a clear
    // to 0.0 sets it). Writes nothing for an image without z-range words.
    uint32_t* WriteZRangeUpdate(bool conditional, CmdStream& stream, uint32_t* space) const;

    // The fast-clear values of the aspects (1 depth, 3 both, else stencil)
    // in 0xA00A (stencil) and 0xA00B (depth).
    static uint32_t* WriteClearValues(uint32_t aspects, float depth, uint8_t stencil, CmdStream& stream,
                                      uint32_t* space);

    const uint32_t* RegisterImage() const { return image_; }
    uint32_t ViewFlags() const { return viewFlags_; }
    const GfxIp::ViewImage* Image() const { return viewImage_; }

    // The register's dword in the image; ImageDwords for one it lacks.
    static uint32_t PositionOf(uint32_t reg);

private:
    void InitRegisters(const Settings& settings, uint32_t createFlags, uint32_t internalFlags);
    // The depth and stencil addresses; false without bound memory.
    bool FillAddresses(uint32_t* image) const;

    const GfxIp::ViewImage* viewImage_;
    uint32_t viewFlags_ = 0;
    GfxIp::Subresource depthSubres_;
    GfxIp::Subresource stencilSubres_;
    uint32_t baseSlice_;
    uint32_t sliceCount_;
    uint32_t image_[ImageDwords] = {};
};

} // namespace Ardo4

#pragma once
// What the blit manager reads of an image: its create record, the formats of
// its subresources, what its hardware-layer object answers and its bound
// memory. The platform image provides it; the blit manager never reaches
// further into an image.
#include "core/BarrierInfo.h"
#include "core/Formats.h"
#include "gfxip/ImageRegionSplitting.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace GfxIp {

class BlitCmdBuffer;

namespace ImageFlag {
// The image never takes the fragment-masked copy path.
inline constexpr uint32_t NoFmaskCopy = 1u << 7;
// Views may reinterpret the format (an sRGB destination of such a source is
// still copied by draw).
inline constexpr uint32_t FormatChangeable = 1u << 11;
} // namespace ImageFlag

namespace ImageUsage {
inline constexpr uint32_t DepthStencilTarget = 1u << 5;
} // namespace ImageUsage

enum ImageType : uint32_t {
    ImageType1d = 0,
    ImageType2d = 1,
    ImageType3d = 2,
};

// The fields of an image's create record that the blit manager reads.
struct BlitImageInfo {
    uint32_t flags;
    uint32_t usage;
    uint32_t imageType;
    ::Platform::SwizzledFormat format;
    Extent3d extent;
    uint32_t mipLevels;
    uint32_t arraySize;
    uint32_t samples;
    uint32_t fragments;
    uint32_t tiling; // 0 linear, else optimal
};

// An image layout: usage mask in bits 0-23, engine mask in bits 24-31.
using ImageLayout = uint32_t;
inline constexpr ImageLayout ColorTargetLayout = 0x01000002;
inline constexpr ImageLayout DepthStencilTargetLayout = 0x01000004;

using ::Platform::SubresRange;

enum ClearMethod : uint32_t {
    ClearByDispatch = 0,
    ClearByDraw = 1,
    ClearFast = 2,
};

// How an image may be resolved.
namespace ResolveMethod {
inline constexpr uint32_t FixedFunction = 1u << 0;
inline constexpr uint32_t DepthStencilByDraw = 1u << 1;
inline constexpr uint32_t Compute = (1u << 2) | (1u << 3);
inline constexpr uint32_t DepthStencilCopyByDraw = 1u << 4;
} // namespace ResolveMethod

class BlitImage : public ImageLayoutSource {
public:
    virtual const BlitImageInfo& Info() const = 0;
    // The swizzled format of the subresource (its plane's format).
    virtual ::Platform::SwizzledFormat SubresourceFormat(const Subresource& subresource) const = 0;
    // The hardware object's view type: 0 1D, 1 2D, else 3D.
    virtual uint32_t ViewType() const = 0;
    // Whether shaders may see the subresource in another format of its
    // element size while it is in the layout.
    virtual bool IsFormatReplaceable(const Subresource& subresource, ImageLayout layout) const = 0;
    // The bound GPU memory, or null.
    virtual const ::Platform::GpuMemory* BoundMemory() const = 0;
    // The sum of the two size fields of the multisample mask record.
    virtual uint64_t MultisampleMaskSize() const = 0;
    // The image the descriptor writers' view records point at (its
    // GfxIp::ViewImage).
    virtual const void* DescriptorImage() const = 0;
    // How the subresource of (plane of the aspect, mip, slice 0) is cleared.
    virtual ClearMethod SubresourceClearMethod(const Subresource& subresource) const = 0;
    // The ResolveMethod bits of the image.
    virtual uint32_t ResolveMethods() const = 0;
    // The hardware object's answers.
    virtual bool CanFastClearColor(BlitCmdBuffer* cmdBuffer, ImageLayout layout, const uint32_t color[4],
                                   const SubresRange& range) const = 0;
    virtual bool CanFastClearDepthStencil(ImageLayout depthLayout, ImageLayout stencilLayout, float depth,
                                          uint8_t stencil, const SubresRange& range) const = 0;
    virtual bool MipHasMetadata(uint32_t mipLevel) const = 0;
    virtual bool NeedsMetadataFixUp() const = 0;

    // The extent of a mip level of plane 0.
    Extent3d MipExtent(uint32_t mipLevel) const {
        const Extent3d& e = Info().extent;
        auto level = [mipLevel](uint32_t v) { return mipLevel >= 32 || (v >> mipLevel) == 0 ? 1u : v >> mipLevel; };
        return {level(e.width), level(e.height), Info().imageType == 2 ? level(e.depth) : e.depth};
    }

protected:
    ~BlitImage() = default;
};

} // namespace GfxIp

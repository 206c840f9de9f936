#pragma once
// The platform image as the image descriptor writers read it: its records
// answer for each subresource and plane, its bound memory for the address.
// Images of this layer carry no compression metadata and no fragment mask.
#include "core/Image.h"
#include "gfxip/ViewImage.h"

#include <cstdint>

namespace GfxIp {

class PlatformImage : public ::Platform::Image, public ViewImage {
public:
    PlatformImage(::Platform::Device* device, const ::Platform::ImageCreateInfo& createInfo,
                  const ::Platform::InternalImageCreateInfo& internalInfo, void* placement);

    const BlitImageInfo& Info() const override { return info_; }
    uint32_t Flags() const override { return 0; }
    uint32_t ViewType() const override { return info_.imageType; }
    uint32_t PlaneCount() const override { return ::Platform::Image::PlaneCount(); }
    bool Subresource(const GfxIp::Subresource& subresource, ViewSubresource* out) const override;
    // The first subresource's layout stands for its plane.
    ViewPlane Plane(uint32_t plane) const override;
    bool GpuAddress(uint64_t* address) const override;
    // No level lies in a mip tail.
    uint32_t FirstMipTailLevel() const override { return info_.mipLevels; }
    bool HasDepthMetadata() const override { return false; }
    uint64_t MetadataAddress(const GfxIp::Subresource&) const override { return 0; }
    uint32_t MetadataSwizzle() const override { return 0; }
    uint64_t MipMetadataOffset(uint32_t) const override { return 0; }
    bool Fmask(ViewFmask*) const override { return false; }

private:
    const ::Platform::SubresourceRecord* Record(uint32_t plane, uint32_t mip, uint32_t slice) const;

    BlitImageInfo info_;
};

} // namespace GfxIp

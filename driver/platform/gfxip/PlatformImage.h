#pragma once
// The platform image as the image descriptor writers and the blit manager
// read it: its records answer for each subresource and plane, its bound
// memory for the address. Images of this layer carry no compression
// metadata and no fragment mask, so nothing is cleared or resolved fast.
#include "core/Image.h"
#include "gfxip/BlitImage.h"
#include "gfxip/ViewImage.h"

#include <cstdint>

namespace GfxIp {

class PlatformImage : public ::Platform::Image, public ViewImage, public BlitImage {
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

    // The blit manager's view.
    ::Platform::SwizzledFormat SubresourceFormat(const GfxIp::Subresource& subresource) const override;
    // Without metadata any format of the element size reads the same bits.
    bool IsFormatReplaceable(const GfxIp::Subresource&, ImageLayout) const override { return true; }
    const ::Platform::GpuMemory* BoundMemory() const override { return ::Platform::Image::BoundMemory(); }
    uint64_t MultisampleMaskSize() const override { return 0; }
    const void* DescriptorImage() const override { return static_cast<const ViewImage*>(this); }
    ClearMethod SubresourceClearMethod(const GfxIp::Subresource&) const override { return ClearByDispatch; }
    uint32_t ResolveMethods() const override { return ResolveMethod::Compute; }
    bool CanFastClearColor(BlitCmdBuffer*, ImageLayout, const uint32_t[4], const SubresRange&) const override {
        return false;
    }
    bool CanFastClearDepthStencil(ImageLayout, ImageLayout, float, uint8_t, const SubresRange&) const override {
        return false;
    }
    bool MipHasMetadata(uint32_t) const override { return false; }
    bool NeedsMetadataFixUp() const override { return false; }
    // A subresource's place for the copy splitting: its level's first
    // slice, slices a whole record apart.
    bool Layout(const GfxIp::Subresource& subresource, SubresourceLayout* layout) const override;

private:
    const ::Platform::SubresourceRecord* Record(uint32_t plane, uint32_t mip, uint32_t slice) const;

    BlitImageInfo info_;
};

} // namespace GfxIp

/*
 * Answers questions about an image's subresources, planes and address from the records held by the
 * platform base class. Construction copies the creation values into info_, whose mip and slice
 * counts then bound the record lookup. The subresource, plane and format queries share that
 * lookup, so an index out of range ends in a failure, an empty plane or the image's own format. An
 * address is available only while memory is bound.
 */
#include "gfxip/PlatformImage.h"

#include "gfxip/ImageRecordLayout.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/SurfaceLayoutManager.h"

namespace GfxIp {

namespace {

// Texels of an element along an axis, from the padded extents in both.
uint32_t Across(uint32_t texels, uint32_t elements, uint32_t padTexels, uint32_t padElements) {
    // Equal or smaller padded texel counts mean one texel per element, so nothing is converted;
    // the zero test also guards the division.
    if (padElements == 0 || padTexels <= padElements) {
        return texels;
    }
    // The block size is derived from the padding: 16 texels over 4 elements is 4, and 10 texels
    // then round up to 3 elements.
    const uint32_t block = padTexels / padElements;
    return (texels + block - 1) / block;
}

} // namespace

// Fills info_ from the base's CreateInfo(), which is readable here because the base is constructed
// first.
PlatformImage::PlatformImage(::Platform::Device* device, const ::Platform::ImageCreateInfo& createInfo,
                             const ::Platform::InternalImageCreateInfo& internalInfo, void* placement)
    : ::Platform::Image(device, createInfo, internalInfo, placement) {
    const ::Platform::ImageCreateInfo& ci = CreateInfo();
    info_ = {ci.flags,     ci.usage,     ci.imageType, ci.swizzledFormat, {ci.width, ci.height, ci.depth},
             ci.mipLevels, ci.arraySize, ci.samples,   ci.fragments,      ci.tiling};
}

const ::Platform::SubresourceRecord* PlatformImage::Record(uint32_t plane, uint32_t mip, uint32_t slice) const {
    if (plane >= ::Platform::Image::PlaneCount() || mip >= info_.mipLevels || slice >= info_.arraySize) {
        return nullptr;
    }
    // The flat index is checked once more against the record count before it is used.
    const uint32_t index = SubresourceIndex(plane, mip, slice);
    return index < SubresourceCount() ? &Subresources()[index] : nullptr;
}

bool PlatformImage::Subresource(const GfxIp::Subresource& subresource, ViewSubresource* out) const {
    // The aspect must be supported before it is mapped to a plane; on failure *out is left
    // untouched.
    if (!SupportsAspect(subresource.aspect)) {
        return false;
    }
    const ::Platform::SubresourceRecord* r =
        Record(PlaneOfAspect(subresource.aspect), subresource.mipLevel, subresource.arraySlice);
    if (r == nullptr) {
        return false;
    }
    *out = {};
    out->format = r->format;
    out->extent = {r->width, r->height, r->depth};
    out->paddedExtent = {r->pitchTexels, r->heightTexels, r->depth};
    out->elementExtent = {Across(r->width, r->pitchElements, r->pitchTexels, r->pitchElements),
                          Across(r->height, r->heightElements, r->heightTexels, r->heightElements), r->depth};
    out->paddedElementExtent = {r->pitchElements, r->heightElements, r->depth};
    out->offset = r->offset;
    return true;
}

ViewPlane PlatformImage::Plane(uint32_t plane) const {
    const ::Platform::SubresourceRecord* r = Record(plane, 0, 0);
    if (r == nullptr) {
        return {};
    }
    // The offset is relative to the address GpuAddress gives.
    return {r->offset, GetMemoryLayout().firstTileValue, r->pitchTexels, 0, false};
}

bool PlatformImage::GpuAddress(uint64_t* address) const {
    const ::Platform::GpuMemory* memory = BoundMemory();
    if (memory == nullptr) {
        return false;
    }
    *address = memory->GpuVirtAddr() + BoundOffset();
    return true;
}

::Platform::SwizzledFormat PlatformImage::SubresourceFormat(const GfxIp::Subresource& subresource) const {
    const ::Platform::SubresourceRecord* r =
        SupportsAspect(subresource.aspect)
            ? Record(PlaneOfAspect(subresource.aspect), subresource.mipLevel, subresource.arraySlice)
            : nullptr;
    // Without a record the whole image's format is the answer, so callers see no failure.
    return r != nullptr ? r->format : info_.format;
}

bool PlatformImage::Layout(const GfxIp::Subresource& subresource, SubresourceLayout* layout) const {
    return LayoutFromRecords(*this, subresource, layout);
}

} // namespace GfxIp

#include "gfxip/ImageRecordLayout.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/SurfaceLayoutManager.h"

namespace GfxIp {

namespace {

const ::Platform::SubresourceRecord* Record(const ::Platform::Image& image, uint32_t plane, uint32_t mip,
                                            uint32_t slice) {
    const ::Platform::ImageCreateInfo& ci = image.CreateInfo();
    if (plane >= image.PlaneCount() || mip >= ci.mipLevels || slice >= ci.arraySize) {
        return nullptr;
    }
    const uint32_t index = image.SubresourceIndex(plane, mip, slice);
    return index < image.SubresourceCount() ? &image.Subresources()[index] : nullptr;
}

} // namespace

bool LayoutFromRecords(const ::Platform::Image& image, const Subresource& subresource, SubresourceLayout* layout) {
    if (!image.SupportsAspect(subresource.aspect)) {
        return false;
    }
    const uint32_t plane = image.PlaneOfAspect(subresource.aspect);
    const ::Platform::SubresourceRecord* first = Record(image, plane, subresource.mipLevel, 0);
    const ::Platform::SubresourceRecord* r = Record(image, plane, subresource.mipLevel, subresource.arraySlice);
    const ::Platform::GpuMemory* memory = image.BoundMemory();
    if (first == nullptr || r == nullptr || memory == nullptr || r->bitsPerElement < 8) {
        return false;
    }
    const ::Platform::SubresourceRecord* second =
        image.CreateInfo().arraySize > 1 ? Record(image, plane, subresource.mipLevel, 1) : nullptr;
    *layout = {};
    layout->bytesPerElement = r->bitsPerElement / 8;
    layout->rowPitch = r->rowPitch;
    layout->depthPitch = second != nullptr ? second->offset - first->offset : r->depthPitch;
    layout->extent = {r->width, r->height, r->depth};
    layout->paddedExtent = {r->pitchElements, r->heightElements, r->depth};
    layout->linear =
        image.IsSubresourceLinear(image.SubresourceIndex(plane, subresource.mipLevel, subresource.arraySlice));
    // Rows of elements have one-element tiles; swizzled ones the library's
    // block.
    layout->tileWidth = layout->tileHeight = layout->tileDepth = 1;
    const ::Platform::SurfaceLayoutManager* manager = image.GetDevice()->GetSurfaceLayoutManager();
    if (!layout->linear && manager != nullptr && manager->AddrRecordSize() == sizeof(::Platform::SwizzleAddrRecord)) {
        const auto* blocks = static_cast<const ::Platform::SwizzleAddrRecord*>(image.AddrRecords()) +
                             image.SubresourceIndex(plane, subresource.mipLevel, subresource.arraySlice);
        if (blocks->blockWidth != 0 && blocks->blockHeight != 0) {
            layout->tileWidth = blocks->blockWidth;
            layout->tileHeight = blocks->blockHeight;
            layout->tileDepth = blocks->blockDepth != 0 ? blocks->blockDepth : 1;
        }
    }
    layout->paddedRowLength = r->pitchElements;
    layout->paddedHeight = r->heightElements;
    layout->mipOffset = first->offset;
    layout->imageAddress = memory->GpuVirtAddr() + image.BoundOffset();
    return true;
}

} // namespace GfxIp

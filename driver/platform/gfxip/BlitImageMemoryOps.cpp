// Copies between linear memory and image subresources: one compute pipeline
// per view dimensionality and fragment count, reading or writing the memory
// through a typed buffer view of the subresource's element format.
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "gfxip/BlitFormats.h"
#include "gfxip/BlitManager.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/SplitRegions.h"

#include <cstring>

namespace GfxIp {

using ::Platform::GpuMemory;
using ::Platform::SwizzledFormat;

namespace {

// The view type is decided first, and the fragment count matters only for 2D views. Counts other
// than 2, 4 and 8 take the single-fragment pipeline. toImage must agree with the imageIsDst
// argument the callers pass on, or the shader would copy in the other direction than the table is
// set up for.
ComputePipelineIndex MemoryImagePipeline(const BlitImage& image, bool toImage) {
    using I = ComputePipelineIndex;
    const uint32_t type = ViewTypeOf(image);
    if (type == 0) {
        return toImage ? I::CopyMemToImg1d : I::CopyImgToMem1d;
    }
    if (type == 2) {
        return toImage ? I::CopyMemToImg3d : I::CopyImgToMem3d;
    }
    switch (image.Info().fragments) {
    case 2: return toImage ? I::CopyMemToImg2dms2x : I::CopyImgToMem2dms2x;
    case 4: return toImage ? I::CopyMemToImg2dms4x : I::CopyImgToMem2dms4x;
    case 8: return toImage ? I::CopyMemToImg2dms8x : I::CopyImgToMem2dms8x;
    default: return toImage ? I::CopyMemToImg2d : I::CopyImgToMem2d;
    }
}

} // namespace

// Returning 0 for a missing table or an out-of-range format lets callers test feature bits without
// checking the format first.
uint32_t BlitManager::FeatureWord(uint32_t format, uint32_t tiling) const {
    const ::Platform::FormatSupport* table = device_->GetPlatformDevice()->FormatSupportTable();
    if (table == nullptr || format >= ::Platform::FormatCount) {
        return 0;
    }
    return tiling == 0 ? table[format].linear : table[format].optimal;
}

// Writes one image descriptor at out, where the caller must have room for a full slot. The view
// record is cleared first, so fields not set here stay zero. The subresource gives the aspect and
// the first mip and slice, and the counts extend from there.
void BlitManager::WriteImageView(uint32_t* out, const BlitImage& image, uint32_t viewType, const SwizzledFormat& format,
                                 const Subresource& subresource, uint32_t mipCount, uint32_t sliceCount,
                                 uint32_t flags) const {
    ImageViewInfo view = {};
    view.image = image.DescriptorImage();
    view.viewType = viewType;
    view.format = format.format;
    std::memcpy(view.swizzle, format.swizzle, sizeof view.swizzle);
    view.aspect = subresource.aspect;
    view.baseMip = subresource.mipLevel;
    view.baseSlice = subresource.arraySlice;
    view.mipCount = mipCount;
    view.sliceCount = sliceCount;
    view.flags = flags;
    const ::Platform::Device* device = device_->GetPlatformDevice();
    device->createImageViewSrds(device, 1, &view, out);
}

void BlitManager::CmdCopyMemoryToImage(BlitCmdBuffer* cmdBuffer, const GpuMemory& src, const BlitImage& dst,
                                       ImageLayout dstLayout, uint32_t regionCount,
                                       const MemoryImageCopyRegion* regions, uint32_t flags) const {
    CopyImageMemoryByDispatch(cmdBuffer, MemoryImagePipeline(dst, true), src, dst, dstLayout, true, regionCount,
                              regions, flags);
}

void BlitManager::CmdCopyImageToMemory(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                       const GpuMemory& dst, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                       uint32_t flags) const {
    // The memory comes before the image in the argument list whichever way the copy goes. Only the
    // false passed for imageIsDst makes the memory the destination.
    CopyImageMemoryByDispatch(cmdBuffer, MemoryImagePipeline(src, false), dst, src, srcLayout, false, regionCount,
                              regions, flags);
}

// Serves both directions with the same table: a buffer view of the memory, an image view, and
// eight constants. Per region it settles on an element format first, because the buffer range, the
// pitches and the group counts are all expressed in elements of that format.
void BlitManager::CopyImageMemoryByDispatch(BlitCmdBuffer* cmdBuffer, ComputePipelineIndex index,
                                            const GpuMemory& memory, const BlitImage& image, ImageLayout layout,
                                            bool imageIsDst, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                            uint32_t flags) const {
    const InternalPipeline* pipeline = Pipeline(cmdBuffer, index);
    if (pipeline == nullptr) {
        return;
    }
    SplitRegions<MemoryImageCopyRegion> pieces(device_->GetPlatformDevice()->GetAllocCallbacks());
    // The transfer window applies to the side being written, which is the image's bound memory or
    // the linear memory itself.
    const GpuMemory* windowed = imageIsDst ? image.BoundMemory() : &memory;
    const bool split = pieces.Apply(
        device_->TransferWindowSize(), windowed, cmdBuffer,
        [&](SplitOutput<MemoryImageCopyRegion> out) {
            return imageIsDst ? device_->SplitMemoryToImageRegions(image, regionCount, regions, out)
                              : device_->SplitImageToMemoryRegions(image, &memory, regionCount, regions, out);
        },
        &regionCount, &regions);
    uint32_t group[3];
    BeginDispatches(cmdBuffer, pipeline, group);
    const uint32_t gx = group[0];
    const uint32_t gy = group[1];
    const uint32_t gz = group[2];
    const BlitImageInfo& info = image.Info();
    const uint32_t slot = descriptorSlotDwords_;
    for (uint32_t i = 0; i < regionCount; ++i) {
        const MemoryImageCopyRegion& r = regions[i];
        if (split) {
            cmdBuffer->SetTransferWindow(pieces.Bases()[i]);
        }
        SwizzledFormat format = image.SubresourceFormat(r.imageSubres);
        uint32_t x = r.imageOffset.x;
        uint32_t width = r.imageExtent.width;
        // With a free choice of format, a packed format that holds several pixels per element is
        // tried first, then the raw one. A divisor of 2 turns an x of 8 and a width of 64 into 4
        // and 32, while a raw multiplier of 2 would turn them into 16 and 128. The packed result
        // goes into a separate variable, so a refusal leaves the original format for the raw
        // lookup.
        if (image.IsFormatReplaceable(r.imageSubres, layout)) {
            uint32_t packed = format.format;
            uint32_t divisor = 1;
            if (device_->GetPackedPixelViewFormat(info.imageType, info.arraySize, &packed, &divisor) && divisor != 0) {
                format.format = packed;
                x /= divisor;
                width /= divisor;
            } else {
                const RawCopyFormat raw = GetRawCopyFormat(format.format);
                format = raw.format;
                x *= raw.multiplier;
                width *= raw.multiplier;
            }
        }
        const ::Platform::FormatInfo* fi = ::Platform::GetFormatInfo(format.format);
        // A format that could not be replaced may still be sRGB. The unorm twin moves the stored
        // values without applying the curve, and the format record is fetched again because the
        // element size is taken from it.
        if (fi != nullptr && fi->numericFormat == ::Platform::NumericSrgb) {
            format.format = Formats::ToUnorm(format.format);
            fi = ::Platform::GetFormatInfo(format.format);
        }
        // The element size in bytes is at least 1, even for an unknown format, so the pitch
        // divisions below cannot divide by zero.
        const uint64_t e = fi != nullptr && fi->bitsPerElement >= 8 ? fi->bitsPerElement / 8 : 1;
        const uint32_t slices = info.imageType == ImageType3d ? r.imageExtent.depth : r.numSlices;
        // An empty height or slice count gives 0 here, where a plain subtraction would wrap to a
        // huge value.
        const uint64_t rows = r.imageExtent.height == 0 ? 0 : r.imageExtent.height - 1;
        const uint64_t planes = slices == 0 ? 0 : slices - 1;
        uint32_t* data = cmdBuffer->AllocateEmbeddedUserData(2 * slot + 8, slot, BindPointCompute, 0);
        // The range ends at the last element used instead of a full last row. One fragment, 4-byte
        // elements, a width of 64, a height of 16, a row pitch of 512 and one slice give 256 + 15
        // * 512 = 7936 bytes. The sum is done in 64 bits so that large pitches do not overflow.
        WriteBufferView(data, memory.GpuVirtAddr() + r.gpuMemoryOffset,
                        uint64_t{info.fragments} * e * width + planes * r.gpuMemoryDepthPitch +
                            rows * r.gpuMemoryRowPitch,
                        e, format, true);
        const uint32_t viewFlags =
            (imageIsDst ? ImageViewFlag::Written : 0) | ((flags & 1u) != 0 ? ImageViewFlag::PaddedExtent : 0);
        WriteImageView(data + slot, image, ViewTypeOf(image), format, r.imageSubres, 1, slices, viewFlags);
        // The pitches are passed in elements, so a 512-byte row of 4-byte elements becomes 128. x
        // and width are the adjusted values from above, matching the format of both views.
        const uint32_t constants[8] = {
            x,     r.imageOffset.y,      r.imageOffset.z,     static_cast<uint32_t>(r.gpuMemoryRowPitch / e),
            width, r.imageExtent.height, r.imageExtent.depth, static_cast<uint32_t>(r.gpuMemoryDepthPitch / e)};
        std::memcpy(data + 2 * slot, constants, sizeof constants);
        cmdBuffer->CmdDispatch(GroupsFor(width, gx), GroupsFor(r.imageExtent.height, gy), GroupsFor(slices, gz));
    }
    // The windows are closed after the last piece has been dispatched, and then the client's
    // compute pipeline and user data are put back.
    if (split) {
        cmdBuffer->EndTransferWindows();
    }
    cmdBuffer->CmdRestoreComputeState(SaveComputePipelineAndUserData);
}

} // namespace GfxIp

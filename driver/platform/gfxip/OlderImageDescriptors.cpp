// Image-view and fragment-mask descriptors of the older generations (graphics
// levels 1-4): eight words each, in the tiled layout's terms (tile index and
// swizzle per subresource).
#include "core/ColorExport.h"
#include "core/Device.h"
#include "core/NumericConversions.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/ImageDescriptorFields.h"
#include "gfxip/ViewImage.h"

namespace Ardo1 {

using GfxIp::FmaskViewInfo;
using GfxIp::FormatInfoOf;
using GfxIp::ImageDescriptorDwords;
using GfxIp::ImageViewInfo;
using GfxIp::ViewImage;
using GfxIp::ViewSubresource;
using ::Platform::FloorLog2;
using namespace GfxIp::FormatProperty;

namespace {

// Depth views are kept out of the direct path below, so they go through mip 0 and the level
// fields.
constexpr uint32_t AspectDepth = 1;

// Adds one and clears the low bit: 5 becomes 6, while 6 stays 6.
uint32_t RoundUpEven(uint32_t value) { return (value + 1) & ~1u; }

// Fills one descriptor by OR-ing fields into words cleared first, so a null image or a failed
// subresource lookup returns early and leaves all words zero. Nothing reports the failure to the
// caller.
void WriteImageView(const ::Platform::Device* device, const ImageViewInfo& v, uint32_t* d) {
    for (uint32_t i = 0; i < ImageDescriptorDwords; ++i) {
        d[i] = 0;
    }
    const auto* image = static_cast<const ViewImage*>(v.image);
    if (image == nullptr) {
        return;
    }
    const GfxIp::BlitImageInfo& info = image->Info();
    const ::Platform::FormatInfo& imageFormat = FormatInfoOf(info.format.format);
    const ::Platform::FormatInfo& viewFormat = FormatInfoOf(v.format);
    const GfxIp::HwSettings& settings = GfxIp::SettingsOf(::Platform::GfxIpFamilyOlder, device);
    const bool is3d = info.imageType == GfxIp::ImageType3d;
    const bool planar = (imageFormat.properties & Planar) != 0;
    const bool imageBlocky = (imageFormat.properties & BlockCompressed) != 0;

    // 1: one mip of a colour or stencil view is addressed directly.
    const bool direct = v.mipCount == 1 && !imageBlocky && v.aspect != AspectDepth;
    // By default the address is that of mip 0 at the base slice, and the level fields choose the
    // mips. The last level is inclusive: base mip 2 with three mips ends at 4.
    GfxIp::Subresource lookup = {v.aspect, 0, v.baseSlice};
    uint32_t baseArray = v.baseSlice;
    uint32_t baseLevel = v.baseMip;
    uint32_t lastLevel = v.baseMip + v.mipCount - 1;
    bool evenWidths = false;
    if (direct) {
        // The address now points at the viewed mip itself, so the level fields must both be 0. For
        // base mip 3 the extents below are also those of mip 3. The slice stays in the base array
        // field, so the lookup uses slice 0.
        lookup = {v.aspect, v.baseMip, 0};
        baseLevel = lastLevel = 0;
        evenWidths =
            (imageFormat.properties & MacroPixelPacked) != 0 && (viewFormat.properties & MacroPixelPacked) == 0;
        // With one slice of a planar image the slice moves into the address instead. The base
        // array has to drop to 0 then, or the slice would be counted twice.
        if (planar && v.sliceCount == 1) {
            lookup.arraySlice = v.baseSlice;
            baseArray = 0;
        }
    }
    ViewSubresource sub = {};
    if (!image->Subresource(lookup, &sub)) {
        return;
    }
    const ::Platform::FormatInfo& subFormat = FormatInfoOf(sub.format.format);

    // 2: the extent.
    uint32_t width = sub.extent.width;
    uint32_t height = sub.extent.height;
    uint32_t paddedWidth = sub.paddedExtent.width;
    uint32_t paddedHeight = sub.paddedExtent.height;
    // When the view's elements differ from the image's, sizes are counted in elements, not texels:
    // a compressed image viewed through an uncompressed format takes one view texel per block.
    if ((imageBlocky && (viewFormat.properties & BlockCompressed) == 0) ||
        viewFormat.bitsPerElement != subFormat.bitsPerElement) {
        width = sub.elementExtent.width;
        height = sub.elementExtent.height;
        paddedWidth = sub.paddedElementExtent.width;
        paddedHeight = sub.paddedElementExtent.height;
    }
    if (evenWidths) {
        width = RoundUpEven(width);
        paddedWidth = RoundUpEven(paddedWidth);
    }
    // One view element covers two elements of the packed image, so an image 1920 wide is viewed as
    // 960.
    if ((imageFormat.properties & YuvPacked) != 0 && (viewFormat.properties & YuvPacked) == 0 &&
        viewFormat.bitsPerElement == 2 * imageFormat.bitsPerElement) {
        width /= 2;
        paddedWidth /= 2;
    }
    bool padded = (v.flags & GfxIp::ImageViewFlag::PaddedExtent) != 0;
    // Several slices of a planar image step from plane to plane, so the height becomes the
    // distance between the first two planes in rows: 16384 bytes apart at 256 bytes per row gives
    // 64. The padded extent is then forced, because only it carries this height. The zero test
    // guards the division.
    if (planar && v.sliceCount > 1 && image->PlaneCount() >= 2) {
        const uint64_t rowBytes = uint64_t{subFormat.bitsPerElement / 8} * paddedWidth;
        if (rowBytes != 0) {
            paddedHeight = static_cast<uint32_t>((image->Plane(1).offset - image->Plane(0).offset) / rowBytes);
        }
        padded = true;
    }
    const uint32_t w = padded ? paddedWidth : width;
    const uint32_t h = padded ? paddedHeight : height;

    // 3-4: address, LOD and formats.
    uint64_t memory = 0;
    // An unbound image gets base 0, without even the swizzle. Otherwise the base counts units of
    // 256 bytes and the tile swizzle is OR-ed into its low bits, which relies on those bits being
    // clear in the address.
    const bool bound = image->GpuAddress(&memory);
    const uint64_t address = bound ? memory + sub.offset : 0;
    const uint64_t base = bound ? (address >> 8) | sub.tileSwizzle : 0;
    const uint32_t level = device->GetChipProperties().gfxIpLevel;
    const GfxIp::ImageFormat hw = GfxIp::ImageFormatOf(::Platform::GfxIpFamilyOlder, level, v.format);
    d[0] = static_cast<uint32_t>(base);
    // The low 32 bits of the base fill word 0 and the next 8 land here, so the base holds 40 bits,
    // which reaches 48-bit byte addresses.
    d[1] = (static_cast<uint32_t>(base >> 32) & 0xFFu) | GfxIp::MinLodField(v.minLod) << 8 |
           (hw.dataFormat & 0x3Fu) << 20 | (hw.numericFormat & 0xFu) << 26;

    // 5: extent and performance modifier.
    const uint32_t modifier =
        settings.forcedModifier ? 7 : GfxIp::PerformanceModifier(v.filterClass, settings.defaultFilterClass);
    // Extents are stored minus one in 14 bits: 1920 becomes 1919 and the largest is 16384. A zero
    // extent would wrap to 0x3FFF.
    d[2] = ((w - 1) & 0x3FFFu) | ((h - 1) & 0x3FFFu) << 14 | modifier << 28;

    // 6: selects, tile index, levels and type.
    const bool multisampled = info.samples > 1;
    uint32_t type = 0;
    // Only view type 1 has a separate multisampled form; an unknown view type leaves the field 0.
    switch (v.viewType) {
    case 0: type = 0xC; break;
    case 1: type = multisampled ? 0xF : 0xD; break;
    case 2: type = 0xA; break;
    case 3: type = 0xB; break;
    default: type = 0; break;
    }
    d[3] = GfxIp::ChannelSelects(v.swizzle) | (sub.tileIndex & 0x1Fu) << 20 | (info.mipLevels > 1 ? 1u << 25 : 0u) |
           GfxIp::AddressTranslationBit(device, address, 27) | type << 28;
    // The last-level bits have two meanings. Single-sampled images store the level range;
    // multisampled ones store the log2 of the fragment count there, so 4 fragments give 2, and the
    // base level stays 0.
    if (!multisampled) {
        d[3] |= (baseLevel & 0xFu) << 12 | (lastLevel & 0xFu) << 16;
    } else {
        d[3] |= (FloorLog2(info.fragments) & 0xFu) << 16;
    }

    // 7: depth, pitch, low bits.
    const uint32_t depth = is3d ? sub.extent.depth : (v.viewType == 3 ? info.arraySize / 6 : info.arraySize);
    // The pitch is the padded width even when the extent in word 2 is the unpadded one.
    d[4] = ((depth - 1) & 0x1FFFu) | ((paddedWidth - 1) & 0x3FFFu) << 13 | (v.lowBits & 0xFu) << 27;

    // 8: the slices.
    uint32_t first = baseArray;
    // Both ends are inclusive and count single slices, for view type 3 too: base 6 with six slices
    // gives 6 to 11. It starts from baseArray, not v.baseSlice, to respect a slice already folded
    // into the address.
    uint32_t last = baseArray + v.sliceCount - 1;
    // A 3D view may name its own range of depth slices, which replaces the array range.
    if (is3d && (v.flags & GfxIp::ImageViewFlag::SliceRange3d) != 0) {
        first = v.sliceOffset3d;
        last = v.sliceOffset3d + v.sliceCount3d - 1;
    }
    d[5] = (first & 0x1FFFu) | (last & 0x1FFFu) << 13;

    // 9-10: metadata.
    const bool shaderCompression = (image->Flags() & GfxIp::ViewImageFlag::ShaderCompression) != 0;
    // Without compressed metadata words 6 and 7 stay zero.
    if (sub.metadataCompressed) {
        const uint32_t swap =
            Formats::GetComponentSwap({v.format, {v.swizzle[0], v.swizzle[1], v.swizzle[2], v.swizzle[3]}});
        if (!shaderCompression && swap != 2 && swap != 3) {
            d[6] |= 1u << 22;
        }
        // Views flagged as written get neither the compression bit nor a metadata address.
        if ((v.flags & GfxIp::ImageViewFlag::Written) == 0) {
            // Bit 0 of the setting governs images with shader compression, bit 1 the others. When
            // the bit is set, compression is turned on only if the viewed mip is itself
            // compressed.
            const uint32_t keep = (settings.compressionWord >> (shaderCompression ? 0 : 1)) & 1u;
            // A second lookup is needed because sub may describe mip 0 rather than the base mip.
            ViewSubresource viewed = {};
            const bool viewedCompressed =
                image->Subresource({v.aspect, v.baseMip, v.baseSlice}, &viewed) && viewed.metadataCompressed;
            if (keep == 0 || viewedCompressed) {
                d[6] |= 1u << 21;
                const uint64_t metadata = shaderCompression
                                              ? (bound ? memory + image->MipMetadataOffset(lookup.mipLevel) : 0)
                                              : image->MetadataAddress(lookup);
                // The metadata address is also in units of 256 bytes, and only its low 32 bits are
                // stored.
                d[7] = static_cast<uint32_t>(metadata >> 8);
            }
        }
    }
}

} // namespace

// The output must have room for ImageDescriptorDwords words per view. A view that fails leaves a
// zeroed descriptor in its place and the loop goes on, so indices still match.
void WriteImageViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    const auto* v = static_cast<const ImageViewInfo*>(views);
    auto* d = static_cast<uint32_t*>(out);
    for (uint32_t i = 0; i < count; ++i, d += ImageDescriptorDwords) {
        WriteImageView(device, v[i], d);
    }
}

// The low bit of variants[i] picks one of the mask's two format words for view i; a null array
// means word 0 for every view.
void BuildFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views,
                               const uint32_t* variants, void* out) {
    (void)device;
    constexpr uint32_t FmaskNumericFormat = 4;
    const auto* v = static_cast<const FmaskViewInfo*>(views);
    auto* d = static_cast<uint32_t*>(out);
    for (uint32_t i = 0; i < count; ++i, d += ImageDescriptorDwords) {
        for (uint32_t k = 0; k < ImageDescriptorDwords; ++k) {
            d[k] = 0;
        }
        const auto* image = static_cast<const ViewImage*>(v[i].image);
        GfxIp::ViewFmask fmask = {};
        ViewSubresource first = {};
        // A view without an image, fragment mask or first subresource keeps its zeroed slot.
        if (image == nullptr || !image->Fmask(&fmask) || !image->Subresource({0, 0, 0}, &first)) {
            continue;
        }
        uint64_t memory = 0;
        // The mask has its own address but borrows the tile swizzle of the image's first
        // subresource.
        const uint64_t base = image->GpuAddress(&memory) ? (fmask.address >> 8) | first.tileSwizzle : 0;
        const uint32_t variant = variants != nullptr ? variants[i] & 1u : 0u;
        d[0] = static_cast<uint32_t>(base);
        d[1] = (static_cast<uint32_t>(base >> 32) & 0xFFu) | (fmask.formatWords[variant] & 0x3Fu) << 20 |
               FmaskNumericFormat << 26;
        d[2] = ((first.extent.width - 1) & 0x3FFFu) | ((first.extent.height - 1) & 0x3FFFu) << 14;
        static constexpr uint8_t kXY[4] = {2, 3, 0, 0};
        static constexpr uint8_t kX[4] = {2, 0, 0, 0};
        // A mask of 64 bits per element needs two channels to be read whole; smaller ones fit in
        // the first.
        const uint32_t selects = GfxIp::ChannelSelects(fmask.bitsPerElement == 64 ? kXY : kX);
        d[3] = selects | (fmask.tileIndex & 0x1Fu) << 20 | 0xDu << 28;
        // Unlike image views, the depth here is the view's slice count, and the pitch is the
        // mask's own.
        d[4] = ((v[i].sliceCount - 1) & 0x1FFFu) | ((fmask.pitch - 1) & 0x3FFFu) << 13;
        d[5] = (v[i].baseSlice & 0x1FFFu) | ((v[i].baseSlice + v[i].sliceCount - 1) & 0x1FFFu) << 13;
        // As with image views, a written view leaves the compression bit and the metadata address
        // at zero.
        if (fmask.colorMaskAddress != 0) {
            const bool written = (v[i].flags & GfxIp::ImageViewFlag::Written) != 0;
            d[6] = written ? 0u : 1u << 21;
            if (!written) {
                d[7] = static_cast<uint32_t>(fmask.colorMaskAddress >> 8);
            }
        }
    }
}

void WriteFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    BuildFmaskViewDescriptors(device, count, views, nullptr, out);
}

} // namespace Ardo1

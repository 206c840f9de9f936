// Image-view and fragment-mask descriptors of the newest generation: eight
// words each, read from the view record and the image's subresource, plane
// and metadata layout.
#include "core/ColorExport.h"
#include "core/Device.h"
#include "core/NumericConversions.h"
#include "gfxip/DescriptorRecords.h"
#include "gfxip/DescriptorWriters.h"
#include "gfxip/HwLayer.h"
#include "gfxip/ImageDescriptorFields.h"
#include "gfxip/ViewImage.h"

namespace Ardo4 {

using GfxIp::FmaskViewInfo;
using GfxIp::ImageViewInfo;
using GfxIp::ViewImage;
using GfxIp::ViewSubresource;

namespace {

constexpr uint32_t RawFormat = 72; // 32-bit one-channel unsigned integer
// Channel-select codes as the view's swizzle stores them; ComponentOrder only needs to know where
// X sits and whether Y is next to it.
constexpr uint32_t SelectX = 2;
constexpr uint32_t SelectY = 3;

using GfxIp::FormatInfoOf;
using GfxIp::ImageDescriptorDwords;
using ::Platform::FloorLog2;
using namespace GfxIp::FormatProperty;

// Derives the three-bit order code in the top of word 4 from the position of X, testing the last
// channel first so that it wins when X occurs more than once. Y only separates the two orders that
// share an X position at either end: {2, 3, 4, 5} gives 0, {4, 3, 2, 5} gives 4, and {2, 2, 2, 2}
// gives 3. A swizzle without X also gives 0.
uint32_t ComponentOrder(const uint8_t s[4]) {
    if (s[3] == SelectX) {
        return s[2] == SelectY ? 2 : 3;
    }
    if (s[0] == SelectX) {
        return s[1] == SelectY ? 0 : 1;
    }
    if (s[1] == SelectX) {
        return 5;
    }
    if (s[2] == SelectX) {
        return 4;
    }
    return 0;
}

// Word 5 bits 26-27: bit 26 always, bit 27 for address configurations with
// either of two fields non-zero.
uint32_t AddressBits(uint32_t addrConfig) {
    // An addrConfig of 1 << 19 has a non-zero first field, so the result is 0x0C000000; with both
    // fields zero it is 0x04000000.
    const bool wide = ((addrConfig >> 19) & 3u) != 0 || ((addrConfig >> 26) & 3u) != 0;
    return 1u << 26 | (wide ? 1u << 27 : 0u);
}

uint32_t Clamp(uint32_t value, uint32_t low, uint32_t high) {
    return value < low ? low : (value > high ? high : value);
}

// Fills one eight-word record. All words are zeroed first, so a null image or a failed subresource
// lookup leaves an all-zero descriptor. Later steps OR into words that earlier steps assigned
// (words 1, 3 and 6), so their order matters.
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
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    const GfxIp::HwSettings& settings = GfxIp::SettingsOf(::Platform::GfxIpFamilyNewest, device);
    const bool is3d = info.imageType == GfxIp::ImageType3d;
    const bool planar = (imageFormat.properties & Planar) != 0;

    // 1-2: which subresource describes the view.
    const bool packed = !is3d && info.mipLevels >= 2 && (imageFormat.properties & MacroPixelPacked) != 0 &&
                        (imageFormat.properties & YuvPacked) == 0 && v.format == RawFormat;
    // Packed views halve the width: a shift, as a division by a variable
    // stalls the whole descriptor.
    const uint32_t halve = packed ? 1 : 0;
    bool padded = packed || (v.flags & GfxIp::ImageViewFlag::PaddedExtent) != 0;
    uint32_t baseMip = v.baseMip;
    uint32_t mipCount = v.mipCount;
    // Mip 0, slice 0 is the default, so the descriptor states the extent of the whole chain and
    // the hardware picks the level and slice. The two cases below move the lookup itself, and with
    // it the base address.
    GfxIp::Subresource lookup = {v.aspect, 0, 0};
    uint32_t baseArray = v.baseSlice;
    if (packed) {
        // The lookup goes to the tail level even when the view starts before it. A view starting
        // inside the tail is then renumbered, because the address already points there: with a
        // tail of 3, base level 5 becomes level 0 with one level, while base level 1 stays as it
        // is.
        const uint32_t tail = image->FirstMipTailLevel();
        lookup.mipLevel = tail;
        lookup.arraySlice = v.baseSlice;
        if (baseMip >= tail) {
            baseMip = 0;
            mipCount = 1;
        }
    }
    // A single plane is addressed through its own offset, so the base array index drops to 0;
    // keeping it would apply the slice a second time.
    if (planar && v.sliceCount == 1) {
        lookup.arraySlice = v.baseSlice;
        baseArray = 0;
    }
    if (is3d && (v.flags & GfxIp::ImageViewFlag::SliceRange3d) != 0) {
        baseArray = v.sliceOffset3d;
    }
    ViewSubresource sub = {};
    if (!image->Subresource(lookup, &sub)) {
        return;
    }
    const ::Platform::FormatInfo& subFormat = FormatInfoOf(sub.format.format);

    // 3: the extent the descriptor states.
    uint32_t width = sub.extent.width >> halve;
    uint32_t height = sub.extent.height;
    uint32_t paddedWidth = sub.paddedExtent.width >> halve;
    uint32_t paddedHeight = sub.paddedExtent.height;
    const bool imageBlocky = (imageFormat.properties & BlockCompressed) != 0;
    const bool viewBlocky = (viewFormat.properties & BlockCompressed) != 0;
    bool widthFromExtent = false;
    // When element sizes differ, the extent is counted in elements instead of texels. This
    // overwrites the halved widths from above. Two block-compressed formats are left out, as both
    // already measure in blocks of texels.
    if (viewFormat.bitsPerElement != subFormat.bitsPerElement && !(imageBlocky && viewBlocky)) {
        width = sub.elementExtent.width;
        height = sub.elementExtent.height;
        paddedWidth = sub.paddedElementExtent.width;
        paddedHeight = sub.paddedElementExtent.height;
        padded = true;
    } else if (imageBlocky && !viewBlocky) {
        // Equal-sized plain view of compressed blocks: the element count is scaled up by the base
        // level, then held between the exact and the padded count. With 5 elements, a padded count
        // of 16 and base level 2, 5 << 2 is 20 and becomes 16; at level 0 it stays 5. The test
        // against 32 keeps the shift defined.
        paddedWidth = Clamp(baseMip < 32 ? sub.elementExtent.width << baseMip : sub.paddedElementExtent.width,
                            sub.elementExtent.width, sub.paddedElementExtent.width);
        paddedHeight = Clamp(baseMip < 32 ? sub.elementExtent.height << baseMip : sub.paddedElementExtent.height,
                             sub.elementExtent.height, sub.paddedElementExtent.height);
        padded = true;
    }
    // One view element spans two image elements here, so a padded width of 1920 becomes 960, and
    // the pitch must later follow this width instead of the plane's.
    if ((imageFormat.properties & YuvPacked) != 0 && (viewFormat.properties & YuvPacked) == 0 &&
        viewFormat.bitsPerElement == 2 * imageFormat.bitsPerElement) {
        width /= 2;
        paddedWidth /= 2;
        widthFromExtent = true;
    }
    // A view over several planes reaches plane 1 as its second slice, so the padded height is
    // chosen to make one slice end where plane 1 begins. With one byte per element, a padded width
    // of 2048 and planes 2228224 bytes apart, the height is 1088. This needs plane 1 to lie after
    // plane 0; a zero row size keeps the height as it was.
    if (planar && v.sliceCount > 1 && image->PlaneCount() >= 2) {
        const uint64_t rowBytes = uint64_t{subFormat.bitsPerElement / 8} * paddedWidth;
        if (rowBytes != 0) {
            paddedHeight = static_cast<uint32_t>((image->Plane(1).offset - image->Plane(0).offset) / rowBytes);
        }
        padded = true;
        widthFromExtent = true;
    }
    const uint32_t w = padded ? paddedWidth : width;
    const uint32_t h = padded ? paddedHeight : height;

    // 4: the base address.
    uint64_t memory = 0;
    uint64_t base = 0;
    // Without a GPU address the base stays 0, yet the remaining words are still written.
    if (image->GpuAddress(&memory)) {
        if (planar && v.sliceCount == 1) {
            base = (memory + sub.offset) >> 8;
        } else if (packed) {
            // Addresses count in 256-byte units, and the tile swizzle is ORed into the low bits of
            // that count. The single-plane case above leaves the swizzle out.
            base = ((memory + sub.offset) >> 8) | sub.tileSwizzle;
        } else if (lookup.mipLevel == 0 && lookup.arraySlice == 0) {
            base = ((memory + sub.offset) >> 8) | sub.tileSwizzle;
        } else {
            ViewSubresource first = {};
            if (image->Subresource({v.aspect, 0, 0}, &first)) {
                base = ((memory + first.offset) >> 8) | first.tileSwizzle;
            }
        }
    }
    d[0] = static_cast<uint32_t>(base);
    // Word 1 takes eight more address bits, so both words together cover a 48-bit byte address.
    d[1] = static_cast<uint32_t>(base >> 32) & 0xFFu;

    // 5: LOD and formats.
    const GfxIp::ImageFormat hw = GfxIp::ImageFormatOf(::Platform::GfxIpFamilyNewest, chip.gfxIpLevel, v.format);
    // Ten bits: data format in 0-5, numeric format in 6-9. The overrides below rely on this split.
    uint32_t formats = (hw.dataFormat & 0x3Fu) | (hw.numericFormat & 0xFu) << 6;
    // Looks at the format the image was created with, not the view's, in the column for its
    // tiling. A missing table or a format beyond it counts as unsupported.
    auto depthFeature = [&] {
        const ::Platform::FormatSupport* features = device->FormatSupportTable();
        if (features == nullptr || info.format.format >= ::Platform::FormatCount) {
            return false;
        }
        const ::Platform::FormatSupport& f = features[info.format.format];
        return ((info.tiling == 0 ? f.linear : f.optimal) & (1u << 10)) != 0;
    };
    if ((image->Flags() & GfxIp::ViewImageFlag::RawView) != 0 && Formats::HaveSameLayout(v.format, RawFormat) &&
        !(sub.metadataCompressed && settings.compressedViews)) {
        // Replaces both format fields at once, while the depth case below swaps only the data
        // format and keeps the numeric one.
        formats = 0x14 | 7u << 6;
    } else if (viewFormat.bitsPerElement >= 8 && viewFormat.bitsPerElement <= 15 &&
               (imageFormat.numericFormat == ::Platform::NumericDepthStencil || depthFeature()) &&
               image->HasDepthMetadata()) {
        formats = (formats & ~0x3Fu) | (imageFormat.bitCount[0] != 16 ? 0x3Cu : 0x3Bu);
    }
    d[1] |= GfxIp::MinLodField(v.minLod) << 8 | formats << 20;

    // 6: extent and performance modifier.
    d[2] = ((w - 1) & 0x3FFFu) | ((h - 1) & 0x3FFFu) << 14 |
           GfxIp::PerformanceModifier(v.filterClass, settings.defaultFilterClass) << 28;

    // 7: selects, swizzle mode, levels and type.
    const GfxIp::ViewPlane plane = image->Plane(ViewImage::PlaneOf(v.aspect));
    uint32_t viewType = v.viewType;
    // A view of type 0 takes on the image's type 1, which changes only the type code; the sample
    // index further down still tests the view's own type.
    if (viewType == 0 && image->ViewType() == 1) {
        viewType = 1;
    }
    const bool multisampled = info.samples > 1;
    uint32_t type = 0;
    switch (viewType) {
    case 0: type = 0xC; break;
    case 1:
    case 4: type = multisampled ? 0xF : 0xD; break;
    case 2: type = 0xA; break;
    case 3: type = 0xB; break;
    default: type = 0; break;
    }
    d[3] = GfxIp::ChannelSelects(v.swizzle) | (plane.swizzleMode & 0x1Fu) << 20 | type << 28;
    // Levels are absolute: base level 2 with three levels stores 2 and 4. Multisampled images have
    // the last-level field reused for the fragment count, so 8 fragments store 3.
    if (!multisampled) {
        d[3] |= (baseMip & 0xFu) << 12 | ((baseMip + mipCount - 1) & 0xFu) << 16;
    } else {
        d[3] |= (FloorLog2(info.fragments) & 0xFu) << 16;
    }

    // 8: depth or last slice, pitch, component order.
    uint32_t last;
    if (is3d) {
        // A slice range is given in slices of the base level and scaled back to level 0: offset 4
        // with 2 slices at level 1 gives (6 << 1) - 1 = 11.
        last = (v.flags & GfxIp::ImageViewFlag::SliceRange3d) != 0
                   ? ((v.sliceOffset3d + v.sliceCount3d) << (baseMip & 31)) - 1
                   : sub.extent.depth - 1;
    } else {
        last = v.baseSlice + v.sliceCount - 1;
    }
    uint32_t pitch = plane.useSecondPitch ? plane.secondPitch : plane.pitch;
    if (packed && !plane.useSecondPitch) {
        pitch /= 2;
    }
    // Must come after the plane's pitch is chosen, as it overrides it: the extent was rewritten in
    // step 3 and the plane's own pitch no longer matches.
    if (widthFromExtent) {
        pitch = plane.useSecondPitch ? h : w;
    }
    d[4] = (last & 0x1FFFu) | ((pitch - 1) & 0xFFFFu) << 13 | ComponentOrder(v.swizzle) << 29;

    // 9: base array, sample index, address bits, levels.
    const uint32_t sampleField = v.viewType == 4 ? FloorLog2(v.samples) + 1 : 0;
    // Counts the levels of the whole image, unlike the view's range in word 3.
    const uint32_t levels = multisampled ? FloorLog2(info.fragments) : info.mipLevels - 1;
    const uint32_t addressBits = AddressBits(chip.newest.addrConfig);
    d[5] = (baseArray & 0x1FFFu) | (sampleField & 0xFu) << 13 | addressBits | (levels & 0xFu) << 28;

    // 10-11: metadata.
    d[6] = v.lowBits & 0xFu;
    const bool written = (v.flags & GfxIp::ImageViewFlag::Written) != 0;
    if (sub.metadataCompressed) {
        // Only views that aren't written to get bit 21 and a metadata address; for written views
        // word 7 stays zero.
        d[6] |= (written ? 0u : 1u << 21);
        const uint32_t swap =
            Formats::GetComponentSwap({v.format, {v.swizzle[0], v.swizzle[1], v.swizzle[2], v.swizzle[3]}});
        if ((image->Flags() & GfxIp::ViewImageFlag::ShaderCompression) == 0 && swap != 2 && swap != 3) {
            d[6] |= 1u << 22;
        }
        if (!written) {
            d[7] = static_cast<uint32_t>(image->MetadataAddress(lookup) >> 8) | image->MetadataSwizzle();
            d[5] |= addressBits;
        }
    }
}

} // namespace

// Writes the records back to back, so out needs count times eight words. A view that can't be
// described yields a zero record and doesn't stop the others.
void WriteImageViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    const auto* v = static_cast<const ImageViewInfo*>(views);
    auto* d = static_cast<uint32_t*>(out);
    for (uint32_t i = 0; i < count; ++i, d += ImageDescriptorDwords) {
        WriteImageView(device, v[i], d);
    }
}

// Builds fragment-mask records for level 5 only. The optional variants array picks, by its lowest
// bit, one of two format words for each view; without it the first is used. Any other level, a
// null image or an image with no fragment mask gives a zero record.
void BuildFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views,
                               const uint32_t* variants, void* out) {
    const auto* v = static_cast<const FmaskViewInfo*>(views);
    auto* d = static_cast<uint32_t*>(out);
    const ::Platform::ChipProperties& chip = device->GetChipProperties();
    for (uint32_t i = 0; i < count; ++i, d += ImageDescriptorDwords) {
        for (uint32_t k = 0; k < ImageDescriptorDwords; ++k) {
            d[k] = 0;
        }
        const auto* image = static_cast<const ViewImage*>(v[i].image);
        GfxIp::ViewFmask fmask = {};
        ViewSubresource first = {};
        if (chip.gfxIpLevel != 5 || image == nullptr || !image->Fmask(&fmask) ||
            !image->Subresource({0, 0, 0}, &first)) {
            continue;
        }
        uint64_t memory = 0;
        if (image->GpuAddress(&memory)) {
            d[0] = static_cast<uint32_t>(fmask.address >> 8) | fmask.swizzle;
        }
        const uint32_t variant = variants != nullptr ? variants[i] & 1u : 0u;
        // Clears bits 8-19, the place where image views keep their minimum LOD.
        d[1] = fmask.formatWords[variant] & ~0x000FFF00u;
        d[2] = ((first.extent.width - 1) & 0x3FFFu) | ((first.extent.height - 1) & 0x3FFFu) << 14;
        d[3] = (fmask.bitsPerElement == 64 ? 0x2Cu : 4u) | (fmask.swizzleMode & 0x1Fu) << 20 |
               (image->Info().arraySize > 1 ? 0xDu : 9u) << 28;
        d[4] = ((v[i].baseSlice + v[i].sliceCount - 1) & 0x1FFFu) | ((fmask.pitch - 1) & 0xFFFFu) << 13;
        const uint32_t addressBits = AddressBits(chip.newest.addrConfig);
        d[5] = (v[i].baseSlice & 0x1FFFu) | addressBits;
        // Follows the same rule as the image's metadata: the address is given only to views that
        // aren't written to.
        if (fmask.colorMaskAddress != 0) {
            const bool written = (v[i].flags & GfxIp::ImageViewFlag::Written) != 0;
            d[6] = written ? 0u : 1u << 21;
            if (!written) {
                d[7] = static_cast<uint32_t>(fmask.colorMaskAddress >> 8) | fmask.colorMaskSwizzle;
                d[5] |= addressBits;
            }
        }
    }
}

void WriteFmaskViewDescriptors(const ::Platform::Device* device, uint32_t count, const void* views, void* out) {
    BuildFmaskViewDescriptors(device, count, views, nullptr, out);
}

} // namespace Ardo4

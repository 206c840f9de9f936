/*
 * Turns one mip level and a slice or depth range of an image into ready-made context-register
 * packets for a colour target. The constructor writes the packet headers for slot 0, InitRegisters
 * fills in the values, and FillAddresses adds the base address if the caller asked for it and
 * memory is bound. WriteCommands works on a stack copy, which it moves to the wanted slot and
 * gives an address if none was baked in, so one view can serve several slots. UpdateFastClearState
 * runs apart from this and passes the view's range to the image.
 */
#include "newest/ColorTargetView.h"

#include "core/ColorExport.h"
#include "core/Device.h"
#include "core/Formats.h"
#include "core/Pm4Packet.h"
#include "gfxip/ViewImage.h"
#include "newest/CmdStream.h"
#include "gfxip/HwFormatTable.h"
#include "newest/Packets.h"
#include "newest/Settings.h"

#include <bit>
#include <cstring>

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

// Dword positions in the register image.
constexpr uint32_t kBasePacket = 0;
constexpr uint32_t kInfoPacket = 6;
constexpr uint32_t kAttribPacket = 10;
constexpr uint32_t kWindowPacket = 22;
constexpr uint32_t kPitchPacket = 26;
// Registers 0x318-0x31B, the info value, 0x31D-0x326, 0x90-0x91, 0x1E8.
constexpr uint32_t kReg318 = 2;
constexpr uint32_t kReg31A = 4;
constexpr uint32_t kReg31B = 5;
constexpr uint32_t kInfoValue = 9;
constexpr uint32_t kReg31D = 12;
constexpr uint32_t kReg90 = 24;
constexpr uint32_t kReg91 = 25;
constexpr uint32_t kReg1E8 = 28;

// Format property bits of the platform's format table.
constexpr uint32_t kBlockCompressed = 1u << 1;
constexpr uint32_t kPlanarSlices = 1u << 3;
constexpr uint32_t kPackedPairs = 1u << 4;
// Optimal-tiling capability bit of formats whose normalised kinds blend.
constexpr uint32_t kBlendCapability = 1u << 9;

// Rounds down, so 6 gives 2 and 8 gives 3; zero is caught first because 31 minus its 32 leading
// zeros would wrap.
uint32_t Log2(uint32_t v) { return v <= 1 ? 0 : 31 - static_cast<uint32_t>(std::countl_zero(v)); }

const ::Platform::FormatInfo& InfoOf(uint32_t format) {
    static const ::Platform::FormatInfo none = {};
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    return info != nullptr ? *info : none;
}

bool NormalisedOrSrgb(uint32_t numeric) {
    return numeric == ::Platform::NumericUnorm || numeric == ::Platform::NumericSnorm ||
           numeric == ::Platform::NumericSrgb;
}

} // namespace

ColorTargetView::ColorTargetView(const ::Platform::Device* device, const Settings& settings,
                                 const GfxIp::ColorTargetViewCreateInfo& info,
                                 const GfxIp::ColorTargetViewInternalInfo& internal)
    : viewImage_(static_cast<const GfxIp::ViewImage*>(info.image)), format_(info.format.format), aspect_(info.aspect),
      mip_(info.mipLevel) {
    if ((internal.flags & 1u) != 0) {
        flags_ |= FlagInternal;
    }
    const GfxIp::BlitImageInfo& image = viewImage_->Info();
    const bool oneDAs2d = image.imageType == GfxIp::ImageType1d && settings.h648332656;
    if (image.imageType == GfxIp::ImageType3d && !oneDAs2d) {
        zOffset_ = info.baseSlice;
        zRange_ = info.sliceCount;
    } else {
        firstSlice_ = info.baseSlice;
        sliceCount_ = info.sliceCount;
    }

    // The second header argument counts the dwords that follow: 5 is the register offset plus the
    // four values 0x318 to 0x31B. The position constants above rest on these sizes and must move
    // with them.
    image_[kBasePacket] = Type3Header(OpSetContextReg, 5);
    image_[kBasePacket + 1] = RegBase;
    image_[kInfoPacket] = Type3Header(OpContextRegRmw, 3);
    image_[kInfoPacket + 1] = RegInfo;
    // Bits 20 to 25 are clear in this mask, so the read-modify-write leaves them as they stand in
    // the register.
    image_[kInfoPacket + 2] = InfoMask;
    image_[kAttribPacket] = Type3Header(OpSetContextReg, 11);
    image_[kAttribPacket + 1] = RegAttrib;
    image_[kWindowPacket] = Type3Header(OpSetContextReg, 3);
    image_[kWindowPacket + 1] = RegWindow;
    image_[kPitchPacket] = Type3Header(OpSetContextReg, 2);
    image_[kPitchPacket + 1] = RegPitch;
    InitRegisters(device, settings, info);
    // A failure here is not an error: while the flag is unset, WriteCommands looks the address up
    // again for its own copy, so a view may be created before its image has memory.
    if ((info.flags & (CreateBufferView | CreateBakeAddresses)) != 0 && FillAddresses(image_)) {
        flags_ |= FlagAddressesFilled;
    }
}

void ColorTargetView::InitRegisters(const ::Platform::Device* device, const Settings& settings,
                                    const GfxIp::ColorTargetViewCreateInfo& info) {
    const GfxIp::BlitImageInfo& image = viewImage_->Info();
    const HwFormatRow& hw = HwFormatOf(info.format.format);
    const ::Platform::FormatInfo& viewFormat = InfoOf(info.format.format);
    const uint32_t numeric = viewFormat.numericFormat;
    // Without a device, or for a format past the table, the view counts as not blendable, which
    // sets bit 16 and keeps bit 15 clear.
    const ::Platform::FormatSupport* support = device != nullptr ? device->FormatSupportTable() : nullptr;
    const bool blendCapable = support != nullptr && info.format.format < HwFormatCount &&
                              (support[info.format.format].optimal & kBlendCapability) != 0;

    uint32_t colorInfo = (hw.colorFormat & 0x1F) << 2 | (hw.colorNumberType & 7) << 8 |
                         (Formats::GetComponentSwap(info.format) & 3) << 11 | 1u << 17;
    if (blendCapable && NormalisedOrSrgb(numeric)) {
        colorInfo |= 1u << 15;
    }
    if (!blendCapable) {
        colorInfo |= 1u << 16;
    }
    if (!NormalisedOrSrgb(numeric)) {
        colorInfo |= 1u << 18;
    }
    image_[kInfoValue] = colorInfo;

    const uint32_t plane = GfxIp::ViewImage::PlaneOf(aspect_);
    // s is the viewed mip at the first slice and b is mip 0 of slice 0; the size in 0x31A comes
    // from b, while the extent in 0x91 comes from s.
    GfxIp::ViewSubresource s = {};
    GfxIp::ViewSubresource b = {};
    viewImage_->Subresource({aspect_, mip_, firstSlice_}, &s);
    viewImage_->Subresource({aspect_, 0, 0}, &b);
    const ::Platform::FormatInfo& subFormat = InfoOf(s.format.format);
    const ::Platform::FormatInfo& imageFormat = InfoOf(image.format.format);
    // A block-compressed image, or a view whose elements differ in size from the image's, is
    // measured in elements: a 256x256 image of 4x4 blocks counts as 64x64 here.
    const bool elements =
        (imageFormat.properties & kBlockCompressed) != 0 || viewFormat.bitsPerElement != subFormat.bitsPerElement;
    uint32_t baseWidth = elements ? b.elementExtent.width : b.extent.width;
    uint32_t baseHeight = elements ? b.elementExtent.height : b.extent.height;
    uint32_t mipWidth = elements ? s.elementExtent.width : s.extent.width;
    uint32_t mipHeight = elements ? s.elementExtent.height : s.extent.height;
    bool adjusted = false;
    // Two neighbouring elements become one view element, such as 16-bit elements seen through a
    // 32-bit format, so a width of 1920 is programmed as 960 and the height stays.
    if ((subFormat.properties & kPackedPairs) != 0 && (viewFormat.properties & kPackedPairs) == 0 &&
        viewFormat.bitsPerElement == 2 * subFormat.bitsPerElement) {
        baseWidth /= 2;
        mipWidth /= 2;
        adjusted = true;
    } else if ((imageFormat.properties & kPlanarSlices) != 0 && (info.sliceCount > 1 || info.baseSlice > 0)) {
        GfxIp::ViewSubresource next = {};
        baseWidth = b.paddedExtent.width;
        baseHeight = b.paddedExtent.height;
        // The height becomes the distance between two slices in rows, which also covers whatever
        // lies between them: 3317760 bytes at one byte per element and a padded width of 2048 make
        // 1620 rows. If slice 1 cannot be queried, the padded height stands.
        const uint32_t bytes = subFormat.bitsPerElement / 8;
        if (viewImage_->Subresource({aspect_, 0, 1}, &next) && bytes != 0 && baseWidth != 0) {
            baseHeight = static_cast<uint32_t>((next.offset - b.offset) / bytes / baseWidth);
        }
        adjusted = true;
    }

    const bool is3d = image.imageType == GfxIp::ImageType3d;
    const uint32_t depthOrSlices = is3d ? image.extent.depth : image.arraySize;
    const bool fourComponents = viewFormat.componentCount == 4;
    bool noW = fourComponents;
    for (uint8_t selector : info.format.swizzle) {
        noW = noW && selector != ::Platform::SwizzleW;
    }
    const GfxIp::ViewPlane layout = viewImage_->Plane(plane);
    const uint32_t imageType = image.imageType == GfxIp::ImageType1d && settings.h648332656 ? 1u : image.imageType;
    image_[kReg31D] = ((depthOrSlices - 1) & 0x7FF) | (Log2(image.samples) & 7) << 12 |
                      (Log2(image.fragments) & 3) << 15 | (noW ? 1u << 17 : 0u) | (layout.swizzleMode & 0x1F) << 18 |
                      (imageType & 3) << 28;

    image_[kReg31A] =
        ((baseHeight - 1) & 0x3FFF) | ((baseWidth - 1) & 0x3FFF) << 14 | ((image.mipLevels - 1) & 0xF) << 28;
    // For a 3D image without the ZRange flag, firstSlice_ is still zero because the constructor
    // filled the depth range instead, so the range starts at depth 0.
    const uint32_t first =
        is3d && (info.flags & GfxIp::ColorTargetViewCreateInfo::ZRange) != 0 ? zOffset_ : firstSlice_;
    const uint32_t count = is3d ? zRange_ : sliceCount_;
    // The range is stored as first and last, both inclusive: a start of 2 with a count of 3 gives
    // 2 and 4.
    image_[kReg31B] = (first & 0x7FF) | ((first + count - 1) & 0x7FF) << 13 | (mip_ & 0xF) << 24;
    image_[kReg90] = 0x80000000u;
    image_[kReg91] = (mipWidth & 0x7FFF) | (mipHeight & 0x7FFF) << 16;
    const uint32_t pitch = layout.useSecondPitch ? layout.secondPitch : layout.pitch;
    const uint32_t extent = adjusted ? (layout.useSecondPitch ? baseHeight : baseWidth) : pitch;
    image_[kReg1E8] = (extent - 1) & 0xFFFF;
}

bool ColorTargetView::FillAddresses(uint32_t* image) const {
    uint64_t memory = 0;
    GfxIp::ViewSubresource base = {};
    if (!viewImage_->GpuAddress(&memory) || !viewImage_->Subresource({aspect_, 0, 0}, &base)) {
        return false;
    }
    // The register holds the address in 256-byte units, with the tile swizzle merged in. The
    // address is that of mip 0 and slice 0, since 0x31B selects the mip and slices.
    image[kReg318] = static_cast<uint32_t>((memory + base.offset) >> 8) | base.tileSwizzle;
    return true;
}

uint32_t* ColorTargetView::WriteCommands(uint32_t slot, GfxIp::ImageLayout, CmdStream& stream, uint32_t* space) const {
    uint32_t copy[ImageDwords];
    std::memcpy(copy, image_, sizeof copy);
    // Registers 0x318 to 0x326 are 15 per slot, while the pitch registers are adjacent: slot 2
    // starts at 0x336 and has its pitch at 0x1EA. The window packet is not moved, so slots share
    // those registers.
    if (slot > 0) {
        copy[kBasePacket + 1] += SlotStride * slot;
        copy[kInfoPacket + 1] += SlotStride * slot;
        copy[kAttribPacket + 1] += SlotStride * slot;
        copy[kPitchPacket + 1] += slot;
    }
    if ((flags_ & FlagAddressesFilled) == 0) {
        FillAddresses(copy);
    }
    return stream.WriteCommands(PlainDwords, copy, space);
}

void ColorTargetView::UpdateFastClearState(GfxIp::ImageLayout layout, CmdStream& stream) const {
    // A single layout bit outside the compressed layouts is enough to skip the update.
    if (viewImage_ == nullptr || !viewImage_->HasFastClearState() || (layout & ~viewImage_->CompressedLayouts()) != 0) {
        return;
    }
    const ::Platform::SubresRange range{aspect_, mip_, 1, firstSlice_, sliceCount_};
    viewImage_->WriteFastClearState(range, (flags_ & FlagInternal) == 0, stream);
}

} // namespace Ardo4

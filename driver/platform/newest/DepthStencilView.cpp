/*
 * Builds, once per view, a block of register packets that binds one mip level and slice range of a
 * depth and/or stencil image, then copies that block into a command stream at each bind. The kRuns
 * table fixes the block's layout: the constructor writes packet headers from it and PositionOf
 * finds a register's dword by it. InitRegisters fills in what depends on the image and settings.
 * WriteCommands adjusts a local copy for the two layouts and, unless addresses were baked at
 * creation, for the image's memory, so the stored block never changes after construction.
 */
#include "newest/DepthStencilView.h"

#include "core/Device.h"
#include "core/Pm4Packet.h"
#include "gfxip/ViewImage.h"
#include "newest/CmdStream.h"
#include "gfxip/HwFormatTable.h"
#include "newest/Packets.h"
#include "newest/RegisterFilter.h"
#include "newest/Settings.h"

#include <bit>
#include <cstring>

namespace Ardo4 {

using ::Platform::Type3Header;

namespace {

// The packets of the image in order: first register and count; the last is
// the read-modify-write of 0xA003.
struct Run {
    // Counted from register 0xA000, which is the form the packets carry and PositionOf expects.
    uint32_t reg;
    uint32_t count;
};
// Each run takes two dwords for header and start register, then its values: 0x00E starts at dword
// 0, 0x01A at 13 and 0x092 at 42. The ten runs end at dword 45, where the read-modify-write packet
// begins, so a change here must also change kRmwPacket, kRmwData and ImageDwords.
constexpr Run kRuns[] = {{0x00E, 11}, {0x01A, 2}, {0x002, 1}, {0x004, 4}, {0x2AF, 1},
                         {0x2B2, 1},  {0x000, 1}, {0x2DE, 1}, {0x00C, 2}, {0x092, 1}};
constexpr uint32_t kRmwPacket = 45;
constexpr uint32_t kRmwReg = 0x003;
constexpr uint32_t kRmwMask = 0x6400023F;
// Header, register and mask come before the data, so it lies at 45 + 3, the last of the 49 dwords.
constexpr uint32_t kRmwData = 48;

constexpr uint32_t kDepthAspect = 1;
constexpr uint32_t kStencilAspect = 2;
constexpr uint32_t kEngineBits = 0xFF000000u;

// Rounds down: 8 has 28 leading zeros and gives 3. Zero must take the early exit, since its 32
// leading zeros would wrap the subtraction.
uint32_t Log2(uint32_t v) { return v <= 1 ? 0 : 31 - static_cast<uint32_t>(std::countl_zero(v)); }

// 0 the aspect's metadata is of no use in the layout, 1 it stays valid, 2
// the aspect stays compressed.
uint32_t CompressionState(GfxIp::ImageLayout layout, uint32_t compressed, uint32_t valid) {
    // This test has to come first: a layout of 0 has no bits outside any mask and would otherwise
    // count as compressed.
    if ((layout & kEngineBits) == 0) {
        return 0;
    }
    if ((layout & ~compressed) == 0) {
        return 2;
    }
    return (layout & ~valid) == 0 ? 1 : 0;
}

} // namespace

uint32_t DepthStencilView::PositionOf(uint32_t reg) {
    uint32_t at = 0;
    for (const Run& run : kRuns) {
        if (reg >= run.reg && reg < run.reg + run.count) {
            // Skips the packet's header and start register. For 0x010 this is 0 + 2 + 2 = dword 4;
            // for 0x000, whose run starts at dword 32, it is 34.
            return at + 2 + (reg - run.reg);
        }
        at += 2 + run.count;
    }
    // ImageDwords is one past the end, so code that indexes the image with the result must ask
    // only for registers the block holds.
    return reg == kRmwReg ? kRmwData : ImageDwords;
}

DepthStencilView::DepthStencilView(const ::Platform::Device* device, const Settings& settings,
                                   const GfxIp::DepthStencilViewCreateInfo& info,
                                   const GfxIp::DepthStencilViewInternalInfo& internal)
    : viewImage_(static_cast<const GfxIp::ViewImage*>(info.image)), baseSlice_(info.baseSlice),
      sliceCount_(info.sliceCount) {
    const GfxIp::BlitImageInfo& image = viewImage_->Info();
    const ::Platform::FormatSupport* table = device != nullptr ? device->FormatSupportTable() : nullptr;
    // Without a device table, or with a format beyond it, neither aspect flag is set, and
    // FillAddresses then leaves the address registers at zero.
    if (table != nullptr && image.format.format < HwFormatCount) {
        const uint32_t caps =
            image.tiling == 0 ? table[image.format.format].linear : table[image.format.format].optimal;
        viewFlags_ |= (caps & CapabilityDepth) != 0 ? ViewHasDepth : 0u;
        viewFlags_ |= (caps & CapabilityStencil) != 0 ? ViewHasStencil : 0u;
    }
    viewFlags_ |= (info.flags & ReadOnlyDepth) != 0 ? ViewReadOnlyDepth : 0u;
    viewFlags_ |= (info.flags & ReadOnlyStencil) != 0 ? ViewReadOnlyStencil : 0u;
    viewFlags_ |= (info.flags & BakeAddresses) != 0 ? ViewBakeAddresses : 0u;
    // A single-aspect format uses its one subresource for both.
    const bool depth = (viewFlags_ & ViewHasDepth) != 0;
    const bool stencil = (viewFlags_ & ViewHasStencil) != 0;
    // With neither aspect known both subresources fall back to depth; a stencil-only format gives
    // stencil for both.
    const uint32_t depthAspect = depth || !stencil ? kDepthAspect : kStencilAspect;
    const uint32_t stencilAspect = stencil ? kStencilAspect : kDepthAspect;
    depthSubres_ = {depthAspect, info.mipLevel, 0};
    stencilSubres_ = {stencilAspect, info.mipLevel, 0};

    uint32_t at = 0;
    for (const Run& run : kRuns) {
        // The packet body is the start register plus the values, hence the count of one more.
        image_[at] = Type3Header(OpSetContextReg, run.count + 1);
        image_[at + 1] = run.reg;
        at += 2 + run.count;
    }
    image_[kRmwPacket] = Type3Header(OpContextRegRmw, 3);
    image_[kRmwPacket + 1] = kRmwReg;
    image_[kRmwPacket + 2] = kRmwMask;
    InitRegisters(settings, info.flags, internal.flags);
    if ((viewFlags_ & ViewBakeAddresses) != 0) {
        // The memory must already be bound when addresses are baked, because WriteCommands does
        // not fill them again for such a view.
        FillAddresses(image_);
    }
}

// Relies on image_ starting at zero, since several registers are built up with |= and those not
// touched here still go out as zero.
void DepthStencilView::InitRegisters(const Settings& settings, uint32_t createFlags, uint32_t internalFlags) {
    const GfxIp::BlitImageInfo& image = viewImage_->Info();
    auto reg = [this](uint32_t r) -> uint32_t& { return image_[PositionOf(r)]; };
    const bool readOnlyDepth = (createFlags & ReadOnlyDepth) != 0;
    const bool readOnlyStencil = (createFlags & ReadOnlyStencil) != 0;

    GfxIp::ViewSubresource depthSub = {};
    GfxIp::ViewSubresource stencilSub = {};
    GfxIp::ViewSubresource first = {};
    viewImage_->Subresource(depthSubres_, &depthSub);
    viewImage_->Subresource(stencilSubres_, &stencilSub);
    viewImage_->Subresource({depthSubres_.aspect, 0, 0}, &first);
    const GfxIp::ViewPlane depthPlane = viewImage_->Plane(GfxIp::ViewImage::PlaneOf(depthSubres_.aspect));
    const GfxIp::ViewPlane stencilPlane = viewImage_->Plane(GfxIp::ViewImage::PlaneOf(stencilSubres_.aspect));
    const uint32_t depthCode = HwFormatOf(depthSub.format.format).depthCode;
    const uint32_t stencilCode = HwFormatOf(stencilSub.format.format).stencilCode;

    // No depth metadata: the engine neither reads nor writes compressed
    // depth or stencil.
    reg(0x00F) |= 1u << 29;
    reg(0x000) |= 1u << 5 | 1u << 6;

    // The last slice is inclusive, so the view needs at least one slice: base 2 with 3 slices
    // stores 2 and 4, that is 0x8002 before the read-only and mip bits.
    reg(0x002) = (baseSlice_ & 0x7FF) | ((baseSlice_ + sliceCount_ - 1) & 0x7FF) << 13 |
                 (readOnlyDepth ? 1u << 24 : 0u) | (readOnlyStencil ? 1u << 25 : 0u) |
                 (depthSubres_.mipLevel & 0xF) << 26;
    reg(0x000) |= (internalFlags >> 2) & 0xF;
    if ((internalFlags & (1u << 4 | 1u << 5)) != 0) {
        reg(0x000) = (reg(0x000) & ~0xF00u) | 1u << 7;
    }
    uint32_t rmw = (settings.h849586198 ? 0u : 1u << 1) | (settings.h1805524835 ? 0u : (1u << 3 | 1u << 5));
    if ((internalFlags & (1u << 1)) != 0) {
        rmw |= (readOnlyDepth ? 0u : 1u << 29) | (readOnlyStencil ? 0u : 1u << 30) | 1u << 9 | 1u << 26;
    }
    image_[kRmwData] = rmw;
    if (internalFlags != 0) {
        viewFlags_ |= ViewInternalFlags;
    }
    // This extent is that of mip level 0, stored less one, while 0x00D below takes the view's own
    // level and stores it as it is. An image of 1920 by 1080 stores 1919 and 1079 here.
    reg(0x007) = ((first.extent.width - 1) & 0x3FFF) | ((first.extent.height - 1) & 0x3FFF) << 16;
    reg(0x00C) = 0;
    reg(0x00D) = (depthSub.extent.width & 0xFFFF) | (depthSub.extent.height & 0xFFFF) << 16;
    uint32_t& z = reg(0x00E);
    // Samples are stored as a power of two, so 4 samples put 2 into bits 2 and 3; five mip levels
    // put 4 into bits 16 to 19.
    z |= (settings.h3547313499 & 1u) << 28 | (Log2(image.samples) & 3) << 2 | ((image.mipLevels - 1) & 0xF) << 16 |
         (depthCode & 3) | (depthPlane.swizzleMode & 0x1F) << 4;
    uint32_t& s = reg(0x00F);
    // The |= keeps bit 29, set above.
    s |= (stencilCode & 1) | (z & 0x7000) | (stencilPlane.swizzleMode & 0x1F) << 4;
    reg(0x018) = (settings.h152448562 ? 1u << 2 : 0u) | (settings.h2613455003 ? 1u << 1 : 0u);
    reg(0x004) = (image.samples > 2 ? 1u << 8 : 0u) | (settings.h558448268 ? 1u << 7 : 0u);
    reg(0x01A) = (depthPlane.pitch - 1) & 0xFFFF;
    reg(0x01B) = (stencilPlane.pitch - 1) & 0xFFFF;
    if ((createFlags & NoPolyOffsetFormat) == 0) {
        // Code 1 gives 0xF0, code 3 gives 0x1E9 and the others 0xE9. With NoPolyOffsetFormat the
        // register's packet still goes out, carrying zero.
        reg(0x2DE) = depthCode == 1 ? 0xF0u : 0xE9u;
        if (depthCode == 3) {
            reg(0x2DE) |= 1u << 8;
        }
    }
}

// Works on the stored block or on a bind's copy, whichever is passed. Without an address it
// changes nothing.
bool DepthStencilView::FillAddresses(uint32_t* image) const {
    uint64_t memory = 0;
    if (!viewImage_->GpuAddress(&memory)) {
        return false;
    }
    GfxIp::ViewSubresource sub = {};
    if ((viewFlags_ & ViewHasDepth) != 0 && viewImage_->Subresource(depthSubres_, &sub)) {
        // Addresses are stored in units of 256 bytes, so 0x12345600 becomes 0x123456, and the
        // subresource's tile swizzle is merged into that value.
        const uint32_t address = static_cast<uint32_t>((memory + sub.offset) >> 8) | sub.tileSwizzle;
        image[PositionOf(0x010)] = address;
        image[PositionOf(0x014)] = address;
    }
    if ((viewFlags_ & ViewHasStencil) != 0 && viewImage_->Subresource(stencilSubres_, &sub)) {
        const uint32_t address = static_cast<uint32_t>((memory + sub.offset) >> 8) | sub.tileSwizzle;
        image[PositionOf(0x012)] = address;
        image[PositionOf(0x016)] = address;
        image[PositionOf(0x092)] = address;
    }
    return true;
}

uint32_t* DepthStencilView::WriteCommands(GfxIp::ImageLayout depthLayout, GfxIp::ImageLayout stencilLayout,
                                          CmdStream& stream, uint32_t* space) const {
    // The image describes no metadata, so no layout keeps an aspect
    // compressed or its metadata valid.
    const uint32_t depthState = CompressionState(depthLayout, 0, 0);
    const uint32_t stencilState = CompressionState(stencilLayout, 0, 0);
    // The method is const and the same view can be bound again under other layouts, so the
    // adjustments go into a copy.
    uint32_t copy[ImageDwords];
    std::memcpy(copy, image_, sizeof copy);
    if (depthState != 2 || stencilState != 2) {
        if ((viewFlags_ & ViewExplicitCompression) == 0) {
            uint32_t& control = copy[PositionOf(0x000)];
            control = (control & ~(1u << 5 | 1u << 6)) | (depthState != 2 ? 1u << 6 : 0u) |
                      (stencilState != 2 ? 1u << 5 : 0u);
        }
        // Both states are 0 here, so bits 1, 3 and 5 go out set whatever the settings chose in
        // InitRegisters. A view with internal flags keeps the value built there.
        if ((viewFlags_ & ViewInternalFlags) == 0) {
            uint32_t& rmw = copy[kRmwData];
            if (depthState == 0) {
                rmw = (rmw & ~1u) | 1u << 1;
            }
            if (stencilState == 0) {
                rmw = (rmw & ~(1u << 2 | 1u << 4)) | 1u << 3 | 1u << 5;
            }
        }
    }
    // Looking the address up at each bind lets memory be bound after the view was created.
    if ((viewFlags_ & ViewBakeAddresses) == 0) {
        FillAddresses(copy);
    }
    return stream.WriteCommands(ImageDwords, copy, space);
}

uint32_t* DepthStencilView::WriteZRangeUpdate(bool conditional, CmdStream& stream, uint32_t* space) const {
    constexpr uint32_t kDepthInfo = 0x00E;
    const uint64_t word = viewImage_ != nullptr ? viewImage_->ZRangeAddress(depthSubres_.mipLevel) : 0;
    // No word address means nothing to update, and the unchanged pointer tells the caller that no
    // dwords were used.
    if (word == 0) {
        return space;
    }
    // The stored block can serve as the source because a bind does not alter 0x00E in its copy.
    const uint32_t value = image_[PositionOf(kDepthInfo)] & ~(1u << 31);
    if (!conditional) {
        uint32_t* end = stream.WriteSetOneContextReg(0xA000 + kDepthInfo, value, space);
        if (!stream.FiltersOnWrite()) {
            stream.MarkContextWritten();
        }
        return end;
    }
    // The condition counts the register write's three dwords, so the write
    // goes out whole, never filtered, and afterwards the register's value is
    // the GPU's to know.
    space[0] = 0xC0032200;
    space[1] = uint32_t(word);
    space[2] = uint32_t(word >> 32);
    space[3] = 0;
    // Covers exactly dwords 5 to 7. If the register write below changes length, this count must
    // follow, or the condition would govern the wrong dwords.
    space[4] = 3;
    space[5] = 0xC0016900;
    space[6] = kDepthInfo;
    space[7] = value;
    stream.MarkContextWritten();
    if (RegisterFilter* shadow = stream.Shadow()) {
        // If the entry stayed known, a later write equal to the remembered value could be filtered
        // out although the register holds something else.
        shadow->ContextEntries()[kDepthInfo].flags &= ~ShadowKnown;
    }
    return space + 8;
}

uint32_t* DepthStencilView::WriteClearValues(uint32_t aspects, float depth, uint8_t stencil, CmdStream& stream,
                                             uint32_t* space) {
    constexpr uint32_t kStencilClear = 0xA00A;
    constexpr uint32_t kDepthClear = 0xA00B;
    const uint32_t values[2] = {uint32_t{stencil}, std::bit_cast<uint32_t>(depth)};
    // The two registers are adjacent, stencil first, so both fit one run in the order of values.
    // The depth goes out as the float's bits: 1.0 is 0x3F800000.
    uint32_t* end = aspects == 3   ? stream.WriteSetContextRegs(kStencilClear, kDepthClear, values, space)
                    : aspects == 1 ? stream.WriteSetOneContextReg(kDepthClear, values[1], space)
                                   : stream.WriteSetOneContextReg(kStencilClear, values[0], space);
    if (!stream.FiltersOnWrite()) {
        stream.MarkContextWritten();
    }
    return end;
}

} // namespace Ardo4

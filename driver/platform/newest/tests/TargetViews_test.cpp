// Colour-target and depth-stencil views: their register images field by
// field, and what binding writes for a slot and a layout.
#include "MipImage.h"
#include "StreamFixture.h"

#include "core/ImageTypes.h"
#include "gfxip/FormatFeatureTables.h"
#include "gfxip/ViewImage.h"
#include "newest/ColorTargetView.h"
#include "newest/DepthStencilView.h"
#include "gfxip/HwFormatTable.h"
#include "newest/Settings.h"

#include <gtest/gtest.h>

#include <bit>
#include <vector>

namespace {

using namespace NewestTest;
using Ardo4::ColorTargetView;
using Ardo4::DepthStencilView;
using PlatformTest::WalkedPacket;
using TargetTest::MemoryBase;
using TargetTest::MipImage;

constexpr uint32_t FormatRgba8 = 32;
constexpr uint32_t FormatD32 = 74;
constexpr uint32_t FormatD32S8 = 85;
constexpr uint32_t FormatS8 = 18;

class TargetViews : public StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        f.device->SetFormatSupportTable(Ardo4::GetFormatFeatureTable());
        Ardo4::SetSettingDefaults(&settings);
        stream = NewStream();
        ASSERT_EQ(stream->Begin(0, nullptr), Platform::Success);
    }
    // What a write of the view's packets puts in the stream, walked.
    template <typename Write> std::vector<WalkedPacket> Written(Write write, uint32_t* dwords) {
        uint32_t* p = stream->ReserveCommands();
        const uint64_t before = stream->CurrentChunk()->usedDwords;
        stream->CommitCommands(write(p));
        const uint64_t after = stream->CurrentChunk()->usedDwords;
        *dwords = static_cast<uint32_t>(after - before);
        const PlatformTest::GpuMemoryMap memory = Memory({stream});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(walker.WalkHost(stream->CurrentChunk()->cpuAddr + before, *dwords)) << walker.Error();
        return walker.Packets();
    }

    Ardo4::Settings settings;
    Ardo4::CmdStream* stream = nullptr;
};

TEST_F(TargetViews, TheHardwareFormatTableKeepsItsExceptionsAndDepthCodes) {
    for (uint32_t v : {20u, 30u, 38u, 88u, 90u, 92u, 100u, 102u, 104u, 106u}) {
        const Ardo4::HwFormatRow& r = Ardo4::HwFormatOf(v);
        EXPECT_EQ(r.format, v);
        EXPECT_EQ(r.colorNumberType, 6u) << v;
        EXPECT_EQ(r.imageNumberFormat, 9u) << v;
        EXPECT_EQ(r.bufferNumberFormat, 7u) << v;
    }
    EXPECT_EQ(Ardo4::HwFormatOf(97).imageNumberFormat, 0u);
    EXPECT_EQ(Ardo4::HwFormatOf(98).imageNumberFormat, 1u);
    EXPECT_EQ(Ardo4::HwFormatOf(98).colorNumberType, 7u);
    EXPECT_EQ(Ardo4::HwFormatOf(78).colorFormat, 0u);
    EXPECT_EQ(Ardo4::HwFormatOf(78).imageDataFormat, 13u);
    EXPECT_EQ(Ardo4::HwFormatOf(78).bufferDataFormat, 13u);
    EXPECT_EQ(Ardo4::HwFormatOf(FormatRgba8).colorFormat, 10u);
    EXPECT_EQ(Ardo4::HwFormatOf(112).imageDataFormat, 48u);
    EXPECT_EQ(Ardo4::HwFormatOf(113).imageNumberFormat, 1u);
    EXPECT_EQ(Ardo4::HwFormatOf(152).imageNumberFormat, 13u);
    const struct {
        uint32_t format, depth, stencil;
    } codes[] = {{18, 0, 1}, {50, 1, 0}, {74, 3, 0}, {84, 1, 1}, {85, 3, 1}, {32, 0, 0}, {167, 0, 0}, {168, 0, 0}};
    for (const auto& c : codes) {
        EXPECT_EQ(Ardo4::HwFormatOf(c.format).depthCode, c.depth) << c.format;
        EXPECT_EQ(Ardo4::HwFormatOf(c.format).stencilCode, c.stencil) << c.format;
    }
}

TEST_F(TargetViews, AColourViewOfSlicesOfAMipProgramsItsSlotRegisters) {
    MipImage image(FormatRgba8, GfxIp::ImageType2d, 256, 128, 12, 4);
    image.planeFormats[0] = FormatRgba8;
    image.swizzle = 3;
    const GfxIp::ColorTargetViewCreateInfo info = {image.info.format, &image, 0, Platform::AspectColor, 2, 4, 6};
    const ColorTargetView view(f.device, settings, info, {0});
    const uint32_t* r = view.RegisterImage();
    const uint32_t expected[ColorTargetView::PlainDwords] = {
        0xC0046900, 0x318, 0, 0, (128 - 1) | (256 - 1) << 14 | 3u << 28, 4 | 9u << 13 | 2u << 24, 0xC0025100, 0x31C,
        0xFC0FFFFF,
        // Colour format 10, unorm, standard swap; blendable unorm: bits 15
        // and 17.
        10u << 2 | 1u << 15 | 1u << 17, 0xC00A6900, 0x31D, (12 - 1) | 9u << 18 | 1u << 28, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        0xC0026900, 0x90, 0x80000000u, 64 | 32u << 16, 0xC0016900, 0x1E8, 256 - 1};
    for (uint32_t i = 0; i < ColorTargetView::PlainDwords; ++i) {
        EXPECT_EQ(r[i], expected[i]) << "dword " << i;
    }

    // Slot 3: every packet moved to its registers, the address filled in.
    uint32_t dwords = 0;
    const std::vector<WalkedPacket> packets =
        Written([&](uint32_t* p) { return view.WriteCommands(3, GfxIp::ColorTargetLayout, *stream, p); }, &dwords);
    EXPECT_EQ(dwords, ColorTargetView::PlainDwords);
    ASSERT_EQ(packets.size(), 5u);
    const uint32_t offsets[] = {0x318 + 45, 0x31C + 45, 0x31D + 45, 0x90, 0x1E8 + 3};
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(packets[i].dwords[1] & 0xFFFF, offsets[i]) << "packet " << i;
    }
    EXPECT_EQ(packets[0].dwords[2], static_cast<uint32_t>(MemoryBase >> 8) | 3u);
}

TEST_F(TargetViews, AColourViewTakesTheAddressAtBindUnlessBakedAtCreation) {
    MipImage image(FormatRgba8, GfxIp::ImageType3d, 64, 64, 16, 1);
    image.planeFormats[0] = FormatRgba8;
    image.memory = 0;
    GfxIp::ColorTargetViewCreateInfo info = {
        image.info.format, &image, GfxIp::ColorTargetViewCreateInfo::ZRange, Platform::AspectColor, 0, 5, 3};
    const ColorTargetView late(f.device, settings, info, {0});
    // A depth range of a 3D image: first and last depth slice, the depth
    // count in 0x31D.
    EXPECT_EQ(late.RegisterImage()[5], 5u | 7u << 13);
    EXPECT_EQ(late.RegisterImage()[12] & 0x7FF, 16u - 1);
    EXPECT_EQ((late.RegisterImage()[12] >> 28) & 3, 2u);

    image.memory = MemoryBase;
    info.flags |= ColorTargetView::CreateBakeAddresses;
    const ColorTargetView baked(f.device, settings, info, {0});
    image.memory = 0x55550000;
    uint32_t dwords = 0;
    std::vector<WalkedPacket> packets =
        Written([&](uint32_t* p) { return late.WriteCommands(0, GfxIp::ColorTargetLayout, *stream, p); }, &dwords);
    EXPECT_EQ(packets[0].dwords[2], 0x555500u) << "bound since creation: the address at bind";
    packets =
        Written([&](uint32_t* p) { return baked.WriteCommands(0, GfxIp::ColorTargetLayout, *stream, p); }, &dwords);
    EXPECT_EQ(packets[0].dwords[2], static_cast<uint32_t>(MemoryBase >> 8)) << "baked at creation";
    image.memory = 0;
    packets =
        Written([&](uint32_t* p) { return late.WriteCommands(0, GfxIp::ColorTargetLayout, *stream, p); }, &dwords);
    EXPECT_EQ(packets[0].dwords[2], 0u) << "no memory: no address";
}

TEST_F(TargetViews, ADepthStencilViewProgramsBothAspectsAndTheirAddresses) {
    MipImage image(FormatD32S8, GfxIp::ImageType2d, 512, 256, 8, 3);
    image.planeFormats[0] = FormatD32;
    image.planeFormats[1] = FormatS8;
    const GfxIp::DepthStencilViewCreateInfo info = {DepthStencilView::ReadOnlyStencil, &image, 1, 2, 4};
    const DepthStencilView view(f.device, settings, info, {0, 0});
    EXPECT_EQ(view.ViewFlags() & 0x1F, DepthStencilView::ViewHasDepth | DepthStencilView::ViewHasStencil | 1u << 4);
    auto reg = [&](uint32_t r) { return view.RegisterImage()[DepthStencilView::PositionOf(r - 0xA000)]; };
    EXPECT_EQ(reg(0xA002), 2u | 5u << 13 | 1u << 25 | 1u << 26);
    // Depth code 3 (32-bit float), log2 of one sample, two more mips, the
    // depth plane's tiling; the stencil code 1 and its plane's tiling.
    EXPECT_EQ(reg(0xA00E), 3u | 9u << 4 | 2u << 16);
    EXPECT_EQ(reg(0xA00F), 1u | 5u << 4 | 1u << 29);
    EXPECT_EQ(reg(0xA007), (512 - 1) | (256 - 1) << 16);
    EXPECT_EQ(reg(0xA00D), 256u | 128u << 16);
    EXPECT_EQ(reg(0xA01A), 256u - 1);
    EXPECT_EQ(reg(0xA01B), 128u - 1);
    EXPECT_EQ(reg(0xA000), 1u << 5 | 1u << 6);
    EXPECT_EQ(reg(0xA2DE), 0xE9u | 1u << 8);
    EXPECT_EQ(reg(0xA018), (settings.h152448562 ? 4u : 0u) | (settings.h2613455003 ? 2u : 0u));
    EXPECT_EQ(reg(0xA010), 0u) << "not baked: no address before bind";

    uint32_t dwords = 0;
    const std::vector<WalkedPacket> packets = Written(
        [&](uint32_t* p) {
            return view.WriteCommands(GfxIp::DepthStencilTargetLayout, GfxIp::DepthStencilTargetLayout, *stream, p);
        },
        &dwords);
    EXPECT_EQ(dwords, DepthStencilView::ImageDwords);
    ASSERT_EQ(packets.size(), 11u);
    const uint32_t depthAddress = static_cast<uint32_t>((MemoryBase + 0x1000 * 8) >> 8);
    const uint32_t stencilAddress = static_cast<uint32_t>((MemoryBase + 0x10000 + 0x1000 * 8) >> 8);
    EXPECT_EQ(packets[0].dwords[2 + 2], depthAddress) << "0xA010";
    EXPECT_EQ(packets[0].dwords[2 + 6], depthAddress) << "0xA014";
    EXPECT_EQ(packets[0].dwords[2 + 4], stencilAddress) << "0xA012";
    EXPECT_EQ(packets[0].dwords[2 + 8], stencilAddress) << "0xA016";
    EXPECT_EQ(packets[9].dwords[2], stencilAddress) << "0xA092";
    // Neither aspect stays compressed: both compression bits off, the
    // read-modify-write asks for no compressed depth or stencil.
    EXPECT_EQ(packets[6].dwords[2] & (1u << 5 | 1u << 6), 1u << 5 | 1u << 6);
    ASSERT_EQ(packets[10].dwords.size(), 4u);
    EXPECT_EQ(packets[10].dwords[1], 0x003u);
    EXPECT_EQ(packets[10].dwords[2], 0x6400023Fu);
    EXPECT_EQ(packets[10].dwords[3] & 0x3Fu, 0x2u | 0x8u | 0x20u);
}

TEST_F(TargetViews, ADepthOnlyViewWritesNoStencilAddressAndCanDropThePolygonOffsetFormat) {
    MipImage image(FormatD32, GfxIp::ImageType2d, 64, 64, 1, 1);
    image.planeFormats[0] = FormatD32;
    const GfxIp::DepthStencilViewCreateInfo info = {
        DepthStencilView::BakeAddresses | DepthStencilView::NoPolyOffsetFormat, &image, 0, 0, 1};
    const DepthStencilView view(f.device, settings, info, {0, 0});
    EXPECT_EQ(view.ViewFlags() & (DepthStencilView::ViewHasDepth | DepthStencilView::ViewHasStencil),
              DepthStencilView::ViewHasDepth);
    auto reg = [&](uint32_t r) { return view.RegisterImage()[DepthStencilView::PositionOf(r - 0xA000)]; };
    EXPECT_EQ(reg(0xA010), static_cast<uint32_t>(MemoryBase >> 8));
    EXPECT_EQ(reg(0xA012), 0u);
    EXPECT_EQ(reg(0xA016), 0u);
    EXPECT_EQ(reg(0xA092), 0u);
    EXPECT_EQ(reg(0xA2DE), 0u);
    // Both subresources are the depth one: the stencil code of a depth
    // format is 0.
    EXPECT_EQ(reg(0xA00F) & 1u, 0u);
}

TEST_F(TargetViews, ClearValuesGoToTheRegistersOfTheirAspects) {
    const float depth = 0.75f;
    const uint32_t depthBits = std::bit_cast<uint32_t>(depth);
    const struct {
        uint32_t aspects;
        std::vector<uint32_t> packet;
    } cases[] = {
        {3, {0xC0026900, 0x00A, 0x5A, depthBits}},
        {1, {0xC0016900, 0x00B, depthBits}},
        {2, {0xC0016900, 0x00A, 0x5A}},
        {0, {0xC0016900, 0x00A, 0x5A}},
    };
    for (const auto& c : cases) {
        uint32_t dwords = 0;
        const std::vector<WalkedPacket> packets =
            Written([&](uint32_t* p) { return DepthStencilView::WriteClearValues(c.aspects, depth, 0x5A, *stream, p); },
                    &dwords);
        ASSERT_EQ(packets.size(), 1u) << c.aspects;
        EXPECT_EQ(packets[0].dwords, c.packet) << c.aspects;
    }
    EXPECT_TRUE(stream->RegistersChanged());
}

} // namespace

// The blits that need a draw record one on a newest-generation null
// device: the internal graphics pipeline is bound, the temporary target
// view's packets precede the draw, the targets are unbound after it, and
// the recording ends well.
#include "CmdStreamWalker.h"
#include "NullFixture.h"
#include "core/CmdBuffer.h"
#include "core/GfxCmdBuffer.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"
#include "core/BindTargetParams.h"
#include "gfxip/BlitManager.h"
#include "gfxip/BlitRecords.h"
#include "gfxip/TargetViewCreateInfo.h"
#include "gfxip/GfxIpDevice.h"
#include "gfxip/PlatformImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace NullBlitDrawsTest {

using namespace Platform;
using NullTest::MakeMemory;
using NullTest::NewestNullDevice;

// Both opcodes are compared with WalkedPacket::Opcode(). In a context register packet dwords[1] is
// the offset of the first register from 0xA000, and the values start at dwords[2].
constexpr uint32_t OpSetContextReg = 0x69;
constexpr uint32_t OpDrawIndexAuto = 0x2D;

// A platform image bound to memory of its own.
struct BoundImage {
    // Leaves the outcome in initialized and bound instead of asserting, so each test has to check
    // them before it uses the image.
    BoundImage(Device* device, const ImageCreateInfo& ci) {
        const uint32_t recordSize = device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Counted in 64-bit words. Both divisions round down, so the two extra words make up the
        // lost remainders: the object takes the first sizeof / 8 + 1 words, and the PlacementSize
        // bytes fit in the rest.
        place.resize(Image::PlacementSize(device, ci, recordSize) / 8 + sizeof(GfxIp::PlatformImage) / 8 + 2);
        image = new (place.data())
            GfxIp::PlatformImage(device, ci, {}, place.data() + sizeof(GfxIp::PlatformImage) / 8 + 1);
        initialized = image->Init();
        if (initialized == Success) {
            // The size is known only after Init. Binding at offset 0 makes the image start at the
            // memory's own GPU address, which the tests compare with the view registers.
            memory = MakeMemory(device, image->Size() + 65536, &memoryPlace);
            bound = memory != nullptr ? image->BindGpuMemory(memory, 0) : ErrorOutOfMemory;
        }
    }
    ~BoundImage() {
        // The image was built by placement new, so it is destroyed explicitly, and before the
        // memory it is bound to. The vectors holding both objects are freed only after this body
        // has run.
        image->Destroy();
        if (memory != nullptr) {
            memory->Destroy();
        }
    }
    std::vector<uint64_t> place;
    std::vector<char> memoryPlace;
    GfxIp::PlatformImage* image = nullptr;
    GpuMemory* memory = nullptr;
    Result initialized = ErrorUnknown;
    // Stays at ErrorUnknown when Init fails, since binding is then never tried; a test that
    // asserts only this result therefore covers Init as well.
    Result bound = ErrorUnknown;
};

// Describes a 64 by 32 image with a single mip level, slice and sample; a test that needs more
// changes the returned structure, as the depth clear does with arraySize.
ImageCreateInfo ImageInfo(uint32_t format, uint32_t usage) {
    ImageCreateInfo ci{};
    ci.imageType = ImageType2d;
    ci.swizzledFormat = {format, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
    ci.width = 64;
    ci.height = 32;
    ci.depth = 1;
    ci.mipLevels = 1;
    ci.arraySize = 1;
    ci.samples = 1;
    ci.fragments = 1;
    ci.tiling = 1;
    ci.usage = usage;
    return ci;
}

// The draw engine's packets, walked from the first chunk.
std::vector<PlatformTest::WalkedPacket> Walk(CmdBuffer* cb, std::string* listing) {
    const CmdStreamChunk* chunk = cb->GetCmdStream(1)->FirstChunk();
    EXPECT_NE(chunk, nullptr);
    // Null devices keep GPU memory in host memory at the same address, so the walker can follow
    // the stream directly. The tests call this after End, while the command buffer is still alive.
    PlatformTest::CmdStreamWalker walker(NullTest::ReadHostMemory);
    EXPECT_TRUE(walker.Walk(chunk->GpuVirtAddr(), chunk->usedDwords)) << walker.Listing(false);
    *listing = walker.Listing(false);
    return walker.Packets();
}

// Where a context register is first written, from a packet index on.
size_t FirstWrite(const std::vector<PlatformTest::WalkedPacket>& packets, uint32_t reg, size_t from = 0) {
    for (size_t i = from; i < packets.size(); ++i) {
        const auto& p = packets[i];
        // A packet writes consecutive registers, one for each dword after the first two. With
        // dwords[1] = 0x00E and five dwords it covers 0xA00E to 0xA010, so a search for 0xA010
        // matches although the packet starts two registers earlier.
        if (p.Opcode() == OpSetContextReg && reg >= 0xA000 + p.dwords[1] &&
            reg < 0xA000 + p.dwords[1] + (p.dwords.size() - 2)) {
            return i;
        }
    }
    // The packet count means not found: tests assert that a result is below it to require a write,
    // and equal to it to rule one out.
    return packets.size();
}

// Finds the first auto-index draw from a packet index on, or returns the packet count when there
// is none, as FirstWrite does.
size_t FirstDraw(const std::vector<PlatformTest::WalkedPacket>& packets, size_t from = 0) {
    for (size_t i = from; i < packets.size(); ++i) {
        if (packets[i].Opcode() == OpDrawIndexAuto) {
            return i;
        }
    }
    return packets.size();
}

TEST(NullBlitDraws, TheUniversalCommandBufferOffersItsDrawSide) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    // The bound-clear tests below hand the result of this same cast to the blit manager.
    auto* blit = dynamic_cast<GfxIp::BlitCmdBuffer*>(recording.cb);
    ASSERT_NE(blit, nullptr);
    EXPECT_NE(blit->Graphics(), nullptr);
}

// A depth clear of an image draws into a depth view of each slice with
// the depth pipeline; the null depth target follows each draw.
TEST(NullBlitDraws, ADepthClearDrawsIntoAViewOfEachSlice) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    ImageCreateInfo ci = ImageInfo(74, ImageUsageDepthStencil);
    // Two slices, so that a single clear has to produce two views and two draws.
    ci.arraySize = 2;
    BoundImage depth(f.device, ci);
    ASSERT_EQ(depth.initialized, Success);
    ASSERT_EQ(depth.bound, Success);
    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    const SubresRange range = {AspectDepth, 0, 1, 0, 2};
    dynamic_cast<GfxCmdBuffer*>(cb)->CmdClearDepthStencil(*depth.image, 0x01000004, 0x01000004, 0.5f, 0, 1, &range, 0,
                                                          nullptr, 0);
    // Recording calls return nothing here; a failure inside the clear shows up in the command
    // buffer's recording error.
    EXPECT_EQ(cb->RecordingError(), Success);
    ASSERT_EQ(cb->End(), Success);

    std::string listing;
    const auto packets = Walk(cb, &listing);
    // Moves on to each slice's unbinding packet, so the second pass cannot find the first slice's
    // view or draw again.
    size_t from = 0;
    for (uint32_t slice = 0; slice < 2; ++slice) {
        const size_t view = FirstWrite(packets, 0xA002, from);
        ASSERT_LT(view, packets.size()) << listing;
        // The first slice is in the low 11 bits and the last slice in the 11 bits from bit 13. A
        // view of slice 1 alone has 1 in both, which is 0x2001 within those fields.
        EXPECT_EQ(packets[view].dwords[2] & 0x7FF, slice) << "first slice";
        EXPECT_EQ((packets[view].dwords[2] >> 13) & 0x7FF, slice) << "last slice";
        const size_t draw = FirstDraw(packets, view);
        ASSERT_LT(draw, packets.size()) << listing;
        const size_t unbound = FirstWrite(packets, 0xA00C, draw);
        ASSERT_LT(unbound, packets.size()) << listing;
        EXPECT_EQ(packets[unbound].dwords[3], 0x40004000u) << "the null depth target";
        from = unbound;
    }
}

// A clear of the bound depth target draws with the depth pipeline; the
// depth view the caller bound stays bound, and the state the clear changed
// (stencil references, raster state) comes back after it.
TEST(NullBlitDraws, ABoundDepthClearDrawsAndRestoresTheCallersState) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    BoundImage depth(f.device, ImageInfo(74, ImageUsageDepthStencil));
    ASSERT_EQ(depth.initialized, Success);
    ASSERT_EQ(depth.bound, Success);
    auto* gfxDevice = static_cast<GfxIp::Device*>(f.device->GetGfxDevice());
    // The size is in bytes and the storage in 64-bit words, hence the division and the extra word
    // for the remainder. The view is created inside this storage, which has to outlive the
    // recording that binds it.
    std::vector<uint64_t> viewPlace(gfxDevice->GetDepthStencilViewSize(nullptr) / 8 + 1);
    const GfxIp::DepthStencilViewCreateInfo viewInfo = {0, depth.image->DescriptorImage(), 0, 0, 1};
    const GfxIp::DepthStencilViewInternalInfo internal = {};
    void* view = nullptr;
    ASSERT_EQ(gfxDevice->CreateDepthStencilView(&viewInfo, &internal, viewPlace.data(), &view), Success);
    ASSERT_NE(view, nullptr);

    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    BindTargetParams targets = {};
    targets.depthTarget = {static_cast<const DepthStencilView*>(view), 0x01000004, 0x01000004};
    cb->CmdBindTargets(targets);
    // Distinct reference values make a mixed-up restore visible: the first four pack lowest byte
    // first into the 0x04030201 expected after the draw.
    cb->CmdSetStencilRefMasks({{1, 2, 3, 4, 5, 6, 7, 8}, 0xFF});
    cb->CmdSetTriangleRasterState({2, 0, 0, 0, 0});
    auto* blitCb = dynamic_cast<GfxIp::BlitCmdBuffer*>(cb);
    const GfxIp::BlitManager* blit = gfxDevice->GetBlitManager();
    const BoundClearRegion region = {0, 0, 64, 32, 0, 1};
    blit->CmdClearBoundDepthStencilTargets(blitCb, 0.25f, 0, 1, 1, GfxIp::BoundDepthStencilClear::Depth, 1, &region);
    EXPECT_EQ(cb->RecordingError(), Success);
    ASSERT_EQ(cb->End(), Success);

    std::string listing;
    const auto packets = Walk(cb, &listing);
    const size_t draw = FirstDraw(packets);
    ASSERT_LT(draw, packets.size()) << listing;
    // Searched from the start of the stream, so this is the caller's own binding, which has to
    // come before the clear's draw.
    const size_t bind = FirstWrite(packets, 0xA010);
    ASSERT_LT(bind, draw) << listing;
    // The packet is expected to start at 0xA00E, which puts 0xA010 at dwords[4]. The register
    // holds the address in 256-byte units, hence the shift by 8.
    EXPECT_EQ(packets[bind].dwords[2 + (0xA010 - 0xA00E)], static_cast<uint32_t>(depth.memory->GpuVirtAddr() >> 8));
    // The slice clear above writes 0xA00C after each draw to unbind its temporary view; here the
    // view belongs to the caller, so no such write may follow.
    EXPECT_EQ(FirstWrite(packets, 0xA00C, draw), packets.size()) << "the bound depth target is never replaced";
    // Searching from the draw on skips the values set before it, so a match can only be the state
    // being put back.
    const size_t stencil = FirstWrite(packets, 0xA10C, draw);
    ASSERT_LT(stencil, packets.size()) << listing;
    EXPECT_EQ(packets[stencil].dwords[2], 0x04030201u) << listing;
    const size_t raster = FirstWrite(packets, 0xA205, draw);
    ASSERT_LT(raster, packets.size()) << listing;
    EXPECT_EQ(packets[raster].dwords[2] & 3u, 0u) << "the caller's cull mode";
}

// A copy between colour images of a format the raw copy keeps goes by
// draw: the destination's colour view is bound in slot 0 before the draw.
TEST(NullBlitDraws, AColourImageCopyDrawsIntoTheDestinationsView) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    // The usages differ on purpose: the source can only be read by a shader and the destination
    // only be a colour target, which suits a copy done by drawing.
    BoundImage src(f.device, ImageInfo(32, ImageUsageShaderRead));
    BoundImage dst(f.device, ImageInfo(32, ImageUsageColorTarget));
    ASSERT_EQ(src.bound, Success);
    ASSERT_EQ(dst.bound, Success);
    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    ImageCopyRegion region{};
    region.srcSubres = {AspectColor, 0, 0};
    region.dstSubres = {AspectColor, 0, 0};
    region.extent = {64, 32, 1};
    region.numSlices = 1;
    dynamic_cast<GfxCmdBuffer*>(cb)->CmdCopyImage(*src.image, 0x01000001, *dst.image, 0x01000002, 1, &region, 0);
    EXPECT_EQ(cb->RecordingError(), Success);
    ASSERT_EQ(cb->End(), Success);

    std::string listing;
    const auto packets = Walk(cb, &listing);
    const size_t draw = FirstDraw(packets);
    ASSERT_LT(draw, packets.size()) << listing;
    const size_t view = FirstWrite(packets, 0xA318);
    ASSERT_LT(view, draw) << listing;
    EXPECT_EQ(packets[view].dwords[2], static_cast<uint32_t>(dst.memory->GpuVirtAddr() >> 8)) << listing;
    // A colour format in the colour information, and the slot switched off
    // after the draw.
    bool info = false;
    // The colour information comes in packets of opcode 0x51, which FirstWrite does not match.
    // Their dwords[1] is again relative to 0xA000, so 0x31C is register 0xA31C, and bits 2 to 6 of
    // dwords[3] are the format. Each match overwrites info, so the last packet before the draw
    // decides.
    for (size_t i = view; i < draw; ++i) {
        if (packets[i].Opcode() == 0x51 && packets[i].dwords[1] == 0x31C) {
            info = ((packets[i].dwords[3] >> 2) & 0x1F) != 0;
        }
    }
    EXPECT_TRUE(info) << listing;
    // Only the presence of a later write to the slot's information register is checked, not its
    // value.
    EXPECT_LT(FirstWrite(packets, 0xA31C, draw), packets.size()) << listing;
}

// A clear of a bound colour target draws with that slot's slow-clear
// pipeline into the caller's binding, which stays as it was.
TEST(NullBlitDraws, ABoundColourClearDrawsIntoTheCallersTarget) {
    NewestNullDevice f;
    ASSERT_EQ(f.finalized, Success);
    BoundImage color(f.device, ImageInfo(32, ImageUsageColorTarget));
    ASSERT_EQ(color.bound, Success);
    auto* gfxDevice = static_cast<GfxIp::Device*>(f.device->GetGfxDevice());
    std::vector<uint64_t> viewPlace(gfxDevice->GetColorTargetViewSize(nullptr) / 8 + 1);
    const GfxIp::ColorTargetViewCreateInfo viewInfo = {
        color.image->Info().format, color.image->DescriptorImage(), 0, AspectColor, 0, 0, 1};
    const GfxIp::ColorTargetViewInternalInfo internal = {};
    void* view = nullptr;
    ASSERT_EQ(gfxDevice->CreateColorTargetView(&viewInfo, &internal, viewPlace.data(), &view), Success);
    ASSERT_NE(view, nullptr);

    NullTest::UniversalCmdBufferOf recording(f.device);
    ASSERT_EQ(recording.created, Success);
    CmdBuffer* cb = recording.cb;
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    BindTargetParams targets = {};
    // Slots 0 and 1 stay empty and only slot 2 has a view, so a clear that ignored the slot number
    // would not pass by accident.
    targets.colorTargetCount = 3;
    targets.colorTargets[2] = {static_cast<const ColorTargetView*>(view), 0x01000002};
    cb->CmdBindTargets(targets);
    // The leading 2 is the slot to clear and has to match the slot bound above.
    const BoundColorTarget target = {2, color.image->Info().format, 1, 1, {ClearColor::TypeFloat, {0, 0, 0, 0}}};
    const BoundClearRegion region = {0, 0, 64, 32, 0, 1};
    gfxDevice->GetBlitManager()->CmdClearBoundColorTargets(dynamic_cast<GfxIp::BlitCmdBuffer*>(cb), 1, &target, 1,
                                                           &region);
    EXPECT_EQ(cb->RecordingError(), Success);
    ASSERT_EQ(cb->End(), Success);

    std::string listing;
    const auto packets = Walk(cb, &listing);
    // Each colour slot takes 15 registers, so slot 2 lies 30 after slot 0: its base address is at
    // 0xA336 and its information at 0xA33A.
    const size_t bind = FirstWrite(packets, 0xA318 + 30);
    const size_t draw = FirstDraw(packets);
    ASSERT_LT(bind, draw) << listing;
    ASSERT_LT(draw, packets.size()) << listing;
    // The image copy switches its slot off after the draw because the view was its own; a bound
    // clear must leave the caller's slot alone.
    EXPECT_EQ(FirstWrite(packets, 0xA318 + 30, draw), packets.size()) << "the caller's slot 2 is never rebound";
    EXPECT_EQ(FirstWrite(packets, 0xA31C + 30, draw), packets.size()) << "nor switched off";
}

} // namespace NullBlitDrawsTest

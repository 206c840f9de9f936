// Copies, fills and clears of the graphics-engine command buffers reach the
// graphics device's resource processing with their arguments unchanged,
// regions in tiles converted to texels on the way.
#include "LinearSurfaceLibrary.h"
#include "StreamFixture.h"

#include "core/ComputeCmdBuffer.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/ResourceProcessing.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Platform;

// Serves both as the index into the feature table in SetUp and as the format in MakeImage, so the
// images use the one entry that is filled in.
constexpr uint32_t Rgba8 = 32;

// Smallest command buffer the copies can be recorded on. The preamble succeeds without writing
// packets and event writes are dropped, so the tests see only how the base class forwards its
// commands.
class Compute final : public ComputeCmdBuffer {
public:
    using ComputeCmdBuffer::ComputeCmdBuffer;
    Result AddPreamble() override { return Success; }
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
};

// What the blit paths were asked to do.
class RecordingProcessing final : public ResourceProcessing {
public:
    // One forwarded operation. src and dst are untyped so that images and memory fit the same
    // record, and they are compared by address only. The meaning of flag depends on the operation:
    // nonzero flags for image copies, clears and resolves, inTiles for copies between memory and
    // images, saveRestore for fills, and a constant false for typed copies.
    struct Call {
        std::string what;
        const GfxCmdBuffer* cmdBuffer;
        const void* src;
        const void* dst;
        uint32_t regionCount;
        bool flag;
    };
    void CmdCopyImage(GfxCmdBuffer* cb, const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout,
                      uint32_t count, const ImageCopyRegion* regions, uint32_t flags) const override {
        calls.push_back({"image", cb, &src, &dst, count, flags != 0});
        layouts = {srcLayout, dstLayout};
        // Reads the first region without looking at count, so a test that copies images has to
        // pass at least one.
        firstImageRegion = regions[0];
    }
    void CmdCopyMemoryToImage(GfxCmdBuffer* cb, const GpuMemory& src, const Image& dst, uint32_t layout, uint32_t count,
                              const MemoryImageCopyRegion* regions, bool inTiles) const override {
        calls.push_back({"to image", cb, &src, &dst, count, inTiles});
        layouts = {layout};
        // The regions are copied by value because converted ones live in temporary room of the
        // command buffer, which need not outlast this call.
        memoryRegions.assign(regions, regions + count);
    }
    void CmdCopyImageToMemory(GfxCmdBuffer* cb, const Image& src, uint32_t layout, const GpuMemory& dst, uint32_t count,
                              const MemoryImageCopyRegion* regions, bool inTiles) const override {
        calls.push_back({"to memory", cb, &src, &dst, count, inTiles});
        layouts = {layout};
        memoryRegions.assign(regions, regions + count);
    }
    void CmdCopyTypedBuffer(GfxCmdBuffer* cb, const GpuMemory& src, const GpuMemory& dst, uint32_t count,
                            const TypedBufferCopyRegion*) const override {
        calls.push_back({"typed", cb, &src, &dst, count, false});
    }
    void CmdFillMemory(GfxCmdBuffer* cb, bool saveRestore, const GpuMemory& dst, uint64_t offset, uint64_t size,
                       uint32_t value) const override {
        // A fill has neither a source nor regions, hence the null and the 0; flag carries
        // saveRestore instead.
        calls.push_back({"fill", cb, nullptr, &dst, 0, saveRestore});
        fill = {offset, size, value};
    }
    void CmdClearColorImage(GfxCmdBuffer* cb, const Image& image, uint32_t layout, const ClearColor& color,
                            uint32_t rangeCount, const SubresRange*, uint32_t boxCount, const ClearBox*,
                            uint32_t flags) const override {
        calls.push_back({"clear color", cb, nullptr, &image, rangeCount, flags != 0});
        // Keeps the raw bits of the first component, so a float clear to 1.0 shows up as
        // 0x3F800000.
        layouts = {layout, boxCount, color.values[0]};
    }
    void CmdClearDepthStencil(GfxCmdBuffer* cb, const Image& image, uint32_t depthLayout, uint32_t stencilLayout,
                              float depth, uint8_t stencil, uint32_t rangeCount, const SubresRange*, uint32_t rectCount,
                              const ClearRect*, uint32_t flags) const override {
        calls.push_back({"clear depth", cb, nullptr, &image, rangeCount, flags != 0});
        // Depth is stored in quarters to fit a list of integers: 0.75 becomes 3. Finer fractions
        // would be cut off, so tests should clear to multiples of 0.25.
        layouts = {depthLayout, stencilLayout, rectCount, uint32_t{stencil}, static_cast<uint32_t>(depth * 4)};
    }
    void CmdResolveImage(GfxCmdBuffer* cb, const Image& src, uint32_t srcLayout, const Image& dst, uint32_t dstLayout,
                         ResolveMode mode, uint32_t count, const ResolveRegion*, uint32_t flags) const override {
        calls.push_back({"resolve", cb, &src, &dst, count, flags != 0});
        layouts = {srcLayout, dstLayout, mode};
    }
    // These members are mutable because the overridden operations are const. calls grows with
    // every operation, while the others hold only what the latest operation that sets them left
    // behind; a typed copy or a fill leaves layouts as it was.
    mutable std::vector<Call> calls;
    mutable std::vector<uint32_t> layouts;
    mutable std::vector<uint64_t> fill;
    mutable ImageCopyRegion firstImageRegion{};
    mutable std::vector<MemoryImageCopyRegion> memoryRegions;
};

// Registered before the fixture makes its device, so images get layouts.
struct RegisteredLinearLibrary {
    // Declared ahead of the registration, which holds its address: members are built in this order
    // and destroyed in reverse, so the library outlives its registration.
    TestDoubles::LinearLibrary library;
    TestDoubles::LibraryRegistration registration{&library};
};

// The order of the bases matters. The library base comes first, so it is registered before
// StreamFixture is constructed and stays registered until StreamFixture has been destroyed.
class GfxCmdBufferCopies : public RegisteredLinearLibrary, public NewestTest::StreamFixture {
protected:
    void SetUp() override {
        StreamFixture::SetUp();
        // Shader read is the usage MakeImage asks for; the other formats keep their
        // value-initialized entries. The table is a member, so the pointer handed to the device
        // stays valid for the whole test.
        features[Rgba8] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
        f.device->SetFormatSupportTable(features.data());
        memory = Memory();
        other = Memory();
    }
    // Images and memory objects go before the base tears down, while the device they were created
    // from is still there. Destroy is called by hand because the objects sit in storage owned by
    // the vectors, which free the bytes later.
    void TearDown() override {
        for (Image* image : images) {
            image->Destroy();
        }
        for (GpuMemory* m : memories) {
            m->Destroy();
        }
        StreamFixture::TearDown();
    }
    GpuMemory* Memory() {
        GpuMemoryCreateInfo info{};
        info.size = 65536;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysCache;
        // The device builds the object in room supplied here. When places grows, the inner vectors
        // are moved and keep their heap blocks, so earlier memory objects stay at their addresses.
        places.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, places.back().data(), &m), Success);
        memories.push_back(m);
        return m;
    }
    // Returns a command buffer that is already recording, so the test ends it with End. processing
    // may be null, which is how the test of missing blit paths gets its command buffer.
    std::unique_ptr<Compute> Make(const ResourceProcessing* processing) {
        auto cb = std::make_unique<Compute>(f.device, CmdBufferCreateInfo{allocator, QueueTypeCompute, 1, 0}, &prefetch,
                                            NewStream(EngineTypeCompute));
        EXPECT_EQ(cb->Init({}), Success);
        cb->SetResourceProcessing(processing);
        EXPECT_EQ(cb->Begin({0, nullptr, nullptr, &linear}), Success);
        return cb;
    }
    Image* MakeImage(uint32_t width, uint32_t height) {
        ImageCreateInfo ci{};
        ci.imageType = ImageType2d;
        ci.swizzledFormat = {Rgba8, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
        ci.width = width;
        ci.height = height;
        ci.depth = 1;
        ci.mipLevels = 1;
        ci.arraySize = 1;
        ci.samples = 1;
        ci.fragments = 1;
        ci.tiling = 1;
        ci.usage = ImageUsageShaderRead;
        const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Sizes are in 8-byte words, which also gives the storage its alignment. Both divisions
        // round down and the 2 makes up for it, one word per part. With an object of 100 bytes and
        // a placement of 20, the room is 2 + 12 + 2 = 16 words: the object takes words 0 to 12 and
        // the other 3 words, 24 bytes, hold the placement.
        imagePlaces.push_back(std::make_unique<std::vector<uint64_t>>(
            Image::PlacementSize(f.device, ci, recordSize) / 8 + sizeof(Image) / 8 + 2));
        uint64_t* place = imagePlaces.back()->data();
        Image* image = new (place) Image(f.device, ci, InternalImageCreateInfo{}, place + sizeof(Image) / 8 + 1);
        // Listed before Init is checked, so TearDown destroys the image even when Init reports an
        // error.
        images.push_back(image);
        EXPECT_EQ(image->Init(), Success);
        return image;
    }

    // Command buffers from Make get a pointer to this, so it is a member that outlives the ones
    // held locally in a test.
    PrefetchControl prefetch{0, 0};
    std::vector<FormatSupport> features = std::vector<FormatSupport>(FormatCount);
    std::vector<std::vector<char>> places;
    std::vector<GpuMemory*> memories;
    std::vector<std::unique_ptr<std::vector<uint64_t>>> imagePlaces;
    std::vector<Image*> images;
    GpuMemory* memory = nullptr;
    GpuMemory* other = nullptr;
};

TEST_F(GfxCmdBufferCopies, CopiesAndFillsReachTheBlitPathsUnchanged) {
    RecordingProcessing blits;
    auto cb = Make(&blits);
    Image* a = MakeImage(32, 16);
    Image* b = MakeImage(32, 16);

    // Source offset, destination offset and extent all differ, so a mix-up would show: 3 can only
    // be the destination's x.
    const ImageCopyRegion copy{{}, {1, 2, 0}, {}, {3, 4, 0}, {5, 6, 1}, 1};
    cb->CmdCopyImage(*a, 0x10, *b, 0x20, 1, &copy, 1);
    ASSERT_EQ(blits.calls.size(), 1u);
    EXPECT_EQ(blits.calls[0].cmdBuffer, cb.get());
    EXPECT_EQ(blits.calls[0].src, a);
    EXPECT_EQ(blits.calls[0].dst, b);
    EXPECT_TRUE(blits.calls[0].flag);
    EXPECT_EQ(blits.layouts, (std::vector<uint32_t>{0x10, 0x20}));
    EXPECT_EQ(blits.firstImageRegion.dstOffset.x, 3u);

    // Untiled memory copies pass their regions as given, flagged "not in tiles".
    const MemoryImageCopyRegion texels{{}, {1, 2, 0}, {3, 4, 1}, 1, 0, 128, 0};
    cb->CmdCopyMemoryToImage(*memory, *a, 7, 1, &texels);
    cb->CmdCopyImageToMemory(*a, 9, *memory, 1, &texels);
    ASSERT_EQ(blits.calls.size(), 3u);
    EXPECT_EQ(blits.calls[1].what, "to image");
    EXPECT_FALSE(blits.calls[1].flag);
    EXPECT_EQ(blits.calls[2].what, "to memory");
    EXPECT_FALSE(blits.calls[2].flag);
    // The second copy replaced the 7 recorded by the first, so only the layout of the copy to
    // memory is left.
    EXPECT_EQ(blits.layouts, (std::vector<uint32_t>{9}));
    EXPECT_EQ(blits.memoryRegions[0].imageOffset.y, 2u);

    const TypedBufferCopyRegion typed{};
    cb->CmdCopyTypedBuffer(*memory, *other, 1, &typed);
    EXPECT_EQ(blits.calls.back().what, "typed");
    EXPECT_EQ(blits.calls.back().src, memory);
    EXPECT_EQ(blits.calls.back().dst, other);

    // A fill saves the compute state itself, unless an internal operation
    // already holds it.
    cb->CmdFillMemory(*memory, 64, 256, 0xABCD);
    EXPECT_EQ(blits.calls.back().what, "fill");
    EXPECT_TRUE(blits.calls.back().flag);
    EXPECT_EQ(blits.fill, (std::vector<uint64_t>{64, 256, 0xABCD}));
    cb->CmdSaveComputeState(ComputeStatePipelineAndUserData);
    // Runs between save and restore, so the fill must be told not to save the state a second time.
    cb->CmdFillMemory(*memory, 0, 4, 0);
    EXPECT_FALSE(blits.calls.back().flag);
    cb->CmdRestoreComputeState(ComputeStatePipelineAndUserData);

    const SubresRange range{0, 0, 1, 0, 1};
    const ClearColor color{ClearColor::TypeFloat, {0x3F800000, 0, 0, 0}};
    cb->CmdClearColorImage(*a, 0x40, color, 1, &range, 0, nullptr, 1);
    EXPECT_EQ(blits.calls.back().what, "clear color");
    EXPECT_EQ(blits.calls.back().dst, a);
    EXPECT_TRUE(blits.calls.back().flag);
    EXPECT_EQ(blits.layouts, (std::vector<uint32_t>{0x40, 0, 0x3F800000}));
    const ClearRect rect{1, 2, 3, 4};
    cb->CmdClearDepthStencil(*b, 0x80, 0x100, 0.75f, 9, 1, &range, 1, &rect, 0);
    EXPECT_EQ(blits.calls.back().what, "clear depth");
    EXPECT_EQ(blits.calls.back().dst, b);
    EXPECT_FALSE(blits.calls.back().flag);
    // In order: depth layout, stencil layout, one rectangle, stencil value 9, and depth 0.75 in
    // quarters, which is 3.
    EXPECT_EQ(blits.layouts, (std::vector<uint32_t>{0x80, 0x100, 1, 9, 3}));
    const ResolveRegion resolve{};
    cb->CmdResolveImage(*a, 0x200, *b, 0x400, ResolveMaximum, 1, &resolve, 4);
    EXPECT_EQ(blits.calls.back().what, "resolve");
    EXPECT_EQ(blits.calls.back().src, a);
    EXPECT_EQ(blits.calls.back().dst, b);
    EXPECT_EQ(blits.layouts, (std::vector<uint32_t>{0x200, 0x400, ResolveMaximum}));
    EXPECT_EQ(cb->End(), Success);
}

TEST_F(GfxCmdBufferCopies, TiledRegionsAreConvertedToTexels) {
    RecordingProcessing blits;
    auto cb = Make(&blits);
    Image* image = MakeImage(32, 16);
    // Tile (1, 2, 1) of 8 x 8 x 1 texels, two tiles wide.
    const MemoryImageCopyRegion tiles{{}, {1, 2, 1}, {2, 1, 1}, 1, 16, 32, 256};
    cb->CmdCopyMemoryToTiledImage(*memory, *image, 3, 1, &tiles);
    ASSERT_EQ(blits.calls.size(), 1u);
    EXPECT_EQ(blits.calls[0].what, "to image");
    EXPECT_TRUE(blits.calls[0].flag) << "the regions were given in tiles";
    const MemoryImageCopyRegion& r = blits.memoryRegions[0];
    // Offsets and extents are both multiplied by the tile size: x is 1 * 8, y is 2 * 8, the width
    // is 2 * 8 and the height 1 * 8. Depth values stay as they are because a tile is one texel
    // deep.
    EXPECT_EQ(r.imageOffset.x, 8u);
    EXPECT_EQ(r.imageOffset.y, 16u);
    EXPECT_EQ(r.imageOffset.z, 1u);
    EXPECT_EQ(r.imageExtent.width, 16u);
    EXPECT_EQ(r.imageExtent.height, 8u);
    EXPECT_EQ(r.imageExtent.depth, 1u);
    EXPECT_EQ(r.gpuMemoryOffset, 16u) << "fields other than the box are copied";
    EXPECT_EQ(r.gpuMemoryRowPitch, 32u);

    // A swizzled layout's block is the tile.
    library.blockHeight = 4;
    // The block height is set just while this image is created and then put back. The copy below
    // still converts with it, so the tile size comes from the image's own layout, not from the
    // library at copy time.
    Image* blocks = MakeImage(256, 16);
    library.blockHeight = 0;
    cb->CmdCopyTiledImageToMemory(*blocks, 5, *memory, 1, &tiles);
    EXPECT_EQ(blits.calls.back().what, "to memory");
    // The block here is 64 texels wide and 4 high, so tile (1, 2) starts at (64, 8).
    EXPECT_EQ(blits.memoryRegions[0].imageOffset.x, 64u);
    EXPECT_EQ(blits.memoryRegions[0].imageOffset.y, 8u);

    // Eight regions fit inline; the ninth takes heap room and all convert.
    for (const uint32_t count : {8u, 9u}) {
        std::vector<MemoryImageCopyRegion> many(count, tiles);
        cb->CmdCopyTiledImageToMemory(*image, 5, *memory, count, many.data());
        ASSERT_EQ(blits.memoryRegions.size(), count);
        // Checks the last region, which for a count of nine is the one beyond the inline room.
        EXPECT_EQ(blits.memoryRegions[count - 1].imageOffset.y, 16u);
    }
    EXPECT_EQ(cb->End(), Success);

    // Heap room refused: nothing is copied and the recording fails with -4.
    auto refused = Make(&blits);
    const size_t before = blits.calls.size();
    std::vector<MemoryImageCopyRegion> many(9, tiles);
    f.allocator.FailAfter(0);
    refused->CmdCopyMemoryToTiledImage(*memory, *image, 3, 9, many.data());
    // Lets allocations through again before End and teardown. The copy returns nothing, so its
    // error is kept in the command buffer until End reports it.
    f.allocator.FailAfter(-1);
    EXPECT_EQ(blits.calls.size(), before);
    EXPECT_EQ(refused->End(), ErrorOutOfMemory);
}

TEST_F(GfxCmdBufferCopies, WithoutBlitPathsTheRecordingFailsUnavailable) {
    auto cb = Make(nullptr);
    cb->CmdFillMemory(*memory, 0, 4, 0);
    EXPECT_EQ(cb->End(), ErrorUnavailable);

    // A layer's processing that has not built an operation says the same.
    struct Nothing final : ResourceProcessing {
    } nothing;
    auto partial = Make(&nothing);
    // No regions and a null pointer are enough: an unbuilt operation is reported even when there
    // would be nothing to copy.
    partial->CmdCopyTypedBuffer(*memory, *other, 0, nullptr);
    EXPECT_EQ(partial->End(), ErrorUnavailable);
    // A fresh command buffer, because the error from the typed copy would already make the other
    // one fail at End.
    auto clears = Make(&nothing);
    clears->CmdClearDepthStencil(*MakeImage(8, 8), 0, 0, 1.0f, 0, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(clears->End(), ErrorUnavailable);
}

// The newest generation's universal command buffer records on the same base:
// what it is asked to copy, clear or resolve goes to the blit paths, with the
// command buffer as their blit side.
TEST_F(GfxCmdBufferCopies, NewestUniversalCommandBufferReachesTheBlitPaths) {
    RecordingProcessing blits;
    Ardo4::Settings settings;
    // The defaults are filled in before the settings reach the constructor below.
    Ardo4::SetSettingDefaults(&settings);
    Ardo4::UniversalCmdBuffer cb(f.device, CmdBufferCreateInfo{allocator, QueueTypeUniversal, EngineTypeUniversal, 0},
                                 settings);
    ASSERT_EQ(cb.Init({}), Success);
    cb.SetResourceProcessing(&blits);
    ASSERT_EQ(cb.Begin({0, nullptr, nullptr, &linear}), Success);
    Image* a = MakeImage(32, 16);
    Image* b = MakeImage(32, 16);

    const ImageCopyRegion copy{{}, {}, {}, {}, {4, 4, 1}, 1};
    cb.CmdCopyImage(*a, 1, *b, 2, 1, &copy, 0);
    const MemoryImageCopyRegion texels{{}, {}, {4, 4, 1}, 1, 0, 128, 0};
    cb.CmdCopyMemoryToImage(*memory, *a, 3, 1, &texels);
    cb.CmdCopyImageToMemory(*a, 4, *memory, 1, &texels);
    const TypedBufferCopyRegion typed{};
    cb.CmdCopyTypedBuffer(*memory, *other, 1, &typed);
    const SubresRange range{0, 0, 1, 0, 1};
    const ClearColor color{ClearColor::TypeFloat, {0, 0, 0, 0}};
    cb.CmdClearColorImage(*a, 5, color, 1, &range, 0, nullptr, 0);
    cb.CmdClearDepthStencil(*b, 6, 7, 1.0f, 0, 1, &range, 0, nullptr, 0);
    const ResolveRegion resolve{};
    cb.CmdResolveImage(*a, 8, *b, 9, ResolveAverage, 1, &resolve, 0);

    std::vector<std::string> seen;
    for (const RecordingProcessing::Call& call : blits.calls) {
        seen.push_back(call.what);
        EXPECT_EQ(call.cmdBuffer, &cb) << call.what;
    }
    // Comparing the whole list shows that each command arrived exactly once and in recording
    // order.
    EXPECT_EQ(seen, (std::vector<std::string>{"image", "to image", "to memory", "typed", "clear color", "clear depth",
                                              "resolve"}));
    ASSERT_FALSE(blits.calls.empty());
    // The cast starts from the base pointer the processing was given, as a receiver of that call
    // would have to. The const_cast is needed because the record keeps the pointer as const; a
    // null result would mean the blit side cannot be reached from there.
    auto* side = dynamic_cast<GfxIp::BlitCmdBuffer*>(const_cast<GfxCmdBuffer*>(blits.calls[0].cmdBuffer));
    EXPECT_EQ(side, static_cast<GfxIp::BlitCmdBuffer*>(&cb)) << "the blit manager finds the command buffer's blit side";
    EXPECT_EQ(cb.End(), Success);
}

} // namespace

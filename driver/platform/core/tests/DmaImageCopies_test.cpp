/*
 * Runs image copies, copies between memory and images, and barriers from the public commands down
 * to the bytes they move. Each memory has a host vector mapped at its GPU address, and MakeImage
 * normally binds a new memory to the image it builds. A test fills those bytes, records into a
 * buffer from Make, calls End and then replays the operations with Run before comparing. Tests
 * concerned with packets or boxes look at the listing or the logged operations instead. The
 * surface library is registered before the device exists, because image layouts come from it.
 */
#include "CmdStreamWalker.h"
#include "DmaTestGeneration.h"
#include "LinearSurfaceLibrary.h"
#include "TestDoubles.h"
#include "core/CmdAllocator.h"
#include "core/GpuMemory.h"
#include "core/Image.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

constexpr uint32_t Rgba8 = 32;
constexpr uint32_t Rgb32 = 78; // 96 bits per element
// Rows are padded to this many elements whatever the image's width, so row pitches are larger than
// the visible rows.
constexpr uint32_t RowElements = 64; // the linear library's rows

// An image that says it needs setting up on the DMA engine by writing one
// packet naming the first mip level of the range.
class SetupImage final : public Image {
public:
    using Image::Image;
    class Hw final : public HwImage {
    public:
        // Reports success and leaves every output as it was, so the image keeps the layout it
        // already had.
        Result Finalize(SubresourceRecord*, void*, ImageLayoutSummary*, uint64_t*, uint64_t*) override {
            return Success;
        }
        // The result tells the barrier that commands were written.
        bool InitializeOnDma(CmdStream& stream, const SubresRange& range) override {
            uint32_t* p = stream.ReserveCommands();
            // A header and one payload dword, listed as "OP 0x4c 2". The commit below must cover
            // exactly these two dwords.
            p[0] = Type3Header(0x4C, 1);
            p[1] = range.baseMipLevel;
            stream.CommitCommands(p + 2);
            return true;
        }
    };
    // The image holds its hardware layer by value, and CreateHwImage hands out this member. That
    // is why DestroyHwImage has nothing to free.
    Hw hw;
    HwImage* CreateHwImage() override { return &hw; }
    void DestroyHwImage(HwImage*) override {}
};

class DmaImageCopyTest : public ::testing::Test {
protected:
    // Only the two formats the tests use get the shader-read support that MakeImage's usage asks
    // for. All other entries stay empty.
    DmaImageCopyTest() : registration(&library) {
        features[Rgba8] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
        features[Rgb32] = {FormatFeatureShaderRead, FormatFeatureShaderRead};
        f.device->SetFormatSupportTable(features.data());
    }
    void SetUp() override {
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1 << 20);
        ASSERT_NE(allocator, nullptr);
    }
    // Goes from user to used: buffers first, then images, then the memories bound to them, and the
    // allocator last.
    void TearDown() override {
        for (auto& cb : buffers) {
            cb->Destroy();
        }
        for (Image* image : images) {
            image->Destroy();
        }
        for (GpuMemory* m : memories) {
            m->Destroy();
        }
        f.DestroyCmdAllocator(allocator);
    }

    // Gives a buffer that has already begun and stays with the fixture, which destroys it in
    // TearDown.
    TestDma* Make(bool padding = true) {
        storage.push_back(std::make_unique<unsigned char[]>(sizeof(TestDma)));
        auto* cb = new (storage.back().get())
            TestDma(f.device, CmdBufferCreateInfo{allocator, QueueTypeDma, EngineTypeDma, 0}, padding);
        buffers.push_back(cb);
        EXPECT_EQ(cb->Init({}), Success);
        EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
        return cb;
    }
    // A memory with host bytes behind its GPU range for the interpreter.
    GpuMemory* Memory(uint64_t size, uint8_t fill) {
        GpuMemoryCreateInfo info{};
        info.size = size;
        info.heapCount = 1;
        info.heaps[0] = GpuHeapSysCache;
        // This holds the memory object itself, not its contents. The contents are the separate
        // host bytes added below.
        places.emplace_back(f.device->GetGpuMemorySize(info, nullptr));
        GpuMemory* m = nullptr;
        EXPECT_EQ(f.device->CreateGpuMemory(info, places.back().data(), &m), Success);
        memories.push_back(m);
        // The vector sits behind a pointer, so its bytes stay where the host mapped them when
        // further memories are added.
        bytes.push_back(std::make_unique<std::vector<uint8_t>>(size, fill));
        host.Map(m->GpuVirtAddr(), bytes.back()->data(), size);
        return m;
    }
    // Relies on memories and bytes growing together in Memory, so one index fits both.
    std::vector<uint8_t>& BytesOf(const GpuMemory* m) {
        for (size_t i = 0; i < memories.size(); ++i) {
            if (memories[i] == m) {
                return *bytes[i];
            }
        }
        ADD_FAILURE() << "not a memory of the test";
        // A reference has to be returned even after the failure has been noted. This needs at
        // least one memory to exist.
        return *bytes.front();
    }
    // Builds an image of class T with one mip level and one sample and, unless bind is false,
    // gives it a memory of its own. The fixture keeps and destroys both.
    template <typename T = Image>
    Image* MakeImage(uint32_t format, uint32_t width, uint32_t height, uint32_t tiling, uint32_t slices = 1,
                     bool bind = true, uint32_t imageType = ImageType2d, uint32_t depth = 1) {
        ImageCreateInfo ci{};
        ci.imageType = imageType;
        ci.swizzledFormat = {format, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
        ci.width = width;
        ci.height = height;
        ci.depth = depth;
        ci.mipLevels = 1;
        ci.arraySize = slices;
        ci.samples = 1;
        ci.fragments = 1;
        ci.tiling = tiling;
        ci.usage = ImageUsageShaderRead;
        const uint32_t recordSize = f.device->GetSurfaceLayoutManager()->AddrRecordSize();
        // Counted in 8-byte words: the object, then the records that start at word sizeof(T) / 8 +
        // 1. The two extra words make up for the two divisions rounding down.
        imagePlaces.push_back(std::make_unique<std::vector<uint64_t>>(
            Image::PlacementSize(f.device, ci, recordSize) / 8 + sizeof(T) / 8 + 2));
        uint64_t* place = imagePlaces.back()->data();
        Image* image = new (place) T(f.device, ci, InternalImageCreateInfo{}, place + sizeof(T) / 8 + 1);
        images.push_back(image);
        EXPECT_EQ(image->Init(), Success);
        if (bind) {
            GpuMemoryRequirements req{};
            EXPECT_EQ(image->GetGpuMemoryRequirements(&req), Success);
            // The size is rounded up to whole 64 KiB, so even a small image gets 65536 bytes. They
            // start as 0xEE, which the tests use to recognise bytes nobody wrote.
            GpuMemory* m = Memory((req.size + 0xFFFF) & ~uint64_t{0xFFFF}, 0xEE);
            EXPECT_EQ(image->BindGpuMemory(m, 0), Success);
        }
        return image;
    }
    // Distinct bytes in the whole of an image's memory.
    void Pattern(const Image* image, uint8_t seed) {
        std::vector<uint8_t>& b = BytesOf(image->BoundMemory());
        for (size_t i = 0; i < b.size(); ++i) {
            b[i] = static_cast<uint8_t>(seed + i * 7);
        }
    }
    uint64_t RowPitch(const Image* image, uint32_t index = 0) const { return image->Subresources()[index].rowPitch; }
    // Reads only the first chunk, so the recording must fit into one, and it must have ended.
    std::string Listing(TestDma* cb) {
        PlatformTest::GpuMemoryMap map;
        const CmdStreamChunk* c = cb->Stream().FirstChunk();
        map.Add(c->GpuVirtAddr(), c->cpuAddr, c->ChunkSizeDwords());
        PlatformTest::CmdStreamWalker walker(map.Reader());
        EXPECT_TRUE(walker.Walk(c->GpuVirtAddr(), c->finalDwords)) << walker.Error();
        return walker.Listing();
    }
    // Replays what was recorded on the host bytes. Scratch is mapped only if the recording took
    // some, and it has to be mapped before the replay, since bounced copies pass through it.
    void Run(TestDma* cb) {
        if (cb->ScratchCpu() != nullptr) {
            host.Map(cb->ScratchAddress(), reinterpret_cast<uint8_t*>(cb->ScratchCpu()),
                     uint64_t{cb->GetEmbeddedDataLimit()} * 4);
        }
        host.Run(cb->ops);
    }

    // The order of these members matters. The library and its registration are built before the
    // device and destroyed after it.
    LinearLibrary library;
    LibraryRegistration registration;
    std::vector<FormatSupport> features = std::vector<FormatSupport>(FormatCount);
    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
    HostDma host;
    std::vector<std::unique_ptr<unsigned char[]>> storage;
    std::vector<TestDma*> buffers;
    std::vector<std::vector<char>> places;
    std::vector<GpuMemory*> memories;
    // Entry i holds the contents of memories[i].
    std::vector<std::unique_ptr<std::vector<uint8_t>>> bytes;
    std::vector<std::unique_ptr<std::vector<uint64_t>>> imagePlaces;
    std::vector<Image*> images;
};

TEST_F(DmaImageCopyTest, ImageCopiesTakeTheWriterOfTheirTilingsAndMoveTheBoxOnly) {
    struct Case {
        uint32_t srcTiling;
        uint32_t dstTiling;
        bool scratch;
        const char* writer; // "" for the scratch bounce
    };
    const Case cases[] = {
        {0, 0, false, "LL"},
        {1, 1, false, "TT"},
        {1, 0, false, "TL"},
        {0, 1, false, "LT"},
        {0, 0, true, ""},
        // Scratch is only for two linear sides.
        {1, 1, true, "TT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.srcTiling << c.dstTiling << (c.scratch ? " scratch" : ""));
        // The two images differ in size, so mixing up the description of one side with that of the
        // other shows in the boxes or the bytes.
        Image* src = MakeImage(Rgba8, 20, 6, c.srcTiling);
        Image* dst = MakeImage(Rgba8, 24, 8, c.dstTiling);
        Pattern(src, 1);
        const std::vector<uint8_t> before = BytesOf(dst->BoundMemory());
        TestDma* cb = Make();
        cb->scratchImageCopies = c.scratch;
        // The source subresource and corner come first, then the destination's, then the extent: 7
        // by 4 texels go from (3, 1) to (5, 2).
        const ImageCopyRegion region{{0, 0, 0}, {3, 1, 0}, {0, 0, 0}, {5, 2, 0}, {7, 4, 1}, 1};
        cb->CmdCopyImage(*src, *dst, 1, &region);
        ASSERT_EQ(cb->End(), Success);
        Run(cb);
        // Joining the names of all operations also checks their number, because a second packet
        // would give "LLLL". Bounced operations carry no name and leave the string empty.
        std::string writers;
        for (const TestDma::Op& op : cb->ops) {
            writers += op.writer;
        }
        EXPECT_EQ(writers, c.writer);

        std::vector<uint8_t> want = before;
        const std::vector<uint8_t>& from = BytesOf(src->BoundMemory());
        for (uint32_t y = 0; y < 4; ++y) {
            // One formula serves every tiling, since the library lays tiled images out in rows as
            // well. At 4 bytes a texel the destination starts at byte 20 of its row, the source at
            // byte 12, and 28 bytes move.
            std::memcpy(&want[(2 + y) * RowPitch(dst) + 5 * 4], &from[(1 + y) * RowPitch(src) + 3 * 4], 7 * 4);
        }
        EXPECT_EQ(BytesOf(dst->BoundMemory()), want) << "the box moved, nothing around it";
    }
}

TEST_F(DmaImageCopyTest, AWholeSubresourceCopyTakesThePaddingBothSidesHave) {
    Image* src = MakeImage(Rgba8, 20, 6, 1);
    Image* dst = MakeImage(Rgba8, 20, 6, 1);
    TestDma* cb = Make();
    const ImageCopyRegion whole{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {20, 6, 1}, 1};
    // This box reaches the right edge, 1 + 19 = 20, but does not start at the origin, which is
    // enough to keep it from being widened.
    const ImageCopyRegion offset{{0, 0, 0}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, {19, 6, 1}, 1};
    cb->CmdCopyImage(*src, *dst, 1, &whole);
    cb->CmdCopyImage(*src, *dst, 1, &offset);
    ASSERT_EQ(cb->End(), Success);
    ASSERT_EQ(cb->ops.size(), 2u);
    // Both images pad their 20 texels to 64, so the whole row can be copied, padding included.
    EXPECT_EQ(cb->ops[0].srcBox.width, RowElements) << "the padded row";
    EXPECT_EQ(cb->ops[0].box.width, RowElements);
    EXPECT_EQ(cb->ops[1].srcBox.width, 19u) << "a box off the origin keeps its extent";
    // Only the box is widened. The image description still carries the real width of 20 beside the
    // padded 64.
    EXPECT_EQ(cb->ops[0].srcImage.extentWidth, 20u);
    EXPECT_EQ(cb->ops[0].srcImage.actualWidth, RowElements);
}

TEST_F(DmaImageCopyTest, NinetySixBitElementsMoveAsThreeDwords) {
    Image* src = MakeImage(Rgb32, 8, 2, 0);
    Image* dst = MakeImage(Rgb32, 8, 2, 0);
    Pattern(src, 9);
    TestDma* cb = Make();
    const ImageCopyRegion region{{0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {1, 1, 0}, {3, 1, 1}, 1};
    cb->CmdCopyImage(*src, *dst, 1, &region);
    ASSERT_EQ(cb->End(), Success);
    ASSERT_EQ(cb->ops.size(), 1u);
    const TestDma::Op& op = cb->ops[0];
    // Everything horizontal is multiplied by three while the element shrinks to 4 bytes: x goes
    // from 2 to 6, the width from 3 to 9 and the image's width from 8 to 24.
    EXPECT_EQ(op.srcImage.bytesPerElement, 4u);
    EXPECT_EQ(op.srcBox.x, 6u);
    EXPECT_EQ(op.srcBox.width, 9u);
    EXPECT_EQ(op.box.x, 3u);
    EXPECT_EQ(op.srcImage.extentWidth, 24u);
    EXPECT_EQ(op.srcImage.actualWidth, RowElements * 3);
    Run(cb);
    const std::vector<uint8_t>& from = BytesOf(src->BoundMemory());
    const std::vector<uint8_t>& to = BytesOf(dst->BoundMemory());
    // In bytes, x = 1 of destination row 1 is 12, x = 2 of source row 0 is 24, and three elements
    // are 36 bytes.
    EXPECT_EQ(0, std::memcmp(&to[RowPitch(dst) + 12], &from[24], 36));
    // The bytes just before and just after the 36 copied ones, 11 and 48, must still hold the
    // initial fill.
    EXPECT_EQ(to[RowPitch(dst) + 11], 0xEE);
    EXPECT_EQ(to[RowPitch(dst) + 48], 0xEE);
}

TEST_F(DmaImageCopyTest, MemoryAndImageCopiesUseTheMemoryPitchesOverSlices) {
    Image* image = MakeImage(Rgba8, 16, 4, 0, 3);
    GpuMemory* memory = Memory(65536, 0x11);
    for (size_t i = 0; i < BytesOf(memory).size(); ++i) {
        BytesOf(memory)[i] = static_cast<uint8_t>(i * 3);
    }
    const std::vector<uint8_t> before = BytesOf(image->BoundMemory());
    // Two rows of 5 texels at (4, 1) of slices 1 and 2, read from memory rows
    // 32 bytes apart and slices 128 bytes apart.
    const MemoryImageCopyRegion region{{0, 0, 1}, {4, 1, 0}, {5, 2, 1}, 2, 64, 32, 128};
    TestDma* in = Make();
    in->CmdCopyMemoryToImage(*memory, *image, 1, &region);
    ASSERT_EQ(in->End(), Success);
    Run(in);
    std::vector<uint8_t> want = before;
    // The image's slices are spaced by its own depth pitch, not by the 128 bytes of the memory
    // side.
    const uint64_t slicePitch = image->Subresources()[0].depthPitch;
    for (uint32_t z = 0; z < 2; ++z) {
        for (uint32_t y = 0; y < 2; ++y) {
            // Texel 4 starts at byte 16 and five texels are 20 bytes. On the memory side the first
            // row starts at the region's offset of 64, with no corner added.
            std::memcpy(&want[(1 + z) * slicePitch + (1 + y) * RowPitch(image) + 16],
                        &BytesOf(memory)[64 + z * 128 + y * 32], 20);
        }
    }
    EXPECT_EQ(BytesOf(image->BoundMemory()), want);

    // And back out into fresh memory.
    GpuMemory* out = Memory(65536, 0);
    TestDma* back = Make();
    // The same region describes the way back, since its image and memory halves keep their meaning
    // in both directions.
    back->CmdCopyImageToMemory(*image, *out, 1, &region);
    ASSERT_EQ(back->End(), Success);
    Run(back);
    for (uint32_t z = 0; z < 2; ++z) {
        for (uint32_t y = 0; y < 2; ++y) {
            EXPECT_EQ(0, std::memcmp(&BytesOf(out)[64 + z * 128 + y * 32], &BytesOf(memory)[64 + z * 128 + y * 32], 20))
                << "row " << y << " of slice " << z;
        }
    }
    // The first row ends at byte 84. The source memory holds 252 there, so one byte too many would
    // show against the zero.
    EXPECT_EQ(BytesOf(out)[64 + 20], 0) << "nothing past the row";
}

TEST_F(DmaImageCopyTest, TiledRegionsAreScaledByTheTileAndUnalignedRowsBounce) {
    Image* image = MakeImage(Rgba8, 32, 16, 1);
    GpuMemory* memory = Memory(65536, 0x5A);
    // Tile (1, 1) of 8 x 8 texels; z and depth stay as they are.
    const MemoryImageCopyRegion tiles{{0, 0, 0}, {1, 1, 0}, {1, 1, 1}, 1, 0, 32, 256};
    TestDma* cb = Make();
    cb->CmdCopyMemoryToTiledImage(*memory, *image, 1, &tiles);
    ASSERT_EQ(cb->End(), Success);
    ASSERT_EQ(cb->ops.size(), 1u);
    const TestDma::Op& op = cb->ops[0];
    EXPECT_EQ(op.kind, TestDma::Op::ToImage);
    // Tile 1 times 8 texels gives 8 for the corner, and one tile gives a box 8 texels wide and
    // high.
    EXPECT_EQ(op.box.x, 8u);
    EXPECT_EQ(op.box.y, 8u);
    EXPECT_EQ(op.box.width, 8u);
    EXPECT_EQ(op.box.height, 8u);
    EXPECT_EQ(op.box.depth, 1u);

    // More regions than the inline room still convert every one.
    std::vector<MemoryImageCopyRegion> many(9, tiles);
    TestDma* lots = Make();
    lots->CmdCopyTiledImageToMemory(*image, *memory, static_cast<uint32_t>(many.size()), many.data());
    ASSERT_EQ(lots->End(), Success);
    ASSERT_EQ(lots->ops.size(), 9u);
    // The last of the nine is checked, since it is one that lies beyond the inline room.
    EXPECT_EQ(lots->ops[8].box.x, 8u);
    EXPECT_EQ(lots->ops[8].kind, TestDma::Op::FromImage);

    // The generation asks for scratch: the copy is bounced and still lands.
    Image* linear = MakeImage(Rgba8, 16, 2, 0);
    TestDma* bounced = Make();
    bounced->scratchMemoryCopies = true;
    // Five texels, 20 bytes, go from memory offset 16 to x = 3 of row 1, which is byte 12 of that
    // row.
    const MemoryImageCopyRegion row{{0, 0, 0}, {3, 1, 0}, {5, 1, 1}, 1, 16, 20, 20};
    bounced->CmdCopyMemoryToImage(*memory, *linear, 1, &row);
    ASSERT_EQ(bounced->End(), Success);
    Run(bounced);
    // Scratch having been taken proves that the copy was bounced and not written directly.
    EXPECT_NE(bounced->ScratchCpu(), nullptr);
    EXPECT_EQ(0, std::memcmp(&BytesOf(linear->BoundMemory())[RowPitch(linear) + 12], &BytesOf(memory)[16], 20));
}

TEST_F(DmaImageCopyTest, RefusedRegionsRecordNothingOfTheCommand) {
    Image* image = MakeImage(Rgba8, 16, 4, 0);
    // The false argument leaves this image without memory, which the last case needs.
    Image* unbound = MakeImage(Rgba8, 16, 4, 0, 1, false);
    GpuMemory* memory = Memory(65536, 0);
    struct Case {
        const char* what;
        SubresId subres;
        const Image* target;
    };
    const Case cases[] = {
        {"a slice past the array", {0, 0, 1}, image},
        {"a mip past the chain", {0, 1, 0}, image},
        {"a depth aspect of a colour image", {AspectDepth, 0, 0}, image},
        {"an image without memory", {0, 0, 0}, unbound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestDma* cb = Make();
        PredicationParams params{};
        params.memory = memory;
        // Predication is on so that a predicate written before the regions are checked would be
        // caught in the stream.
        cb->CmdSetPredication(params);
        const ImageCopyRegion good{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 4, 1}, 1};
        ImageCopyRegion regions[2] = {good, good};
        // Only the second region is bad. The first must not be recorded either.
        regions[1].dstSubres = c.subres;
        cb->CmdCopyImage(*image, *c.target, 2, regions);
        const MemoryImageCopyRegion toImage{c.subres, {0, 0, 0}, {4, 4, 1}, 1, 0, 64, 256};
        // The memory path must refuse the same subresource or target without recording anything.
        cb->CmdCopyMemoryToImage(*memory, *c.target, 1, &toImage);
        EXPECT_TRUE(cb->ops.empty());
        const CmdStreamChunk* chunk = cb->Stream().FirstChunk();
        EXPECT_TRUE(chunk == nullptr || chunk->usedDwords == 0) << "not even the predicate";
        EXPECT_EQ(cb->End(), ErrorInvalidValue);
    }
}

TEST_F(DmaImageCopyTest, APredicateCoversEveryRegionOfAnImageCopy) {
    Image* src = MakeImage(Rgba8, 16, 4, 0);
    Image* dst = MakeImage(Rgba8, 16, 4, 1);
    GpuMemory* memory = Memory(65536, 0);
    TestDma* cb = Make();
    PredicationParams params{};
    params.memory = memory;
    cb->CmdSetPredication(params);
    const ImageCopyRegion regions[] = {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {4, 4, 1}, 1},
                                       {{0, 0, 0}, {4, 0, 0}, {0, 0, 0}, {4, 0, 0}, {4, 4, 1}, 1}};
    cb->CmdCopyImage(*src, *dst, 2, regions);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(Listing(cb), "OP 0x44 2\nOP 0x4b 2\nOP 0x4b 2\n");
    // The predicate's 2 dwords and two copy packets of 2 make 6, so both regions are skipped
    // together.
    EXPECT_EQ(cb->Stream().FirstChunk()->cpuAddr[1], 6u);
}

TEST_F(DmaImageCopyTest, BarriersSetUpImagesInTheirUninitialisedLayout) {
    Image* fresh = MakeImage<SetupImage>(Rgba8, 16, 4, 1);
    Image* plain = MakeImage(Rgba8, 16, 4, 1);
    const uint32_t pipePoint = 7;
    struct Case {
        const char* what;
        const Image* image;
        uint32_t oldLayout;
        bool padding;
        const char* listing;
    };
    // Layouts 1 and 3 have bit 0 set and layout 2 does not. The setup packet appears for the first
    // two, provided the image has a hardware layer to write it.
    const Case cases[] = {
        {"uninitialised, padded", fresh, 1, true, "NOP 1\nOP 0x4c 2\nNOP 1\n"},
        {"uninitialised, no padding", fresh, 3, false, "OP 0x4c 2\n"},
        {"initialised", fresh, 2, true, "NOP 1\n"},
        {"no hardware layer", plain, 1, true, "NOP 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BarrierTransition transition{};
        transition.image = c.image;
        transition.range = {0, 0, 1, 0, 1};
        transition.oldLayout = c.oldLayout;
        BarrierInfo barrier{};
        // The pipe-point wait accounts for the single NOP of the last two cases. When an image is
        // set up with padding on, the listing has one NOP more.
        barrier.pipePointWaitCount = 1;
        barrier.pipePoints = &pipePoint;
        barrier.transitionCount = 1;
        barrier.transitions = &transition;
        TestDma* cb = Make(c.padding);
        cb->CmdBarrier(barrier);
        ASSERT_EQ(cb->End(), Success);
        EXPECT_EQ(Listing(cb), c.listing);
    }
}

} // namespace

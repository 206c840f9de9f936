/*
 * Records DMA commands into a TestDma and checks what came out: the packets listed from its
 * stream, the pieces it logged, or the bytes left after its operations are replayed on host
 * arrays. A test takes a buffer that has already begun from Make, records into it and calls End,
 * which is also where a refused command shows up as an error. Listings and replays come after a
 * successful End. The fixture keeps the device, the allocator and all buffers and memories, and
 * its teardown destroys the buffers before the memory and the allocator they use.
 */
#include "CmdStreamWalker.h"
#include "DmaTestGeneration.h"
#include "TestDoubles.h"
#include "core/CmdAllocator.h"
#include "core/DmaCmdBuffer.h"
#include "core/GpuEvent.h"
#include "core/GpuMemory.h"
#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Objects are built with placement new into bytes the fixture holds and are ended with Destroy,
// never with delete. The bytes themselves are freed only when the fixture's members go, after
// TearDown.
class DmaCmdBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1 << 20);
        ASSERT_NE(allocator, nullptr);
        src = Memory(1 << 16);
        dst = Memory(1 << 16);
    }
    void TearDown() override {
        // Buffers go first because they hold chunks of the allocator, which is destroyed last.
        for (auto& cb : buffers) {
            cb->Destroy();
        }
        for (GpuMemory* m : memories) {
            m->Destroy();
        }
        f.DestroyCmdAllocator(allocator);
    }
    // Returns a buffer that is initialised and has begun, so a test can record at once. The
    // fixture destroys it, and the caller must not.
    TestDma* Make(bool padding = true, uint32_t flags = 0) {
        // Every buffer gets a heap block of its own, so its address stays good when the vector
        // grows.
        storage.push_back(std::make_unique<unsigned char[]>(sizeof(TestDma)));
        auto* cb = new (storage.back().get())
            TestDma(f.device, CmdBufferCreateInfo{allocator, QueueTypeDma, EngineTypeDma, flags}, padding);
        buffers.push_back(cb);
        // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(cb->Init({}), Success);
        EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
        return cb;
    }
    GpuMemory* Memory(uint64_t size) { return MakeTestMemory(f.device, size, &places, &memories); }
    static std::string Listing(TestDma* cb) { return ListFirstChunk(cb); }

    // Declared first, so it is destroyed last, after the storage and places declared below it.
    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
    GpuMemory* src = nullptr;
    GpuMemory* dst = nullptr;
    std::vector<std::unique_ptr<unsigned char[]>> storage;
    std::vector<TestDma*> buffers;
    std::vector<std::vector<char>> places;
    std::vector<GpuMemory*> memories;
};

TEST_F(DmaCmdBufferTest, CopiesAreCutIntoPacketsThatContinueWhereTheLastStopped) {
    TestDma* cb = Make();
    // A region is source offset, destination offset and size. The first, 8292 bytes, becomes
    // packets of 4096, 4096 and 100, each starting where the one before ended, and the second fits
    // one packet, which makes four.
    const MemoryCopyRegion regions[] = {{16, 32, 4096 * 2 + 100}, {0, 0, 4096}};
    cb->CmdCopyMemory(*src, *dst, 2, regions);
    ASSERT_EQ(cb->copies.size(), 4u);
    EXPECT_EQ(cb->copies[1].src, src->GpuVirtAddr() + 16 + 4096);
    EXPECT_EQ(cb->copies[1].dst, dst->GpuVirtAddr() + 32 + 4096);
    EXPECT_EQ(cb->copies[2].size, 100u);
    EXPECT_EQ(cb->copies[3].size, 4096u) << "exactly one packet's worth";
    cb->CmdFillMemory(*dst, 0, 0, 7);
    // 1028 bytes are split into 1024 and 4, which gives the two 0x42 packets in the listing.
    cb->CmdFillMemory(*dst, 0, 1028, 7);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(Listing(cb), "OP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x42 4\nOP 0x42 4\n")
        << "no packet for an empty fill, two for one dword past a packet";
}

TEST_F(DmaCmdBufferTest, FillsThatAreNotWholeDwordsOrMakeNoProgressFailTheRecording) {
    TestDma* ragged = Make();
    // Fill commands return nothing, so the bad size of 6 bytes is reported only by End.
    ragged->CmdFillMemory(*dst, 0, 6, 1);
    EXPECT_EQ(ragged->End(), ErrorInvalidValue);
    const CmdStreamChunk* chunk = ragged->Stream().FirstChunk();
    // A stream that never took a chunk and one whose chunk is still empty both count as nothing
    // recorded.
    EXPECT_TRUE(chunk == nullptr || chunk->usedDwords == 0) << "nothing of it recorded";

    TestDma* stuck = Make();
    // With this set the writer reports no progress, so the remaining 8 bytes would never shrink.
    // Getting an error back from End shows that the loop gave up.
    stuck->stalled = true;
    stuck->CmdFillMemory(*dst, 0, 8, 1);
    EXPECT_EQ(stuck->End(), ErrorUnavailable) << "a writer that fills nothing ends the loop";
}

TEST_F(DmaCmdBufferTest, EncryptedCopiesGiveEveryPacketItsOwnOffset) {
    uint8_t keyData[48] = {};
    // One marker byte opens the 16 bytes at 16 and another the 16 bytes at 32. All other bytes are
    // zero, so each marker is the full value of the first dword read from its block.
    keyData[16] = 0xAB;
    keyData[32] = 0xCD;
    const AesKeyRecord key{keyData, 100};
    struct Case {
        uint64_t dstOffset;
        uint64_t size;
        std::vector<uint64_t> offsets;
    };
    // A packet's offset is the record's 100 plus the destination offset plus the bytes already
    // copied. In the last case the third packet has 100 + 64 + 8192 = 8356.
    const Case cases[] = {
        {0, 4096, {100}},
        {0, 4097, {100, 4196}},
        {64, 4096 * 2 + 8, {164, 4260, 8356}},
    };
    for (const Case& c : cases) {
        TestDma* cb = Make();
        const MemoryCopyRegion region{0, c.dstOffset, c.size};
        cb->CmdCopyMemoryAes(*src, *dst, key, 1, &region);
        EXPECT_EQ(cb->aesOffsets, c.offsets) << c.size;
        ASSERT_EQ(cb->End(), Success);
        std::string expected;
        for (size_t i = 0; i < c.offsets.size(); ++i) {
            // The three setup packets are repeated before every piece, not written once for the
            // command.
            expected += "OP 0x45 2\nOP 0x46 2\nOP 0x47 2\nOP 0x41 4\n";
        }
        EXPECT_EQ(Listing(cb), expected);
        // Each setup packet is a header and one payload dword, so dword 1 is the payload of the
        // first packet and dword 3 that of the second.
        EXPECT_EQ(cb->Stream().FirstChunk()->cpuAddr[1], 0xABu) << "the key is the 16 bytes at 16";
        EXPECT_EQ(cb->Stream().FirstChunk()->cpuAddr[3], 0xCDu) << "the counter is the 16 bytes at 32";
    }
}

TEST_F(DmaCmdBufferTest, TypedCopiesCountInElementsAndMove96BitElementsAsDwords) {
    const SwizzledFormat rgba8{32, {}};
    const SwizzledFormat rgb32{78, {}};
    const SwizzledFormat oneBit{1, {}};
    TestDma* cb = Make();
    // Pitches are given in bytes here and reach the writer in elements: a row of 256 bytes is 64
    // four-byte elements, and the destination's 8192-byte slice is 2048.
    const TypedBufferCopyRegion regions[] = {
        {rgba8, 16, 256, 4096, rgba8, 32, 512, 8192, 10, 4, 2},
        {rgb32, 0, 120, 1200, rgb32, 12, 240, 2400, 10, 10, 1},
    };
    cb->CmdCopyTypedBuffer(*src, *dst, 2, regions);
    ASSERT_EQ(cb->typed.size(), 2u);
    const TypedCopyInfo& plain = cb->typed[0];
    EXPECT_EQ(plain.srcAddr, src->GpuVirtAddr() + 16);
    EXPECT_EQ(plain.dstAddr, dst->GpuVirtAddr() + 32);
    EXPECT_EQ(plain.srcBytesPerElement, 4u);
    EXPECT_EQ(plain.srcRowPitch, 64u);
    EXPECT_EQ(plain.dstDepthPitch, 2048u);
    EXPECT_EQ(plain.width, 10u);
    EXPECT_EQ(plain.depth, 2u);
    // The 12-byte element is counted as three of 4 bytes, so the width goes from 10 to 30 and the
    // row pitches of 120 and 240 bytes become 30 and 60.
    const TypedCopyInfo& wide = cb->typed[1];
    EXPECT_EQ(wide.srcBytesPerElement, 4u);
    EXPECT_EQ(wide.width, 30u) << "three dwords per element";
    EXPECT_EQ(wide.srcRowPitch, 30u);
    EXPECT_EQ(wide.dstRowPitch, 60u);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(Listing(cb), "OP 0x48 2\nOP 0x48 2\n");

    // A format without a whole-byte element cannot be counted in elements.
    TestDma* refused = Make();
    // The good region stands first, so an empty log proves that all regions are checked before the
    // first one is recorded.
    const TypedBufferCopyRegion bad[] = {regions[0], {oneBit, 0, 8, 8, rgba8, 0, 8, 8, 1, 1, 1}};
    refused->CmdCopyTypedBuffer(*src, *dst, 2, bad);
    EXPECT_TRUE(refused->typed.empty()) << "nothing of the command is recorded";
    EXPECT_EQ(refused->End(), ErrorInvalidValue);
}

// A box to copy, with x and width counted in elements and not bytes. The test itself picks the
// first row and slice.
struct ScratchCase {
    uint32_t bytesPerElement;
    uint32_t x;
    uint32_t width;
    uint32_t height;
    uint32_t slices;
    uint32_t scratchDwords; // 0: a whole chunk
};

// Plain loops work out the bytes that should result, then the recorded operations are replayed on
// copies of the same data. Every case runs in both directions.
TEST_F(DmaCmdBufferTest, UnalignedRowsBounceThroughScratchAndKeepTheBytesAround) {
    constexpr uint32_t ImageWidth = 16;
    constexpr uint32_t ImageHeight = 4;
    constexpr uint32_t ImageSlices = 3;
    const ScratchCase cases[] = {
        {1, 1, 5, 3, 1, 0},  {1, 3, 10, 2, 2, 0}, {2, 1, 6, 4, 2, 0},
        {1, 0, 16, 4, 3, 0}, {1, 5, 7, 2, 1, 2}, // scratch smaller than one row: pieces
        {2, 3, 5, 2, 2, 1}, // one dword of scratch: two elements a piece
        {1, 13, 9, 1, 1, 0}, // a box past the row stops at the image's edge
        {2, 0, 1, 2, 1, 4}, // one element, widened to a dword
    };
    for (const bool toImage : {true, false}) {
        for (const ScratchCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << (toImage ? "to image" : "to memory") << " b=" << c.bytesPerElement
                                              << " x=" << c.x << " w=" << c.width << " scratch=" << c.scratchDwords);
            const uint32_t b = c.bytesPerElement;
            // The image rows are packed with no padding, so a write past the end of a row lands in
            // the next one and is noticed.
            const uint64_t rowPitch = ImageWidth * b;
            const uint64_t slicePitch = rowPitch * ImageHeight;
            std::vector<uint8_t> image(slicePitch * ImageSlices);
            const uint64_t memRow = 64;
            const uint64_t memSlice = memRow * 8;
            std::vector<uint8_t> memory(memSlice * 4);
            // The two patterns step by different odd numbers, so a byte taken from the wrong place
            // or the wrong side is likely to differ from the wanted one.
            for (size_t i = 0; i < image.size(); ++i) {
                image[i] = static_cast<uint8_t>(i * 7 + 1);
            }
            for (size_t i = 0; i < memory.size(); ++i) {
                memory[i] = static_cast<uint8_t>(0x80 + i * 3);
            }
            std::vector<uint8_t> wantImage = image;
            std::vector<uint8_t> wantMemory = memory;
            // The expected row ends at the image's edge. For x = 13 and width 9 the end is 16 and
            // not 22, so only 3 elements move.
            const uint32_t end = std::min(c.x + c.width, ImageWidth);
            // Starting at row 1 leaves row 0 untouched in every case, which shows writes that land
            // too early.
            const uint32_t y0 = 1;
            // A box as deep as the image has to start at slice 0, and the others start at slice 1
            // to leave a slice in front of them.
            const uint32_t z0 = c.slices == ImageSlices ? 0 : 1;
            for (uint32_t z = 0; z < c.slices; ++z) {
                for (uint32_t y = 0; y < c.height && y0 + y < ImageHeight; ++y) {
                    // The image is addressed from the box's corner, but the memory side starts at
                    // its own beginning, with rows 64 bytes and slices 512 bytes apart.
                    uint8_t* i = &wantImage[(z0 + z) * slicePitch + (y0 + y) * rowPitch + c.x * b];
                    uint8_t* m = &wantMemory[z * memSlice + y * memRow];
                    if (toImage) {
                        std::memcpy(i, &memory[z * memSlice + y * memRow], (end - c.x) * b);
                    } else {
                        std::memcpy(m, &image[(z0 + z) * slicePitch + (y0 + y) * rowPitch + c.x * b], (end - c.x) * b);
                    }
                }
            }
            TestDma* cb = Make();
            cb->scratchDwords = c.scratchDwords;
            // No Image object stands behind this description. The address is made up and gets its
            // meaning when the host maps it to the vector below.
            const DmaImageInfo info{nullptr, 0x10000000,  rowPitch,    slicePitch,  ImageWidth, ImageWidth,
                                    b,       ImageHeight, ImageHeight, ImageSlices, 0};
            const DmaMemorySide side{0x20000000, memRow, memSlice};
            // The height is cut here, 4 rows from row 1 becoming 3, but the width is passed on
            // uncut, so stopping at the row's edge is left to the copy under test.
            const uint32_t height = std::min(c.height, ImageHeight - y0);
            cb->CopyMemoryImageViaScratch(toImage, false, side, info, DmaBox{c.x, y0, z0, c.width, height, c.slices});
            ASSERT_EQ(cb->End(), Success);
            // Without scratch there would be nothing to map for the replay, so the test stops
            // here.
            ASSERT_NE(cb->ScratchCpu(), nullptr);
            HostDma host;
            host.Map(0x10000000, image.data(), image.size());
            host.Map(0x20000000, memory.data(), memory.size());
            // Zero in the table means the buffer's own limit. Both values count dwords, hence the
            // factor of four.
            const uint64_t scratchBytes =
                uint64_t{c.scratchDwords != 0 ? c.scratchDwords : cb->GetEmbeddedDataLimit()} * 4;
            host.Map(cb->ScratchAddress(), reinterpret_cast<uint8_t*>(cb->ScratchCpu()), scratchBytes);
            // Recording moved no bytes. The copies happen here, in the order they were recorded.
            host.Run(cb->ops);
            // Both sides are compared in both directions, so a stray write into the source fails
            // as well.
            EXPECT_EQ(image, wantImage);
            EXPECT_EQ(memory, wantMemory);
        }
    }
}

TEST_F(DmaCmdBufferTest, LinearImageCopiesThroughScratchStayInsideBothImages) {
    // Source rows of 10 one-byte elements, destination rows of 8: a box of
    // 9 stops at the destination's edge, the last segment cut short.
    std::vector<uint8_t> src(10 * 3);
    // These vectors hide the fixture's memories of the same names. Bytes that still read 0xEE
    // afterwards were not written.
    std::vector<uint8_t> dst(8 * 3, 0xEE);
    for (size_t i = 0; i < src.size(); ++i) {
        src[i] = static_cast<uint8_t>(i + 1);
    }
    TestDma* cb = Make();
    cb->scratchDwords = 1; // 4-element segments
    const DmaImageInfo from{nullptr, 0x10000000, 10, 30, 10, 10, 1, 3, 3, 1, 0};
    const DmaImageInfo to{nullptr, 0x20000000, 8, 24, 8, 8, 1, 3, 3, 1, 0};
    // The source box starts at row 1 and the destination box at row 0. Destination row 0 therefore
    // begins with source byte 10, whose value is 11, and row 2 keeps its 0xEE.
    cb->CopyImageViaScratch(from, DmaBox{0, 1, 0, 9, 2, 1}, to, DmaBox{0, 0, 0, 9, 2, 1});
    ASSERT_EQ(cb->End(), Success);
    HostDma host;
    host.Map(0x10000000, src.data(), src.size());
    host.Map(0x20000000, dst.data(), dst.size());
    host.Map(cb->ScratchAddress(), reinterpret_cast<uint8_t*>(cb->ScratchCpu()), 4);
    host.Run(cb->ops);
    std::vector<uint8_t> want(8 * 3, 0xEE);
    for (uint32_t row = 0; row < 2; ++row) {
        for (uint32_t x = 0; x < 8; ++x) {
            want[row * 8 + x] = src[(row + 1) * 10 + x];
        }
    }
    EXPECT_EQ(dst, want);
}

TEST_F(DmaCmdBufferTest, PredicationWrapsAWholeCopyAndIsTurnedOffByReset) {
    TestDma* cb = Make();
    PredicationParams params{};
    params.memory = src;
    params.offset = 8;
    cb->CmdSetPredication(params);
    EXPECT_TRUE(cb->PredicationEnabled());
    EXPECT_EQ(cb->PredicationAddress(), src->GpuVirtAddr() + 8);
    // These sizes need one, two and one packets, so four copies follow the predicate.
    const MemoryCopyRegion regions[] = {{0, 0, 64}, {64, 64, 4097}, {0, 0, 8}};
    cb->CmdCopyMemory(*src, *dst, 3, regions);
    cb->CmdFillMemory(*dst, 0, 4, 1);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(Listing(cb), "OP 0x44 2\nOP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x41 4\nOP 0x42 4\n");
    const uint32_t* packet = cb->Stream().FirstChunk()->cpuAddr;
    // The dword after the predicate's header is the skip count: its own 2 dwords plus four packets
    // of 4, 18 in all.
    EXPECT_EQ(packet[1], 2u + 4 * 4) << "the predicate covers itself and every copy packet, not the fill";

    // Parameters left at their defaults turn predication off. This changes only the buffer's
    // state, whose recording has already ended.
    cb->CmdSetPredication(PredicationParams{});
    EXPECT_FALSE(cb->PredicationEnabled()) << "neither a query nor memory";

    // The skip counts dwords of one chunk: a predicated command that runs
    // into the next chunk (64 KiB of packets here) is refused, never skipped
    // in part.
    TestDma* big = Make();
    big->CmdSetPredication(params);
    // 17 MiB in pieces of 4096 bytes is 4352 packets of 16 bytes, or 69632 bytes, which is more
    // than the 65536 of one chunk.
    const MemoryCopyRegion huge{0, 0, uint64_t{17} << 20};
    big->CmdCopyMemory(*src, *dst, 1, &huge);
    EXPECT_EQ(big->End(), ErrorUnavailable);
    // Predication was turned off above, so it is set again to give Reset something to clear.
    cb->CmdSetPredication(params);
    ASSERT_EQ(cb->Reset(nullptr, true), Success);
    EXPECT_FALSE(cb->PredicationEnabled());
    EXPECT_EQ(cb->PredicationAddress(), 0u);
}

// An event as a layer above hands it down: only its base is the DMA
// engine's to write.
class EventOfALayer final : public IGpuEvent {
public:
    explicit EventOfALayer(const GpuEvent* base) : base_(base) {}
    // The tests keep these events on the stack, so there is nothing to release.
    void Destroy() override {}
    // The state calls fail on purpose, so a wait has to go through the base to succeed.
    Result GetStatus() const override { return ErrorUnavailable; }
    Result Set() override { return ErrorUnavailable; }
    Result Reset() override { return ErrorUnavailable; }
    // The base is stored as const, and this overload has to cast that away to meet the interface.
    GpuEvent* BaseGpuEvent() override { return const_cast<GpuEvent*>(base_); }
    const GpuEvent* BaseGpuEvent() const override { return base_; }

private:
    const GpuEvent* base_;
};

TEST_F(DmaCmdBufferTest, BarriersWaitOnEventsWithPaddingWhenTheyWait) {
    const uint32_t pipePoint = 7;
    BarrierInfo barrier{};
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &pipePoint;
    // Nothing lies at these two addresses. They serve only as identities to compare, and recording
    // a wait must not read through them.
    const auto* baseA = reinterpret_cast<const GpuEvent*>(uintptr_t{0x5000});
    const auto* baseB = reinterpret_cast<const GpuEvent*>(uintptr_t{0x5100});
    const EventOfALayer a(baseA), b(baseB);
    // The null entry is passed over: three entries give two wait packets.
    const IGpuEvent* events[] = {&a, nullptr, &b};
    barrier.gpuEventWaitCount = 3;
    barrier.gpuEvents = events;
    TestDma* padded = Make(true);
    padded->CmdBarrier(barrier);
    ASSERT_EQ(padded->End(), Success);
    // The NOP comes from the pipe-point wait and precedes the event waits.
    EXPECT_EQ(Listing(padded), "NOP 1\nOP 0x43 2\nOP 0x43 2\n");
    EXPECT_EQ(padded->waitedEvents, (std::vector<const GpuEvent*>{baseA, baseB}))
        << "each event is read through its base";

    TestDma* plain = Make(false);
    plain->CmdBarrier(barrier);
    // All three buffers share this structure, so the count may be cleared only after the first two
    // have recorded it. The last one has padding but no pipe point to wait for, and gets no NOP.
    barrier.pipePointWaitCount = 0;
    TestDma* noWait = Make(true);
    noWait->CmdBarrier(barrier);
    ASSERT_EQ(plain->End(), Success);
    ASSERT_EQ(noWait->End(), Success);
    EXPECT_EQ(Listing(plain), "OP 0x43 2\nOP 0x43 2\n");
    EXPECT_EQ(Listing(noWait), "OP 0x43 2\nOP 0x43 2\n");
}

TEST_F(DmaCmdBufferTest, NestedCommandBuffersRunFromTheCallersStream) {
    TestDma* nested = Make(true, 1);
    nested->CmdFillMemory(*dst, 0, 8, 3);
    // The nested buffer is ended before the caller takes it in.
    ASSERT_EQ(nested->End(), Success);
    TestDma* caller = Make();
    const MemoryCopyRegion region{0, 0, 4};
    caller->CmdCopyMemory(*src, *dst, 1, &region);
    DmaCmdBuffer* list[] = {nested};
    caller->CmdExecuteNestedCmdBuffers(1, list);
    ASSERT_EQ(caller->End(), Success);
    // Walking from the caller's first chunk also reaches the nested buffer's fill, after the
    // caller's own copy.
    EXPECT_EQ(Listing(caller), "OP 0x41 4\nOP 0x42 4\n");
    EXPECT_GE(nested->Stream().FirstChunk()->refCount.load(), 2u) << "kept alive by the caller";
}

TEST_F(DmaCmdBufferTest, CopiesIntoPeerMemoryAreCutAtTheDevicesWindows) {
    auto* gfx = static_cast<TestGfxDevice*>(f.device->GetGfxDevice());
    // The first region covers destination bytes 4000 to 4199 and crosses the window edge at 4096,
    // giving pieces of 96 and 104 bytes. The second lies inside one window, so there are three
    // pieces.
    const MemoryCopyRegion regions[] = {{0, 4000, 200}, {1000, 9000, 10}};
    struct Case {
        const char* what;
        uint64_t window;
        bool peer;
        // The expected order is one reference for all the pieces, a step before each of them and
        // one end. Copies that are not cut leave the log empty.
        std::vector<std::string> steps;
        std::vector<uint64_t> dstOffsets;
    };
    const Case cases[] = {
        {"peer memory, 4 KiB windows", 4096, true, {"ref 3", "at 0", "at 1", "at 2", "end"}, {4000, 4096, 9000}},
        {"ordinary memory", 4096, false, {}, {4000, 9000}},
        {"a device that does not cut", 0, true, {}, {4000, 9000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The window is read while the copy is recorded, so it is set before the command. Zero
        // means that nothing is cut.
        gfx->peerWindow = c.window;
        GpuMemory* target = Memory(1 << 16);
        if (c.peer) {
            // This is what makes the target count as peer memory. The second case leaves it out
            // and is not cut, although the window is the same.
            target->RecordRemappedPeer(src);
        }
        TestDma* cb = Make();
        cb->CmdCopyMemory(*src, *target, 2, regions);
        ASSERT_EQ(cb->End(), Success);
        EXPECT_EQ(cb->peerSteps, c.steps);
        std::vector<uint64_t> offsets;
        uint64_t bytes = 0;
        for (const auto& copy : cb->copies) {
            offsets.push_back(copy.dst - target->GpuVirtAddr());
            bytes += copy.size;
        }
        EXPECT_EQ(offsets, c.dstOffsets);
        EXPECT_EQ(bytes, 210u) << "every byte once";
    }
    gfx->peerWindow = 0;
}

// More pieces than the inline room are taken from the allocator.
TEST_F(DmaCmdBufferTest, ManyPeerPiecesStillCopyEveryByte) {
    auto* gfx = static_cast<TestGfxDevice*>(f.device->GetGfxDevice());
    gfx->peerWindow = 64;
    GpuMemory* target = Memory(1 << 16);
    target->RecordRemappedPeer(src);
    TestDma* cb = Make();
    // The copy starts halfway into a window and ends halfway into another: 32 bytes, 39 whole
    // windows and 32 bytes make 2560 in 41 pieces.
    const MemoryCopyRegion region{0, 32, 64 * 40};
    cb->CmdCopyMemory(*src, *target, 1, &region);
    ASSERT_EQ(cb->End(), Success);
    gfx->peerWindow = 0;
    ASSERT_EQ(cb->copies.size(), 41u);
    EXPECT_EQ(cb->peerSteps.front(), "ref 41");
    // Entry 0 of the log is the reference, so piece n is found at entry n + 1.
    EXPECT_EQ(cb->peerSteps[41], "at 40");
    // The end of the last piece has to be the end of the region, 32 + 2560 = 2592.
    EXPECT_EQ(cb->copies.back().dst - target->GpuVirtAddr() + cb->copies.back().size, 32u + 64 * 40);
}

} // namespace

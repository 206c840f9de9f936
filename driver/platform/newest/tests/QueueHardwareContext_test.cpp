// Chunk tails of the newest generation: the padding header and the chain
// packet a queue hardware context writes when a submission closes a chunk.
#include "CmdStreamWalker.h"
#include "TestDoubles.h"

#include "core/Queue.h"
#include "newest/QueueHardwareContext.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Ardo4::QueueHardwareContext;

// A chunk's memory that the context writes into, with the writes it saw.
struct ChunkMemory final : Platform::ChunkWriter {
    // Prefilled with a recognisable pattern, so a test can tell the dwords the context wrote from
    // those it left alone. Padding shows the difference: its header changes while the dwords it
    // covers still read 0xDEADBEEF.
    explicit ChunkMemory(uint32_t dwords, uint32_t fill = 0xDEADBEEF) : words(dwords, fill) {}
    // The call is recorded before the bounds check, so a write that is refused for running past
    // the end still shows up in `writes`. Tests pass the object twice, as the opaque handle and as
    // the writer, which is why the handle must equal `this`.
    Platform::Result Write(void* handle, uint32_t byteOffset, uint32_t byteCount, const void* bytes) override {
        EXPECT_EQ(handle, this);
        writes.push_back({byteOffset, byteCount});
        if (byteOffset + byteCount > words.size() * 4) {
            return Platform::ErrorInvalidValue;
        }
        std::memcpy(reinterpret_cast<uint8_t*>(words.data()) + byteOffset, bytes, byteCount);
        return result;
    }
    std::vector<uint32_t> words;
    std::vector<std::pair<uint32_t, uint32_t>> writes;
    // Answered by writes that fit, after their bytes have been copied. Setting an error here
    // therefore simulates a failing writer without hiding what the context tried to write.
    Platform::Result result = Platform::Success;
};

class QueueHardwareContextTest : public ::testing::Test {
protected:
    // Index 3 differs from the zeroed default, so a context that dropped the index would fail the
    // accessor check. The queue type stays 0 for every engine type made here.
    QueueHardwareContext Context(uint32_t engineType) {
        Platform::QueueCreateInfo info = {};
        info.engineType = engineType;
        info.engineIndex = 3;
        return QueueHardwareContext(info, f.device);
    }
    TestDoubles::DeviceFixture f;
};

TEST_F(QueueHardwareContextTest, ChainReservePerEngineType) {
    for (uint32_t type = 0; type < 8; ++type) {
        // These are the engine types that can follow a chain. They hold back 16 bytes at a chunk's
        // end, the size of the four-dword chain packet; the others reserve nothing and get padding
        // only.
        const bool chains = type == 0 || type == 1 || type == 5 || type == 6;
        const QueueHardwareContext context = Context(type);
        EXPECT_EQ(context.ChainReserve(), chains ? 16u : 0u) << type;
        EXPECT_EQ(context.EngineType(), type);
        EXPECT_EQ(context.EngineIndex(), 3u);
        // 0x3FFFFC bytes is 0xFFFFF dwords, the largest count that fits the low 20 bits of the
        // chain's last dword. One dword more would spill into bit 20, which the chain sets itself.
        EXPECT_EQ(context.SizeLimit(), 0x3FFFFCu);
    }
}

// Each tail is padding followed by a 16-byte chain if a next chunk exists and the engine chains,
// otherwise padding alone. A padding header holds its dword count minus 2 in bits 16 and up, so
// five dwords give 0xC0031000; a single dword has no room for a body and takes the form 0xFFFF1000
// instead.
TEST_F(QueueHardwareContextTest, TailsWithAndWithoutANextChunk) {
    struct Case {
        const char* name;
        uint32_t engineType;
        uint32_t tailSize;
        uint64_t next;
        uint32_t nextSize;
        bool constantEngine;
        bool bit21;
        std::vector<uint32_t> tail; // the tail's dwords afterwards
    };
    constexpr uint32_t X = 0xDEADBEEF;
    // The chain's last dword is the next chunk's size in dwords plus control bits. For 0x40 bytes
    // with bit 21 asked for, that is 0x10 | 1 << 20 | 1 << 21 = 0x300010. Compute sets bits 20 and
    // 23 whatever the bit 21 argument says, so 4 bytes give 0x900001. The constant engine changes
    // the opcode from 0x3F to 0x33 and keeps the layout.
    const Case cases[] = {
        {"one dword, no chunk after", 0, 4, 0, 0, false, false, {0xFFFF1000}},
        {"two dwords, no chunk after", 0, 8, 0, 0, false, false, {0xC0001000, X}},
        {"five dwords, no chunk after", 5, 20, 0, 0, false, true, {0xC0031000, X, X, X, X}},
        {"exactly the chain", 0, 16, 0x123456789A00, 0x400, false, false, {0xC0023F00, 0x56789A00, 0x1234, 0x100100}},
        {"padding and chain", 0, 24, 0x1000, 0x40, false, true, {0xC0001000, X, 0xC0023F00, 0x1000, 0, 0x300010}},
        {"constant engine", 6, 20, 0x2000, 8, true, false, {0xFFFF1000, 0xC0023300, 0x2000, 0, 0x100002}},
        {"compute ignores bit 21", 1, 16, 0x3000, 0x3FFFFC, false, true, {0xC0023F00, 0x3000, 0, 0x9FFFFF}},
        {"compute without bit 21", 1, 16, 0x3000, 4, false, false, {0xC0023F00, 0x3000, 0, 0x900001}},
        {"largest chunk", 5, 16, 0x3000, 0x3FFFFC, false, false, {0xC0023F00, 0x3000, 0, 0x1FFFFF}},
        {"no reserve: all padding", 3, 12, 0x4000, 0x40, false, false, {0xC0011000, X, X}},
    };
    for (const Case& c : cases) {
        QueueHardwareContext context = Context(c.engineType);
        ChunkMemory chunk(64);
        // The tail starts at dword 40, well inside the 64-dword chunk, so that the dwords directly
        // before and after it can be checked for stray writes.
        const uint32_t tailOffset = 4 * 40;
        EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, tailOffset, c.tailSize, c.next, c.nextSize, c.constantEngine,
                                         c.bit21),
                  Platform::Success)
            << c.name;
        const std::vector<uint32_t> tail(chunk.words.begin() + 40, chunk.words.begin() + 40 + c.tailSize / 4);
        EXPECT_EQ(tail, c.tail) << c.name;
        EXPECT_EQ(chunk.words[39], X) << c.name;
        EXPECT_EQ(chunk.words[40 + c.tailSize / 4], X) << c.name;
        // Packets hold together: the walker splits the tail without error.
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(chunk.words.data() + 40, c.tailSize / 4)) << c.name << ": " << walker.Error();
    }
}

// With no next chunk and no bytes to pad, the writer isn't called at all. Offset 32 is the exact
// end of the 8-dword memory, where a zero-byte write still passes the bounds check.
TEST_F(QueueHardwareContextTest, EmptyTailWritesNothing) {
    QueueHardwareContext context = Context(0);
    ChunkMemory chunk(8);
    EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, 32, 0, 0, 0, false, false), Platform::Success);
    EXPECT_TRUE(chunk.writes.empty());
    // A non-chaining engine writes the chain's zero bytes all the same.
    QueueHardwareContext other = Context(2);
    EXPECT_EQ(other.WriteChunkTail(&chunk, chunk, 32, 0, 0x1000, 4, false, false), Platform::Success);
    ASSERT_EQ(chunk.writes.size(), 1u);
    EXPECT_EQ(chunk.writes[0], (std::pair<uint32_t, uint32_t>{32, 0}));
}

// Size and alignment are checked before anything is written, so a refused tail leaves the chunk as
// it was. With a next chunk an engine that chains needs at least 16 bytes, and the size must be
// whole dwords even when only padding is wanted.
TEST_F(QueueHardwareContextTest, BrokenTailsAreRefused) {
    QueueHardwareContext context = Context(0);
    struct Case {
        const char* name;
        uint32_t offset;
        uint32_t size;
        uint64_t next;
    };
    const Case cases[] = {
        {"shorter than the chain", 0, 12, 0x1000},
        {"part of a dword", 0, 18, 0x1000},
        {"part of a dword, no chunk after", 0, 6, 0},
        {"offset inside a dword", 2, 16, 0x1000},
    };
    for (const Case& c : cases) {
        ChunkMemory chunk(16);
        EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, c.offset, c.size, c.next, 4, false, false),
                  Platform::ErrorInvalidValue)
            << c.name;
        EXPECT_TRUE(chunk.writes.empty()) << c.name;
    }
}

// A 20-byte tail takes two writes, 4 bytes of padding and 16 of chain. The failed padding write
// does not stop the chain write, hence two recorded calls although both answer the error.
TEST_F(QueueHardwareContextTest, TheLastWritersResultIsAnswered) {
    QueueHardwareContext context = Context(0);
    ChunkMemory chunk(16);
    chunk.result = Platform::ErrorOutOfMemory;
    EXPECT_EQ(context.WriteChunkTail(&chunk, chunk, 0, 20, 0x1000, 4, false, false), Platform::ErrorOutOfMemory);
    EXPECT_EQ(chunk.writes.size(), 2u);
}

// Create and Destroy are a pair: the object comes from the device's allocator and Destroy gives
// that memory back, bringing the outstanding count to where it was.
TEST_F(QueueHardwareContextTest, CreatedFromTheDevicesCallbacks) {
    Platform::QueueCreateInfo info = {};
    info.engineType = 1;
    QueueHardwareContext* context = nullptr;
    const auto before = f.allocator.Outstanding();
    ASSERT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::Success);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->ChainReserve(), 16u);
    EXPECT_EQ(context->CountCombinable(nullptr, 0), 0u);
    EXPECT_GT(f.allocator.Outstanding(), before);
    context->Destroy();
    EXPECT_EQ(f.allocator.Outstanding(), before);
    // Zero makes the very next allocation fail, and -1 below turns the failure off again. On
    // failure Create must leave the caller's pointer null.
    f.allocator.FailAfter(0);
    context = nullptr;
    EXPECT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::ErrorOutOfMemory);
    EXPECT_EQ(context, nullptr);
    f.allocator.FailAfter(-1);
}

} // namespace

#include "StreamFixture.h"

namespace {

using ClosedTails = NewestTest::StreamFixture;

// A submission closes a stream's end through its queue's context: the same
// chain (or padding) the engine walks, written in the context's forms, and
// the chain carries the next stream's preemption bit.
TEST_F(ClosedTails, AStreamsEndChainsThroughTheQueuesContext) {
    Ardo4::CmdStream* a = NewStream();
    Ardo4::CmdStream* b = NewStream();
    // Both streams are ended before either tail is closed, because the chain needs the final size
    // and address of the next stream's first chunk. Different registers make the two streams
    // distinguishable in the listing.
    for (Ardo4::CmdStream* s : {a, b}) {
        ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
        Raw(s, s == a ? NewestTest::RegA : NewestTest::RegB, 1);
        ASSERT_EQ(s->End(), Platform::Success);
    }
    Platform::QueueCreateInfo info = {};
    info.engineType = Platform::EngineTypeUniversal;
    QueueHardwareContext context(info, f.device);
    ASSERT_EQ(a->CloseTail(b, context), Platform::Success);
    // This points into the stream's own chunk memory, so the later CloseTail calls show through
    // the same pointer without fetching it again.
    const uint32_t* tail = a->TailChainLocation();
    ASSERT_NE(tail, nullptr);
    const Platform::CmdStreamChunk* first = b->FirstChunk();
    EXPECT_EQ(tail[0], 0xC0023F00u);
    EXPECT_EQ(tail[1], static_cast<uint32_t>(first->GpuVirtAddr()));
    EXPECT_EQ(tail[2], static_cast<uint32_t>(first->GpuVirtAddr() >> 32));
    // The size comes from `finalDwords` of the next stream's first chunk, with bit 20 set as in
    // any universal chain.
    EXPECT_EQ(tail[3], first->finalDwords | 1u << 20);
    const PlatformTest::GpuMemoryMap memory = Memory({a, b});
    PlatformTest::CmdStreamWalker walker(memory.Reader());
    ASSERT_TRUE(WalkStream(&walker, a)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\nCHAIN 8\nSET_CONTEXT 0x101 x1\n");

    // Flag bit 8 of the next stream becomes bit 21 of the chain. The flag is read when the tail is
    // closed, so the tail has to be closed again for the change to take effect.
    b->SetFlags(1u << 8);
    ASSERT_EQ(a->CloseTail(b, context), Platform::Success);
    EXPECT_EQ(tail[3], first->finalDwords | 1u << 20 | 1u << 21) << "the next stream's preemption bit";

    // Closing again replaces the earlier chain. Without a next stream the same four dwords become
    // one padding packet, 0xC0021000, so the walk ends in the first stream instead of following
    // the stale address.
    ASSERT_EQ(a->CloseTail(nullptr, context), Platform::Success);
    EXPECT_EQ(tail[0], 0xC0021000u) << "no next stream: padding over the chain's room";
    ASSERT_TRUE(WalkStream(&walker, a)) << walker.Error();
    EXPECT_EQ(walker.Listing(false), "SET_CONTEXT 0x100 x1\n");
}

} // namespace

#include "DmaLevel1Decoder.h"
#include "DmaTestGeneration.h"
#include "core/CmdAllocator.h"
#include "core/GpuMemory.h"
#include "gfxip/DmaDevice.h"
#include "newest/DmaCmdBufferLevel1.h"

#include <memory>

namespace {

// The test layers take DMA level 1 for a test generation: these tests run
// the level-1 command buffer on level 2 of the graphics IP layer's DMA
// device, for the fixture's life.
constexpr uint32_t DmaLevel = 2;

// Registers the device factory and the command buffer class under the same level, then removes
// both in reverse order. While an instance lives, a device created with that level finds both
// halves of its DMA support.
struct DmaRegistration {
    DmaRegistration() {
        Platform::RegisterDmaIpFactory(DmaLevel, GfxIp::DmaDeviceFactory(DmaLevel));
        GfxIp::RegisterDmaCmdBufferClass(DmaLevel, &kClass);
    }
    ~DmaRegistration() {
        GfxIp::RegisterDmaCmdBufferClass(DmaLevel, nullptr);
        Platform::RegisterDmaIpFactory(DmaLevel, nullptr);
    }
    // The size and the constructor belong together: a caller provides storage of at least that
    // size and the lambda builds the command buffer in it. Static storage keeps the pointer handed
    // to the registry valid.
    static constexpr GfxIp::DmaCmdBufferClass kClass = {
        sizeof(Platform::DmaCmdBufferLevel1),
        [](void* placement, Platform::Device* device, const Platform::CmdBufferCreateInfo& info)
            -> Platform::CmdBuffer* { return new (placement) Platform::DmaCmdBufferLevel1(device, info); }};
};

TestDoubles::ChipSetup WithDma() {
    TestDoubles::ChipSetup chip;
    chip.dmaIpLevel = DmaLevel;
    return chip;
}

// The packets of a level-1 DMA command buffer's first chunk.
std::vector<NewestTest::DmaPacket> DmaPackets(const Platform::CmdBuffer* cmdBuffer) {
    const Platform::CmdStreamChunk* chunk = cmdBuffer->GetCmdStream(0)->FirstChunk();
    std::string error;
    std::vector<NewestTest::DmaPacket> packets = NewestTest::DecodeDma(chunk->cpuAddr, chunk->usedDwords, &error);
    EXPECT_EQ(error, "");
    return packets;
}

// Only the low 8 bits of the high dword count, so a high dword of 0x1234 contributes 0x34 << 32.
// The value is widened to 64 bits before the shift, as shifting a 32-bit value by 32 is undefined.
uint64_t Address40(uint32_t low, uint32_t high) { return low | uint64_t{high & 0xFFu} << 32; }

// The staging side of the context: segment ends written into staging
// memory through a level-1 DMA command buffer, and the staging set up only
// where the device has a DMA queue to run it.
class StagedTails : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator = f.CreateCmdAllocator(Platform::CmdAllocatorAutoReuse, 64 * 1024, 1 << 20);
        ASSERT_NE(allocator, nullptr);
        staging = TestDoubles::MakeTestMemory(f.device, 256 * 1024, &places, &memories);
    }
    // Runs while the device fixture is still alive, so the memory objects and the allocator are
    // gone before the device they were made from.
    void TearDown() override {
        for (Platform::GpuMemory* m : memories) {
            m->Destroy();
        }
        f.DestroyCmdAllocator(allocator);
    }
    // Returns a command buffer that is already recording. `Writes` ends it, so each one serves a
    // single round of recording and decoding.
    std::unique_ptr<Platform::DmaCmdBufferLevel1> Dma() {
        auto dma = std::make_unique<Platform::DmaCmdBufferLevel1>(
            f.device, Platform::CmdBufferCreateInfo{allocator, Platform::QueueTypeDma, Platform::EngineTypeDma, 0});
        EXPECT_EQ(dma->Init({}), Platform::Success);
        EXPECT_EQ(dma->Begin(Platform::CmdBufferBuildInfo{}), Platform::Success);
        return dma;
    }
    // The inline writes after the recording's opening no-op, as (offset in
    // the staging memory, dwords).
    std::vector<std::pair<uint64_t, std::vector<uint32_t>>> Writes(Platform::DmaCmdBufferLevel1* dma) {
        EXPECT_EQ(dma->End(), Platform::Success);
        const auto packets = DmaPackets(dma);
        std::vector<std::pair<uint64_t, std::vector<uint32_t>>> writes;
        for (size_t i = 1; i < packets.size(); ++i) {
            EXPECT_EQ(packets[i].header >> 20, 0x200u) << "only inline writes";
            // The engine sees 40 address bits.
            const uint64_t address = Address40(packets[i].body[0], packets[i].body[1]);
            writes.push_back({address - (staging->GpuVirtAddr() & 0xFFFFFFFFFFull),
                              std::vector<uint32_t>(packets[i].body.begin() + 2, packets[i].body.end())});
        }
        return writes;
    }
    // Uses one number for both the queue type and the engine type, so a test picks both with a
    // single value.
    Platform::QueueCreateInfo Info(uint32_t queueType) const {
        Platform::QueueCreateInfo info = {};
        info.queueType = queueType;
        info.engineType = queueType;
        return info;
    }

    // Must be declared before the device fixture: members are built in order and destroyed in
    // reverse, so the factories are registered before the device is created and removed only after
    // it is gone.
    DmaRegistration registration;
    TestDoubles::DeviceFixture f{nullptr, WithDma()};
    Platform::CmdAllocator* allocator = nullptr;
    Platform::GpuMemory* staging = nullptr;
    std::vector<std::vector<char>> places;
    std::vector<Platform::GpuMemory*> memories;
};

// The staged path has to produce the same words as the CPU path. Only the padding header is
// written, not the dwords it covers: 24 bytes at 0x1400 leave 8 for padding, so one dword goes to
// 0x1400 and the chain to 0x1408. The compute case ends exactly at the staging memory's last byte,
// 0x3FFF0 + 16 = 0x40000.
TEST_F(StagedTails, SegmentEndsAreWrittenInlineInTheGenerationsForms) {
    struct Case {
        const char* name;
        uint32_t queueType;
        uint64_t offset;
        uint64_t space;
        uint64_t target;
        uint64_t targetBytes;
        bool constantEngine;
        bool bit21;
        std::vector<std::pair<uint64_t, std::vector<uint32_t>>> writes;
    };
    const Case cases[] = {
        {"padding then chain",
         0,
         0x1400,
         24,
         0x123456789A00,
         0x400,
         false,
         true,
         {{0x1400, {0xC0001000}}, {0x1408, {0xC0023F00, 0x56789A00, 0x1234, 0x300100}}}},
        {"exactly the chain, constant engine",
         0,
         0x20,
         16,
         0x8000,
         0x40,
         true,
         false,
         {{0x20, {0xC0023300, 0x8000, 0, 0x100010}}}},
        {"compute chain",
         1,
         0x3FFF0,
         16,
         0x8000,
         0x3FFFFC,
         false,
         true,
         {{0x3FFF0, {0xC0023F00, 0x8000, 0, 0x9FFFFF}}}},
        {"nothing follows: padding only", 0, 0x100, 16, 0, 0, false, false, {{0x100, {0xC0021000}}}},
    };
    for (const Case& c : cases) {
        QueueHardwareContext context(Info(c.queueType), f.device);
        auto dma = Dma();
        EXPECT_EQ(context.WriteChain(staging, dma.get(), c.offset, c.space, c.target, c.targetBytes, c.constantEngine,
                                     c.bit21),
                  Platform::Success)
            << c.name;
        EXPECT_EQ(Writes(dma.get()), c.writes) << c.name;
    }
}

TEST_F(StagedTails, EndsOutsideTheStagingMemoryOrBrokenAreRefused) {
    QueueHardwareContext context(Info(0), f.device);
    struct Case {
        const char* name;
        uint64_t offset;
        uint64_t space;
        uint64_t targetBytes;
    };
    // The first end runs 4 bytes past the 256 KiB memory. The last target is 0x100000 dwords,
    // which needs a 21st bit and would collide with the chain's control bit 20.
    const Case cases[] = {
        {"past the staging memory", 256 * 1024 - 12, 16, 4},
        {"shorter than the chain", 0x100, 12, 4},
        {"a target longer than a chain reaches", 0x100, 16, 0x400000},
    };
    for (const Case& c : cases) {
        auto dma = Dma();
        EXPECT_EQ(context.WriteChain(staging, dma.get(), c.offset, c.space, 0x8000, c.targetBytes, false, false),
                  Platform::ErrorInvalidValue)
            << c.name;
        // A refused chain must leave no packets behind in the command buffer, only the opening
        // no-op that `Writes` skips.
        EXPECT_TRUE(Writes(dma.get()).empty()) << c.name;
    }
    // The last one that fits.
    auto dma = Dma();
    EXPECT_EQ(context.WriteChain(staging, dma.get(), 256 * 1024 - 16, 16, 0x8000, 0x3FFFFC, false, false),
              Platform::Success);
    EXPECT_EQ(Writes(dma.get()).size(), 1u);
}

TEST_F(StagedTails, StagingNeedsADmaQueueAndCombinesOnlyThen) {
    // Universal and compute queues stage; a DMA queue's context does not.
    for (uint32_t queueType : {0u, 1u, 2u}) {
        QueueHardwareContext context(Info(queueType), f.device);
        // Having nothing to stage with is not an error: the DMA queue's context answers success
        // and merely reports that it does not stage. A context built through its constructor needs
        // this call, while Create makes it itself.
        ASSERT_EQ(context.InitStaging(), Platform::Success) << queueType;
        EXPECT_EQ(context.Staging(), queueType != 2) << queueType;
        EXPECT_EQ(context.GetQueue() != nullptr, queueType != 2) << queueType;
    }
    // Two compute command buffers combine into one staged run.
    QueueHardwareContext context(Info(1), f.device);
    ASSERT_EQ(context.InitStaging(), Platform::Success);
    std::vector<Platform::ICmdBuffer*> cbs;
    for (uint32_t bytes : {256u, 512u}) {
        TestDoubles::TestCmdBuffer* cb = f.CreateCmdBuffer(allocator, Platform::QueueTypeCompute);
        ASSERT_NE(cb, nullptr);
        ASSERT_EQ(cb->Begin(Platform::CmdBufferBuildInfo{}), Platform::Success);
        ASSERT_EQ(cb->End(), Platform::Success);
        // The used sizes are set by hand to 64 and 128 dwords, so the copy lengths and offsets
        // expected below don't depend on what recording happened to emit.
        cb->Stream().FirstChunk()->usedDwords = bytes / 4;
        cbs.push_back(cb);
    }
    EXPECT_EQ(context.CountCombinable(cbs.data(), 2), 2u);
    Platform::CombinedRun run{};
    ASSERT_EQ(context.PrepareCombinedRun(cbs.data(), 2, &run), Platform::Success);
    EXPECT_EQ(run.runLength, 2u);
    ASSERT_EQ(run.streamCount, 1u);
    EXPECT_EQ(run.streams[0].memory, context.StagingMemory(context.CurrentSet(), 0));
    // The two chunks take 256 + 512 = 768 bytes, and another 16 must remain for a chain. The
    // segment may be larger, so the padding below is computed from its real size.
    const uint32_t segment = run.streams[0].sizeBytes;
    EXPECT_GE(segment, 768u + 16u) << "both chunks and the chain";

    // What the DMA engine runs: the two chunks copied back to back, then
    // the segment's end padded over, since nothing follows it.
    const Platform::CmdBuffer* dma = context.SlotCmdBuffer(context.CurrentSlot());
    const auto packets = DmaPackets(dma);
    const uint64_t base = run.streams[0].memory->GpuVirtAddr() & 0xFFFFFFFFFFull;
    ASSERT_EQ(packets.size(), 4u);
    EXPECT_EQ(packets[0].header, Platform::DmaCmdBufferLevel1::NopHeader);
    // The low bits of a copy header are its length in dwords, 64 for 256 bytes. Dwords 0 and 2 of
    // the body hold the destination address, 1 and 3 the source.
    EXPECT_EQ(packets[1].header, 0x30000000u | 64u);
    EXPECT_EQ(Address40(packets[1].body[0], packets[1].body[2]), base);
    EXPECT_EQ(Address40(packets[1].body[1], packets[1].body[3]),
              Platform::CmdBuffer::Of(cbs[0])->GetCmdStream(0)->FirstChunk()->GpuVirtAddr() & 0xFFFFFFFFFFull);
    EXPECT_EQ(packets[2].header, 0x30000000u | 128u);
    EXPECT_EQ(Address40(packets[2].body[0], packets[2].body[2]), base + 256);
    const uint32_t padding = (segment - 768) / 4;
    EXPECT_EQ(packets[3].header, 0x20000001u);
    EXPECT_EQ(Address40(packets[3].body[0], packets[3].body[1]), base + 768);
    // For a segment of 784 bytes the padding is 4 dwords and the word is 0xC0021000, the same form
    // the CPU path writes.
    EXPECT_EQ(packets[3].body[2], padding == 1 ? 0xFFFF1000u : 0xC0001000u | (padding - 2) << 16);
    for (Platform::ICmdBuffer* cb : cbs) {
        f.DestroyCmdBuffer(Platform::CmdBuffer::Of(cb));
    }
}

// Creation is all or nothing. If the staging area cannot be set up, Create frees the object it had
// already allocated and hands out no context.
TEST_F(StagedTails, ACreatedContextStagesOrIsNotMadeAtAll) {
    const Platform::QueueCreateInfo info = Info(0);
    QueueHardwareContext* context = nullptr;
    ASSERT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::Success);
    ASSERT_NE(context, nullptr);
    EXPECT_TRUE(context->Staging());
    context->Destroy();
    // The device keeps what its first DMA queue set up; a context itself
    // leaves nothing behind.
    const auto before = f.allocator.Outstanding();
    context = nullptr;
    ASSERT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::Success);
    context->Destroy();
    EXPECT_EQ(f.allocator.Outstanding(), before);
    // The object fits, its staging area does not.
    f.allocator.FailAfter(1);
    context = nullptr;
    EXPECT_EQ(QueueHardwareContext::Create(info, f.device, &context), Platform::ErrorOutOfMemory);
    EXPECT_EQ(context, nullptr);
    f.allocator.FailAfter(-1);
    EXPECT_EQ(f.allocator.Outstanding(), before);
}

// Queue type 0 would stage on a device with DMA, so the missing engine alone decides here. Both
// calls answer before touching the list, which is null although the count is 3.
TEST(StagedTailsWithoutDma, ADeviceWithoutADmaEngineKeepsEachCommandBufferApart) {
    TestDoubles::DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    Platform::QueueCreateInfo info = {};
    QueueHardwareContext context(info, f.device);
    ASSERT_EQ(context.InitStaging(), Platform::Success);
    EXPECT_FALSE(context.Staging());
    EXPECT_EQ(context.CountCombinable(nullptr, 3), 0u);
    Platform::CombinedRun run{};
    EXPECT_EQ(context.PrepareCombinedRun(nullptr, 3, &run), Platform::ErrorUnavailable);
}

} // namespace

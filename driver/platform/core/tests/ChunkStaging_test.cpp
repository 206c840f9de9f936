/*
 * Drives a staging context that gathers the chunks of several command buffers into one segment of
 * staging memory by DMA copies, then ends the segment with a chain. The tests record buffers,
 * force their chunk sizes, stage them, and compare the copies in the current slot's DMA buffer and
 * the recorded chains with sizes worked out by hand. Batches alternate between two sets of staging
 * memory. The submitting queue has to signal a batch's awaited semaphore before later copies into
 * that set can go ahead.
 */
#include "TestDoubles.h"
#include "core/ChunkStaging.h"
#include "core/CmdAllocator.h"
#include "core/GpuMemory.h"
#include "core/QueueSemaphore.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Bytes of each segment kept for its chain, which leaves 262,128 of 262,144 for copied chunks.
constexpr uint32_t ChainReserve = 16;

// Stands in for the queue-specific context: WriteChain emits no commands and only records its
// arguments. Records pile up over batches, so a test that stages again clears them first.
class TestStaging final : public StagingQueueHardwareContext {
public:
    using StagingQueueHardwareContext::StagingQueueHardwareContext;
    // target is the address of the chunk to continue with, or 0 when nothing follows; space is
    // what remains of the aligned segment after offset.
    struct Chain {
        GpuMemory* staging;
        uint64_t offset;
        uint64_t space;
        uint64_t target;
        uint64_t bytes;
        bool flagA;
        bool flagB;
    };
    Result WriteChain(GpuMemory* staging, CmdBuffer*, uint64_t offset, uint64_t space, uint64_t target, uint64_t bytes,
                      bool flagA, bool flagB) override {
        chains.push_back({staging, offset, space, target, bytes, flagA, flagB});
        return Success;
    }
    std::vector<Chain> chains;
};

// A command buffer of two streams (as a universal one with its constant
// engine), each holding one chunk of a given size.
class TwoStreamCmdBuffer final : public CmdBuffer {
public:
    // The base is constructed before streams_, so the pointer it receives is only an address at
    // that point and must not be used until this constructor is done.
    TwoStreamCmdBuffer(Device* device, const CmdBufferCreateInfo& info)
        : CmdBuffer(device, info, &streams_[0]), streams_{{device, CmdAllocator::Of(info.cmdAllocator), info.engineType,
                                                           0, 0, 1, false, false},
                                                          {device, CmdAllocator::Of(info.cmdAllocator), info.engineType,
                                                           0, 0, 1, false, false}} {}
    void AddStreamChunkReferences() override {
        streams_[0].AddChunkReferences();
        streams_[1].AddChunkReferences();
    }
    uint32_t GetCmdStreamCount() const override { return 2; }
    // The getter is const but callers need a mutable stream, hence the cast; the modulo keeps an
    // index above 1 inside the array.
    CmdStream* GetCmdStream(uint32_t i) const override { return const_cast<CmdStream*>(&streams_[i % 2]); }
    Result AddPreamble() override { return Success; }
    void WriteEventCmd(GpuMemory*, uint64_t, uint32_t, uint32_t) override {}
    Result BeginCommandStreams(uint32_t flags, bool resetFirst) override {
        CmdBuffer::BeginCommandStreams(flags, resetFirst);
        Result result = Success;
        // Both streams are reset even after a failure, but Init and Begin run only while the
        // result is still Success, so the first error is the one returned.
        for (CmdStream& s : streams_) {
            s.Reset(Allocator(), true);
            result = result == Success ? s.Init() : result;
            result = result == Success ? s.Begin(flags, LinearAllocator()) : result;
        }
        return result;
    }
    Result AddPostamble() override {
        const Result result = streams_[0].End();
        return result == Success ? streams_[1].End() : result;
    }
    // Makes stream i's only chunk hold exactly `bytes`.
    void Fill(uint32_t i, uint32_t bytes) {
        // Committing one dword makes sure a first chunk exists; its used size is then overwritten.
        // The value should be a multiple of 4, as the division drops the rest. Zero leaves an
        // empty chunk in place, not a stream without chunks.
        uint32_t* p = streams_[i].ReserveCommands();
        streams_[i].CommitCommands(p + 1);
        streams_[i].FirstChunk()->usedDwords = bytes / 4;
    }

private:
    CmdStream streams_[2];
};

// Gives the chip a DMA level, as the staging context submits its copies on a DMA queue.
ChipSetup WithDma() {
    ChipSetup chip;
    chip.dmaIpLevel = 1;
    return chip;
}

class ChunkStagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        // Chunks of 512 KiB: one can be larger than a whole segment.
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe, 512 * 1024, 4 << 20);
        ASSERT_NE(allocator, nullptr);
        // Dividing by 8 and adding 1 covers a byte size that is no multiple of 8, and uint64_t
        // elements give the storage 8-byte alignment.
        placement.resize(StagingQueueHardwareContext::PlacementSize(f.device) / 8 + 1);
        staging =
            std::make_unique<TestStaging>(StagingSelector{QueueTypeUniversal, 1}, f.device, ChainReserve, 4194300);
        ASSERT_EQ(staging->Init(placement.data()), Success);
    }
    void TearDown() override {
        // The context goes first, while the queue, the buffers and their allocator still exist;
        // the allocator goes last because the buffers draw their chunks from it. universal is null
        // in tests that never made it.
        staging.reset();
        if (universal != nullptr) {
            f.DestroyQueue(universal);
        }
        for (CmdBuffer* cb : buffers) {
            f.DestroyCmdBuffer(cb);
        }
        f.DestroyCmdAllocator(allocator);
    }
    // A recorded command buffer whose one chunk holds exactly `bytes`.
    TestCmdBuffer* Recorded(uint32_t bytes, uint32_t queueType = QueueTypeUniversal) {
        TestCmdBuffer* cb = f.CreateCmdBuffer(allocator, queueType);
        EXPECT_NE(cb, nullptr);
        buffers.push_back(cb);
        EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
        EXPECT_EQ(cb->End(), Success);
        CmdStreamChunk* chunk = cb->Stream().FirstChunk();
        EXPECT_NE(chunk, nullptr);
        EXPECT_LE(bytes / 4, chunk->capacityDwords);
        // Set after End, so whatever recording wrote does not count: 1024 bytes become exactly 256
        // used dwords. The tests look only at sizes and addresses, not at the chunk's contents.
        chunk->usedDwords = bytes / 4;
        return cb;
    }
    uint64_t SizeAlign() const { return uint64_t{f.device->GetEngineInfo(EngineTypeUniversal).sizeAlignDwords} * 4; }
    // The expected segment size: pending bytes plus the chain reserve, rounded up to the engine's
    // alignment, with an alignment of 0 taken as 1. If the alignment were 32 bytes, 1024 would
    // become 1040 and then 1056. Even with nothing pending, the result has room for a chain.
    uint64_t Segment(uint64_t pending) const {
        const uint64_t a = SizeAlign() == 0 ? 1 : SizeAlign();
        return (pending + ChainReserve + a - 1) / a * a;
    }
    // What the submitting queue does once it ran a staged batch: the set's
    // first semaphore lets the next copies into it go ahead.
    void Consumed(const StagingResult& result) {
        // With two sets, a third batch comes back to the first one's memory, so a test that stages
        // that often calls this between batches.
        if (universal == nullptr) {
            universal = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "universal", nullptr);
        }
        ASSERT_NE(universal, nullptr);
        ASSERT_EQ(universal->SignalQueueSemaphore(result.awaited), Success);
    }
    // Follows the current slot, so a batch's copies must be read before the next batch is staged.
    TestCmdBuffer* Dma() const { return static_cast<TestCmdBuffer*>(staging->SlotCmdBuffer(staging->CurrentSlot())); }

    // Declared first and therefore destroyed last, so the device outlives the other members.
    DeviceFixture f{nullptr, WithDma()};
    CmdAllocator* allocator = nullptr;
    std::vector<uint64_t> placement;
    std::unique_ptr<TestStaging> staging;
    std::vector<CmdBuffer*> buffers;
    Queue* universal = nullptr;
};

TEST_F(ChunkStagingTest, ChunksAreCopiedIntoOneSegmentEndingInATerminatingChain) {
    ICmdBuffer* cbs[] = {Recorded(1024), Recorded(4096)};
    StagingResult result{};
    ASSERT_EQ(staging->StageCmdBuffers(2, cbs, 0, nullptr, &result), Success);
    EXPECT_EQ(result.cmdBufferCount, 2u);
    ASSERT_EQ(result.streamCount, 1u);
    GpuMemory* memory = staging->StagingMemory(staging->CurrentSet(), 0);
    EXPECT_EQ(result.streams[0].memory, memory);
    // 1024 + 4096 gives 5120 pending bytes, and the chain starts right behind them.
    EXPECT_EQ(result.streams[0].firstSegmentSize, Segment(5120));

    const auto& copies = Dma()->copies;
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].src, static_cast<TestCmdBuffer*>(cbs[0])->Stream().FirstChunk()->GpuVirtAddr());
    EXPECT_EQ(copies[0].dst, memory->GpuVirtAddr());
    EXPECT_EQ(copies[1].dst, memory->GpuVirtAddr() + 1024) << "back to back";
    EXPECT_EQ(copies[1].size, 4096u);
    ASSERT_EQ(staging->chains.size(), 1u);
    EXPECT_EQ(staging->chains[0].offset, 5120u);
    // The chain gets the alignment padding as well as its 16 reserved bytes, so the segment is
    // filled to its end.
    EXPECT_EQ(staging->chains[0].space, Segment(5120) - 5120);
    EXPECT_EQ(staging->chains[0].target, 0u) << "nothing follows";
    EXPECT_EQ(static_cast<TestQueue*>(staging->DmaQueue())->submissions.load(), 1u);
    EXPECT_EQ(Dma()->State(), CmdBufferExecutable);

    // The queue waits on what the DMA queue signals and signals what it
    // waits on; the next batch uses the other set.
    CombinedRun run{};
    // The limit of 1 leaves the second buffer out, which is why the segment below is sized for
    // 1024 bytes only.
    ASSERT_EQ(staging->PrepareCombinedRun(cbs, 1, &run), Success);
    EXPECT_EQ(run.runLength, 1u);
    ASSERT_EQ(run.streamCount, 1u);
    EXPECT_EQ(run.streams[0].memory, staging->StagingMemory(staging->CurrentSet(), 0));
    EXPECT_NE(run.streams[0].memory, memory);
    EXPECT_EQ(run.streams[0].sizeBytes, Segment(1024));
    EXPECT_NE(run.wait, nullptr);
    EXPECT_NE(run.signal, nullptr);
    // If both were the same semaphore, the queue would wait on a signal it gives only after its
    // own work.
    EXPECT_NE(run.wait, run.signal);
}

TEST_F(ChunkStagingTest, BatchesEndAtTheByteLimitAndTheClientCount) {
    ICmdBuffer* exact[] = {Recorded(262144), Recorded(64)};
    EXPECT_EQ(staging->CountStageableCmdBuffers(2, exact), 1u) << "reaching 262,144 bytes ends the batch";
    // 262,140 is 4 bytes short of the limit, so the walk goes on; the next 64 make 262,204. The
    // buffer that crosses the limit still belongs to the batch.
    ICmdBuffer* below[] = {Recorded(262140), Recorded(64), Recorded(64)};
    EXPECT_EQ(staging->CountStageableCmdBuffers(3, below), 2u) << "the second one reaches it";
    ICmdBuffer* small[] = {Recorded(64), Recorded(64), Recorded(64)};
    EXPECT_EQ(staging->CountStageableCmdBuffers(3, small), 3u);
    // The setting is changed after Init and still takes effect, so it is read anew on each count.
    f.device->GetClientSettingsWords()[StagingQueueHardwareContext::BatchCountWord] = 1;
    EXPECT_EQ(staging->CountStageableCmdBuffers(3, small), 1u);
    StagingResult result{};
    ASSERT_EQ(staging->StageCmdBuffers(3, small, 0, nullptr, &result), Success);
    EXPECT_EQ(result.cmdBufferCount, 1u);
    // Raised again so that the next check can tell the two causes apart: with the limit still at
    // 1, the count would be 1 whether or not the second buffer may be staged.
    f.device->GetClientSettingsWords()[StagingQueueHardwareContext::BatchCountWord] = 128;

    static_cast<TestCmdBuffer*>(CmdBuffer::Of(small[1]))->SetStageable(false);
    EXPECT_EQ(staging->CountStageableCmdBuffers(3, small), 1u) << "a buffer that may not be staged stops the walk";
    // The context was built for universal buffers, so a compute buffer anywhere in the list makes
    // the whole call fail, even behind a valid one.
    ICmdBuffer* compute[] = {Recorded(64), Recorded(64, QueueTypeCompute)};
    const uint32_t slot = staging->CurrentSlot();
    EXPECT_EQ(staging->StageCmdBuffers(2, compute, 0, nullptr, &result), ErrorInvalidValue);
    EXPECT_EQ(staging->CurrentSlot(), slot) << "refused before a slot is taken";
}

TEST_F(ChunkStagingTest, AChunkTooBigForTheRestOfTheSegmentIsChainedTo) {
    // 262,144 - 16 bytes fit in a segment; the second chunk does not fit
    // after the first, the third buffer is not staged.
    ICmdBuffer* cbs[] = {Recorded(200000), Recorded(100000), Recorded(64)};
    StagingResult result{};
    ASSERT_EQ(staging->StageCmdBuffers(3, cbs, 0, nullptr, &result), Success);
    // 200,000 + 100,000 reaches the 262,144 limit, so the batch closes after the second buffer.
    EXPECT_EQ(result.cmdBufferCount, 2u);
    EXPECT_EQ(Dma()->copies.size(), 1u);
    ASSERT_EQ(staging->chains.size(), 1u);
    const CmdStreamChunk* big = static_cast<TestCmdBuffer*>(cbs[1])->Stream().FirstChunk();
    // The second chunk stays where it is: the chain at offset 200,000 jumps to its own address and
    // carries its length. It is the only chain, with no terminating one after it.
    EXPECT_EQ(staging->chains[0].target, big->GpuVirtAddr());
    EXPECT_EQ(staging->chains[0].bytes, 100000u);
    EXPECT_EQ(staging->chains[0].offset, 200000u);
    EXPECT_EQ(result.streams[0].firstSegmentSize, Segment(200000));
    Consumed(result);

    // A first chunk larger than a whole segment leaves a segment that holds
    // only the chain to it.
    staging->chains.clear();
    // 262,132 bytes, 4 more than a segment can take beside its chain. Nothing is copied, and the
    // chain sits at offset 0.
    ICmdBuffer* huge[] = {Recorded(262144 - ChainReserve + 4)};
    ASSERT_EQ(staging->StageCmdBuffers(1, huge, 0, nullptr, &result), Success);
    EXPECT_TRUE(Dma()->copies.empty());
    ASSERT_EQ(staging->chains.size(), 1u);
    EXPECT_EQ(staging->chains[0].offset, 0u);
    EXPECT_EQ(result.streams[0].firstSegmentSize, Segment(0));
    Consumed(result);

    // The largest chunk that fits is copied whole.
    staging->chains.clear();
    // 262,128 bytes plus the 16 reserved fill the segment exactly, so the chunk is copied and the
    // chain has target 0.
    ICmdBuffer* fits[] = {Recorded(262144 - ChainReserve)};
    ASSERT_EQ(staging->StageCmdBuffers(1, fits, 0, nullptr, &result), Success);
    EXPECT_EQ(Dma()->copies.size(), 1u);
    ASSERT_EQ(staging->chains.size(), 1u);
    EXPECT_EQ(staging->chains[0].target, 0u);
}

TEST_F(ChunkStagingTest, StagingMemoriesStayResidentForTheContextsLife) {
    // One stream, two sets: both staging memories made resident in one
    // request (flags word 1), none of the slots' objects.
    const std::vector<const IGpuMemory*> expected = {staging->StagingMemory(0, 0), staging->StagingMemory(1, 0)};
    EXPECT_EQ(f.device->resident, expected);
    EXPECT_EQ(f.device->residencyRequestFlags, std::vector<uint32_t>{1u});
    staging.reset();
    EXPECT_TRUE(f.device->resident.empty()) << "each memory's residency is removed before it is freed";

    // A device that cannot make them resident fails the context, which
    // then removes nothing it never added.
    f.device->residencyResult = ErrorOutOfMemory;
    std::vector<uint64_t> room(StagingQueueHardwareContext::PlacementSize(f.device) / 8 + 1);
    auto failing =
        std::make_unique<TestStaging>(StagingSelector{QueueTypeUniversal, 1}, f.device, ChainReserve, 4194300);
    // The device's error is handed on unchanged.
    EXPECT_EQ(failing->Init(room.data()), ErrorOutOfMemory);
    EXPECT_EQ(failing->SlotCmdBuffer(0), nullptr) << "no slot is made after the failure";
    // Destroying a context whose Init failed must work too, without touching residency it never
    // got.
    failing.reset();
    EXPECT_TRUE(f.device->resident.empty());
}

TEST_F(ChunkStagingTest, EachOfTwoStreamsHasItsOwnStagingMemoryAndSegment) {
    std::vector<uint64_t> room(StagingQueueHardwareContext::PlacementSize(f.device) / 8 + 1);
    TestStaging two(StagingSelector{QueueTypeUniversal, 2}, f.device, ChainReserve, 4194300);
    ASSERT_EQ(two.Init(room.data()), Success);
    // Two streams times two sets make the four.
    EXPECT_EQ(f.device->resident.size(), 2u + 4u) << "the fixture's context and this one's four";
    const CmdBufferCreateInfo info{allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
    std::vector<std::unique_ptr<TwoStreamCmdBuffer>> cbs;
    for (uint32_t i = 0; i < 2; ++i) {
        cbs.push_back(std::make_unique<TwoStreamCmdBuffer>(f.device, info));
        ASSERT_EQ(cbs.back()->Init({}), Success);
        ASSERT_EQ(cbs.back()->Begin(CmdBufferBuildInfo{}), Success);
        ASSERT_EQ(cbs.back()->End(), Success);
    }
    // The constant-engine stream carries little, the draw stream more; the
    // second buffer's constant stream is empty.
    cbs[0]->Fill(0, 256);
    cbs[0]->Fill(1, 4096);
    cbs[1]->Fill(0, 0);
    cbs[1]->Fill(1, 1024);
    ICmdBuffer* list[] = {cbs[0].get(), cbs[1].get()};
    // The four chunks hold 5,376 bytes together, far below the byte limit, so both buffers fit in
    // one batch.
    EXPECT_EQ(two.CountStageableCmdBuffers(2, list), 2u);
    StagingResult result{};
    ASSERT_EQ(two.StageCmdBuffers(2, list, 0, nullptr, &result), Success);
    EXPECT_EQ(result.cmdBufferCount, 2u);
    ASSERT_EQ(result.streamCount, 2u);
    EXPECT_NE(result.streams[0].memory, result.streams[1].memory);
    EXPECT_EQ(result.streams[0].memory, two.StagingMemory(two.CurrentSet(), 0));
    EXPECT_EQ(result.streams[1].memory, two.StagingMemory(two.CurrentSet(), 1));
    EXPECT_EQ(result.streams[0].firstSegmentSize, Segment(256));
    // Sizes add up per stream, not per buffer: stream 0 has 256 + 0 bytes and stream 1 has 4096 +
    // 1024.
    EXPECT_EQ(result.streams[1].firstSegmentSize, Segment(4096 + 1024));
    ASSERT_EQ(two.chains.size(), 2u) << "one terminating chain per stream";
    EXPECT_EQ(two.chains[0].staging, result.streams[0].memory);
    EXPECT_EQ(two.chains[0].offset, 256u);
    EXPECT_EQ(two.chains[1].staging, result.streams[1].memory);
    EXPECT_EQ(two.chains[1].offset, 5120u);
    const auto& copies = static_cast<TestCmdBuffer*>(two.SlotCmdBuffer(two.CurrentSlot()))->copies;
    ASSERT_EQ(copies.size(), 4u) << "every chunk, the empty one too";
    // Copies run buffer by buffer and, within one, stream by stream, so indexes 1 and 3 are the
    // draw stream's chunks.
    EXPECT_EQ(copies[1].dst, result.streams[1].memory->GpuVirtAddr());
    EXPECT_EQ(copies[3].dst, result.streams[1].memory->GpuVirtAddr() + 4096) << "after the first buffer's";
    // A single-stream buffer does not belong in a two-stream batch.
    ICmdBuffer* mixed[] = {cbs[0].get(), Recorded(64)};
    EXPECT_EQ(two.CountStageableCmdBuffers(2, mixed), 1u);
    if (universal == nullptr) {
        universal = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "universal", nullptr);
    }
    // Does by hand what Consumed does, before the local context is destroyed.
    ASSERT_EQ(universal->SignalQueueSemaphore(result.awaited), Success);
    // The test owns these buffers and they are not in the fixture's list, so TearDown never sees
    // them; they are reset here while their allocator still exists.
    for (auto& cb : cbs) {
        ASSERT_EQ(cb->Reset(nullptr, true), Success);
    }
}

TEST_F(ChunkStagingTest, MoreThanTwoStreamsPerCommandBufferIsRefused) {
    std::vector<uint64_t> room(StagingQueueHardwareContext::PlacementSize(f.device) / 8 + 1);
    TestStaging three(StagingSelector{QueueTypeUniversal, 3}, f.device, ChainReserve, 4194300);
    // The stream count is refused before a DMA queue is made, so the context can be destroyed with
    // none.
    EXPECT_EQ(three.Init(room.data()), ErrorInitializationFailed);
    EXPECT_EQ(three.DmaQueue(), nullptr);
}

} // namespace

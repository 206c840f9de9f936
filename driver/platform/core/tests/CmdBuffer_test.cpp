/*
 * Records into command buffers on the CPU and checks their state, the dwords they wrote and the
 * chunks they hold. Begin opens a recording and writes a two-dword preamble, End closes it, and
 * Reset either gives the chunks back to the allocator or keeps them for the next recording.
 * Commands and embedded data go into separate chunks that End ties together. An error met while
 * recording is kept and comes out at End, and the last test lets several threads do all this on
 * one shared allocator.
 */
#include "TestDoubles.h"

#include "core/GpuEvent.h"
#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

class CmdBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe);
        cb = f.CreateCmdBuffer(allocator);
        ASSERT_NE(cb, nullptr);
    }
    // The command buffer goes first because its chunks belong to the allocator.
    void TearDown() override {
        f.DestroyCmdBuffer(cb);
        f.DestroyCmdAllocator(allocator);
    }
    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
    TestCmdBuffer* cb = nullptr;
};

TEST_F(CmdBufferTest, BeginRecordEndMovesThroughTheStates) {
    EXPECT_EQ(cb->State(), CmdBufferReset);
    // End without a Begin and a second Begin while building give the same error, and the refused
    // Begin leaves the recording open.
    EXPECT_EQ(cb->End(), ErrorIncompleteCommandBuffer);
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    EXPECT_EQ(cb->State(), CmdBufferBuilding);
    EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), ErrorIncompleteCommandBuffer);
    EXPECT_EQ(cb->State(), CmdBufferBuilding);
    // A body of 3 dwords plus the header makes the 4 dwords counted below.
    cb->WritePacket(TestCmdBuffer::OpcodeNop, 3);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(cb->State(), CmdBufferExecutable);
    // Preamble of one packet plus the one recorded.
    EXPECT_EQ(cb->Stream().TotalDwords(), 2u + 4u);
    // Begin on an executable buffer drops the old recording by itself. The total reads 0 although
    // the new preamble is already in the chunk, since an open chunk is not counted yet.
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    EXPECT_EQ(cb->Stream().TotalDwords(), 0u);
    ASSERT_EQ(cb->End(), Success);
    EXPECT_EQ(cb->Reset(nullptr, true), Success);
    EXPECT_EQ(cb->State(), CmdBufferReset);
}

TEST_F(CmdBufferTest, BeginWithoutAllocatorFails) {
    TestCmdBuffer* orphan = f.CreateCmdBuffer(nullptr);
    ASSERT_NE(orphan, nullptr);
    // The missing allocator is reported by Begin and not at creation, and the state does not move
    // to building.
    EXPECT_EQ(orphan->Begin(CmdBufferBuildInfo{}), ErrorBuildingCommandBuffer);
    EXPECT_EQ(orphan->State(), CmdBufferReset);
    f.DestroyCmdBuffer(orphan);
}

TEST_F(CmdBufferTest, BuildFlagsFollowTheOverrideSetting) {
    struct Case {
        uint32_t setting;
        uint32_t given;
        uint32_t expected;
    };
    // Setting 0 starts from the caller's flags, where 0x4 brings 0x2 along and gives 0x6, while
    // 0x80 is dropped and gives 0. Setting 1 yields 0x6 even when nothing was given, and setting 2
    // clears what was given.
    for (const Case c : {Case{0, 0x4, 0x6}, Case{1, 0, 0x6}, Case{2, 0x4, 0x0}, Case{0, 0x80, 0x0}}) {
        f.device->GetCoreSettings().cmdBufferBuildFlagOverride = c.setting;
        CmdBufferBuildInfo info = {};
        info.flags = c.given;
        ASSERT_EQ(cb->Begin(info), Success);
        EXPECT_EQ(cb->BuildFlags(), c.expected) << c.setting << " " << c.given;
        ASSERT_EQ(cb->End(), Success);
    }
}

TEST_F(CmdBufferTest, EmbeddedDataIsAlignedAndNeverSpansChunks) {
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    GpuMemory* memory = nullptr;
    uint64_t offsetA = 0;
    uint64_t offsetB = 0;
    uint32_t* a = cb->AllocateEmbeddedData(3, 1, &memory, &offsetA);
    // The first 3 dwords end at dword 3, which an alignment of 4 rounds up to 4, so the two blocks
    // lie 4 dwords or 16 bytes apart.
    uint32_t* b = cb->AllocateEmbeddedData(4, 4, &memory, &offsetB);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(b - a, 4);
    EXPECT_EQ(offsetB - offsetA, 16u);
    const uint32_t limit = cb->GetEmbeddedDataLimit();
    EXPECT_EQ(limit, 1024u);
    // The first chunk has 8 of its 1024 dwords in use, so 1020 more do not fit in the 1016 left.
    // The request moves whole into a second chunk.
    uint32_t* c = cb->AllocateEmbeddedData(limit - 4, 1, &memory, &offsetA);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(cb->EmbeddedChunkCount(), 2u);
    EXPECT_EQ(cb->EmbeddedChunk(1)->usedDwords, limit - 4);
    // A request larger than a chunk can never fit and gets null, but it does not spoil the
    // recording: End still succeeds below.
    EXPECT_EQ(cb->AllocateEmbeddedData(limit + 1, 1, &memory, &offsetA), nullptr);
    uint64_t gpu = 0;
    EXPECT_NE(cb->CmdAllocateEmbeddedData(2, 2, &gpu), nullptr);
    EXPECT_NE(gpu, 0u);
    ASSERT_EQ(cb->End(), Success);
    // End makes the first command chunk the root of the embedded data chunks.
    EXPECT_EQ(cb->EmbeddedChunk(0)->root, cb->Stream().FirstChunk());
}

TEST_F(CmdBufferTest, ResetKeepingMemoryReusesEmbeddedChunksMostRecentFirst) {
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    // Two blocks of 1000 dwords cannot share a chunk of 1024, so these calls take two chunks.
    cb->AllocateEmbeddedData(1000, 1, nullptr, nullptr);
    cb->AllocateEmbeddedData(1000, 1, nullptr, nullptr);
    CmdStreamChunk* second = cb->EmbeddedChunk(1);
    ASSERT_EQ(cb->End(), Success);
    ASSERT_EQ(cb->Reset(nullptr, false), Success);
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    cb->AllocateEmbeddedData(10, 1, nullptr, nullptr);
    // Retained chunks are taken from the end of the list, so the second chunk comes back as the
    // first. Its fill restarts at 0, hence 10 and not 1010.
    EXPECT_EQ(cb->EmbeddedChunk(0), second);
    EXPECT_EQ(second->usedDwords, 10u);
    ASSERT_EQ(cb->End(), Success);
}

TEST_F(CmdBufferTest, MemoryReferencesCountRunsAndLocationsOnce) {
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    // Equal neighbours count as one run: 5 5, then 7, then 5 again gives 3, even though there are
    // only two distinct values.
    const uint64_t values[] = {5, 5, 7, 5};
    cb->AddMemoryReference(f.device->ScratchMemory(), 4, values);
    cb->RecordMemoryLocation(&cb->Stream(), 9);
    // The repeated location adds neither a second entry nor a second patch space, so the chunk
    // holds 2 preamble dwords and 2 no-ops.
    cb->RecordMemoryLocation(&cb->Stream(), 9);
    const auto& refs = cb->MemoryReferences();
    ASSERT_EQ(refs.Size(), 2u);
    EXPECT_EQ(refs[0].kind, 0u);
    EXPECT_EQ(refs[0].second, 3u);
    EXPECT_EQ(refs[1].kind, 1u);
    EXPECT_EQ(refs[1].second, 9u);
    EXPECT_TRUE(cb->HasMarkedStreams());
    // The location's patch space holds the device's number of no-ops.
    EXPECT_EQ(cb->Stream().CurrentChunk()->usedDwords, 2u + 2u);
    ASSERT_EQ(cb->End(), Success);
}

TEST_F(CmdBufferTest, EventCommandsWriteTheMarkersOnlyWithMemory) {
    GpuEventCreateInfo info = {};
    // The event is built in storage that the test owns, so it is ended with Destroy and not with
    // delete.
    alignas(16) char place[sizeof(GpuEvent)];
    GpuEvent* event = nullptr;
    ASSERT_EQ(f.device->CreateGpuEvent(info, place, &event), Success);
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    const uint32_t before = cb->Stream().CurrentChunk()->usedDwords;
    cb->CmdSetEvent(event, 0);
    cb->CmdResetEvent(event, 0);
    // A null event writes nothing. The two real ones take a header and 4 body dwords each, which
    // puts the values at words 4 and 9 and the total at 10.
    cb->CmdSetEvent(nullptr, 0);
    const uint32_t* words = cb->Stream().CurrentChunk()->writeAddr + before;
    EXPECT_EQ(words[0], Type3Header(TestCmdBuffer::OpcodeWriteData, 4));
    EXPECT_EQ(words[4], GpuEventSetValue);
    EXPECT_EQ(words[9], GpuEventResetValue);
    EXPECT_EQ(cb->Stream().CurrentChunk()->usedDwords, before + 10);
    // The packet carries the address as two dwords, the low half first.
    const uint64_t address = uint64_t{words[3]} << 32 | words[2];
    EXPECT_EQ(address, event->GpuVirtAddr());
    ASSERT_EQ(cb->End(), Success);
    event->Destroy();
}

TEST_F(CmdBufferTest, FailedChunkRequestMakesEndFailUntilReset) {
    ASSERT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    f.allocator.FailAfter(0);
    // Each block needs a chunk of its own, so 20 of them use up what the allocator has and force a
    // request to the client, which fails.
    for (int i = 0; i < 20; ++i) {
        cb->AllocateEmbeddedData(1000, 1, nullptr, nullptr);
    }
    // Memory is available again before End, so the error End returns is the one kept from the
    // recording.
    f.allocator.FailAfter(-1);
    EXPECT_EQ(cb->RecordingError(), ErrorOutOfMemory);
    EXPECT_EQ(cb->End(), ErrorOutOfMemory);
    EXPECT_EQ(cb->State(), CmdBufferBuilding);
    // After the failed End the buffer is still building. Reset clears both that state and the kept
    // error.
    ASSERT_EQ(cb->Reset(nullptr, true), Success);
    EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
    EXPECT_EQ(cb->End(), Success);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestDoubles;

// Several threads record into command buffers that share one thread-safe
// allocator; a chunk handed to two streams at once would mix their packets.
TEST(CmdBufferThreads, SharedAllocatorNeverHandsOneChunkToTwoRecordings) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    // Only four chunks come from one allocation, which makes the threads compete for the same
    // chunks.
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe, 4096, 16384);
    constexpr int Threads = 4;
    std::vector<TestCmdBuffer*> buffers;
    for (int t = 0; t < Threads; ++t) {
        buffers.push_back(f.CreateCmdBuffer(allocator));
    }
    // The threads only count failures in this atomic, and the main thread checks it once they are
    // joined.
    std::atomic<int> corrupt{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // The index is captured by value because the loop variable changes while the thread runs.
        threads.emplace_back([&, t] {
            TestCmdBuffer* cb = buffers[t];
            for (int round = 0; round < 50; ++round) {
                if (cb->Begin(CmdBufferBuildInfo{}) != Success) {
                    ++corrupt;
                    return;
                }
                // 300 packets of 4 dwords are 1200 dwords, more than a chunk of 1024 holds, so a
                // round has to fetch a further chunk in the middle of recording.
                for (int i = 0; i < 300; ++i) {
                    uint32_t* p = cb->Stream().ReserveCommands();
                    p[0] = Type3Header(TestCmdBuffer::OpcodeNop, 3);
                    p[1] = static_cast<uint32_t>(t);
                    p[2] = static_cast<uint32_t>(round);
                    p[3] = static_cast<uint32_t>(i);
                    cb->Stream().CommitCommands(p + 4);
                }
                if (cb->End() != Success) {
                    ++corrupt;
                }
                // Every packet after the preamble still holds this thread's marks.
                int seen = 0;
                for (uint32_t c = 0; c < cb->Stream().ChunkCount(); ++c) {
                    const CmdStreamChunk* chunk = cb->Stream().Chunk(c);
                    // The first chunk starts with the 2-dword preamble. Stepping by 4 works
                    // because a reservation lies within one chunk, so no packet is split across
                    // two.
                    for (uint32_t d = (c == 0 ? 2 : 0); d + 4 <= chunk->usedDwords; d += 4) {
                        const uint32_t* w = chunk->cpuAddr + d;
                        if (w[1] != static_cast<uint32_t>(t) || w[2] != static_cast<uint32_t>(round) ||
                            w[3] != static_cast<uint32_t>(seen)) {
                            ++corrupt;
                        }
                        ++seen;
                    }
                }
                // The marks above catch overwritten packets, and this count catches lost or extra
                // ones.
                if (seen != 300) {
                    ++corrupt;
                }
                // Giving the chunks back each round lets another thread pick them up next.
                cb->Reset(nullptr, true);
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    EXPECT_EQ(corrupt.load(), 0);
    for (TestCmdBuffer* cb : buffers) {
        f.DestroyCmdBuffer(cb);
    }
    f.DestroyCmdAllocator(allocator);
}

} // namespace

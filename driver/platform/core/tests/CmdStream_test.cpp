/*
 * Checks how a command stream fills chunks, chains new ones and gives them back. A writer either
 * reserves a fixed room and commits what it used, or allocates an exact number of dwords, and both
 * move to a new chunk when the room is too small. Begin must come before the writing and End after
 * it, and Reset then decides whether the chunks return to the allocator or stay with the stream.
 * Submissions are counted per chunk, and a returned chunk waits until its tracker shows that they
 * finished. Failed chunk requests are kept in the stream's status.
 */
#include "TestDoubles.h"

#include "core/CmdStream.h"
#include "core/Pm4Packet.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace Platform;
using namespace TestDoubles;

class CmdStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        // A chunk of 16384 bytes holds 4096 dwords and an allocation holds 4 chunks. The tests
        // below rely on both numbers.
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe, 16384, 65536);
        stream = std::make_unique<CmdStream>(f.device, allocator, EngineTypeUniversal, 0, 0, 1, false, false);
        ASSERT_EQ(stream->Init(), Success);
        ASSERT_EQ(stream->Begin(0, nullptr), Success);
    }
    void TearDown() override {
        // The stream still holds chunks of the allocator, so it has to go first.
        stream.reset();
        f.DestroyCmdAllocator(allocator);
    }
    // Writes body + 1 dwords, so body may be at most 255 to stay within one reservation of 256.
    void WritePacket(uint32_t body) {
        uint32_t* p = stream->ReserveCommands();
        *p++ = Type3Header(0x10, body);
        for (uint32_t i = 0; i < body; ++i) {
            *p++ = i;
        }
        stream->CommitCommands(p);
    }
    DeviceFixture f;
    CmdAllocator* allocator = nullptr;
    std::unique_ptr<CmdStream> stream;
};

TEST(Type3Header, FollowsThePacketRules) {
    // The top two bits hold the packet type 3, the count field holds the body size minus one, and
    // the opcode sits in bits 8 to 15. A body of 4 thus gives 3 in the count field, and the third
    // argument of 1 lands in bit 1.
    EXPECT_EQ(Type3Header(0x10, 1), 0xC0001000u);
    EXPECT_EQ(Type3Header(0x37, 4, 1), 0xC0033702u);
    EXPECT_EQ(Type3Opcode(0xC0033702u), 0x37u);
    EXPECT_EQ(Type3BodyDwords(0xC0033702u), 4u);
}

TEST_F(CmdStreamTest, ReserveAndCommitCountOnlyWhatWasWritten) {
    // Size alignment 8 makes an end reserve of 7 dwords; busy tracking takes
    // the last two dwords of the first chunk.
    uint32_t* p = stream->ReserveCommands();
    // 4094 - 7 - 256 is 3831: the open reservation counts as taken in full until it is committed.
    EXPECT_EQ(stream->RemainingDwords(), 4094u - 7 - 256);
    // Committing the pointer that the reservation returned writes nothing and gives the whole room
    // back.
    stream->CommitCommands(p);
    EXPECT_EQ(stream->CurrentChunk()->usedDwords, 0u);
    EXPECT_EQ(stream->CurrentChunk()->capacityDwords, 4094u);
    WritePacket(15);
    EXPECT_EQ(stream->CurrentChunk()->usedDwords, 16u);
    EXPECT_EQ(stream->CurrentChunk()->writeAddr[0], Type3Header(0x10, 15));
}

TEST_F(CmdStreamTest, AReservationTakesTheChunksLastRoomAndHoldsItUntilTheCommit) {
    // A reservation needs 256 free dwords. Exactly 256 still fit in the current chunk, and 255
    // force a new one.
    const struct {
        uint32_t roomBefore;
        bool nextChunk;
    } cases[] = {
        {CmdStream::ReserveLimit, false},
        {CmdStream::ReserveLimit - 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.roomBefore);
        ASSERT_EQ(stream->Reset(nullptr, true), Success);
        ASSERT_EQ(stream->Begin(0, nullptr), Success);
        stream->AllocateCommands(1);
        // The first dword puts the stream in a chunk, whose room can then be measured. From 4086
        // dwords left, taking 3830 leaves the 256 of the first case.
        stream->AllocateCommands(stream->RemainingDwords() - c.roomBefore);
        ASSERT_EQ(stream->RemainingDwords(), c.roomBefore);
        CmdStreamChunk* first = stream->CurrentChunk();
        const uint32_t fill = first->usedDwords;
        uint32_t* p = stream->ReserveCommands();
        EXPECT_EQ(stream->ChunkCount(), c.nextChunk ? 2u : 1u);
        CmdStreamChunk* chunk = stream->CurrentChunk();
        EXPECT_EQ(p, chunk->writeAddr + chunk->usedDwords);
        // Open, the reservation holds all its room; the fill is what was
        // committed.
        const uint32_t room = c.nextChunk ? 4096u - 7 : c.roomBefore;
        EXPECT_EQ(stream->RemainingDwords(), room - CmdStream::ReserveLimit);
        EXPECT_EQ(first->usedDwords, fill);
        stream->CommitCommands(p + 16);
        // The commit of 16 dwords releases the other 240 of the reservation.
        EXPECT_EQ(stream->RemainingDwords(), room - 16);
        EXPECT_EQ(chunk->usedDwords, (c.nextChunk ? 0u : fill) + 16);
        EXPECT_EQ(stream->AllocateCommands(1), p + 16) << "the next write follows the committed end";
    }
}

// An open reservation holds the write position past its room, so whatever
// moves that position or ends the chunk while one is open writes past it,
// and one never committed leaves its room unwritten between packets. Debug
// builds stop at each; a commit may end anywhere in its reservation, up to
// its last dword.
TEST_F(CmdStreamTest, DebugBuildsStopAtAnythingWrittenWhileAReservationIsOpen) {
    // Each misuse gets a stream with one reservation open and names the part of the message that
    // has to appear.
    const struct {
        const char* name;
        void (*misuse)(CmdStream&);
        const char* message;
    } cases[] = {
        {"a second reservation", [](CmdStream& s) { (void)s.ReserveCommands(); }, "already open"},
        {"an allocation", [](CmdStream& s) { (void)s.AllocateCommands(1); }, "while a reservation is open"},
        {"a new chunk", [](CmdStream& s) { (void)s.GetNextChunk(); }, "while a reservation is open"},
        {"the end of the stream", [](CmdStream& s) { (void)s.End(); }, "while a reservation is open"},
        {"a commit past the room",
         [](CmdStream& s) { s.CommitCommands(s.CurrentChunk()->writeAddr + s.CurrentChunk()->usedDwords + 257); },
         "outside its reservation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Without debug checks the misuse runs in this process and leaves the stream in an odd
        // state, so each case starts from a fresh recording.
        ASSERT_EQ(stream->Reset(nullptr, true), Success);
        ASSERT_EQ(stream->Begin(0, nullptr), Success);
        WritePacket(3);
        EXPECT_DEBUG_DEATH(
            {
                (void)stream->ReserveCommands();
                c.misuse(*stream);
            },
            c.message);
    }
    ASSERT_EQ(stream->Reset(nullptr, true), Success);
    ASSERT_EQ(stream->Begin(0, nullptr), Success);
    WritePacket(3);
    // The packet above filled 4 dwords, so this pointer is the current write position. Even a
    // commit that adds nothing needs an open reservation.
    EXPECT_DEBUG_DEATH(stream->CommitCommands(stream->CurrentChunk()->writeAddr + 4), "without a reservation");
    ASSERT_EQ(stream->Reset(nullptr, true), Success);
    ASSERT_EQ(stream->Begin(0, nullptr), Success);
    uint32_t* p = stream->ReserveCommands();
    stream->CommitCommands(p + CmdStream::ReserveLimit);
    EXPECT_EQ(stream->CurrentChunk()->usedDwords, CmdStream::ReserveLimit) << "the whole reservation is its room";
}

TEST_F(CmdStreamTest, FillingAChunkChainsANewOneWithFullCapacity) {
    // Packets take 16 dwords and go in as long as the fill plus 256 is at most 4087. The last one
    // that fits starts at 3824, which leaves 3840 dwords in the first chunk.
    while (stream->ChunkCount() < 2) {
        WritePacket(15);
    }
    CmdStreamChunk* first = stream->Chunk(0);
    CmdStreamChunk* second = stream->Chunk(1);
    EXPECT_EQ(first->capacityDwords, 4094u);
    EXPECT_EQ(second->capacityDwords, 4096u);
    EXPECT_GE(first->usedDwords + 256, 4094u - 7);
    // The packet that did not fit was written whole into the new chunk.
    EXPECT_EQ(second->usedDwords, 16u);
    EXPECT_EQ(stream->End(), Success);
    // End makes the first chunk the root of those chained after it.
    EXPECT_EQ(second->root, first);
    EXPECT_EQ(first->finalDwords, first->usedDwords);
    EXPECT_EQ(stream->TotalDwords(), uint64_t{first->usedDwords} + second->usedDwords);
}

TEST_F(CmdStreamTest, AllocateCommandsGivesExactSizes) {
    uint32_t* a = stream->AllocateCommands(3);
    uint32_t* b = stream->AllocateCommands(5);
    EXPECT_EQ(b - a, 3);
    EXPECT_EQ(stream->CurrentChunk()->usedDwords, 8u);
    const uint32_t rest = stream->RemainingDwords();
    // An exact allocation may use the room down to its last dword, here 4087 - 8 = 4079, where a
    // reservation would have moved on with fewer than 256 left. One more dword then chains.
    uint32_t* c = stream->AllocateCommands(rest);
    EXPECT_EQ(c - a, 8);
    EXPECT_EQ(stream->ChunkCount(), 1u);
    stream->AllocateCommands(1);
    EXPECT_EQ(stream->ChunkCount(), 2u);
}

TEST_F(CmdStreamTest, ChunksReturnOnlyAfterTheGpuFinished) {
    WritePacket(15);
    ASSERT_EQ(stream->End(), Success);
    CmdStreamChunk* chunk = stream->Chunk(0);
    // Stands in for a submission: it raises the chunk's submit count, while the reference count of
    // 1 is the stream's own.
    stream->AddChunkReferences();
    EXPECT_EQ(chunk->submitCount.load(), 1u);
    EXPECT_EQ(chunk->refCount.load(), 1u);
    // The stream lets go of the chunk at once, but one submission is still unfinished, so the
    // chunk goes to the pending list.
    ASSERT_EQ(stream->Reset(nullptr, true), Success);
    EXPECT_EQ(chunk->refCount.load(), 0u);
    EXPECT_FALSE(chunk->IsIdle());
    EXPECT_EQ(allocator->Pool(CmdAllocator::PoolCommandData).pendingChunks.Count(), 1u);
    // The GPU writes its completed count into the tracker carved from the chunk.
    ASSERT_NE(chunk->busyTrackerGpuAddr, 0u);
    // The tracker is in the two dwords cut from the end of the first chunk, right behind its
    // usable 4094.
    EXPECT_EQ(chunk->busyTrackerAddr, chunk->cpuAddr + chunk->capacityDwords);
    *const_cast<uint32_t*>(const_cast<const uint32_t*>(chunk->busyTrackerAddr)) = 1;
    EXPECT_TRUE(chunk->IsIdle());
    // Once the free chunks are used up, the idle pending chunk is handed out.
    CmdAllocator::ChunkLockGuard guard(allocator);
    CmdStreamChunk* got = nullptr;
    // The allocation has three other chunks that are free and go out first. The pending count must
    // stay at 1 until the idle chunk itself is handed out.
    while (got != chunk) {
        ASSERT_EQ(allocator->GetNewChunk(CmdAllocator::PoolCommandData, &got), Success);
        ASSERT_TRUE(got == chunk || allocator->Pool(CmdAllocator::PoolCommandData).pendingChunks.Count() == 1u);
    }
}

TEST_F(CmdStreamTest, ResetWithoutGiveBackReusesChunksLastRetainedFirst) {
    while (stream->ChunkCount() < 3) {
        WritePacket(200);
    }
    CmdStreamChunk* last = stream->Chunk(2);
    CmdStreamChunk* middle = stream->Chunk(1);
    ASSERT_EQ(stream->End(), Success);
    // The chunks stay with the stream and keep their reference, so the next recording takes them
    // back from the end of the list: the third chunk first, then the second.
    ASSERT_EQ(stream->Reset(nullptr, false), Success);
    ASSERT_EQ(stream->Begin(0, nullptr), Success);
    WritePacket(1);
    EXPECT_EQ(stream->Chunk(0), last);
    EXPECT_EQ(last->refCount.load(), 1u);
    while (stream->ChunkCount() < 2) {
        WritePacket(200);
    }
    EXPECT_EQ(stream->Chunk(1), middle);
}

TEST_F(CmdStreamTest, RetainedNestedChunksCountSubmissions) {
    CmdStream nested(f.device, allocator, EngineTypeUniversal, 0, 0, 1, true, false);
    ASSERT_EQ(nested.Init(), Success);
    ASSERT_EQ(nested.Begin(0, nullptr), Success);
    while (nested.ChunkCount() < 2) {
        uint32_t* p = nested.ReserveCommands();
        *p++ = Type3Header(0x10, 200);
        // The body is left unwritten because only the chunk counts matter here.
        p += 200;
        nested.CommitCommands(p);
    }
    ASSERT_EQ(nested.End(), Success);
    for (int i = 0; i < 3; ++i) {
        // Repeated calls add only one reference per chunk, hence 2 with the nested stream's own,
        // but each call counts as one more use.
        ASSERT_EQ(stream->RetainChunks(nested.Chunks()), Success);
    }
    EXPECT_EQ(stream->NestedCount(nested.Chunk(0)), 3u);
    // Only the first chunk, the root of the others, carries the count of uses.
    EXPECT_EQ(stream->NestedCount(nested.Chunk(1)), 0u);
    EXPECT_EQ(nested.Chunk(0)->refCount.load(), 2u);
    const uint32_t before = nested.Chunk(0)->submitCount.load();
    stream->AddChunkReferences();
    // One submission of the outer stream runs the nested commands three times, so the count rises
    // by 3.
    EXPECT_EQ(nested.Chunk(0)->submitCount.load(), before + 3);
    ASSERT_EQ(stream->Reset(nullptr, true), Success);
    // The reset drops the outer stream's reference and leaves the one the nested stream holds.
    EXPECT_EQ(nested.Chunk(0)->refCount.load(), 1u);
    EXPECT_EQ(nested.Chunk(1)->refCount.load(), 1u);
}

TEST_F(CmdStreamTest, FailedChunkRequestRecordsOutOfMemoryAndKeepsRecording) {
    // Exhaust the client's memory so no new allocation can be made.
    while (stream->ChunkCount() < 4) {
        WritePacket(200);
    }
    f.allocator.FailAfter(0);
    // The allocation has 4 chunks of 16 KiB; the next one needs new memory.
    for (int i = 0; i < 100; ++i) {
        WritePacket(200);
    }
    // Writing went on after the failure without a sign to the caller. The error shows only in the
    // status and at End, and Reset clears it.
    EXPECT_EQ(stream->Status(), ErrorOutOfMemory);
    EXPECT_EQ(stream->End(), ErrorOutOfMemory);
    f.allocator.FailAfter(-1);
    ASSERT_EQ(stream->Reset(nullptr, true), Success);
    EXPECT_EQ(stream->Status(), Success);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestDoubles;

// The chunk list keeps 16 chunks inline; the 17th needs storage from the
// client. When that fails the chunk must go back to the allocator (not be
// lost) and writing must not run past the chunk the stream had.
TEST(CmdStreamGrowth, ChunkListThatCannotGrowReportsOutOfMemory) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    // One allocation holds 32 chunks, so the 17th chunk itself is available and only the list's
    // storage can fail.
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 4096, 32 * 4096);
    {
        // The inner scope ends the stream before its allocator is destroyed.
        CmdStream stream(f.device, allocator, EngineTypeUniversal, 0, 0, 1, false, false);
        ASSERT_EQ(stream.Init(), Success);
        ASSERT_EQ(stream.Begin(0, nullptr), Success);
        while (stream.ChunkCount() < 16) {
            uint32_t* p = stream.ReserveCommands();
            stream.CommitCommands(p + 200);
        }
        // 16 of the 32 chunks are still free here. The same number afterwards shows that the chunk
        // which found no place in the list was given back.
        const uint32_t freeBefore = allocator->Pool(CmdAllocator::PoolCommandData).freeChunks.Count();
        f.allocator.FailAfter(0);
        for (int i = 0; i < 100; ++i) {
            uint32_t* p = stream.ReserveCommands();
            // The dwords are really written, so that a pointer past the chunk would touch memory
            // outside it.
            for (uint32_t d = 0; d < 200; ++d) {
                p[d] = d;
            }
            stream.CommitCommands(p + 200);
        }
        f.allocator.FailAfter(-1);
        EXPECT_EQ(stream.Status(), ErrorOutOfMemory);
        EXPECT_EQ(stream.ChunkCount(), 16u);
        EXPECT_EQ(allocator->Pool(CmdAllocator::PoolCommandData).freeChunks.Count(), freeBefore);
        EXPECT_EQ(stream.End(), ErrorOutOfMemory);
    }
    f.DestroyCmdAllocator(allocator);
}

} // namespace

/*
 * Records small command sequences into universal command buffers and compares the packets in their
 * two streams, and the state they track, with exact expectations. A test creates a command buffer,
 * begins it, records, ends it and then walks a stream: index 0 is the constant engine's and index
 * 1 the draw engine's. Tests that need the packets of a single command read the current chunk
 * before End instead. A failed command leaves its error in the recording until a reset, so tests
 * that go on after a failure reset the command buffer or make another.
 */
#include "DmaTestGeneration.h"
#include "StreamFixture.h"

#include "newest/QueryPools.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace NewestTest;
using Ardo4::Settings;
using Ardo4::UniversalCmdBuffer;
using PlatformTest::WalkedPacket;

// Returned by value, so a test can change its copy without touching another test's settings.
Settings Defaults() {
    Settings s;
    Ardo4::SetSettingDefaults(&s);
    return s;
}

class UniversalCmdBufferTest : public StreamFixture {
protected:
    // Makes an initialised command buffer that has not begun, because several tests check or
    // change state between the two steps.
    std::unique_ptr<UniversalCmdBuffer> Create(uint32_t flags = 0, const Settings& settings = Defaults()) {
        Platform::CmdBufferCreateInfo info = {allocator, Platform::QueueTypeUniversal, Platform::EngineTypeUniversal,
                                              flags};
        auto cb = std::make_unique<UniversalCmdBuffer>(f.device, info, settings);
        EXPECT_EQ(cb->Init(Platform::CmdBufferInternalCreateInfo{}), Platform::Success);
        return cb;
    }
    // Hands the result back instead of checking it, so tests can also expect Begin to be refused.
    Platform::Result Begin(UniversalCmdBuffer* cb, uint32_t flags = 0) {
        Platform::CmdBufferBuildInfo build = {flags, nullptr, nullptr, &linear};
        return cb->Begin(build);
    }
    // What the engine would read of one stream: 0 constant engine, 1 draw
    // engine.
    std::vector<WalkedPacket> Walk(UniversalCmdBuffer* cb, uint32_t stream, std::string* listing = nullptr) {
        const Platform::CmdStream* s = cb->GetCmdStream(stream);
        // A stream that got no chunk, or whose first chunk was never finished, yields no packets
        // and leaves the listing untouched. Listing then returns an empty string, which is how
        // tests check that an engine had no work.
        if (s->ChunkCount() == 0 || s->FirstChunk()->finalDwords == 0) {
            return {};
        }
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        if (listing != nullptr) {
            *listing = walker.Listing(false);
        }
        std::vector<WalkedPacket> packets;
        for (const WalkedPacket& p : walker.Packets()) {
            // Padding is dropped so that tests can address packets by position.
            if (!p.IsNop()) {
                packets.push_back(p);
            }
        }
        return packets;
    }
    std::string Listing(UniversalCmdBuffer* cb, uint32_t stream) {
        std::string listing;
        Walk(cb, stream, &listing);
        return listing;
    }
    // The value a packet writes into its first register.
    static uint32_t Value(const WalkedPacket& p) { return p.dwords[2]; }
};

TEST_F(UniversalCmdBufferTest, EmptyRecordingHoldsThePrologueAndEpilogueOnly) {
    auto cb = Create();
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    ASSERT_EQ(cb->End(), Platform::Success);
    std::string listing;
    const auto packets = Walk(cb.get(), 1, &listing);
    // The event, the depth control, the configuration register, the bin
    // size, then the completion counter of the draw engine's first chunk.
    EXPECT_EQ(listing, "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\nOP 0x1e 9\n");
    // The positions are fixed: 0 is the event, 1 and 3 are the context registers 0x3 and 0x311,
    // and 4 is the completion counter. Other tests index into the prologue in the same way.
    ASSERT_EQ(packets.size(), 5u);
    EXPECT_EQ(packets[0].dwords[1], 0x19u);
    EXPECT_EQ(Value(packets[1]), 0u);
    EXPECT_EQ(Value(packets[3]), 0x40003u);
    EXPECT_EQ(packets[4].dwords[1], 15u);
    // The counter's target address is split over two dwords, low half first, and must be the
    // tracker of the chunk that was just executed.
    EXPECT_EQ(packets[4].dwords[2] | uint64_t{packets[4].dwords[3]} << 32,
              cb->DrawEngineStream().FirstChunk()->busyTrackerGpuAddr);
    EXPECT_EQ(packets[4].dwords[4], 1u);
    EXPECT_EQ(Listing(cb.get(), 0), "") << "no constant-engine work, no synchronisation";
    EXPECT_EQ(cb->StateDirtyAccum(), 0u);
    EXPECT_EQ(cb->GetCmdStreamCount(), 2u);
    EXPECT_EQ(cb->GetCmdStream(0), &cb->ConstantEngineStream());
    EXPECT_EQ(cb->GetCmdStream(2), nullptr);
}

// With filtering on, the prologue also writes 0x313 and, for a primary command buffer only, 0x2f8
// and the pair at 0x10c. A nested one leaves those last two alone.
TEST_F(UniversalCmdBufferTest, FilteredStreamsClearTheirShadowedRegistersInThePrologue) {
    const struct {
        uint32_t createFlags;
        const char* expected;
    } cases[] = {
        {0, "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x313 x1\nSET_CONTEXT 0x2f8 x1\n"
            "SET_CONTEXT 0x10c x2\nSET_CONTEXT 0x311 x1\nOP 0x1e 9\n"},
        {1, "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x313 x1\nSET_CONTEXT 0x311 x1\n"
            "OP 0x1e 9\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.createFlags == 1 ? "nested" : "primary");
        auto cb = Create(c.createFlags);
        ASSERT_EQ(Begin(cb.get(), 1), Platform::Success) << "build flag 0 asks for register optimisation";
        // Checked first, because without the flag the listing would be the shorter one of an
        // unfiltered recording and the comparison would fail for a less obvious reason.
        ASSERT_NE(cb->DrawEngineStream().Flags() & Platform::CmdStream::FlagOptimizeRegisters, 0u);
        EXPECT_EQ(cb->ConstantEngineStream().Shadow(), nullptr) << "the constant engine never filters";
        ASSERT_EQ(cb->End(), Platform::Success);
        EXPECT_EQ(Listing(cb.get(), 1), c.expected);
    }
}

TEST_F(UniversalCmdBufferTest, PrologueValuesFollowTheSettings) {
    const struct {
        const char* name;
        void (*change)(Settings*);
        // Expected values of context registers 0x3 and 0x311, which are packets 1 and 3 of the
        // prologue.
        uint32_t a003, a311;
    } cases[] = {
        {"defaults", [](Settings*) {}, 0, 0x40003},
        {"#849586198 off", [](Settings* s) { s->h849586198 = false; }, 0x2, 0x40003},
        {"#1805524835 off", [](Settings* s) { s->h1805524835 = false; }, 0x28, 0x40003},
        {"#2613455003 off", [](Settings* s) { s->h2613455003 = false; }, 0, 0x3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s = Defaults();
        c.change(&s);
        auto cb = Create(0, s);
        ASSERT_EQ(Begin(cb.get()), Platform::Success);
        ASSERT_EQ(cb->End(), Platform::Success);
        const auto packets = Walk(cb.get(), 1);
        ASSERT_GE(packets.size(), 4u);
        EXPECT_EQ(Value(packets[1]), c.a003);
        EXPECT_EQ(Value(packets[3]), c.a311);
        // The shadow has to match what the stream wrote, since it is the command buffer's own
        // record of that register.
        EXPECT_EQ(cb->BinSizeShadow(), c.a311);
    }
}

// Any constant-engine packet makes the epilogue add synchronisation to both streams and a second
// completion counter to the draw engine's, as the constant engine's chunk has to be counted too.
TEST_F(UniversalCmdBufferTest, ConstantEngineWorkIsSynchronisedAtTheEnd) {
    const struct {
        uint32_t beginFlags;
        const char* de;
        const char* ce;
    } cases[] = {
        {0,
         "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\nOP 0x86 2\nOP 0x46 2\n"
         "OP 0x46 2\nOP 0x58 7\nOP 0x85 2\nOP 0x1e 9\nOP 0x1e 9\n",
         "OP 0x12 2\nOP 0x84 2\nOP 0x88 2\n"},
        // Without the begin-time wait only the counters keep the engines in
        // step.
        {UniversalCmdBuffer::BeginNoCeWait,
         "OP 0x46 2\nSET_CONTEXT 0x3 x1\nSET_UCONFIG 0x2b5 x1\nSET_CONTEXT 0x311 x1\nOP 0x86 2\nOP 0x85 2\n"
         "OP 0x1e 9\nOP 0x1e 9\n",
         "OP 0x12 2\nOP 0x84 2\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beginFlags);
        auto cb = Create();
        ASSERT_EQ(Begin(cb.get(), c.beginFlags), Platform::Success);
        Ardo4::CmdStream& ce = cb->ConstantEngineStream();
        uint32_t* p = ce.ReserveCommands();
        // A minimal packet written by hand, a header and one body dword. CommitCommands takes the
        // position just past the last dword written, hence p + 2; its presence alone is what marks
        // the constant engine as used.
        p[0] = Platform::Type3Header(0x12, 1);
        p[1] = 0;
        ce.CommitCommands(p + 2);
        ASSERT_EQ(cb->End(), Platform::Success);
        std::string de;
        const auto packets = Walk(cb.get(), 1, &de);
        EXPECT_EQ(de, c.de);
        EXPECT_EQ(Listing(cb.get(), 0), c.ce);
        EXPECT_EQ(cb->CeSyncFlags() & UniversalCmdBuffer::CeWaitedOnCe, 0u);
        // The last two atomics count the constant engine's chunk, then the
        // draw engine's.
        ASSERT_GE(packets.size(), 2u);
        // Second from the end, because the draw engine's own counter is recorded after the
        // constant engine's.
        const WalkedPacket& ceCount = packets[packets.size() - 2];
        EXPECT_EQ(ceCount.dwords[2] | uint64_t{ceCount.dwords[3]} << 32, ce.FirstChunk()->busyTrackerGpuAddr);
    }
}

// Walks the life of a command buffer: End before Begin and a second Begin are refused, a failing
// command spoils the recording, and Reset makes the object usable again.
TEST_F(UniversalCmdBufferTest, RecordingStatesAndUnbuiltOperations) {
    auto cb = Create();
    EXPECT_EQ(cb->End(), Platform::ErrorIncompleteCommandBuffer) << "not begun";
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    EXPECT_EQ(Begin(cb.get()), Platform::ErrorIncompleteCommandBuffer) << "already building";
    // The size is compared with the open chunk's, so even one stray dword from the refused draw or
    // dispatch would show.
    const uint64_t before = cb->DrawEngineStream().CurrentChunk()->usedDwords;
    // Draws and dispatches without a pipeline to run have nothing to do.
    cb->funcTable.cmdDraw(cb.get(), 3, 1, 0, 0);
    cb->funcTable.cmdDispatch(cb.get(), 1, 1, 1);
    EXPECT_EQ(cb->DrawEngineStream().CurrentChunk()->usedDwords, before) << "nothing recorded";
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
    EXPECT_EQ(cb->End(), Platform::ErrorInvalidValue);
    EXPECT_FALSE(cb->IsChainable()) << "a failed recording chains nowhere";

    // A reset command buffer records again from the start.
    ASSERT_EQ(cb->Reset(nullptr, true), Platform::Success);
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    ASSERT_EQ(cb->End(), Platform::Success);
    // Five packets is exactly the empty recording's prologue and epilogue, so nothing of the
    // failed recording is left.
    EXPECT_EQ(Walk(cb.get(), 1).size(), 5u);
}

// Index data is kept for the draws and only what changed since the start of
// the recording is marked: a new type also puts the hardware's number for it
// into the index-type word.
TEST_F(UniversalCmdBufferTest, IndexDataIsStoredAndMarksWhatChanged) {
    // The last column is what the low two bits of the index-type word must hold: Idx16 gives 0,
    // Idx32 gives 1 and the invalid type 2.
    const struct {
        uint64_t address;
        uint32_t count;
        uint32_t type;
        uint32_t drawDirty;
        uint32_t hardwareType;
    } binds[] = {
        {0, 0, Platform::IndexTypeIdx8, 0x0, 0},
        {0x10000, 0, Platform::IndexTypeIdx8, 0x2, 0},
        {0, 0x8000, Platform::IndexTypeIdx8, 0x4, 0},
        {0, 0, Platform::IndexTypeIdx16, 0x1, 0},
        {0, 0, Platform::IndexTypeIdx32, 0x1, 1},
        {0, 0, Platform::IndexTypeInvalid, 0x1, 2},
        {0x10000, 0x8000, Platform::IndexTypeIdx32, 0x7, 1},
    };
    auto cb = Create();
    for (const auto& b : binds) {
        // One command buffer serves all the rows, so it is reset each time to keep the previous
        // row's binding out of the next.
        ASSERT_EQ(cb->Reset(nullptr, true), Platform::Success);
        ASSERT_EQ(Begin(cb.get()), Platform::Success);
        const uint64_t before = cb->DrawEngineStream().CurrentChunk()->usedDwords;
        cb->CmdBindIndexData(b.address, b.count, b.type);
        // A recording starts with all of the index state to be sent.
        EXPECT_EQ(cb->DrawDirty(), 0x7u) << b.address << " " << b.count << " " << b.type;
        EXPECT_EQ(cb->IndexTypeWord() & 3u, b.hardwareType) << b.type;
        EXPECT_EQ(cb->IndexAddress(), b.address);
        EXPECT_EQ(cb->IndexCount(), b.count);
        EXPECT_EQ(cb->StateDirty2() & 0x2u, 0x2u);
        EXPECT_EQ(cb->DrawEngineStream().CurrentChunk()->usedDwords, before) << "stored, not written";
        EXPECT_EQ(cb->End(), Platform::Success);
    }
}

// Checks how table writes longer than one reservation are split into packets, and that writes past
// a table's end are refused whole.
TEST_F(UniversalCmdBufferTest, ConstantEngineRamCommandsInTheConstantEngineStream) {
    auto cb = Create();
    EXPECT_FALSE(cb->GetCeTables().HasTables()) << "the device keeps no dump memory";
    Ardo4::CeTableParams params = {};
    // The tables are laid out by hand because the device supplies none; this has to happen before
    // the writes below have offsets to go to.
    params.userDataEntries = 32;
    params.indirectEntries = UniversalCmdBuffer::MaxIndirectUserData;
    params.indirectSlots = 4;
    params.spillSlots = 4;
    params.streamOutSlots = 4;
    params.dumpMemoryBase = 0x200000;
    params.dumpMemorySize = 1 << 20;
    ASSERT_EQ(cb->InitCeTables(params), Platform::Success);
    ASSERT_EQ(Begin(cb.get(), UniversalCmdBuffer::BeginNoCeWait), Platform::Success);
    std::vector<uint32_t> values(300);
    for (uint32_t i = 0; i < values.size(); ++i) {
        values[i] = i;
    }
    // Longer than one reservation: written in pieces.
    cb->CmdSetIndirectUserData(0, 0, UniversalCmdBuffer::MaxIndirectUserData, values.data());
    cb->CmdWriteCeRam(values.data(), 8, 300);
    cb->CmdSetIndirectUserDataWatermark(0, 4);
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    ASSERT_EQ(cb->End(), Platform::Success);
    EXPECT_EQ(cb->IndirectUserData()[255], 255u);
    std::string listing;
    const auto packets = Walk(cb.get(), 0, &listing);
    ASSERT_EQ(packets.size(), 5u) << listing;
    // A packet spends two dwords of its reservation on the header and the offset, and the rest is
    // values. Were the limit 256, a piece would hold 254 values and the two writes would split
    // into 254 + 2 and 254 + 46.
    const uint32_t piece = Platform::CmdStream::ReserveLimit - 2;
    // Offsets are in bytes, so a second piece starts 4 * piece further on. Both writes count from
    // 1088: the indirect table's slot 0 starts there, and the raw write at offset 8 lands at 1096.
    const uint32_t offsets[4] = {1088, 1088 + 4 * piece, 1096, 1096 + 4 * piece};
    const uint32_t counts[4] = {piece, 256 - piece, piece, 300 - piece};
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(packets[i].Opcode(), 0x81u) << i;
        EXPECT_EQ(packets[i].dwords[1], offsets[i]) << i;
        EXPECT_EQ(packets[i].dwords.size(), counts[i] + 2) << i;
    }
    // The values equal their index, so the first value of each piece shows where it was copied
    // from. The second piece must start with the value piece, or the source pointer was not
    // advanced along with the offset.
    EXPECT_EQ(packets[2].dwords[2], 0u);
    EXPECT_EQ(packets[3].dwords[2], piece);
    // Five packets in all, four pieces and this counter, so setting the watermark recorded
    // nothing.
    EXPECT_EQ(packets[4].Opcode(), 0x84u) << "the epilogue's counter";

    // A write past the table records nothing and leaves -9.
    ASSERT_EQ(cb->Reset(nullptr, true), Platform::Success);
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    // 200 + 57 = 257 is one more than the table's 256 entries.
    cb->CmdSetIndirectUserData(0, 200, 57, values.data());
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
    // The refused write may have come before the stream took its first chunk, so no chunk at all
    // counts as nothing recorded.
    const Platform::CmdStreamChunk* chunk = cb->ConstantEngineStream().CurrentChunk();
    EXPECT_TRUE(chunk == nullptr || chunk->usedDwords == 0);
    params.indirectEntries = UniversalCmdBuffer::MaxIndirectUserData + 1;
    EXPECT_EQ(cb->InitCeTables(params), Platform::ErrorInvalidValue);
}

TEST_F(UniversalCmdBufferTest, WireframeSafeModeLeavesPointLineStateDirty) {
    Platform::CoreSettings& core = f.device->GetCoreSettings();
    core.universalStateBits = 2;
    auto cb = Create();
    // Put back right after creation: the command buffer has taken the bits into its cached word by
    // then, as the next check shows, and the device's settings should not stay changed.
    core.universalStateBits = 0;
    EXPECT_EQ(cb->CachedSettings() & UniversalCmdBuffer::CachedFillModeMask, 2u);
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    ASSERT_EQ(cb->End(), Platform::Success);
    // By default nothing is left dirty after an empty recording. Here one bit stays, 0x20 in the
    // upper half of the word, or 0x200000.
    EXPECT_EQ(cb->StateDirtyAccum(), 0x20u << 16);
}

TEST_F(UniversalCmdBufferTest, ResetFillsTheBlendCacheBySetting) {
    for (bool cleared : {true, false}) {
        Settings s = Defaults();
        s.h522975064 = cleared;
        auto cb = Create(0, s);
        // The fill is done by the reset, so the cache is read right after it, with no Begin in
        // between. Both words of all eight entries must agree with the setting.
        ASSERT_EQ(cb->Reset(nullptr, true), Platform::Success);
        for (uint32_t t = 0; t < 8; ++t) {
            EXPECT_EQ(cb->BlendCacheWord(t, 0), cleared ? 0u : 1u);
            EXPECT_EQ(cb->BlendCacheWord(t, 1), cleared ? 0u : 1u);
        }
    }
}

// Queries begun and ended through the pools are counted per kind: the
// first occlusion query starts its kind and sets the precise-count sync bit
// unless it asks for imprecise counts, the last one's end clears both, and
// an end without a begin counts nothing. Statistics counters stop and start
// again around saved graphics state while a query runs.
TEST_F(UniversalCmdBufferTest, QueriesAreCountedAndStartAndStopTheirKinds) {
    std::vector<std::vector<char>> places;
    std::vector<Platform::GpuMemory*> memories;
    // Four slots of 32 bytes, so valid slots are 0 to 3 and the pool takes 128 bytes.
    Ardo4::OcclusionQueryPool occlusion(f.device, {0, 4, 0}, {32, 16, 0, 4 * 32, true, 0});
    // A slot has 176 bytes of counters and a 4-byte ready marker, hence 4 * 180 bytes for the
    // pool.
    Ardo4::PipelineStatsQueryPool stats(f.device, {1, 4, 0x81}, {176, 8, 4, 4 * 180, false, 2});
    ASSERT_EQ(occlusion.BindGpuMemory(TestDoubles::MakeTestMemory(f.device, 4096, &places, &memories), 0),
              Platform::Success);
    ASSERT_EQ(stats.BindGpuMemory(TestDoubles::MakeTestMemory(f.device, 4096, &places, &memories), 0),
              Platform::Success);
    auto cb = Create();
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    Platform::CmdStream* de = &cb->DrawEngineStream();

    // The last argument is the query's flags; 1 asks for imprecise counts, so the kind starts but
    // the sync bit stays clear.
    occlusion.Begin(cb.get(), de, 0, 0, 1); // imprecise
    EXPECT_EQ(cb->QueryKindCounter(0), 1u);
    EXPECT_TRUE(cb->QueryKindActive(0));
    EXPECT_EQ(cb->CeSyncFlags() & 1u, 0u);
    EXPECT_NE(cb->StateDirty() & 0x100u, 0u);
    occlusion.Begin(cb.get(), de, 0, 1, 0); // a precise one joins
    EXPECT_EQ(cb->QueryKindCounter(0), 2u);
    EXPECT_EQ(cb->CeSyncFlags() & 1u, 1u);
    // Slot 4 is one past the end. Counting it would leave the kind running for good, because no
    // valid end would ever match it.
    occlusion.Begin(cb.get(), de, 0, 4, 0); // past the slots: not counted
    EXPECT_EQ(cb->QueryKindCounter(0), 2u);
    occlusion.End(cb.get(), de, 0, 1);
    // One query is still open, so the kind must stay active until the count reaches zero.
    EXPECT_EQ(cb->QueryKindCounter(0), 1u);
    EXPECT_TRUE(cb->QueryKindActive(0));
    occlusion.End(cb.get(), de, 0, 0);
    EXPECT_EQ(cb->QueryKindCounter(0), 0u);
    EXPECT_FALSE(cb->QueryKindActive(0));
    EXPECT_EQ(cb->CeSyncFlags() & 1u, 0u);
    occlusion.End(cb.get(), de, 0, 0);
    // The counter is unsigned, so an unguarded decrement here would wrap to a huge value and the
    // kind would look active.
    EXPECT_EQ(cb->QueryKindCounter(0), 0u) << "an end without a begin";

    stats.Begin(cb.get(), de, 2, 0, 0);
    EXPECT_EQ(cb->QueryKindCounter(1), 1u);
    cb->CmdSaveGraphicsState();
    // The kind is inactive but its query is still counted, which is how the restore knows to start
    // the counters again.
    EXPECT_FALSE(cb->QueryKindActive(1));
    cb->CmdRestoreGraphicsState();
    EXPECT_TRUE(cb->QueryKindActive(1));
    stats.End(cb.get(), de, 2, 0);
    EXPECT_EQ(cb->QueryKindCounter(1), 0u);
    ASSERT_EQ(cb->End(), Platform::Success);

    // The counters' stop and start events, in that order, after the
    // statistics' begin sample (event 0x21E at slot 0).
    std::vector<uint32_t> events;
    for (const WalkedPacket& p : Walk(cb.get(), 1)) {
        // The prologue records an 0x19 event as well, so the list holds more than this query's
        // events and only its last two are compared. That 0x19 comes last also shows that ending
        // the query added no further stop.
        if (p.Opcode() == 0x46 && p.dwords.size() == 2 && (p.dwords[1] == 0x19u || p.dwords[1] == 0x1Au)) {
            events.push_back(p.dwords[1]);
        }
    }
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], 0x1Au);
    EXPECT_EQ(events.back(), 0x19u);
    // The test memory has no owner that frees it, so each test that makes some destroys it once
    // the recording is done.
    for (Platform::GpuMemory* m : memories) {
        m->Destroy();
    }
}

// Resets of occlusion slots with packets: the first one after the
// recording begins waits for the end of the pipe, as does one whose slots
// overlap an end recorded since the last wait; the others are one fill of
// zeroes. A range of no slots or past the pool records nothing and fails
// the recording.
TEST_F(UniversalCmdBufferTest, OcclusionResetsWaitForPendingEndsAndFillWithZeroes) {
    std::vector<std::vector<char>> places;
    std::vector<Platform::GpuMemory*> memories;
    // Eight slots of 32 bytes, 256 in all. That stays below the 1024 bytes from which a reset
    // copies an image, so each reset here is a fill.
    Ardo4::OcclusionQueryPool pool(f.device, {0, 8, 0}, {32, 16, 0, 8 * 32, true, 0});
    ASSERT_EQ(pool.BindGpuMemory(TestDoubles::MakeTestMemory(f.device, 4096, &places, &memories), 0),
              Platform::Success);
    auto cb = Create();
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    EXPECT_NE(cb->GfxStateFlags() & UniversalCmdBuffer::QueryResetWait, 0u) << "set by the reset at begin";
    // The opcodes and, for transfers, {destination, bytes, data} of what a
    // step adds to the draw engine's stream.
    const auto step = [&](const auto& record, std::vector<uint64_t>* transfers = nullptr) {
        // The step is the difference in used dwords of one chunk, so a command that moved on to a
        // new chunk could not be measured this way; the recordings here are short enough.
        const Platform::CmdStreamChunk* chunk = cb->DrawEngineStream().CurrentChunk();
        const uint32_t before = chunk->usedDwords;
        record();
        // The walker gets no memory map because WalkHost reads the open chunk through its CPU
        // address.
        PlatformTest::CmdStreamWalker walker({});
        EXPECT_TRUE(walker.WalkHost(chunk->cpuAddr + before, chunk->usedDwords - before)) << walker.Error();
        std::string opcodes;
        for (const WalkedPacket& p : walker.Packets()) {
            opcodes += std::to_string(p.Opcode()) + " ";
            if (p.Opcode() == 0x50 && transfers != nullptr) {
                transfers->push_back(uint64_t{p.dwords[4]} | uint64_t{p.dwords[5]} << 32);
                // The byte count is the low 26 bits of the dword; the upper bits are masked off so
                // that they cannot disturb the comparison.
                transfers->push_back(p.dwords[6] & 0x3FFFFFFu);
                transfers->push_back(p.dwords[2]);
                EXPECT_EQ((p.dwords[1] >> 29) & 3u, 2u) << "a fill from the data word";
            }
        }
        return opcodes;
    };
    const std::string wait = "55 73 60 "; // data write, end-of-pipe release, wait on memory
    std::vector<uint64_t> fills;
    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 0, 2); }, &fills), wait + "80 ");
    // Two slots of 32 bytes make 64 bytes, filled with the data word 0.
    EXPECT_EQ(fills, (std::vector<uint64_t>{pool.SlotAddress(0), 64, 0}));
    // The wait uses up the flag set at begin, and the fill in turn marks a transfer as pending for
    // later commands to wait on.
    EXPECT_EQ(cb->GfxStateFlags() & UniversalCmdBuffer::QueryResetWait, 0u);
    EXPECT_NE(cb->GfxStateFlags() & UniversalCmdBuffer::DmaPending, 0u);
    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 2, 2); }), "80 ") << "nothing in flight";

    cb->CmdBeginQuery(pool, 0, 4, 0);
    cb->CmdEndQuery(pool, 0, 4);
    // The end, not the begin, adds the range: it is the end's write that may still be in flight
    // when a reset comes.
    EXPECT_EQ(cb->PendingQueryRanges().Count(), 1u);
    // Slots 5 to 7 do not touch slot 4, so no wait is due and the pending range must survive for
    // the next reset.
    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 5, 3); }), "80 ") << "slot 4's end is not in the range";
    // Slots 3 and 4 overlap the pending end. The wait covers all earlier work, so the list of
    // pending ranges is emptied with it.
    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 3, 2); }), wait + "80 ") << "slot 4's end may be in flight";
    EXPECT_EQ(cb->PendingQueryRanges().Count(), 0u);
    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 4, 1); }), "80 ") << "waited for already";
    EXPECT_EQ(cb->RecordingError(), Platform::Success);

    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 7, 1); }), "80 ") << "the last slot";
    // 7 + 2 = 9 is more than the 8 slots. The range is checked before anything is recorded, so not
    // even a wait appears.
    EXPECT_EQ(step([&] { cb->CmdResetQueryPool(pool, 7, 2); }), "") << "one past the pool";
    EXPECT_EQ(cb->RecordingError(), Platform::ErrorInvalidValue);
    // A new command buffer is needed, since the other one already holds the error this case looks
    // for.
    auto empty = Create();
    ASSERT_EQ(Begin(empty.get()), Platform::Success);
    empty->CmdResetQueryPool(pool, 0, 0);
    EXPECT_EQ(empty->RecordingError(), Platform::ErrorInvalidValue) << "no slots";
    for (Platform::GpuMemory* m : memories) {
        m->Destroy();
    }
}

// Resets that copy the device's reset image (1024 bytes and more, or a chip
// with inactive back ends) are unavailable to a pool made without the
// graphics device that holds it; the first fill-sized range still fills.
TEST_F(UniversalCmdBufferTest, OcclusionResetsNeedingTheResetImageAreUnavailableWithoutIt) {
    std::vector<std::vector<char>> places;
    std::vector<Platform::GpuMemory*> memories;
    // Slots are 16 bytes here, so 64 of them reach exactly 1024 bytes, while 63 stay at 1008.
    Ardo4::OcclusionQueryPool pool(f.device, {0, 64, 0}, {16, 16, 0, 64 * 16, true, 0});
    // The fifth value of the layout, true in the other pools, is false here. It stands for the
    // chip with inactive back ends, and a reset of even one 16-byte slot then needs the image.
    Ardo4::OcclusionQueryPool partial(f.device, {0, 4, 0}, {16, 16, 0, 4 * 16, false, 0});
    ASSERT_EQ(pool.BindGpuMemory(TestDoubles::MakeTestMemory(f.device, 4096, &places, &memories), 0),
              Platform::Success);
    ASSERT_EQ(partial.BindGpuMemory(TestDoubles::MakeTestMemory(f.device, 4096, &places, &memories), 0),
              Platform::Success);
    const struct {
        Ardo4::OcclusionQueryPool* pool;
        uint32_t count;
        Platform::Result error;
    } rows[] = {{&pool, 63, Platform::Success}, // 1008 bytes
                {&pool, 64, Platform::ErrorUnavailable},
                {&partial, 1, Platform::ErrorUnavailable}};
    for (const auto& r : rows) {
        // A fresh command buffer per row keeps one row's error from reaching the next.
        auto cb = Create();
        ASSERT_EQ(Begin(cb.get()), Platform::Success);
        cb->CmdResetQueryPool(*r.pool, 0, r.count);
        EXPECT_EQ(cb->RecordingError(), r.error) << r.count;
    }
    for (Platform::GpuMemory* m : memories) {
        m->Destroy();
    }
}

// Statistics slots reset with packets: the counters of work in flight are
// drained (the flush event, then the end-of-pipe wait), then all ones over
// the slots' counters and zeroes over their ready markers.
TEST_F(UniversalCmdBufferTest, StatisticsResetsDrainTheCountersThenFillSlotsAndMarkers) {
    std::vector<std::vector<char>> places;
    std::vector<Platform::GpuMemory*> memories;
    // All eleven counters are enabled, one per bit of 0x7FF. The layout is again 176 bytes of
    // counters per slot plus a 4-byte marker.
    Ardo4::PipelineStatsQueryPool stats(f.device, {1, 4, 0x7FF}, {176, 8, 4, 4 * 180, false, 11});
    ASSERT_EQ(stats.BindGpuMemory(TestDoubles::MakeTestMemory(f.device, 4096, &places, &memories), 0),
              Platform::Success);
    auto cb = Create();
    ASSERT_EQ(Begin(cb.get()), Platform::Success);
    const Platform::CmdStreamChunk* chunk = cb->DrawEngineStream().CurrentChunk();
    // Taken after Begin, so the prologue is left out and packet 0 below is the first one the reset
    // records.
    const uint32_t before = chunk->usedDwords;
    cb->CmdResetQueryPool(stats, 1, 2);
    EXPECT_EQ(cb->RecordingError(), Platform::Success);
    PlatformTest::CmdStreamWalker walker({});
    ASSERT_TRUE(walker.WalkHost(chunk->cpuAddr + before, chunk->usedDwords - before)) << walker.Error();
    const std::vector<WalkedPacket>& p = walker.Packets();
    // One event, three packets of the end-of-pipe wait and two fills. The order matters: a fill
    // ahead of the wait could be overwritten by counters still being written.
    ASSERT_EQ(p.size(), 6u);
    EXPECT_EQ(p[0].dwords, (std::vector<uint32_t>{0xC0004600, 0x407}));
    // The same three opcodes as an occlusion reset's wait, 55, 73 and 60 in decimal.
    EXPECT_EQ(p[1].Opcode(), 0x37u);
    EXPECT_EQ(p[2].Opcode(), 0x49u);
    EXPECT_EQ(p[3].Opcode(), 0x3Cu);
    const uint64_t slots = stats.SlotAddress(1);
    const uint64_t markers = stats.MarkerAddress(1);
    // Slots 1 and 2 take 2 * 176 = 352 bytes of ones, starting at slot 1.
    EXPECT_EQ(p[4].dwords, (std::vector<uint32_t>{0xC0055000, 3u << 20 | 2u << 29, 0xFFFFFFFF, 0, uint32_t(slots),
                                                  uint32_t(slots >> 32), 2 * 176}));
    // The markers are a separate array with 4 bytes per slot, so two of them take 8 bytes. Zero
    // means not ready, which stops a reader from taking the ones above for results.
    EXPECT_EQ(p[5].dwords, (std::vector<uint32_t>{0xC0055000, 3u << 20 | 2u << 29, 0, 0, uint32_t(markers),
                                                  uint32_t(markers >> 32), 8}));
    for (Platform::GpuMemory* m : memories) {
        m->Destroy();
    }
}

// Tests two pure functions that pack settings into words, so it needs neither a device nor the
// fixture. The settings object is changed step by step and each check builds on the changes before
// it.
TEST(UniversalCmdBufferSettings, CachedWordAndBinningDefaults) {
    Platform::CoreSettings core = {};
    Settings s = Defaults();
    // Defaults: bits 5, 6, 8, 11, 14, 15 (value 1) and, with "#3279973116" at
    // 2, not 12; "#3574331626" at 2, so not 7.
    EXPECT_EQ(Ardo4::CachedSettingsWord(s, core, 0), 0x4960u | 1u << 14 | 1u << 15);
    s.h3574331626 = 0;
    s.h2613455003 = false;
    s.h3435751213 = true;
    EXPECT_EQ(Ardo4::CachedSettingsWord(s, core, 0) & (1u << 18), 0u) << "bit 7 now set";
    s.h3574331626 = 2;
    // With the other settings unchanged, going from 0 back to 2 sets bit 18 again, so the bit
    // follows this setting here.
    EXPECT_NE(Ardo4::CachedSettingsWord(s, core, 0) & (1u << 18), 0u);
    core.universalStateBits = 0xF;
    s.h2065357817 = 7;
    s.h3279973116 = 0;
    // The mask picks bits 0 to 2, 12 to 16, 21 and 22. Of these, 13 and 21 must be clear and the
    // others set; bit 12 appears now because its setting went from 2 to 0.
    EXPECT_EQ(Ardo4::CachedSettingsWord(s, core, 1) & 0x61F007u, 0x41D007u);

    s = Defaults();
    EXPECT_EQ(Ardo4::BinningDefaults(s), 63u << 19 | 1u << 27);
    s.h608721679 = 8;
    s.h1552476445 = 32;
    s.h2355869131 = 255;
    s.h3624290521 = false;
    // The two sizes are stored less one, 8 as 7 from bit 10 and 32 as 31 from bit 13, while 255
    // goes in unchanged from bit 19. Turning the last setting off removes bit 27, which the
    // defaults have set.
    EXPECT_EQ(Ardo4::BinningDefaults(s), 7u << 10 | 31u << 13 | 255u << 19);
}

} // namespace

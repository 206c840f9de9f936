/*
 * Checks how a trace of streamed performance counters packs the counters' selects into one table
 * per segment, reports where the value of each event lies in a sample, and writes the registers
 * that set up, start and end the streaming. A test calls Init, adds its counters, and then calls
 * PrepareSegments, which builds the tables from the counters added so far; the tables, the layout
 * and the commands are read after that. The counters skip the request list and are pushed by the
 * fixture, which keeps them in the order made, so expected selects can be asked of the counters
 * themselves.
 */
#include "StreamFixture.h"

#include "newest/SpmTrace.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using NewestTest::StreamFixture;

// Handed to both the block and the trace, so the index writes of either appear under one register
// in the expected list.
constexpr uint32_t IndexRegister = 0xC200;
// Two instances per array, two arrays per engine: instance 5 lies in engine 1.
constexpr Ardo4::PerfBlockInfo Block{2, 2, IndexRegister, 0xD000, 0xD001, 0x3000, 0x3001, 0xD010, 5};

class SpmTraceTest : public StreamFixture {
protected:
    void TearDown() override {
        // The fixture owns the counters. The traces that point to them are locals of the test
        // bodies, so they are gone before the counters are deleted here.
        for (Ardo4::SpmCounter* c : made) {
            delete c;
        }
        StreamFixture::TearDown();
    }
    // A counter of block and instance with n events, added to the trace.
    void Add(Ardo4::SpmTrace& trace, uint32_t block, uint32_t instance, uint32_t events) {
        auto* c = new Ardo4::SpmCounter(block, instance, 0, Block);
        made.push_back(c);
        for (uint32_t e = 0; e < events; ++e) {
            // Ids count up from 20, so event k of a counter is recognised later by the id 20 + k.
            EXPECT_EQ(c->AddEvent(20 + e), Platform::Success);
        }
        // A failed assertion leaves Add but not the test that called it.
        ASSERT_EQ(trace.counters.PushBack(c), Platform::Success);
        // The flag is sticky: a later counter that needs no index must not clear it for an earlier
        // one that does.
        trace.needsIndex = trace.needsIndex || c->NeedsIndex();
    }
    // The register writes a stream recorded, as (register, value).
    std::vector<std::pair<uint32_t, uint32_t>> Writes(Ardo4::CmdStream* s) {
        // The stream is read back through this map, so End must have been called on it first.
        const PlatformTest::GpuMemoryMap memory = Memory({s});
        PlatformTest::CmdStreamWalker walker(memory.Reader());
        EXPECT_TRUE(WalkStream(&walker, s)) << walker.Error();
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const PlatformTest::WalkedPacket& p : walker.Packets()) {
            if (p.IsNop()) {
                continue;
            }
            // A count of 1 in the header means two dwords follow: the register's offset from
            // 0xC000 and one value. Offset 0x200 is therefore the index register 0xC200.
            EXPECT_EQ(p.Header(), 0xC0017900u) << "set-user-config writes only";
            out.emplace_back(p.dwords[1] + 0xC000, p.dwords[2]);
        }
        return out;
    }
    const Platform::AllocCallbacks& Callbacks() { return f.device->GetAllocCallbacks(); }
    // In the order of the Add calls, which can differ from the order of the segments.
    std::vector<Ardo4::SpmCounter*> made;
};

TEST_F(SpmTraceTest, SegmentsTakeTheSelectsOfTheirCounters) {
    Ardo4::SpmTrace trace(&Callbacks(), IndexRegister);
    const Platform::SpmCounterRequest requests[2] = {{0, 3, 5, 20}, {0, 22, 0, 21}};
    ASSERT_EQ(trace.Init(Platform::SpmTraceInfo{0x1234, 1 << 16, 2, requests}), Platform::Success);
    // The first value of the info goes into the upper 16 bits: 0x1234 << 16.
    EXPECT_EQ(trace.Control(), 0x12340000u);
    EXPECT_EQ(trace.RequestCount(), 2u);
    EXPECT_EQ(trace.GetSize(), 1u << 16);
    // Engine 1: 4 + 4 + 4 + 4 + 1 selects = 17, two lines; global: 3, one.
    for (int i = 0; i < 4; ++i) {
        // Instances 5 and 4 both fall in engine 1, as either divided by four gives 1. Block 22
        // lands in segment 4, the global one that follows engines 0 to 3.
        Add(trace, 3, 5, 4);
    }
    Add(trace, 3, 4, 1);
    Add(trace, 22, 0, 3);
    ASSERT_EQ(trace.PrepareSegments(), Platform::Success);
    EXPECT_EQ(trace.SegmentLines(0), 0u);
    EXPECT_EQ(trace.SegmentLines(1), 2u);
    EXPECT_EQ(trace.SegmentLines(4), 1u);
    EXPECT_EQ(trace.TotalLines(), 3u);
    const uint16_t* engine = trace.SegmentTable(1);
    EXPECT_EQ(engine[0], made[0]->GetMuxSelect(0));
    // The fourth counter's last event takes slot 3 * 4 + 3 = 15, the end of the first line, so the
    // next counter opens the second line.
    EXPECT_EQ(engine[15], made[3]->GetMuxSelect(3));
    EXPECT_EQ(engine[16], made[4]->GetMuxSelect(0));
    EXPECT_EQ(engine[17], Ardo4::SpmTrace::NoSelect) << "the rest of the last line is empty";
    EXPECT_EQ(trace.SegmentTable(4)[2], made[5]->GetMuxSelect(2));
    EXPECT_EQ(trace.SegmentTable(4)[3], Ardo4::SpmTrace::NoSelect);
}

// Each streamed event's value lies where its segment's table selects it:
// the segments' lines follow each other in a sample, 32 bytes a line.
TEST_F(SpmTraceTest, TheLayoutPlacesEachEventWhereItsSegmentSelectsIt) {
    Ardo4::SpmTrace trace(&Callbacks(), IndexRegister);
    ASSERT_EQ(trace.Init(Platform::SpmTraceInfo{0, 1 << 16, 0, nullptr}), Platform::Success);
    for (int i = 0; i < 4; ++i) {
        Add(trace, 3, 5, 4);
    }
    Add(trace, 22, 0, 3); // global, between engine 1's counters
    Add(trace, 3, 4, 1);
    ASSERT_EQ(trace.PrepareSegments(), Platform::Success);
    trace.offset = 0x3000;
    ASSERT_EQ(trace.EventCount(), 20u);
    Platform::SpmTraceLayout layout{};
    std::vector<Platform::SpmCounterLayoutEntry> entries(20);
    trace.GetLayout(&layout, entries.data());
    EXPECT_EQ(layout.offset, 0x3000u);
    EXPECT_EQ(layout.size, 1u << 16);
    EXPECT_EQ(layout.sampleBytes, 3u * 32);
    const uint32_t firstLine[5] = {0, 0, 2, 2, 2};
    for (uint32_t i = 0; i < 20; ++i) {
        const Platform::SpmCounterLayoutEntry& e = entries[i];
        // A value takes two bytes: entry 16 at offset 32 in segment 1 gives slot 16, and entry 17
        // at offset 64 in segment 4 gives (64 - 2 * 32) / 2 = 0.
        const uint32_t slot = (e.sampleOffset - firstLine[e.segment] * 32) / 2;
        // Entries come out by segment, not by Add order. The first 16 belong to counters 0 to 3,
        // entry 16 to counter 5, and the last three to counter 4, the global one added before it.
        const uint32_t counter = i < 17 ? (i < 16 ? i / 4 : 5) : 4;
        const uint32_t k = i < 16 ? i % 4 : i == 16 ? 0 : i - 17;
        EXPECT_EQ(e.segment, i < 17 ? 1u : 4u) << i;
        EXPECT_EQ(e.block, made[counter]->block) << i;
        EXPECT_EQ(e.eventId, 20u + k) << i;
        EXPECT_EQ(trace.SegmentTable(e.segment)[slot], made[counter]->GetMuxSelect(k)) << i;
    }
    EXPECT_EQ(entries[16].sampleOffset, 32u) << "engine 1's second line";
    EXPECT_EQ(entries[17].sampleOffset, 64u) << "the global segment after the engines' lines";
}

TEST_F(SpmTraceTest, ASegmentPastItsLineFieldIsRefused) {
    // 31 lines of 16 selects fit a segment's 5-bit field; one select more
    // needs a 32nd line.
    for (const auto& [selects, expected] : std::vector<std::pair<uint32_t, Platform::Result>>{
             {31 * 16, Platform::Success}, {31 * 16 + 1, Platform::ErrorInvalidValue}}) {
        Ardo4::SpmTrace trace(&Callbacks(), IndexRegister);
        ASSERT_EQ(trace.Init(Platform::SpmTraceInfo{0, 4096, 0, nullptr}), Platform::Success);
        for (uint32_t n = 0; n < selects / 4; ++n) {
            Add(trace, 22, 0, 4);
        }
        // 497 selects are 124 counters of four events and one counter of a single event.
        if (selects % 4 != 0) {
            Add(trace, 22, 0, selects % 4);
        }
        EXPECT_EQ(trace.PrepareSegments(), expected) << selects;
        // A refused trace reports no lines at all.
        EXPECT_EQ(trace.TotalLines(), expected == Platform::Success ? 31u : 0u);
    }
}

TEST_F(SpmTraceTest, SetupStartAndEndProgramTheRingAndTables) {
    Ardo4::SpmTrace trace(&Callbacks(), IndexRegister);
    ASSERT_EQ(trace.Init(Platform::SpmTraceInfo{0x3003, 8192, 0, nullptr}), Platform::Success);
    Add(trace, 3, 0, 2); // engine 0, needs an index
    Add(trace, 22, 0, 1); // global
    ASSERT_EQ(trace.PrepareSegments(), Platform::Success);
    trace.offset = 0x200;

    Ardo4::CmdStream* s = NewStream();
    ASSERT_EQ(s->Begin(0, nullptr), Platform::Success);
    // The ring's address is this base plus the trace's offset, 0x100000200, expected below as low
    // word 0x200 and high word 1.
    trace.WriteSetupCommands(0x1'0000'0000ull, *s);
    trace.WriteStartCommands(*s);
    trace.WriteEndCommands(*s);
    ASSERT_EQ(s->End(), Platform::Success);
    const auto w = Writes(s);

    const uint32_t everything = Ardo4::BroadcastAll;
    // Selects are 16 bits wide and go two to a dword, the first in the low half. The global
    // counter's lone select leaves 0xFFFF, the empty select, in the upper half.
    const uint32_t select0 = made[0]->GetMuxSelect(0) | uint32_t{made[0]->GetMuxSelect(1)} << 16;
    const uint32_t global0 = made[1]->GetMuxSelect(0) | 0xFFFF0000u;
    std::vector<std::pair<uint32_t, uint32_t>> want = {
        // The counters, each behind the everything-broadcast index.
        {IndexRegister, everything},
        {IndexRegister, Ardo4::PerfIndexValue(0, Block)},
        {0xD000, 20u | 21u << 10 | 0x100000},
        {IndexRegister, everything},
        {0xD000, 20u | 0x100000},
        // Engine 0's table, then the global one.
        {IndexRegister, Ardo4::EngineBroadcast(0)},
        {0xDC85, 0},
        {0xDC86, select0},
    };
    // A line is 16 selects, or eight dwords. The first carries the selects, and the other seven
    // are still written, filled with empty ones.
    for (int d = 1; d < 8; ++d) {
        want.emplace_back(0xDC86, 0xFFFFFFFFu);
    }
    want.insert(want.end(), {{IndexRegister, everything}, {0xDC9B, 0}, {0xDC9C, global0}});
    for (int d = 1; d < 8; ++d) {
        want.emplace_back(0xDC9C, 0xFFFFFFFFu);
    }
    // The value for 0xDC84 combines the total of two lines with a count of one for each of the two
    // segments in use, at bits 11 and 16.
    want.insert(want.end(), {
                                {0xDC80, 0x30030000u},
                                {0xDC84, 2u | 1u << 11 | 1u << 16},
                                {0xDC81, 0x200},
                                {0xDC82, 1},
                                {0xDC83, 8192},
                                {0xDC9D, 0},
                                {0xD808, 0},
                                // Start.
                                {0xD808, 0x411},
                                // End.
                                {0xDC80, 0},
                                {0xDC84, 0},
                                {0xDC83, 0},
                                {0xDC81, 0},
                                {0xDC82, 0},
                                {IndexRegister, Ardo4::EngineBroadcast(0)},
                                {0xDC85, 0},
                                {IndexRegister, everything},
                                {0xDC9B, 0},
                            });
    // Comparing whole lists checks the order too, and an extra or missing write fails.
    EXPECT_EQ(w, want);
}

} // namespace

/*
 * Checks how a performance experiment collects counters, thread traces and a streaming trace, and
 * where Finalize places each in GPU memory. The doubles below replace the hardware-specific parts
 * with fixed sizes, alignments and capacities, so every expected offset can be worked out by hand.
 * The order of calls matters: items are added first, Finalize runs once, and only then do the
 * layout queries return entries. Begin results come first, end results start on a later page, and
 * traces follow them.
 */
#include "TestDoubles.h"
#include "core/PerfExperiment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// A thread trace with small odd sizes, 12 bytes of info and 1000 of data, so that rounding up to
// the 32-byte and 4096-byte alignments shows in the offsets.
class TestTrace final : public ThreadTrace {
public:
    explicit TestTrace(uint32_t se) : ThreadTrace(se) {
        infoSize = 12;
        dataSize = 1000;
    }
    uint32_t ComputeUnit() const override { return 7; }
    uint64_t InfoAlignment() const override { return 32; }
    uint64_t DataAlignment() const override { return 4096; }
};

// Streaming counters hold one event of block 6 and four of the others;
// blocks 2-15 need an index select.
class TestSpmCounter final : public SpmCounter {
public:
    using SpmCounter::SpmCounter;
    // The error for a full counter is what lets the experiment move on to the next sub-unit; a
    // refused event is not stored.
    Result AddEvent(uint32_t eventId) override {
        if (events.size() >= (block == 6 ? 1u : 4u)) {
            return ErrorOutOfGpuMemory;
        }
        events.push_back(eventId);
        return Success;
    }
    bool NeedsIndex() const override { return block >= 2 && block <= 15; }
    std::vector<uint32_t> events;
};

class TestSpmTrace final : public SpmTrace {
public:
    using SpmTrace::SpmTrace;
    Result Init(const SpmTraceInfo& info) override {
        ringSize = info.ringSize;
        return Success;
    }
    Result PrepareSegments() override { return Success; }
    uint64_t GetSize() const override { return ringSize; }
    // Each event of each counter, one sample slot after another.
    uint32_t EventCount() const override {
        uint32_t n = 0;
        for (uint32_t i = 0; i < counters.Size(); ++i) {
            // The cast holds because CreateSpmCounter of the test experiment makes no other kind
            // of counter.
            n += static_cast<uint32_t>(static_cast<const TestSpmCounter*>(counters[i])->events.size());
        }
        return n;
    }
    // The caller must provide room for EventCount() entries, as nothing here checks it.
    void GetLayout(SpmTraceLayout* layout, SpmCounterLayoutEntry* entries) const override {
        *layout = {offset, ringSize, 2 * EventCount()};
        uint32_t n = 0;
        for (uint32_t i = 0; i < counters.Size(); ++i) {
            for (uint32_t event : static_cast<const TestSpmCounter*>(counters[i])->events) {
                // The running index also gives the sample offset, two units an event: entry 0 is
                // at 0, entry 1 at 2 and entry 2 at 4, carrying on across counters.
                entries[n] = {0, counters[i]->block, counters[i]->instance, event, 2 * n};
                ++n;
            }
        }
    }
    uint64_t ringSize = 0;
};

// Counters of block 3 are 4 bytes, all others 8. Block b has b % 4
// streaming sub-units.
class TestExperiment final : public PerfExperiment {
public:
    using PerfExperiment::PerfExperiment;
    // The layouts need no commands.
    void IssueBegin(CmdStream*) const override {}
    void IssueUpdate(CmdStream*, uint32_t) const override {}
    void IssueEnd(CmdStream*) const override {}
    // The last argument is the counter's size in bytes, which decides both the spacing of the
    // results and the data type the layout reports.
    PerfCounter* CreateCounter(const PerfCounterInfo& info) override {
        return New<PerfCounter>(GetDeviceCallbacks(), AllocInternal, info.block, info.instance, info.eventId, 9u,
                                info.block == 3 ? 4u : 8u);
    }
    ThreadTrace* CreateThreadTrace(const ThreadTraceInfo& info) override {
        return New<TestTrace>(GetDeviceCallbacks(), AllocInternal, info.shaderEngine);
    }
    SpmTrace* CreateSpmTrace() override { return New<TestSpmTrace>(GetDeviceCallbacks(), AllocInternal, cb); }
    SpmCounter* CreateSpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit) override {
        return New<TestSpmCounter>(GetDeviceCallbacks(), AllocInternal, block, instance, subUnit);
    }
    // Keeps the calls in order, repeats included, so a test can compare the whole sequence.
    void NoteSpmBlock(uint32_t block, bool needsIndex) override { noted.emplace_back(block, needsIndex); }
    // Blocks whose number divides by 4 have no streaming sub-unit, so their requests have nowhere
    // to go.
    uint32_t GetBlockSubUnitCount(uint32_t block) const override { return block % 4; }
    const AllocCallbacks& GetDeviceCallbacks() const { return *cb; }
    // Must be set before anything is added, since the Create methods dereference it.
    const AllocCallbacks* cb = nullptr;
    std::vector<std::pair<uint32_t, bool>> noted;
};

class PerfExperimentTest : public ::testing::Test {
protected:
    std::unique_ptr<TestExperiment> Make(PerfExperimentCreateInfo info = {}) {
        auto e = std::make_unique<TestExperiment>(f.device, info);
        // Set after construction, as the inherited constructor takes no callbacks. The pointer
        // refers to the device's own callbacks, so the device must outlive the experiment.
        e->cb = &f.device->GetAllocCallbacks();
        return e;
    }
    // As a fixture member it is destroyed after the test body's locals, so the experiments go
    // before their device.
    DeviceFixture f;
};

PerfCounterInfo Counter(uint32_t block, uint32_t event) { return PerfCounterInfo{0, block, 0, event, 0, {}}; }

TEST_F(PerfExperimentTest, CountersAreLaidOutBeforeTheEndResultsPage) {
    auto e = Make();
    ASSERT_EQ(e->AddCounter(Counter(1, 10)), Success);
    ASSERT_EQ(e->AddCounter(Counter(2, 11)), Success);
    ASSERT_EQ(e->AddCounter(Counter(3, 12)), Success);
    uint32_t count = 0;
    // Before finalisation a zero count learns how many there are.
    ASSERT_EQ(e->GetGlobalCounterLayout(&count, nullptr), Success);
    EXPECT_EQ(count, 3u);
    count = 3;
    std::vector<PerfCounterLayoutEntry> layout(3);
    // There is room for all three, but offsets do not exist until Finalize, so a non-zero count is
    // refused.
    EXPECT_EQ(e->GetGlobalCounterLayout(&count, layout.data()), ErrorInvalidValue);
    ASSERT_EQ(e->Finalize(), Success);
    // Finalising is one-way: a second call fails, and so does adding a counter afterwards.
    EXPECT_EQ(e->Finalize(), ErrorUnavailable);
    EXPECT_EQ(e->AddCounter(Counter(1, 13)), ErrorUnavailable);
    // Begin results take 8 + 8 + 4 = 20 bytes, and the end results start at the next 4096-byte
    // boundary. They take another 20 bytes, so the total is 4116.
    EXPECT_EQ(e->EndResultsOffset(), 4096u);
    EXPECT_EQ(e->TotalSize(), 4116u);
    count = 2;
    EXPECT_EQ(e->GetGlobalCounterLayout(&count, layout.data()), ErrorInvalidValue) << "room for two of three";
    count = 3;
    ASSERT_EQ(e->GetGlobalCounterLayout(&count, layout.data()), Success);
    const uint64_t offsets[3] = {0, 8, 16};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(layout[i].beginOffset, offsets[i]);
        EXPECT_EQ(layout[i].endOffset, 4096 + offsets[i]);
        // The 4-byte counter of block 3 reports type 0, the 8-byte ones type 1.
        EXPECT_EQ(layout[i].dataType, i == 2 ? 0u : 1u);
    }
    PerfMemoryRequirements r{};
    ASSERT_EQ(e->GetGpuMemoryRequirements(&r), Success);
    EXPECT_EQ(r.size, 4116u);
    EXPECT_EQ(r.heapCount, 1u);
    EXPECT_EQ(r.heaps[0], GpuHeapSysUswc);
}

TEST_F(PerfExperimentTest, AnEmptyExperimentNeedsNothing) {
    auto e = Make();
    ASSERT_EQ(e->Finalize(), Success);
    PerfMemoryRequirements r{};
    ASSERT_EQ(e->GetGpuMemoryRequirements(&r), Success);
    EXPECT_EQ(r.size, 0u);
    // The alignment and the heap are still reported when the size is zero.
    EXPECT_EQ(r.alignment, 4096u);
    EXPECT_EQ(r.heapCount, 1u);
    EXPECT_EQ(r.heaps[0], 2u);
}

TEST_F(PerfExperimentTest, CounterOptionsBelongToBlockSix) {
    auto e = Make();
    PerfCounterInfo withOption = Counter(5, 1);
    withOption.optionFlags = 1;
    // The same request is refused for block 5 and accepted for block 6, so the block alone
    // decides.
    EXPECT_EQ(e->AddCounter(withOption), ErrorUnavailable);
    withOption.block = 6;
    EXPECT_EQ(e->AddCounter(withOption), Success);
    // Stage masks: all seven stages unless the create info names them.
    EXPECT_EQ(e->ShaderStageMask(), 127u);
    EXPECT_EQ(Make({4, false, false, 0x3})->ShaderStageMask(), 0x3u);
    EXPECT_EQ(Make({3, true, true, 0})->Flags(), 3u);
}

TEST_F(PerfExperimentTest, ThreadTracesOneAShaderEngineLaidOutAfterTheCounters) {
    auto e = Make();
    ASSERT_EQ(e->AddCounter(Counter(1, 1)), Success);
    EXPECT_EQ(e->AddThreadTrace({1, 0}), Success) << "other types are accepted and make nothing";
    // Engine 2 is added before engine 0 to show that the layout goes by engine number, not by
    // order of adding.
    ASSERT_EQ(e->AddThreadTrace({0, 2}), Success);
    ASSERT_EQ(e->AddThreadTrace({0, 0}), Success);
    // A second trace for an engine that already has one is refused, and the first stays in place.
    EXPECT_EQ(e->AddThreadTrace({0, 2}), ErrorUnavailable);
    EXPECT_EQ(e->AddThreadTrace({0, 4}), ErrorUnavailable);
    ASSERT_EQ(e->Finalize(), Success);
    uint32_t count = 2;
    ThreadTraceLayoutEntry layout[2] = {};
    ASSERT_EQ(e->GetThreadTraceLayout(&count, layout), Success);
    ASSERT_EQ(count, 2u);
    // Counters take 8 + the end page: 4104. Infos from there at 32-byte
    // steps, then the data at 4 KiB steps, engine order.
    EXPECT_EQ(layout[0].shaderEngine, 0u);
    // 4104 rounds up to 4128. The first info ends at 4140, so the second starts at 4160 and ends
    // at 4172. Data then starts at 8192, and its end at 9192 rounds up to 12288 for the second
    // trace.
    EXPECT_EQ(layout[0].infoOffset, 4128u);
    EXPECT_EQ(layout[1].infoOffset, 4160u);
    EXPECT_EQ(layout[0].dataOffset, 8192u);
    EXPECT_EQ(layout[1].dataOffset, 12288u);
    EXPECT_EQ(e->TotalSize(), 12288u + 1000u);
    EXPECT_EQ(layout[1].computeUnit, 7u);
    PerfMemoryRequirements r{};
    ASSERT_EQ(e->GetGpuMemoryRequirements(&r), Success);
    // With thread traces present a second heap is offered; counters alone gave one.
    EXPECT_EQ(r.heapCount, 2u);
}

// Valid for counters made by TestExperiment, whose concrete type is known.
std::vector<uint32_t> Events(const SpmCounter* c) { return static_cast<const TestSpmCounter*>(c)->events; }

TEST_F(PerfExperimentTest, StreamingEventsFillSubUnitsInTurn) {
    // Six events of block 10 (two sub-units), instance 1: four
    // on sub-unit 0, two on sub-unit 1; then block 7 (three sub-units) and
    // block 4 (none: ignored).
    std::vector<SpmCounterRequest> requests;
    for (uint32_t e = 0; e < 6; ++e) {
        requests.push_back({0, 10, 1, 100 + e});
    }
    requests.push_back({0, 7, 0, 7});
    requests.push_back({0, 4, 0, 4});
    auto e = Make();
    ASSERT_EQ(e->AddCounter(Counter(1, 10)), Success);
    // The info only points at the requests, so the vector has to stay alive and unchanged during
    // AddSpmTrace.
    const SpmTraceInfo info{0x55, 8192, static_cast<uint32_t>(requests.size()), requests.data()};
    ASSERT_EQ(e->AddSpmTrace(info), Success);
    const SpmTrace* trace = e->GetSpmTrace();
    ASSERT_NE(trace, nullptr);
    // Two counters serve block 10 and one serves block 7. Block 4 has 4 % 4 = 0 sub-units, so its
    // request adds no counter and no error.
    ASSERT_EQ(trace->counters.Size(), 3u);
    EXPECT_EQ(trace->counters[0]->subUnit, 0u);
    EXPECT_EQ(Events(trace->counters[0]), (std::vector<uint32_t>{100, 101, 102, 103}));
    EXPECT_EQ(trace->counters[1]->subUnit, 1u);
    EXPECT_EQ(Events(trace->counters[1]), (std::vector<uint32_t>{104, 105}));
    EXPECT_EQ(trace->counters[2]->block, 7u);
    EXPECT_TRUE(trace->needsIndex);
    // Block 10 appears twice because its events spilled over to a second sub-unit.
    const std::vector<std::pair<uint32_t, bool>> noted = {{10, true}, {10, true}, {7, true}};
    EXPECT_EQ(e->noted, noted) << "once per streaming counter made";
    EXPECT_EQ(e->AddSpmTrace(info), ErrorUnavailable) << "one streaming trace";

    // The trace's ring follows everything else.
    ASSERT_EQ(e->Finalize(), Success);
    // The one 8-byte counter has its end result at 4096, so the ring starts at 4104 and the total
    // is 4104 + 8192 = 12296.
    EXPECT_EQ(trace->offset, 4096u + 8);
    EXPECT_EQ(e->TotalSize(), 4096u + 8 + 8192);
}

// The streaming layout answers with the other layouts' counts: its entry
// count for 0 before finalisation or with too little room, -9 for a
// non-zero count then; afterwards the trace's ring and events. Without a
// streaming trace there is nothing in it.
TEST_F(PerfExperimentTest, TheStreamingLayoutIsTheTracesRingAndEvents) {
    // Three events but two counters: both events of block 10 fit on its first sub-unit. The layout
    // has an entry for each event, not for each counter.
    const SpmCounterRequest requests[] = {{0, 10, 1, 100}, {0, 10, 1, 101}, {0, 7, 0, 7}};
    auto e = Make();
    ASSERT_EQ(e->AddCounter(Counter(1, 10)), Success);
    ASSERT_EQ(e->AddSpmTrace(SpmTraceInfo{0, 8192, 3, requests}), Success);
    SpmTraceLayout layout{};
    SpmCounterLayoutEntry entries[3] = {};
    uint32_t count = 0;
    ASSERT_EQ(e->GetSpmTraceLayout(&layout, &count, entries), Success);
    EXPECT_EQ(count, 3u) << "the number of entries, before finalisation";
    // The count still holds the 3 from the query above, and a non-zero count asks for entries that
    // have no place yet.
    EXPECT_EQ(e->GetSpmTraceLayout(&layout, &count, entries), ErrorInvalidValue) << "not finalised";
    ASSERT_EQ(e->Finalize(), Success);
    count = 2;
    EXPECT_EQ(e->GetSpmTraceLayout(&layout, &count, entries), ErrorInvalidValue) << "one entry short";
    count = 3;
    ASSERT_EQ(e->GetSpmTraceLayout(&layout, &count, entries), Success);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(layout.offset, 4096u + 8);
    EXPECT_EQ(layout.size, 8192u);
    EXPECT_EQ(entries[1].eventId, 101u);
    EXPECT_EQ(entries[2].block, 7u);
    // The layout pointer is required even when the count and the entries are valid.
    EXPECT_EQ(e->GetSpmTraceLayout(nullptr, &count, entries), ErrorInvalidPointer);

    auto plain = Make();
    ASSERT_EQ(plain->Finalize(), Success);
    count = 0;
    // Set to a non-zero value so that the 0 below proves the call cleared the layout.
    layout.size = 1;
    ASSERT_EQ(plain->GetSpmTraceLayout(&layout, &count, nullptr), Success);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(layout.size, 0u) << "no ring";
}

TEST_F(PerfExperimentTest, AStreamingEventNoSubUnitTakesEndsTheTraceWithNoCounters) {
    struct Row {
        uint32_t block; // sub-units: block % 4
        uint32_t events;
        Result result;
        uint32_t counters;
    };
    // Capacity is sub-units times four events: block 5 has 5 % 4 = 1 and takes 4, block 10 has 10
    // % 4 = 2 and takes 8. One event more fails the whole call.
    const Row rows[] = {
        {5, 4, Success, 1}, // one sub-unit, exactly full
        {5, 5, ErrorOutOfGpuMemory, 0}, // the fifth finds no room
        {10, 8, Success, 2}, // two sub-units, both exactly full
        {10, 9, ErrorOutOfGpuMemory, 0},
    };
    for (const Row& row : rows) {
        std::vector<SpmCounterRequest> requests;
        for (uint32_t i = 0; i < row.events; ++i) {
            requests.push_back({0, row.block, 0, i});
        }
        auto e = Make();
        const SpmTraceInfo info{0, 4096, row.events, requests.data()};
        EXPECT_EQ(e->AddSpmTrace(info), row.result) << row.block << " " << row.events;
        // The trace object remains after a failure, but without counters, including those that had
        // already taken events. Callers cannot take a non-null trace as a sign of success.
        ASSERT_NE(e->GetSpmTrace(), nullptr);
        EXPECT_EQ(e->GetSpmTrace()->counters.Size(), row.result == Success ? row.counters : 0u);
    }
    // Block 6 counters take one event each: its sub-units (two) fill after two.
    auto e = Make();
    const SpmCounterRequest three[] = {{0, 6, 0, 1}, {0, 6, 0, 2}, {0, 6, 0, 3}};
    // The third event fails the call, and the two counters already filled are dropped with it.
    EXPECT_EQ(e->AddSpmTrace(SpmTraceInfo{0, 4096, 3, three}), ErrorOutOfGpuMemory);
    EXPECT_EQ(e->GetSpmTrace()->counters.Size(), 0u);
}

} // namespace

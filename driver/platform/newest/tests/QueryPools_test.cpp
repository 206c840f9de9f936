// The newest generation's query pools: their memory, the samples Begin and
// End write, and the results read back from slots filled as the GPU fills
// them (valid bits, all-ones counters, ready markers).
#include "DmaTestGeneration.h"
#include "StreamFixture.h"

#include "core/GpuMemory.h"
#include "newest/QueryPools.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using namespace Platform;
using namespace Ardo4;
namespace Flag = QueryResultFlag;

constexpr uint64_t Valid = uint64_t{1} << 63;

class QueryPoolsTest : public NewestTest::StreamFixture {
protected:
    void TearDown() override {
        for (GpuMemory* m : memories) {
            m->Destroy();
        }
        StreamFixture::TearDown();
    }
    static uint32_t Used(const Ardo4::CmdStream* s) {
        return s->FirstChunk() == nullptr ? 0 : s->FirstChunk()->usedDwords;
    }
    GpuMemory* Memory(uint64_t size) { return TestDoubles::MakeTestMemory(f.device, size, &places, &memories); }
    // The pool's memory as the CPU sees it, from the pool's offset.
    uint8_t* Slots(QueryPoolBase& pool) {
        void* cpu = nullptr;
        EXPECT_EQ(pool.BoundMemory()->Map(&cpu), Success);
        pool.BoundMemory()->Unmap();
        return static_cast<uint8_t*>(cpu) + pool.BoundOffset();
    }
    static GfxIp::QueryPoolLayout Occlusion(uint32_t backends, bool allActive, uint32_t slots) {
        return {16 * backends, 16, 0, uint64_t{slots} * 16 * backends, allActive, 0};
    }
    static GfxIp::QueryPoolLayout Stats(uint32_t enabled, uint32_t slots) {
        return {176, 8, 4, uint64_t{slots} * 180, false, uint32_t(__builtin_popcount(enabled & 0x7FF))};
    }

    std::vector<std::vector<char>> places;
    std::vector<GpuMemory*> memories;
};

// Pipeline statistics keep a ready marker per slot after every slot: the
// memory they need, the -11 edge of binding, and where the marker lies.
TEST_F(QueryPoolsTest, MarkersFollowTheSlotsInTheMemoryAPoolNeeds) {
    PipelineStatsQueryPool pool(f.device, {1, 10, 0x81}, Stats(0x81, 10));
    QueryPoolMemoryRequirements req{};
    ASSERT_EQ(pool.GetGpuMemoryRequirements(&req), Success);
    EXPECT_EQ(req.size, 1800u);
    EXPECT_EQ(req.alignment, 8u);
    GpuMemory* memory = Memory(0x10000);
    EXPECT_EQ(pool.BindGpuMemory(memory, 0x10000 - 1799), ErrorInvalidMemorySize) << "a byte short";
    ASSERT_EQ(pool.BindGpuMemory(memory, 0x10000 - 1800), Success) << "exactly enough";
    EXPECT_EQ(pool.MarkerAddress(3), memory->GpuVirtAddr() + 0x10000 - 1800 + 1760 + 12);
    EXPECT_EQ(pool.SlotAddress(2), memory->GpuVirtAddr() + 0x10000 - 1800 + 352);
}

// Begin and End write their event samples; the statistics' end also writes
// the ready marker at the end of the pipe; out-of-range slots and a pool
// without memory write nothing.
TEST_F(QueryPoolsTest, SamplesAreWrittenOnlyForSlotsOfABoundPool) {
    Ardo4::CmdStream* stream = NewStream();
    ASSERT_EQ(stream->Begin(0, nullptr), Success);
    PipelineStatsQueryPool stats(f.device, {1, 4, 0x7FF}, Stats(0x7FF, 4));
    stats.Begin(nullptr, stream, 0, 0, 0);
    EXPECT_EQ(Used(stream), 0u) << "no memory bound";
    GpuMemory* memory = Memory(0x1000);
    ASSERT_EQ(stats.BindGpuMemory(memory, 0), Success);
    stats.Begin(nullptr, stream, 0, 4, 0);
    EXPECT_EQ(Used(stream), 0u) << "slot 4 of 4";
    stats.Begin(nullptr, stream, 0, 3, 0);
    stats.End(nullptr, stream, 0, 3);
    const uint32_t* d = stream->FirstChunk()->cpuAddr;
    EXPECT_EQ(d[0], 0xC0024600u);
    EXPECT_EQ(d[1], 0x21Eu);
    EXPECT_EQ(d[2], uint32_t(stats.SlotAddress(3)));
    EXPECT_EQ(d[4], 0xC0024600u);
    EXPECT_EQ(d[6], uint32_t(stats.SlotAddress(3) + 88));
    // The end-of-pipe event writes the marker's value.
    const uint32_t used = Used(stream);
    ASSERT_GT(used, 8u);
    EXPECT_EQ((d[8] >> 8) & 0xFF, 0x49u) << "an end-of-pipe release";
    const std::vector<uint32_t> tail(d + 8, d + used);
    EXPECT_NE(std::find(tail.begin(), tail.end(), QueryPoolBase::ReadyMarker), tail.end());
    EXPECT_NE(std::find(tail.begin(), tail.end(), uint32_t(stats.MarkerAddress(3))), tail.end());

    Ardo4::CmdStream* waits = NewStream();
    ASSERT_EQ(waits->Begin(0, nullptr), Success);
    stats.WaitForSlots(waits, 1, 2);
    ASSERT_EQ(Used(waits), 14u);
    EXPECT_EQ(waits->FirstChunk()->cpuAddr[7], 0xC0053C00u);
    EXPECT_EQ(waits->FirstChunk()->cpuAddr[9], uint32_t(stats.MarkerAddress(2)));
    EXPECT_EQ(waits->FirstChunk()->cpuAddr[11], QueryPoolBase::ReadyMarker);
    EXPECT_EQ(waits->FirstChunk()->cpuAddr[12], 0xFFFFFFFFu);
    stats.WaitForSlots(waits, 3, 2);
    EXPECT_EQ(Used(waits), 14u) << "a range past the pool";
}

// On a compute engine only the compute invocations are sampled: each side's
// ten counters before them are zeroed by a data write and the sample lands
// 80 bytes on, at the compute counter itself.
TEST_F(QueryPoolsTest, ComputeEnginesZeroTheOtherCountersAndSampleTheComputeOne) {
    Ardo4::CmdStream* stream = NewStream(EngineTypeCompute);
    ASSERT_EQ(stream->Begin(0, nullptr), Success);
    PipelineStatsQueryPool stats(f.device, {1, 4, 0x7FF}, Stats(0x7FF, 4));
    ASSERT_EQ(stats.BindGpuMemory(Memory(0x1000), 0), Success);
    stats.Begin(nullptr, stream, 0, 1, 0);
    stats.End(nullptr, stream, 0, 1);
    PlatformTest::CmdStreamWalker walker({});
    ASSERT_TRUE(walker.WalkHost(stream->FirstChunk()->cpuAddr, Used(stream))) << walker.Error();
    const std::vector<PlatformTest::WalkedPacket>& p = walker.Packets();
    ASSERT_GE(p.size(), 4u);
    for (uint32_t side = 0; side < 2; ++side) {
        const uint64_t counters = stats.SlotAddress(1) + 88 * side;
        std::vector<uint32_t> zeroing = {0xC0163700, 0x00100500, uint32_t(counters), uint32_t(counters >> 32)};
        zeroing.resize(24, 0);
        EXPECT_EQ(p[2 * side].dwords, zeroing) << side;
        EXPECT_EQ(p[2 * side + 1].dwords,
                  (std::vector<uint32_t>{0xC0024600, 0x21E, uint32_t(counters + 80), uint32_t((counters + 80) >> 32)}))
            << side;
    }
}

// Occlusion sums over the render back ends whose counts are both valid;
// one still pending leaves the slot incomplete (nothing written, not
// ready) unless partial results are asked for; query type 1 answers only
// whether anything passed.
TEST_F(QueryPoolsTest, OcclusionResultsSumTheValidBackEnds) {
    OcclusionQueryPool pool(f.device, {0, 3, 0}, Occlusion(2, true, 3));
    ASSERT_EQ(pool.BindGpuMemory(Memory(0x1000), 0), Success);
    auto* slots = reinterpret_cast<uint64_t*>(Slots(pool));
    const uint64_t counts[3][4] = {
        {Valid | 5, Valid | 9, Valid | 10, Valid | 12}, // 4 + 2
        {Valid | 5, Valid | 5, Valid | 7, Valid | 7}, // nothing passed
        {Valid | 1, Valid | 3, Valid | 1, 3}, // second back end pending
    };
    std::memcpy(slots, counts, sizeof counts);
    uint64_t size = 0;
    uint64_t out[6] = {};
    size = sizeof out;
    EXPECT_EQ(pool.GetResults(Flag::Result64Bit | Flag::Availability, 0, 0, 3, nullptr, &size, out, 16), NotReady);
    EXPECT_EQ(size, 48u);
    EXPECT_EQ(out[0], 6u);
    EXPECT_EQ(out[1], 1u);
    EXPECT_EQ(out[2], 0u);
    EXPECT_EQ(out[4], 0u) << "an incomplete slot writes nothing";
    EXPECT_EQ(out[5], 0u);

    uint64_t partial[2] = {};
    size = sizeof partial;
    EXPECT_EQ(
        pool.GetResults(Flag::Result64Bit | Flag::Availability | Flag::Partial, 0, 2, 1, nullptr, &size, partial, 0),
        NotReady);
    EXPECT_EQ(partial[0], 2u) << "the valid back end's count";
    EXPECT_EQ(partial[1], 0u) << "not available";

    uint32_t passed[2] = {0xAA, 0xAA};
    size = sizeof passed;
    ASSERT_EQ(pool.GetResults(0, 1, 0, 2, nullptr, &size, passed, 4), Success);
    EXPECT_EQ(passed[0], 1u);
    EXPECT_EQ(passed[1], 0u);

    uint32_t tooSmall[1] = {};
    size = 3;
    EXPECT_EQ(pool.GetResults(0, 0, 0, 1, nullptr, &size, tooSmall, 0), ErrorInvalidMemorySize);
    EXPECT_EQ(size, 4u) << "the size needed is reported";
    EXPECT_EQ(pool.GetResults(0, 0, 2, 2, nullptr, &size, tooSmall, 0), ErrorInvalidValue) << "past the slots";

    // Accumulating adds to what the output holds.
    uint32_t sum[1] = {100};
    size = sizeof sum;
    ASSERT_EQ(pool.GetResults(Flag::Accumulate, 0, 0, 1, nullptr, &size, sum, 0), Success);
    EXPECT_EQ(sum[0], 106u);

    ASSERT_EQ(pool.ResetOnCpu(0, 3), Success);
    EXPECT_EQ(slots[0] | slots[11], 0u);
    EXPECT_EQ(pool.ResetOnCpu(2, 2), ErrorInvalidValue);
    OcclusionQueryPool partlyActive(f.device, {0, 1, 0}, Occlusion(2, false, 1));
    ASSERT_EQ(partlyActive.BindGpuMemory(Memory(0x1000), 0), Success);
    EXPECT_EQ(partlyActive.ResetOnCpu(0, 1), ErrorUnavailable);
}

// Pipeline statistics list the enabled counters in their result order
// (0x80 before 0x01); a counter still all ones makes the slot incomplete.
TEST_F(QueryPoolsTest, PipelineStatisticsListTheEnabledCountersInTheirOrder) {
    PipelineStatsQueryPool pool(f.device, {1, 2, 0x81}, Stats(0x81, 2));
    ASSERT_EQ(pool.BindGpuMemory(Memory(0x1000), 0), Success);
    auto* slots = reinterpret_cast<uint64_t*>(Slots(pool));
    std::memset(slots, 0xFF, 2 * 176);
    // Slot 0: counter 0 (bit 0x80) 10 -> 25, counter 7 (bit 0x01) 3 -> 4.
    slots[0] = 10, slots[11] = 25, slots[7] = 3, slots[18] = 4;
    // Slot 1: counter 7's end has not landed.
    slots[22 + 0] = 1, slots[22 + 11] = 2, slots[22 + 7] = 1;
    uint64_t out[6] = {};
    uint64_t size = sizeof out;
    EXPECT_EQ(pool.GetResults(Flag::Result64Bit | Flag::Availability, 0, 0, 2, nullptr, &size, out, 24), NotReady);
    EXPECT_EQ(out[0], 15u);
    EXPECT_EQ(out[1], 1u);
    EXPECT_EQ(out[2], 1u);
    EXPECT_EQ(out[3], 0u) << "the incomplete slot writes nothing";
    size = 0;
    EXPECT_EQ(pool.GetResults(0, 0, 0, 1, nullptr, &size, nullptr, 0), Success);
    EXPECT_EQ(size, 8u) << "two 4-byte values";
}

// Stream-output results leave the output as it is and succeed.
TEST_F(QueryPoolsTest, StreamOutputResultsLeaveTheOutputAlone) {
    StreamoutStatsQueryPool pool(f.device, {2, 1, 0}, {32, 32, 4, 36, false, 0});
    ASSERT_EQ(pool.BindGpuMemory(Memory(0x1000), 0), Success);
    uint8_t out[16];
    std::memset(out, 0x5A, sizeof out);
    uint64_t size = sizeof out;
    EXPECT_EQ(pool.GetResults(0, 0, 0, 1, nullptr, &size, out, 0), Success);
    for (uint8_t b : out) {
        EXPECT_EQ(b, 0x5A);
    }
    EXPECT_EQ(pool.ResetOnCpu(0, 1), Unsupported);
}

} // namespace

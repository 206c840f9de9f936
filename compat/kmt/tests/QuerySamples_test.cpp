// The sample writes of queries on the simulated command processor: what
// its counters make of the draws and dispatches it has passed.
#include "CommandProcessor.h"
#include "GpuCounters.h"
#include "GpuMemoryDouble.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using kmt::CommandProcessor;
using kmt::GpuCounters;

using namespace kmttest;

constexpr uint64_t Valid = uint64_t{1} << 63;

uint32_t Packet(uint32_t opcode, uint32_t length) { return 0xC0000000u | (length - 2) << 16 | opcode << 8; }

class SampleGpu : public GpuMemoryDouble {
public:
    uint64_t Uconfig(uint64_t at, uint32_t reg, uint32_t value) {
        // The index in the offset's top bits, as the driver writes it.
        return Put(at, {Packet(0x79, 3), 1u << 28 | (reg - 0xC000), value});
    }
    uint64_t Sh(uint64_t at, uint32_t reg, std::initializer_list<uint32_t> values) {
        at = Put(at, {Packet(0x76, 2 + uint32_t(values.size())), reg - 0x2C00});
        for (uint32_t v : values) {
            at = Put(at, {v});
        }
        return at;
    }
    uint64_t Instances(uint64_t at, uint32_t n) { return Put(at, {Packet(0x2F, 2), n}); }
    uint64_t DrawAuto(uint64_t at, uint32_t vertices) { return Put(at, {Packet(0x2D, 3), vertices, 2}); }
    uint64_t DrawIndexed(uint64_t at, uint32_t indices) {
        return Put(at, {Packet(0x27, 6), 0xFFFF, Lo(kData), Hi(kData), indices, 0});
    }
    uint64_t Sample(uint64_t at, uint32_t event, uint64_t address) {
        return Put(at, {Packet(0x46, 4), event, Lo(address), Hi(address)});
    }
    uint64_t Event(uint64_t at, uint32_t event) { return Put(at, {Packet(0x46, 2), event}); }
    uint64_t Base(uint64_t at, uint64_t address) { return Put(at, {Packet(0x11, 4), 1, Lo(address), Hi(address)}); }
    uint64_t Qword(uint64_t address) { return uint64_t{At(address)} | uint64_t{At(address + 4)} << 32; }
};

// Vertices a primitive type turns into primitives, at the edges where a
// strip or list gets its first primitive.
TEST(KmtQuerySamples, PrimitivesFollowTheTopology) {
    struct Row {
        uint32_t type;
        uint32_t vertices;
        uint64_t primitives;
    };
    const Row rows[] = {
        {1, 7, 7},  {2, 7, 3},  {3, 1, 0},  {3, 2, 1},  {3, 7, 6},  {4, 2, 0},   {4, 3, 1},   {4, 8, 2},  {5, 2, 0},
        {5, 3, 1},  {6, 7, 5},  {10, 8, 2}, {11, 3, 0}, {11, 4, 1}, {12, 11, 1}, {12, 12, 2}, {13, 5, 0}, {13, 6, 1},
        {13, 8, 2}, {17, 6, 2}, {19, 7, 1}, {20, 3, 0}, {20, 4, 1}, {20, 8, 3},  {9, 12, 0},  {0, 12, 0}, {63, 9, 0},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(kmt::PrimitivesOf(r.type, r.vertices), r.primitives) << r.type << " " << r.vertices;
    }
    EXPECT_EQ(kmt::PrimitivesOf(1, 0xFFFFFFFFu), 0xFFFFFFFFull);
}

// Begin and end samples around two draws: each back end's entry holds its
// count with the valid bit, the counts summed over the back ends are one
// a primitive, dealt in turn; the statistics sample has every counter of
// the model at its place.
TEST(KmtQuerySamples, SamplesCountTheDrawsBetweenThem) {
    SampleGpu gpu;
    GpuCounters counters(4);
    const uint64_t occlusion = kData;
    const uint64_t statistics = kData + 0x100;
    uint64_t at = gpu.Uconfig(kBase, 0xC242, 4); // triangles
    at = gpu.Instances(at, 2);
    at = gpu.Sample(at, 0x139, occlusion);
    at = gpu.Sample(at, 0x21E, statistics);
    at = gpu.DrawAuto(at, 9);
    at = gpu.DrawIndexed(at, 7); // two triangles, the last index unused
    at = gpu.Sample(at, 0x139, occlusion + 8);
    at = gpu.Sample(at, 0x21E, statistics + 88);
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(cp.Skipped(), 0u);
    EXPECT_EQ(cp.Executed(), 4u);

    uint64_t sum = 0;
    const uint64_t perBackend[4] = {3, 3, 2, 2};
    for (uint32_t rb = 0; rb < 4; ++rb) {
        const uint64_t begin = gpu.Qword(occlusion + 16 * rb);
        const uint64_t end = gpu.Qword(occlusion + 16 * rb + 8);
        ASSERT_EQ(begin, Valid) << rb;
        ASSERT_NE(end & Valid, 0u) << rb;
        EXPECT_EQ(end - begin, perBackend[rb]) << rb;
        sum += end - begin;
    }
    EXPECT_EQ(sum, 10u) << "(3 + 2) triangles x 2 instances";
    EXPECT_EQ(gpu.Qword(occlusion + 64), 0u) << "four back ends' entries and no more";

    // PS, C prims, C invocations, VS, GS, GS prims, IA prims, IA vertices,
    // HS, DS, CS.
    const uint64_t expected[11] = {10, 10, 10, 32, 0, 0, 10, 32, 0, 0, 0};
    for (uint32_t i = 0; i < 11; ++i) {
        EXPECT_EQ(gpu.Qword(statistics + 8 * i), 0u) << i;
        EXPECT_EQ(gpu.Qword(statistics + 88 + 8 * i), expected[i]) << i;
    }
    EXPECT_EQ(gpu.Qword(statistics + 176), 0u);
}

// Counters run on across the processors of later submissions, the
// statistics pause between a stop and a start event while the samples
// count on, and the next back end carries on where the last draw ended.
TEST(KmtQuerySamples, CountsRunAcrossSubmissionsAndStatisticsPauseWhenStopped) {
    SampleGpu gpu;
    GpuCounters counters(3);
    uint64_t at = gpu.Uconfig(kBase, 0xC242, 1); // points
    at = gpu.DrawAuto(at, 4);
    {
        CommandProcessor cp(gpu.Reach(), &counters);
        cp.Run(kBase, at - kBase);
    }
    at = gpu.Event(kBase, 0x1A);
    at = gpu.DrawAuto(at, 5);
    at = gpu.Event(at, 0x19);
    at = gpu.DrawAuto(at, 1);
    at = gpu.Sample(at, 0x139, kData);
    at = gpu.Sample(at, 0x21E, kData + 0x100);
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    // 10 points over three back ends in turn: 4 from the first, 5 from the
    // second, 1 from the first again.
    EXPECT_EQ(gpu.Qword(kData), Valid | 4);
    EXPECT_EQ(gpu.Qword(kData + 16), Valid | 3);
    EXPECT_EQ(gpu.Qword(kData + 32), Valid | 3);
    EXPECT_EQ(gpu.Qword(kData + 0x100 + 8 * GpuCounters::IaVertices), 5u) << "the stopped draw is not counted";
    EXPECT_EQ(gpu.Qword(kData + 0x100 + 8 * GpuCounters::PsInvocations), 5u);
}

// Dispatches count their groups x the group's threads (the full groups'
// field of each thread register); without the force-start bit the groups
// run from the start registers; an indirect dispatch reads its groups at
// the base.
TEST(KmtQuerySamples, DispatchesCountComputeInvocations) {
    SampleGpu gpu;
    GpuCounters counters;
    gpu.Put(kData + 0x200, {2, 3, 1});
    uint64_t at = gpu.Sh(kBase, 0x2E04, {1, 1, 0, 8 | 0xAB0000, 4, 1});
    at = gpu.Put(at, {Packet(0x15, 5), 2, 2, 1, 0x45}); // 4 groups from 0
    at = gpu.Put(at, {Packet(0x15, 5), 3, 3, 1, 0x41}); // ends at 3, 3, 1: 2 x 2 x 1 groups
    at = gpu.Put(at, {Packet(0x15, 5), 1, 9, 1, 0x41}); // ends before its start in x: none
    at = gpu.Base(at, kData + 0x100);
    at = gpu.Put(at, {Packet(0x16, 3), 0x100, 5}); // 6 groups
    at = gpu.Sample(at, 0x21E, kData);
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(gpu.Qword(kData + 8 * GpuCounters::CsInvocations), (4u + 4u + 6u) * 32u);
    EXPECT_EQ(gpu.Qword(kData + 8 * GpuCounters::VsInvocations), 0u);
}

// A compute engine's statistics sample is its compute invocations alone,
// 8 bytes at the address; the words after it stay.
TEST(KmtQuerySamples, AComputeEnginesStatisticsSampleIsItsComputeInvocations) {
    SampleGpu gpu;
    GpuCounters counters(1, true);
    std::memset(&gpu.At(kData), 0xEE, 16);
    uint64_t at = gpu.Sh(kBase, 0x2E07, {4, 4, 1});
    at = gpu.Put(at, {Packet(0x15, 5), 3, 1, 1, 0x45});
    at = gpu.Sample(at, 0x21E, kData);
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(gpu.Qword(kData), 48u);
    EXPECT_EQ(gpu.At(kData + 8), 0xEEEEEEEEu);
}

// Indirect draws read their records at the base: the packet's count, or
// the smaller one in memory, at the stride; each record's instances count
// for that draw alone; a record the GPU cannot reach ends the packet.
TEST(KmtQuerySamples, IndirectDrawsCountTheirRecords) {
    SampleGpu gpu;
    GpuCounters counters;
    const uint64_t records = kData + 0x400;
    gpu.Put(records, {6, 2, 0, 0}); // 2 triangles x 2
    gpu.Put(records + 32, {3, 1, 0, 0}); // 1
    gpu.Put(records + 64, {9, 1, 0, 0}); // 3, past the count in memory
    gpu.Put(kData + 0x300, {2}); // the count in memory
    uint64_t at = gpu.Uconfig(kBase, 0xC242, 4);
    at = gpu.Instances(at, 5);
    at = gpu.Base(at, kData);
    at = gpu.Put(at, {Packet(0x2C, 10), 0x400, 0, 0, 1u << 30, 3, Lo(kData + 0x300), Hi(kData + 0x300), 32, 2});
    at = gpu.Put(at, {Packet(0x25, 5), 0x440, 0, 0, 0}); // one indexed record: 3 triangles
    at = gpu.DrawAuto(at, 3); // 5 instances still
    at = gpu.Put(at, {Packet(0x38, 10), 0x1FF0, 0, 0, 0, 2, 0, 0, 32, 0}); // runs off the memory
    at = gpu.Sample(at, 0x21E, kData + 0x800);
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(gpu.Qword(kData + 0x800 + 8 * GpuCounters::IaPrimitives), 4u + 1u + 3u + 5u);
    EXPECT_EQ(cp.Skipped(), 1u);
}

// Samples whose memory the GPU cannot reach are skipped, not written in
// part; stream-output samples write zero counts; other events write none.
TEST(KmtQuerySamples, UnreachableSamplesAreSkippedAndStreamOutCountsNothing) {
    SampleGpu gpu;
    GpuCounters counters(4);
    std::memset(&gpu.At(kData), 0xEE, 64);
    uint64_t at = gpu.Sample(kBase, 0x139, kBase + 0x2000 - 48); // the last entry runs off
    at = gpu.Sample(at, 0x21E, kBase + 0x2000 - 80);
    at = gpu.Sample(at, 0x320, kData); // stream 0
    at = gpu.Sample(at, 0x302, kData + 16); // stream 2
    at = gpu.Sample(at, 0x339, kData + 32); // a sample event with another index
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(cp.Skipped(), 2u);
    EXPECT_EQ(cp.Executed(), 2u);
    EXPECT_EQ(gpu.At(kBase + 0x2000 - 48), 0u) << "no back end's entry written";
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(gpu.At(kData + 4 * i), 0u) << i;
    }
    EXPECT_EQ(gpu.At(kData + 32), 0xEEEEEEEEu);
}

} // namespace

// The occlusion-query packet adds the counts of a slot's back ends whose
// begin and end both landed to the 64-bit destination; a slot or
// destination the GPU cannot reach is skipped.
TEST(KmtQuerySamples, OcclusionQueryPacketsAddTheSlotsCounts) {
    SampleGpu gpu;
    GpuCounters counters(3);
    const uint64_t slot = kData;
    const uint64_t dst = kData + 0x100;
    gpu.Put(slot, {5, 0x80000000u, 12, 0x80000000u}); // back end 0: 7
    gpu.Put(slot + 16, {1, 0x80000000u, 3, 0}); // end not landed: nothing
    gpu.Put(slot + 32, {0, 0x80000000u, 4, 0x80000000u}); // back end 2: 4
    gpu.Put(dst, {100, 1}); // accumulates onto 2^32 + 100
    uint64_t at = gpu.Put(kBase, {Packet(0x1F, 5), Lo(slot), Hi(slot), Lo(dst), Hi(dst)});
    at = gpu.Put(at, {Packet(0x1F, 5), Lo(slot), Hi(slot), Lo(kBase + 0x4000), Hi(kBase + 0x4000)});
    CommandProcessor cp(gpu.Reach(), &counters);
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(gpu.Qword(dst), (uint64_t{1} << 32) + 100 + 7 + 4);
    EXPECT_EQ(cp.Executed(), 1u);
    EXPECT_EQ(cp.Skipped(), 1u);
}

namespace {

// The shader sequencer's counters count the draws and dispatches run while
// the counter-control register holds 1: a reset clears them, a pause or a
// sample holds them, a start goes on from the count held; their halves
// read back through register copies, and a copy of a register the block
// does not have moves nothing.
TEST(KmtQuerySamples, PerformanceCountersCountWorkWhileTheyRun) {
    SampleGpu gpu;
    const uint32_t control = GpuCounters::PerfControlRegister;
    const auto copy = [&](uint64_t at, uint32_t reg, uint64_t dst) {
        return gpu.Put(at, {Packet(0x40, 6), 5u << 8 | 0u, reg, 0, Lo(dst), Hi(dst)});
    };
    const uint64_t dst = kData + 0x100;
    uint64_t at = gpu.DrawAuto(kBase, 3); // before any start
    at = gpu.Uconfig(at, control, 0);
    at = gpu.Uconfig(at, control, 1);
    at = gpu.DrawAuto(at, 3);
    at = gpu.Put(at, {Packet(0x15, 5), 1, 1, 1, 0x45});
    at = gpu.Uconfig(at, control, 2); // paused
    at = gpu.DrawAuto(at, 3);
    at = gpu.Uconfig(at, control, 1);
    at = gpu.DrawAuto(at, 3);
    at = gpu.Uconfig(at, control, 0x402); // sampled
    at = gpu.DrawAuto(at, 3);
    at = copy(at, 0xD1C0, dst);
    at = copy(at, 0xD1C1, dst + 4);
    at = copy(at, 0xD1DE, dst + 8); // the last slot's low half
    at = copy(at, 0xD1E0, dst + 12); // past the block
    at = gpu.Uconfig(at, control, 0); // reset
    at = copy(at, 0xD1C0, dst + 16);
    gpu.At(dst + 12) = 0x5A5A5A5A;
    gpu.At(dst + 16) = 0x5A5A5A5A;
    CommandProcessor cp(gpu.Reach());
    cp.Run(kBase, at - kBase);
    EXPECT_EQ(gpu.At(dst), 3u) << "two draws and a dispatch while running";
    EXPECT_EQ(gpu.At(dst + 4), 0u);
    EXPECT_EQ(gpu.At(dst + 8), 3u) << "every slot counts the same work";
    EXPECT_EQ(gpu.At(dst + 12), 0x5A5A5A5Au);
    EXPECT_EQ(gpu.At(dst + 16), 0u) << "a reset clears the counts";
    EXPECT_EQ(cp.Skipped(), 1u);
}

} // namespace

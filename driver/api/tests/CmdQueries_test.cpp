// Query commands of a universal command buffer on the newest generation,
// through the API with the debug layers off and on: begin and end write the
// pool's samples into the draw engine's stream, the GPU runs them, and the
// application reads the pool back. The simulated GPU runs end-of-pipe
// writes (the statistics pool's ready markers land) and writes the samples
// with the counts of the draws it has run, so an occlusion slot around no
// draw reads back as a count of 0. Resets and the copies of occlusion
// counts are packets the GPU runs.
#include "DriverFixture.h"
#include "api/CmdBuffer.h"
#include "api/QueryPool.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "newest/QueryPools.h"

#include "DrawStream.h"

#include <cstring>
#include <vector>

namespace {

using namespace apitest;

constexpr uint32_t kEventWrite = 0x46;
constexpr uint32_t kEndOfPipe = 0x49;
constexpr uint32_t kOcclusionSample = 0x139;
constexpr uint32_t kStatisticsSample = 0x21E;

struct Sample {
    uint32_t opcode;
    uint32_t event; // event writes only
    uint64_t address;
};

class CmdQueriesTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        DriverTest::SetUp();
        InitLayeredGpu();
        ASSERT_EQ(MakeDevice({{GR_QUEUE_UNIVERSAL, 1}}), GR_RESULT_SUCCESS);
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        ASSERT_EQ(Core(device, 59, &info, &cb), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_SUCCESS);
        memory = NewMemory();
        ASSERT_NE(memory, nullptr);
        ASSERT_EQ(Core(memory, 11, GR_FLAGS{0}, &bytes), GR_RESULT_SUCCESS);
        std::memset(bytes, 0xFF, 64 * 1024);
    }
    void TearDown() override {
        for (GR_OBJECT pool : pools) {
            EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
        }
        if (cb != nullptr) {
            EXPECT_EQ(Core(cb, 19), GR_RESULT_SUCCESS);
        }
        if (memory != nullptr) {
            EXPECT_EQ(Core(memory, 12), GR_RESULT_SUCCESS);
            EXPECT_EQ(Core(memory, 9), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }
    // A pool of the type bound to the memory at offset.
    GR_OBJECT Pool(GR_ENUM type, GR_UINT32 slots, GR_UINT64 offset) {
        const GR_QUERY_POOL_CREATE_INFO info{type, slots};
        GR_OBJECT pool = nullptr;
        EXPECT_EQ(Core(device, 32, &info, &pool), GR_RESULT_SUCCESS);
        if (pool != nullptr) {
            pools.push_back(pool);
            EXPECT_EQ(Core(pool, 21, memory, offset), GR_RESULT_SUCCESS);
        }
        return pool;
    }
    static const Ardo4::QueryPoolBase* PlatformPool(GR_OBJECT pool) {
        // The pool below every layer.
        return static_cast<const Ardo4::QueryPoolBase*>(
            Gr::ObjectAs<Gr::QueryPool>(pool)->PlatformObject()->BaseQueryPool());
    }
    Platform::CmdBuffer* Recorded() const { return Gr::ObjectAs<Gr::CmdBuffer>(cb)->PlatformCmdBuffer(); }
    // The event writes and end-of-pipe writes the draw engine's stream holds.
    std::vector<Sample> Samples() const {
        std::vector<Sample> samples;
        for (const PlatformTest::WalkedPacket& p : DrawStreamPackets(Recorded())) {
            if (p.Opcode() == kEventWrite && p.dwords.size() == 4 && (p.dwords[1] & 0xFFFF) >= 0x100) {
                samples.push_back({kEventWrite, p.dwords[1], p.dwords[2] | uint64_t{p.dwords[3]} << 32});
            } else if (p.Opcode() == kEndOfPipe && p.dwords.size() == 8) {
                samples.push_back({kEndOfPipe, 0, p.dwords[3] | uint64_t{p.dwords[4]} << 32});
            }
        }
        return samples;
    }
    uint32_t Word(uint64_t offset) const {
        uint32_t word = 0;
        std::memcpy(&word, static_cast<const uint8_t*>(bytes) + offset, sizeof word);
        return word;
    }

    GR_CMD_BUFFER cb = nullptr;
    GR_QUEUE queue = nullptr;
    GR_GPU_MEMORY memory = nullptr;
    void* bytes = nullptr;
    std::vector<GR_OBJECT> pools;
};

// Begin and end of an occlusion slot sample its counts at the slot's begin
// and end words; the GPU runs the command buffer, and the slot reads back
// the samples that landed: nothing was drawn between them.
TEST_P(CmdQueriesTest, AnOcclusionQueryWritesItsSlotsSamplesAndReadsBackOnlyWhatLanded) {
    const GR_OBJECT pool = Pool(GR_QUERY_OCCLUSION, 4, 4096);
    ASSERT_NE(pool, nullptr);
    // Slots as a reset leaves them: no sample has its valid bit.
    ASSERT_LE(PlatformPool(pool)->RequiredSize(), 4096u);
    std::memset(static_cast<uint8_t*>(bytes) + 4096, 0, 4096);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 91, pool, GR_UINT32{2}, GR_FLAGS{0});
    const uint32_t words[2] = {0x1234, 0x5678};
    Core<void>(cb, 82, memory, GR_UINT64{0}, GR_UINT64{8}, static_cast<const GR_UINT32*>(words));
    Core<void>(cb, 92, pool, GR_UINT32{2});
    EXPECT_EQ(Recorded()->RecordingError(), Platform::Success);

    const uint64_t slot = PlatformPool(pool)->SlotAddress(2);
    EXPECT_EQ(slot, PlatformPool(pool)->BoundMemory()->GpuVirtAddr() + 4096 + 2 * PlatformPool(pool)->SlotSize());
    std::vector<uint64_t> occlusion;
    for (const Sample& s : Samples()) {
        if (s.opcode == kEventWrite && s.event == kOcclusionSample) {
            occlusion.push_back(s.address);
        }
    }
    EXPECT_EQ(occlusion, (std::vector<uint64_t>{slot, slot + 8})) << "the begin sample, then the end sample";

    EndSubmitAndWait(cb, queue);
    EXPECT_EQ(Word(0), 0x1234u) << "the update before the end ran";
    EXPECT_EQ(Word(4), 0x5678u);
    uint64_t count = 0;
    GR_SIZE size = sizeof count;
    count = 0xA5A5A5A5A5A5A5A5ull;
    EXPECT_EQ(Core(pool, 33, GR_UINT32{2}, GR_UINT32{1}, &size, static_cast<void*>(&count)), GR_RESULT_SUCCESS);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(Core(pool, 33, GR_UINT32{1}, GR_UINT32{1}, &size, static_cast<void*>(&count)), GR_RESULT_NOT_READY)
        << "slot 1 was not queried";
}

// A statistics slot samples its counters at begin and end, and its ready
// marker lands at the end of the pipe once the GPU has run the end.
TEST_P(CmdQueriesTest, AStatisticsQuerysReadyMarkerLandsWhenTheGpuRunsItsEnd) {
    const GR_OBJECT pool = Pool(GR_QUERY_PIPELINE_STATISTICS, 3, 8192);
    ASSERT_NE(pool, nullptr);
    const Ardo4::QueryPoolBase* platform = PlatformPool(pool);
    const uint64_t base = platform->BoundMemory()->GpuVirtAddr() + 8192;
    const uint64_t markerOffset = 8192 + platform->MarkerOffset() + 2 * 4;
    EXPECT_EQ(platform->MarkerAddress(2), base + platform->MarkerOffset() + 2 * 4);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 91, pool, GR_UINT32{2}, GR_FLAGS{0});
    Core<void>(cb, 92, pool, GR_UINT32{2});
    EXPECT_EQ(Recorded()->RecordingError(), Platform::Success);

    const uint64_t slot = platform->SlotAddress(2);
    std::vector<uint64_t> statistics;
    std::vector<uint64_t> markers;
    for (const Sample& s : Samples()) {
        if (s.opcode == kEventWrite && s.event == kStatisticsSample) {
            statistics.push_back(s.address);
        } else if (s.opcode == kEndOfPipe && s.address == platform->MarkerAddress(2)) {
            markers.push_back(s.address);
        }
    }
    EXPECT_EQ(statistics, (std::vector<uint64_t>{slot, slot + 88})) << "eleven begin counters, then the end ones";
    EXPECT_EQ(markers.size(), 1u);

    EXPECT_NE(Word(markerOffset), Ardo4::QueryPoolBase::ReadyMarker);
    EndSubmitAndWait(cb, queue);
    EXPECT_EQ(Word(markerOffset), Ardo4::QueryPoolBase::ReadyMarker);
    EXPECT_EQ(Word(markerOffset - 4), 0xFFFFFFFFu) << "the slot before was not queried";
    EXPECT_EQ(Word(markerOffset + 4), 0xFFFFFFFFu) << "nor the one after";
}

// The last slot is written, the first one past the pool is not; nor is a
// query on something that is not a query pool, and neither is an error.
TEST_P(CmdQueriesTest, SlotsPastThePoolAndObjectsThatAreNoPoolRecordNothing) {
    const GR_OBJECT pool = Pool(GR_QUERY_OCCLUSION, 4, 0);
    ASSERT_NE(pool, nullptr);
    const struct {
        GR_OBJECT object;
        GR_UINT32 slot;
        size_t samples;
    } cases[] = {{pool, 3, 2}, {pool, 4, 0}, {memory, 0, 0}, {nullptr, 0, 0}};
    for (const auto& c : cases) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        const size_t before = Samples().size();
        Core<void>(cb, 91, c.object, c.slot, GR_FLAGS{0});
        Core<void>(cb, 92, c.object, c.slot);
        EXPECT_EQ(Samples().size() - before, c.samples) << c.slot;
        EXPECT_EQ(Recorded()->RecordingError(), Platform::Success) << c.slot;
        EXPECT_EQ(Core(cb, 61), GR_RESULT_SUCCESS) << c.slot;
    }
}

// An occlusion reset zeroes the slots on the GPU, so samples left from
// before no longer read as counts; the last slot is accepted, a range one
// past it refused.
TEST_P(CmdQueriesTest, AnOcclusionResetClearsItsSlotsOnTheGpu) {
    const GR_OBJECT pool = Pool(GR_QUERY_OCCLUSION, 4, 0);
    ASSERT_NE(pool, nullptr);
    const Ardo4::QueryPoolBase* platform = PlatformPool(pool);
    ASSERT_TRUE(static_cast<const Ardo4::OcclusionQueryPool*>(platform)->AllBackendsActive());
    uint64_t counts[4] = {};
    GR_SIZE size = sizeof counts;
    // Every sample all ones: valid, and no difference.
    ASSERT_EQ(Core(pool, 33, GR_UINT32{0}, GR_UINT32{4}, &size, static_cast<void*>(counts)), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 93, pool, GR_UINT32{1}, GR_UINT32{2});
    EXPECT_EQ(Recorded()->RecordingError(), Platform::Success);
    EndSubmitAndWait(cb, queue);
    for (uint32_t slot = 0; slot < 4; ++slot) {
        size = sizeof counts[0];
        EXPECT_EQ(Core(pool, 33, slot, GR_UINT32{1}, &size, static_cast<void*>(counts)),
                  slot == 1 || slot == 2 ? GR_RESULT_NOT_READY : GR_RESULT_SUCCESS)
            << slot;
    }
    EXPECT_EQ(Word(platform->SlotSize() - 4), 0xFFFFFFFFu) << "slot 0 kept its samples";
    EXPECT_EQ(Word(platform->SlotSize()), 0u);
    EXPECT_EQ(Word(3 * platform->SlotSize() - 4), 0u);
    EXPECT_EQ(Word(3 * platform->SlotSize()), 0xFFFFFFFFu) << "slot 3 kept its samples";

    const struct {
        GR_UINT32 first;
        GR_UINT32 count;
        Platform::Result error;
    } ranges[] = {{3, 1, Platform::Success},
                  {0, 4, Platform::Success},
                  {3, 2, Platform::ErrorInvalidValue},
                  {4, 0, Platform::ErrorInvalidValue}};
    for (const auto& r : ranges) {
        ASSERT_EQ(Core(cb, 62), GR_RESULT_SUCCESS);
        ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
        Core<void>(cb, 93, pool, r.first, r.count);
        EXPECT_EQ(Recorded()->RecordingError(), r.error) << r.first << "+" << r.count;
    }
}

// A statistics reset runs on the GPU: all ones over the slots' counters
// (not yet valid) and zero over their ready markers, the slots around them
// left as they were.
TEST_P(CmdQueriesTest, AStatisticsResetRunsOnTheGpu) {
    const GR_OBJECT statistics = Pool(GR_QUERY_PIPELINE_STATISTICS, 4, 8192);
    ASSERT_NE(statistics, nullptr);
    const Ardo4::QueryPoolBase* platform = PlatformPool(statistics);
    const uint64_t markers = 8192 + platform->MarkerOffset();
    std::memset(static_cast<uint8_t*>(bytes) + 8192, 0x11, platform->MarkerOffset() + 16);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 93, statistics, GR_UINT32{1}, GR_UINT32{2});
    EXPECT_EQ(Recorded()->RecordingError(), Platform::Success);
    EndSubmitAndWait(cb, queue);
    EXPECT_EQ(Word(8192 + platform->SlotSize() - 4), 0x11111111u) << "slot 0 kept";
    EXPECT_EQ(Word(8192 + platform->SlotSize()), 0xFFFFFFFFu);
    EXPECT_EQ(Word(8192 + 3 * platform->SlotSize() - 4), 0xFFFFFFFFu);
    EXPECT_EQ(Word(8192 + 3 * platform->SlotSize()), 0x11111111u) << "slot 3 kept";
    EXPECT_EQ(Word(markers), 0x11111111u);
    EXPECT_EQ(Word(markers + 4), 0u);
    EXPECT_EQ(Word(markers + 8), 0u);
    EXPECT_EQ(Word(markers + 12), 0x11111111u);
}

// The copy of occlusion counts runs on the GPU: each 64-bit result is its
// slot's sum (0: nothing was drawn, and slots never sampled count nothing),
// written over what was there or, accumulating, added to it.
TEST_P(CmdQueriesTest, OcclusionCopiesRunOnTheGpu) {
    const GR_OBJECT occlusion = Pool(GR_QUERY_OCCLUSION, 4, 4096);
    ASSERT_NE(occlusion, nullptr);
    std::memset(static_cast<uint8_t*>(bytes) + 4096, 0, 4096);
    const uint64_t kept[2] = {5, 0x1234};
    std::memcpy(static_cast<uint8_t*>(bytes) + 2048, kept, sizeof kept);
    ASSERT_EQ(Core(cb, 60, GR_FLAGS{0}), GR_RESULT_SUCCESS);
    Core<void>(cb, 91, occlusion, GR_UINT32{2}, GR_FLAGS{0});
    Core<void>(cb, 92, occlusion, GR_UINT32{2});
    Extension<void>(cb, 12, occlusion, GR_UINT32{0}, GR_UINT32{4}, memory, GR_UINT64{1024}, GR_BOOL{0});
    Extension<void>(cb, 12, occlusion, GR_UINT32{2}, GR_UINT32{1}, memory, GR_UINT64{2048}, GR_BOOL{1});
    EXPECT_EQ(Recorded()->RecordingError(), Platform::Success);
    EndSubmitAndWait(cb, queue);
    for (uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(Word(1024 + 4 * i), 0u) << "word " << i << " of the copied counts";
    }
    EXPECT_EQ(Word(1024 + 32), 0xFFFFFFFFu) << "nothing after the four results";
    EXPECT_EQ(Word(2048), 5u) << "a count of 0 added";
    EXPECT_EQ(Word(2056), 0x1234u);
}

INSTANTIATE_TEST_SUITE_P(Layers, CmdQueriesTest, ::testing::Bool(), LayerNames);

} // namespace

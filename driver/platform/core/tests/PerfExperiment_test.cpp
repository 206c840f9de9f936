#include "TestDoubles.h"
#include "core/PerfExperiment.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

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

// Counters of block 3 are 4 bytes, all others 8.
class TestExperiment final : public PerfExperiment {
public:
    using PerfExperiment::PerfExperiment;
    // The layouts need no commands.
    void IssueBegin(CmdStream*) const override {}
    void IssueUpdate(CmdStream*, uint32_t) const override {}
    void IssueEnd(CmdStream*) const override {}
    PerfCounter* CreateCounter(const PerfCounterInfo& info) override {
        return New<PerfCounter>(GetDeviceCallbacks(), AllocInternal, info.block, info.instance, info.eventId, 9u,
                                info.block == 3 ? 4u : 8u);
    }
    ThreadTrace* CreateThreadTrace(const ThreadTraceInfo& info) override {
        return New<TestTrace>(GetDeviceCallbacks(), AllocInternal, info.shaderEngine);
    }
    const AllocCallbacks& GetDeviceCallbacks() const { return *cb; }
    const AllocCallbacks* cb = nullptr;
};

class PerfExperimentTest : public ::testing::Test {
protected:
    std::unique_ptr<TestExperiment> Make(PerfExperimentCreateInfo info = {}) {
        auto e = std::make_unique<TestExperiment>(f.device, info);
        e->cb = &f.device->GetAllocCallbacks();
        return e;
    }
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
    EXPECT_EQ(e->GetGlobalCounterLayout(&count, layout.data()), ErrorInvalidValue);
    ASSERT_EQ(e->Finalize(), Success);
    EXPECT_EQ(e->Finalize(), ErrorUnavailable);
    EXPECT_EQ(e->AddCounter(Counter(1, 13)), ErrorUnavailable);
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
    EXPECT_EQ(r.alignment, 4096u);
    EXPECT_EQ(r.heapCount, 1u);
    EXPECT_EQ(r.heaps[0], 2u);
}

TEST_F(PerfExperimentTest, CounterOptionsBelongToBlockSix) {
    auto e = Make();
    PerfCounterInfo withOption = Counter(5, 1);
    withOption.optionFlags = 1;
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
    ASSERT_EQ(e->AddThreadTrace({0, 2}), Success);
    ASSERT_EQ(e->AddThreadTrace({0, 0}), Success);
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
    EXPECT_EQ(layout[0].infoOffset, 4128u);
    EXPECT_EQ(layout[1].infoOffset, 4160u);
    EXPECT_EQ(layout[0].dataOffset, 8192u);
    EXPECT_EQ(layout[1].dataOffset, 12288u);
    EXPECT_EQ(e->TotalSize(), 12288u + 1000u);
    EXPECT_EQ(layout[1].computeUnit, 7u);
    PerfMemoryRequirements r{};
    ASSERT_EQ(e->GetGpuMemoryRequirements(&r), Success);
    EXPECT_EQ(r.heapCount, 2u);
}

} // namespace

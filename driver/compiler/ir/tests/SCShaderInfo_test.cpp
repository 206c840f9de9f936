#include "IRTestHarness.h"
#include "SCShaderInfo.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SCShaderInfoTest, Crc64CheckValue)
{
    EXPECT_EQ(ComputeCrc64("123456789", 9), 0x995DC9BBDF1939FAull);
    EXPECT_EQ(ComputeCrc64("", 0), 0u);
}

TEST(SCShaderInfoTest, CodeHashStopsAtTheEndOfProgram)
{
    constexpr uint32_t kEnd = 0xBF810000u;
    const uint32_t endFirst[] = {kEnd, 1, 2};
    uint64_t crc = 0;
    EXPECT_EQ(ComputeCodeHash(endFirst, sizeof endFirst, kEnd, crc), 4u);
    EXPECT_EQ(crc, ComputeCrc64(endFirst, 4));
    const uint32_t noEnd[] = {1, 2, 3};
    EXPECT_EQ(ComputeCodeHash(noEnd, 11, kEnd, crc), 8u) << "whole words only";
    std::vector<uint32_t> big(5000, 7);
    EXPECT_EQ(ComputeCodeHash(big.data(), 20000, kEnd, crc), 16384u);
}

TEST(SCShaderInfoTest, RecordShaderIoByStage)
{
    IRTestHarness h;
    SCShaderInfo vs(h.compiler(), 0, 4);
    vs.RecordShaderIo(3, 6, 1, true, false, 0x7, 0, false, false, 2);
    ASSERT_EQ(vs.outputCount, 1u);
    EXPECT_EQ(vs.outputs[0].exportSlot, 3u);
    EXPECT_EQ(vs.outputs[0].componentCount, 2u);
    EXPECT_EQ(vs.outputs[0].valid, 1);
    EXPECT_EQ(vs.maxOutputSlot, 3);
    EXPECT_EQ(vs.inputCount, 0u);

    SCShaderInfo ps(h.compiler(), 1, 0);
    ps.RecordShaderIo(5, 2, 0, true, true, 0xf, 3, false, false, 0);
    ASSERT_EQ(ps.inputCount, 1u);
    EXPECT_EQ(ps.outputCount, 0u);
    EXPECT_EQ(ps.inputs[0].inputSlot, 5u);
    EXPECT_EQ(ps.inputs[0].defaultValue, 3u);
    EXPECT_EQ(ps.inputs[0].flat, 1);

    SCShaderInfo cs(h.compiler(), 3, 0);
    cs.RecordShaderIo(0, 6, 0, false, false, 1, 0, false, false, 0);
    EXPECT_EQ(cs.inputCount + cs.outputCount, 0u);
}

TEST(SCShaderInfoTest, StageQueriesAndRecords)
{
    IRTestHarness h;
    struct Case {
        uint32_t stage;
        uint32_t hwWord;
        int separate;
        int merged;
    };
    const Case cases[] = {
        {0, 4, 7, 7}, {0, 2, 12, 14}, {0, 7, 12, 14}, {0, 0, 11, 13}, {5, 7, 12, 14}, {5, 4, 7, 7},
        {1, 0, 6, 6}, {2, 0, 8, 14},  {3, 0, 9, 7},   {4, 0, 10, 13}, {6, 0, -1, 7},
    };
    for (const Case& c : cases) {
        SCShaderInfo info(h.compiler(), c.stage, c.hwWord);
        EXPECT_EQ(info.HardwareStageRecord(false), c.separate) << c.stage << "/" << c.hwWord;
        EXPECT_EQ(info.HardwareStageRecord(true), c.merged) << c.stage << "/" << c.hwWord;
    }
    EXPECT_TRUE(SCShaderInfo(h.compiler(), 0, 7).IsVertexStageOfType2Or7());
    EXPECT_TRUE(SCShaderInfo(h.compiler(), 5, 2).IsDomainStageOfType2Or7());
    EXPECT_TRUE(SCShaderInfo(h.compiler(), 0, 0).IsVertexStageOfType0());
    SCShaderInfo fresh(h.compiler(), 0, 4);
    EXPECT_EQ(fresh.floatModeWord & 0x300u, 0x100u) << "bit 8 set, IEEE mode clear";
    EXPECT_EQ((fresh.floatModeWord & 0x30u) != 0, h.compiler().TestOption(103));
    EXPECT_EQ(fresh.scratchWaveOffsetReg, -1);
    EXPECT_EQ(fresh.rasterStream, -1);
}

TEST(SCShaderInfoTest, MergeUserElementLists)
{
    SCUserElementRecord a[4] = {
        {0, 1, 4, 4, 0, 1},   // resource, registers 4-7
        {32, 0, 6, 2, 0, 1},  // generic user data fully inside it
        {32, 0, 12, 4, 0, 1}, // generic user data 12-15, partly under the sampler
        {1, 2, 14, 4, 0, 1},  // sampler 14-17
    };
    const SCUserElementRecord b[1] = {{0, 1, 6, 4, 0, 1}}; // resource 6-9 of the other stage
    const uint32_t count = MergeUserElementLists(a, 4, b, 1);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(a[0].start, 4u);
    EXPECT_EQ(a[0].countAndTable & 0xffffff, 6u) << "the resource spans registers 4-9";
    EXPECT_EQ(a[1].kind, 32u);
    EXPECT_EQ(a[1].start, 12u);
    EXPECT_EQ(a[1].countAndTable & 0xffffff, 2u);
    EXPECT_EQ(a[2].kind, 1u);
}

TEST(SCShaderInfoTest, SortUserElements)
{
    IRTestHarness h;
    SCShaderInfo info(h.compiler(), 0, 4);
    SCUserElementRecord r[3] = {{0, 0, 8, 4, 0, 1}, {0, 0, 2, 4, 0, 1}, {0, 0, 2, 2, 0, 1}};
    for (SCUserElementRecord& e : r)
        info.userElements.PushBack(&e);
    info.SortUserElements();
    EXPECT_EQ(info.userElements.At(0), &r[2]);
    EXPECT_EQ(info.userElements.At(1), &r[1]);
    EXPECT_EQ(info.userElements.At(2), &r[0]);
}

} // namespace

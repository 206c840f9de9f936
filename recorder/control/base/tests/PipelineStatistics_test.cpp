/*
 * Exercises the statistics store through its public calls, each test on a store of its own.
 * Samples go into a window per counter, and the tests read back averages, latest samples and plain
 * values to pin down window lengths, truncation, resets and the separation of kinds. The expected
 * numbers follow from which samples are still in the window, so a changed capacity shows up as a
 * changed average.
 */
#include "control/base/PipelineStatistics.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(PipelineStatistics, WindowsKeepTheirLastSamplesAndAverageThem) {
    PipelineStatistics s;
    for (int64_t i = 1; i <= 121; ++i) s.AddSample(PipelineStatistics::kOverlayTime, i);
    // 2..121 remain: their sum is 7380 over 120 samples.
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kOverlayTime), 61);
    // 7380 / 120 is 61.5, cut to 61. The sample 1 was pushed out by the 121st, which is the
    // latest.
    EXPECT_EQ(s.GetLastSample(PipelineStatistics::kOverlayTime), 121);

    s.SetValue(9, 1000);
    s.SetValue(9, 2000);
    EXPECT_EQ(s.GetValue9(), 1500);
    s.SetValue(9, 3001);
    // 6001 / 3 is 2000.33, cut to 2000.
    EXPECT_EQ(s.GetValue9(), 2000);

    // Capacity 1 is a plain value.
    s.SetValue(PipelineStatistics::kEncodeWidth, 1280);
    s.SetValue(PipelineStatistics::kEncodeWidth, 1920);
    EXPECT_EQ(s.GetValue(PipelineStatistics::kEncodeWidth), 1920);

    // Ten muxer time stamps are kept.
    for (int64_t i = 0; i < 11; ++i) s.AddSample(PipelineStatistics::kMuxerVideoTime, i * 10);
    // 0 has dropped out, leaving 10 to 100: 550 / 10 = 55. With all eleven kept it would be 50.
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kMuxerVideoTime), 55);
}

TEST(PipelineStatistics, EverythingReadsZeroUntilWrittenAndAfterAReset) {
    PipelineStatistics s;
    EXPECT_EQ(s.GetValue(PipelineStatistics::kRecordSeconds), 0);
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kEncodeTime), 0);
    EXPECT_EQ(s.GetDouble(), 0.0);
    s.SetDouble(0.5);
    s.SetValue(PipelineStatistics::kRecordSeconds, 12);
    s.AddSample(PipelineStatistics::kEncodeTime, 40);
    // The ids just outside 0 to 17 are ignored, and the values written above stay.
    for (int32_t id : {18, -1}) s.Reset(id);
    EXPECT_EQ(s.GetDouble(), 0.5);
    EXPECT_EQ(s.GetValue(PipelineStatistics::kRecordSeconds), 12);
    // SetDouble and GetDouble take no id; they work on the output queue's fill, so resetting that
    // counter clears them and leaves the others alone.
    s.Reset(PipelineStatistics::kOutputQueueFill);
    EXPECT_EQ(s.GetDouble(), 0.0);
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kEncodeTime), 40);
    s.SetDouble(0.9);
    s.ResetAll();
    EXPECT_EQ(s.GetDouble(), 0.0);
    EXPECT_EQ(s.GetValue(PipelineStatistics::kRecordSeconds), 0);
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kEncodeTime), 0);
}

// Each write goes to a counter of another kind and must leave no trace, whether read back by the
// matching call or the wrong one.
TEST(PipelineStatistics, OperationsOfAnotherKindFindNoWindow) {
    PipelineStatistics s;
    s.AddSample(PipelineStatistics::kRecordSeconds, 5); // an integer counter
    s.SetValue(PipelineStatistics::kEncodeTime, 5); // a long counter
    s.SetValue(PipelineStatistics::kOutputQueueFill, 5); // the real counter
    EXPECT_EQ(s.GetValue(PipelineStatistics::kRecordSeconds), 0);
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kRecordSeconds), 0);
    EXPECT_EQ(s.GetLastSample(PipelineStatistics::kEncodeTime), 0);
    EXPECT_EQ(s.GetValue(PipelineStatistics::kEncodeTime), 0);
    EXPECT_EQ(s.GetValue(PipelineStatistics::kOutputQueueFill), 0);
    EXPECT_EQ(s.GetDouble(), 0.0);
}

TEST(PipelineStatistics, IntegerSumsDoNotWrapAtThirtyTwoBits) {
    PipelineStatistics s;
    // One sample fits 32 bits, but thirty add up to 60,000,000,000, far past them.
    for (int i = 0; i < 30; ++i) s.SetValue(PipelineStatistics::kOutputQueueBytes, 2000000000);
    EXPECT_EQ(s.GetValue9(), 2000000000);
}

TEST(PipelineStatistics, WritersOnManyThreadsLoseNoSample) {
    PipelineStatistics s;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&s] {
            for (int i = 0; i < 10000; ++i) s.AddSample(PipelineStatistics::kNv12CaptureTime, 7);
        });
    }
    for (std::thread& w : writers) w.join();
    // A full window of sevens sums to 840 and averages 7; a sum out of step with its samples could
    // pull that away.
    EXPECT_EQ(s.GetAverage(PipelineStatistics::kNv12CaptureTime), 7);
}

} // namespace

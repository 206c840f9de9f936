#include "pipelines/output/StreamOutputPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "OutputTestSources.h"
#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/Splitter.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using namespace outputtest;

using StreamOutput = OutputTest;

// The stream's address is the muxer's "Url": here a local address the muxer
// writes its FLV stream to, so the stream can be read back. Both streams
// pass through the queue's lanes to the gate, which starts at a key frame:
// the frames are in the stream in order, with the sound.
TEST_F(StreamOutput, SendsTheChainsThroughTheQueueToTheAddress) {
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    auto audio = AacEncoder(context, kToneRate);
    StreamOutputPipeline output;
    EXPECT_EQ(output.SetPath(u"rtmp://127.0.0.1/live/key"), MediaResult::NotInitialized); // no muxer yet
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, audio), MediaResult::Ok);
    EXPECT_EQ(output.GetGate()->GetTag(), StreamOutputPipeline::kGateTag);
    const fs::path stream = folder / "live.flv";
    ASSERT_EQ(output.SetPath(stream.u16string()), MediaResult::Ok);

    // The frames end once the gate has passed the last one to the muxer:
    // the queue's lane drops what it still holds when its input ends, and a
    // loaded machine may leave the gate far behind the encoder.
    PipelineStatistics* statistics = Core::ServiceLocator::GetPipelineStatistics();
    statistics->Reset(PipelineStatistics::kMuxerVideoTime);
    constexpr int kFrames = 60;
    constexpr int64_t kLastPts = (kFrames - 1) * 10000000LL / kFrameRate;
    CaptureChains chains;
    chains.videoEndWhen = [statistics] {
        return statistics->GetLastSample(PipelineStatistics::kMuxerVideoTime) >= kLastPts;
    };
    ASSERT_TRUE(chains.Connect(context, kFrames, encoder, audio.Get()));
    ASSERT_EQ(output.ConnectInputs(chains.videoSplit, 0, chains.audioSplit, 0), MediaResult::Ok);
    ASSERT_EQ(output.StartOutput(), MediaResult::Ok);
    EXPECT_TRUE(output.IsOutputActive());
    ASSERT_TRUE(chains.Start());
    ASSERT_TRUE(WaitEnded(chains.video));
    chains.release = true;
    ASSERT_TRUE(WaitEnded(output));
    EXPECT_EQ(output.StopOutput(), MediaResult::Ok);
    EXPECT_FALSE(output.IsOutputActive());
    chains.Stop();
    output.Stop();

    const std::string probe = valtor::test::CommandOutput(
        "ffprobe -v error -of flat -count_frames -show_streams -show_format '" + stream.string() + "'");
    EXPECT_NE(probe.find("format.format_name=\"flv\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=\"aac\""), std::string::npos) << probe;
    // Every frame, from the first on, none skipped.
    const std::string gray = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + stream.string() +
                                                         "' -map 0:v -f rawvideo -pix_fmt gray -vsync passthrough -");
    const size_t size = static_cast<size_t>(kFrameWidth) * kFrameHeight;
    ASSERT_EQ(gray.size() % size, 0u);
    const size_t frames = gray.size() / size;
    EXPECT_EQ(frames, static_cast<size_t>(kFrames)) << probe;
    for (size_t n = 0; n < frames; ++n) {
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            if (static_cast<uint8_t>(gray[n * size + 16 * kFrameWidth + bit * 32 + 16]) > 128) number |= 1 << bit;
        }
        EXPECT_EQ(number, static_cast<int>(n));
    }
}

// An address the muxer cannot open fails the start: the gate stays closed.
TEST_F(StreamOutput, AnAddressThatCannotBeOpenedFailsTheStart) {
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    StreamOutputPipeline output;
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
    ASSERT_EQ(output.SetPath((folder / "missing" / "live.flv").u16string()), MediaResult::Ok);
    EXPECT_NE(output.StartOutput(), MediaResult::Ok);
    EXPECT_FALSE(output.IsOutputActive());
}

} // namespace

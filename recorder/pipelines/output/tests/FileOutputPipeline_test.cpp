#include "pipelines/output/OutputPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <thread>

#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/NQSFactoryHelper.h"
#include "pipelines/base/Splitter.h"
#include "OutputTestSources.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace {

namespace fs = std::filesystem;
constexpr int kWidth = outputtest::kFrameWidth, kHeight = outputtest::kFrameHeight, kFps = outputtest::kFrameRate,
              kRate = outputtest::kToneRate;
using outputtest::CaptureChains;

class FileOutput : public outputtest::OutputTest {
protected:
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> AudioEncoder() { return outputtest::AacEncoder(context, kRate); }
};

// The capture chain (frames, encoder, splitter; tone, AAC, splitter) into
// the file output: every frame lands in the MP4, in order, with the sound.
// The frames the encoder holds for lookahead come out at the end of the
// stream even when it arrives while a packet waits to be taken.
TEST_F(FileOutput, RecordsTheChainsIntoAnMp4) {
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    auto audio = AudioEncoder();
    FileOutputPipeline output;
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, audio), MediaResult::Ok);
    EXPECT_EQ(output.SetPath((folder / "capture.mp4").u16string()), MediaResult::Ok);

    CaptureChains chains;
    ASSERT_TRUE(chains.Connect(context, 60, encoder, audio.Get()));
    ASSERT_EQ(output.ConnectInputs(chains.videoSplit, 0, chains.audioSplit, 0), MediaResult::Ok);
    ASSERT_EQ(output.StartOutput(), MediaResult::Ok);
    EXPECT_TRUE(output.IsOutputActive());
    ASSERT_TRUE(chains.Start());
    ASSERT_TRUE(WaitEnded(chains.video));
    chains.release = true;
    ASSERT_TRUE(WaitEnded(output));
    EXPECT_EQ(output.StopOutput(), MediaResult::Ok);
    chains.Stop();
    output.Stop();

    const fs::path file = folder / "capture.mp4";
    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -count_frames -show_streams '" + file.string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.0.nb_read_frames=\"60\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << probe;
    const std::string gray = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file.string() +
                                                         "' -f rawvideo -pix_fmt gray -vsync passthrough -");
    ASSERT_EQ(gray.size(), static_cast<size_t>(60 * kWidth * kHeight));
    for (int n = 0; n < 60; ++n) {
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            if (static_cast<uint8_t>(gray[static_cast<size_t>(n) * kWidth * kHeight + 16 * kWidth + bit * 32 + 16]) >
                128) {
                number |= 1 << bit;
            }
        }
        EXPECT_EQ(number, n);
    }
}

// A starved chain makes a few frames a second, so the encoder's key frames,
// a period of frames apart, come many seconds apart. A recording opened
// between two of them still starts at its first picture: the opened output
// asks the encoder for a key frame. Each codec and rate control (the period
// is one or two seconds' worth of frames).
TEST_F(FileOutput, AShortRecordingOfASlowChainStartsAtItsFirstPicture) {
    constexpr int kFrames = 16, kOpenAt = 4;
    struct Case {
        int32_t codec, rateControl;
        const char* name;
    };
    for (const Case c : {Case{1, 2, "h264"}, Case{1, 1, "h264"}, Case{2, 2, "hevc"}}) {
        SCOPED_TRACE(c.name + std::to_string(c.rateControl));
        parameters.encoderConfig.codec = c.codec;
        parameters.encoderConfig.rateControl = c.rateControl;
        const auto encoder = VideoEncoder();
        ASSERT_TRUE(encoder);
        FileOutputPipeline output;
        ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
        const fs::path file = folder / ("slow" + std::to_string(c.codec) + std::to_string(c.rateControl) + ".mp4");
        ASSERT_EQ(output.SetPath(file.u16string()), MediaResult::Ok);
        CaptureChains chains;
        chains.paceMs = 150;
        ASSERT_TRUE(chains.Connect(context, kFrames, encoder, nullptr));
        ASSERT_EQ(output.ConnectInputs(chains.videoSplit, 0, nullptr, 0), MediaResult::Ok);
        ASSERT_TRUE(chains.Start());
        ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return chains.framesMade >= kOpenAt; }));
        ASSERT_EQ(output.StartOutput(), MediaResult::Ok);
        // No frame made after this one was encoded before the output opened.
        const int madeAtOpen = chains.framesMade;
        ASSERT_TRUE(WaitEnded(chains.video));
        ASSERT_TRUE(WaitEnded(output));
        EXPECT_EQ(output.StopOutput(), MediaResult::Ok);
        chains.Stop();
        output.Stop();

        const std::string probe = valtor::test::CommandOutput(
            "ffprobe -v error -of flat -count_frames -show_streams '" + file.string() + "'");
        EXPECT_NE(probe.find("streams.stream.0.codec_name=\"" + std::string(c.name) + "\""), std::string::npos)
            << probe;
        const std::vector<int> numbers = outputtest::DecodeFrameNumbers(file);
        ASSERT_FALSE(numbers.empty()) << "no picture in the file\n" << probe;
        EXPECT_LE(numbers.front(), madeAtOpen);
        for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers.front() + static_cast<int>(i));
        EXPECT_EQ(numbers.back(), kFrames - 1);
    }
}

TEST_F(FileOutput, WithoutAnAudioEncoderTheAudioInputIsToldZerosAndLeftUnlinked) {
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    FileOutputPipeline output;
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
    nqs::NQSInput* input = nullptr;
    ASSERT_EQ(output.GetGate()->GetInput(1, &input), MediaResult::Ok);
    MediaVariant channels;
    ASSERT_EQ(input->GetProperty(u"Channels", &channels), MediaResult::Ok); // unreadable: sent as 0
    EXPECT_EQ(channels.int64Value, 0);
    input->Release();
    auto videoSplit = std::make_shared<Splitter>(false, 1);
    ASSERT_EQ(output.ConnectInputs(videoSplit, 0, nullptr, 0), MediaResult::Ok);
    output.Stop();
}

// An output whose file cannot be written does not open: the caller learns it.
TEST_F(FileOutput, AnUnwritablePathFailsTheStart) {
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    FileOutputPipeline output;
    OutputPipeline base;
    EXPECT_EQ(base.SetPath(u"x.mp4"), MediaResult::NotImplemented);
    EXPECT_EQ(output.ConnectInputs(nullptr, 0, nullptr, 0), MediaResult::Failed); // not configured
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
    ASSERT_EQ(output.SetPath((folder / "missing" / "capture.mp4").u16string()), MediaResult::Ok);
    EXPECT_EQ(output.StartOutput(), MediaResult::Failed);
    EXPECT_FALSE(output.IsOutputActive());
    EXPECT_EQ(output.StopOutput(), MediaResult::Ok); // nothing was opened, nothing lost
}

} // namespace

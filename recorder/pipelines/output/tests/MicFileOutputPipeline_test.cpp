/*
 * Sends a tone through the AAC encoder and a splitter into the microphone's file output, then
 * reads the file back with ffprobe. The output is configured, connected and opened before the
 * sound starts, and the test waits for it to end before stopping it, so that the file's length can
 * be compared with what was fed in.
 */
#include "pipelines/output/MicFileOutputPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "OutputTestSources.h"
#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/Splitter.h"
#include "testsupport/TestSupport.h"

namespace {

namespace fs = std::filesystem;

using MicFileOutput = outputtest::OutputTest;

// The microphone alone, AAC, into an audio-only file: no video stream is
// announced and nothing waits for a key frame, so the sound starts at once
// and the whole two seconds are there.
TEST_F(MicFileOutput, WritesTheMicrophoneAloneIntoAnM4a) {
    auto audio = outputtest::AacEncoder(context, outputtest::kToneRate);
    // Configure takes a video encoder in any case; this one is left as constructed and no chain
    // feeds it.
    auto video = std::make_shared<Pipelines::EncoderElement>();
    MicFileOutputPipeline output;
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, video, audio), MediaResult::Ok);
    EXPECT_EQ(output.GetGate()->GetTag(), MicFileOutputPipeline::kGateTag);
    const fs::path file = folder / "capture.m4a";
    ASSERT_EQ(output.SetPath(file.u16string()), MediaResult::Ok);

    std::atomic<bool> release{false};
    Pipeline sound;
    auto split = std::make_shared<Splitter>(false, 1);
    // 200 blocks of 10 ms are the two seconds checked at the end.
    ASSERT_EQ(sound.Connect(std::make_shared<outputtest::Tone>(context, 200, &release, 880), 1, ConnectionMode::Queued),
              0);
    ASSERT_EQ(sound.Connect(std::make_shared<NQSComponentElement>(audio.Get()), 4, ConnectionMode::Queued), 0);
    ASSERT_EQ(sound.Connect(split, 4, ConnectionMode::Queued), 0);
    ASSERT_EQ(output.ConnectInputs(nullptr, 0, split, 0), MediaResult::Ok);
    ASSERT_EQ(output.StartOutput(), MediaResult::Ok);
    ASSERT_EQ(sound.Start(), 0);
    // With no video to wait for, the tone is released at once.
    release = true;
    bool ended = false;
    // Polls for at most 400 * 50 ms = 20 seconds; an output that never ends fails the assertion
    // below and does not hang the test.
    for (int i = 0; i < 400 && !ended; ++i) {
        ended = output.GetState() == PipelineState::Ended;
        if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(ended);
    EXPECT_EQ(output.StopOutput(), MediaResult::Ok);
    sound.Stop();
    output.Stop();

    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams -show_format '" + file.string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_type=\"audio\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"aac\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.0.channels=2"), std::string::npos) << probe;
    EXPECT_EQ(probe.find("streams.stream.1."), std::string::npos) << probe;
    // AAC holds whole frames of samples, so the length may be a few hundredths off.
    EXPECT_NEAR(valtor::test::FlatField(probe, "streams.stream.0.duration"), 2.0, 0.05) << probe;
}

} // namespace

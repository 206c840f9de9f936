#include "pipelines/output/FtlOutputPipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "FtlTestServer.h"
#include "OutputTestSources.h"
#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/Splitter.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using namespace outputtest;

class FtlOutput : public OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        parameters.encoderConfig.ftlStream = 1;
        parameters.encoderConfig.rateControl = 2; // constant bit rate: headers every second, no IDR period
    }
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }
};

// The capture's two chains through the queue to a local ingest: the video
// that arrives there, written as a byte stream, decodes to the frames in
// order from the first, none skipped (the parameter sets came in band);
// the sound arrives beside it.
TEST_F(FtlOutput, SendsTheChainsThroughTheQueueToTheIngest) {
    ftltest::FtlTestServer server(31, "key");
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    auto audio = AacEncoder(context, kToneRate);
    FtlOutputPipeline output;
    std::vector<int32_t> reports;
    output.SetErrorReport([&](int32_t r) { reports.push_back(r); });
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, audio), MediaResult::Ok);
    EXPECT_EQ(output.GetElement()->GetFrameRate(), kFrameRate);
    EXPECT_TRUE(output.GetElement()->HasVideoHeader());
    ASSERT_EQ(output.SetPath(Wide(server.Host() + " " + server.StreamKey())), 0);
    EXPECT_FALSE(output.IsOutputActive());

    // The frames end once the ingest has every one of them: the queue's lane
    // drops what it still holds when its input ends, and a loaded machine
    // may leave the element far behind the encoder.
    constexpr size_t kFrames = 60;
    const auto framesArrived = [&server] {
        size_t frames = 0;
        for (const auto& nal : server.Nals()) frames += nal.endOfFrame;
        return frames;
    };
    CaptureChains chains;
    chains.videoEndWhen = [&] { return framesArrived() >= kFrames; };
    ASSERT_TRUE(chains.Connect(context, static_cast<int>(kFrames), encoder, audio.Get()));
    ASSERT_EQ(output.ConnectInputs(chains.videoSplit, 0, chains.audioSplit, 0), MediaResult::Ok);
    ASSERT_EQ(output.StartOutput(), MediaResult::Ok);
    EXPECT_TRUE(output.IsOutputActive());
    ASSERT_TRUE(chains.Start());
    ASSERT_TRUE(WaitEnded(chains.video)) << framesArrived();
    chains.release = true;
    EXPECT_EQ(output.StopOutput(), MediaResult::Ok);
    EXPECT_FALSE(output.IsOutputActive());
    EXPECT_TRUE(valtor::test::WaitFor(5000, [&] { return server.Disconnects() == 1; }));
    chains.Stop();
    output.Stop();
    EXPECT_TRUE(reports.empty());
    EXPECT_GT(server.Audio().size(), 10u);

    const fs::path stream = folder / "received.h264";
    ASSERT_TRUE(server.WriteVideo(stream));
    const std::vector<int> numbers = DecodeFrameNumbers(stream);
    ASSERT_EQ(numbers.size(), kFrames);
    for (size_t n = 0; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], static_cast<int>(n));
    // One clock for the pictures: frame n at n / 30 s on the 90 kHz clock.
    const auto nals = server.Nals();
    uint32_t last = nals.front().clock;
    int frame = 0;
    for (const auto& nal : nals) {
        if (nal.clock != last) ++frame;
        EXPECT_NEAR(static_cast<double>(nal.clock - nals.front().clock), frame * 3000.0, 1.0);
        last = nal.clock;
    }
}

// A stream opened on a capture already running starts at its first
// picture: the encoder made its own key frame before the stream opened (at
// constant bit rate it makes no other), so the opened output asks it for
// one. The chain is slow, as a starved capture is.
TEST_F(FtlOutput, AStreamOpenedOnARunningCaptureStartsAtItsFirstPicture) {
    constexpr int kFrames = 16, kOpenAt = 4;
    ftltest::FtlTestServer server(31, "key");
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    FtlOutputPipeline output;
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
    ASSERT_EQ(output.SetPath(Wide(server.Host() + " " + server.StreamKey())), 0);
    // The last frame ends the stream once the ingest has it: every frame
    // made after the opening arrives.
    std::atomic<int> madeAtOpen{kFrames};
    const auto framesArrived = [&server] {
        int frames = 0;
        for (const auto& nal : server.Nals()) frames += nal.endOfFrame;
        return frames;
    };
    CaptureChains chains;
    chains.paceMs = 150;
    chains.videoEndWhen = [&] { return framesArrived() >= kFrames - madeAtOpen; };
    ASSERT_TRUE(chains.Connect(context, kFrames, encoder, nullptr));
    ASSERT_EQ(output.ConnectInputs(chains.videoSplit, 0, nullptr, 0), MediaResult::Ok);
    ASSERT_TRUE(chains.Start());
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return chains.framesMade >= kOpenAt; }));
    ASSERT_EQ(output.StartOutput(), MediaResult::Ok);
    madeAtOpen = chains.framesMade.load();
    ASSERT_TRUE(WaitEnded(chains.video)) << framesArrived();
    output.StopOutput();
    chains.Stop();
    output.Stop();

    const fs::path stream = folder / "received.h264";
    ASSERT_TRUE(server.WriteVideo(stream));
    const std::vector<int> numbers = DecodeFrameNumbers(stream);
    ASSERT_FALSE(numbers.empty()) << "no picture in the stream";
    EXPECT_LE(numbers.front(), madeAtOpen);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers.front() + static_cast<int>(i));
}

// A refused key: SetPath answers the element's 1 and reports it; the
// output still opens (as the builder opens it) but sends nothing.
TEST_F(FtlOutput, ARefusedConnectIsReportedAndSendsNothing) {
    ftltest::FtlTestServer server(31, "key");
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    FtlOutputPipeline output;
    std::vector<int32_t> reports;
    output.SetErrorReport([&](int32_t r) { reports.push_back(r); });
    ASSERT_EQ(output.Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
    EXPECT_FALSE(output.GetElement()->HasAudioHeader());
    EXPECT_EQ(output.SetPath(Wide(server.Host() + " 31-wrong")), 1);
    EXPECT_EQ(reports, std::vector<int32_t>{1});
    EXPECT_EQ(server.RefusedKeys(), 1);
    // Without an audio source the video lane still reaches the element.
    CaptureChains chains;
    ASSERT_TRUE(chains.Connect(context, 10, encoder, nullptr));
    ASSERT_EQ(output.ConnectInputs(chains.videoSplit, 0, nullptr, 0), MediaResult::Ok);
    EXPECT_EQ(output.StartOutput(), MediaResult::Ok);
    EXPECT_TRUE(output.IsOutputActive());
    ASSERT_TRUE(chains.Start());
    ASSERT_TRUE(WaitEnded(chains.video));
    output.StopOutput();
    chains.Stop();
    output.Stop();
    EXPECT_TRUE(server.Nals().empty());
    EXPECT_EQ(server.Connects(), 0);
}

} // namespace

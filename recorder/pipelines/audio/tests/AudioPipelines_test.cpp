// The audio of a capture end to end in one process: the speakers' loopback
// and the silent stand-in of a missing microphone, converted, mixed and
// encoded to AAC; the packets cover the time the capture ran, without gaps.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "capture/audio/AudioMixer.h"
#include "core/ServiceLocator.h"
#include "pipelines/audio/AudioCapturePipeline.h"
#include "pipelines/audio/AudioEncodePipeline.h"
#include "pipelines/base/NQSFactoryHelper.h"

namespace {

// Keeps what reaches it, as the audio splitter would hand it on.
class PacketSink final : public PipelineElement {
public:
    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 0; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override {
        std::lock_guard<std::mutex> lock(mutex);
        if (item) packets.push_back({item->GetPts(), item->GetDuration()});
        return MediaResult::Ok;
    }
    MediaResultCode StopInput(int32_t) override { return MediaResult::Ok; }
    struct Packet {
        int64_t pts, duration;
    };
    std::mutex mutex;
    std::vector<Packet> packets;
};

int64_t ReadInt(nqs::NQSPropertyStorage* storage, const char16_t* name) {
    MediaVariant v, n;
    if (!storage || storage->GetProperty(name, &v) != MediaResult::Ok) return -1;
    if (MediaVariant::ChangeType(&n, &v, MediaVariant::kInt64) != MediaResult::Ok) return -1;
    return n.int64Value;
}

class AudioPipelines : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        ASSERT_EQ(NQSFactoryHelper::Instance().Init(), MediaResult::Ok);
        nqs::NQSContext* context = nullptr;
        ASSERT_EQ(NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context), MediaResult::Ok);
        parameters.context = context;
        parameters.encoderConfig.audioSampleRate = 48000;
        parameters.encoderConfig.audioBitRate = 160000;
    }
    void TearDown() override {
        if (parameters.context) parameters.context->Release();
        Core::ServiceLocator::Teardown();
        CoUninitialize();
    }
    OutputParameters parameters;
};

TEST_F(AudioPipelines, ConverterToldTheEndpointsFormatOrTheSilentOne) {
    struct Case {
        bool endpoint;
        int64_t bitRate, rate, channels, format, layout, blockAlign;
    } cases[] = {{true, 3072000, 48000, 2, 3, 3, 8}, {false, 128000, 44100, 2, 8, 3, 8}};
    for (const Case& c : cases) {
        AudioCapturePipeline capture;
        ASSERT_EQ(capture.Configure(parameters, c.endpoint ? Devices::GetDefaultAudioDevice(eRender) : nullptr),
                  MediaResult::Ok);
        nqs::NQSComponent* converter = capture.GetConverter();
        EXPECT_EQ(ReadInt(converter, u"In_BitRate"), c.bitRate);
        EXPECT_EQ(ReadInt(converter, u"In_SampleRate"), c.rate);
        EXPECT_EQ(ReadInt(converter, u"In_Channels"), c.channels);
        EXPECT_EQ(ReadInt(converter, u"In_SampleFormat"), c.format);
        EXPECT_EQ(ReadInt(converter, u"In_ChannelLayout"), c.layout);
        EXPECT_EQ(ReadInt(converter, u"In_BlockAlign"), c.blockAlign);
        EXPECT_EQ(ReadInt(converter, u"Out_SampleRate"), 48000);
        capture.Stop();
    }
}

TEST_F(AudioPipelines, TheMixIsEncodedWithoutGapsForAsLongAsItRan) {
    auto mixer = std::make_shared<Pipelines::AudioMixer>();
    auto sink = std::make_shared<PacketSink>();
    AudioEncodePipeline encode;
    ASSERT_EQ(encode.Configure(parameters), MediaResult::Ok);
    auto encoder = encode.GetEncoder();
    ASSERT_TRUE(encoder);
    EXPECT_EQ(ReadInt(encoder.Get(), u"Out_SampleRate"), 48000);
    EXPECT_EQ(ReadInt(encoder.Get(), u"Out_Channels"), 2);
    ASSERT_EQ(encode.Connect(parameters, mixer, 0, sink, 0), MediaResult::Ok);
    AudioCapturePipeline desktop, microphone;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(desktop.Configure(parameters, Devices::GetDefaultAudioDevice(eRender)), MediaResult::Ok);
    ASSERT_EQ(microphone.Configure(parameters, nullptr), MediaResult::Ok);
    ASSERT_EQ(desktop.Connect(parameters, mixer, 0), MediaResult::Ok);
    ASSERT_EQ(microphone.Connect(parameters, mixer, 1), MediaResult::Ok);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    // A loaded machine may hold more than usual in the chain: the capture
    // goes on (bounded) until two and a half seconds came out.
    auto coveredSoFar = [&] {
        std::lock_guard<std::mutex> lock(sink->mutex);
        int64_t sum = 0;
        for (const auto& packet : sink->packets) sum += packet.duration;
        return sum;
    };
    for (int waited = 0; waited < 10000 && coveredSoFar() <= 25000000; waited += 20) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    desktop.Stop();
    microphone.Stop();
    mixer->Stop();
    encode.Stop();
    // The sources give sound until their own stop and the mixer mixes until
    // its own, so the time the capture ran ends with the last stop: the stops
    // of a quiet machine were seen to take over a second.
    const int64_t ran =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count() * 10;

    std::lock_guard<std::mutex> lock(sink->mutex);
    ASSERT_GT(sink->packets.size(), 10u);
    int64_t covered = 0;
    for (size_t i = 1; i < sink->packets.size(); ++i) {
        const auto& a = sink->packets[i - 1];
        const auto& b = sink->packets[i];
        // Each AAC frame follows the last one within a sample.
        EXPECT_NEAR(static_cast<double>(b.pts - a.pts), static_cast<double>(a.duration), 300.0) << i;
        covered += a.duration;
    }
    // As long as the capture ran, less what was still in the chain at the
    // stop; never more.
    EXPECT_GT(covered, 25000000);
    EXPECT_LT(covered, ran + 1000000);
}

} // namespace

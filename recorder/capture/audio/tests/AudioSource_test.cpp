#include "capture/audio/AudioSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <fstream>
#include <thread>

#include "AudioTestContext.h"
#include "core/ServiceLocator.h"
#include "core/base/RegistryAccess.h"
#include "machine/MachineRoot.h"

namespace {

using Pipelines::AudioSource;

class AudioSourceTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))); }
    void TearDown() override {
        Core::ServiceLocator::Teardown();
        CoUninitialize();
    }
    // The next buffer the source hands out, within a bounded number of polls.
    static nqs::NQSDataPtr Next(AudioSource& source) {
        for (int i = 0; i < 100; ++i) {
            nqs::NQSDataPtr item;
            if (source.QueryOutput(&item) != MediaResult::Ok) return {};
            if (item) return item;
        }
        return {};
    }
    static double Peak(nqs::NQSAudioBuffer* b) {
        const float* f = static_cast<const float*>(b->GetNative());
        double peak = 0;
        for (int64_t i = 0; i < b->GetSize() / 4; ++i) peak = std::max(peak, std::fabs(static_cast<double>(f[i])));
        return peak;
    }
    nqs::NQSInterfacePtr_T<nqs::NQSContext> context = audiotest::MakeContext();
};

// Without an endpoint: silent 44.1 kHz planar stereo, the first buffer 10 ms,
// each next one from the end of the last, with durations from whole samples.
TEST_F(AudioSourceTest, WithoutAnEndpointASilentContinuousStream) {
    AudioSource source;
    ASSERT_TRUE(source.Init(context.Get(), nullptr));
    nqs::NQSDataPtr first = Next(source);
    ASSERT_TRUE(first);
    nqs::NQSAudioBuffer* a = first->AsAudioBuffer();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetSampleFormat(), nqs::kAudioFloatPlanar);
    EXPECT_EQ(a->GetSampleRate(), 44100);
    EXPECT_EQ(a->GetChannelCount(), 2);
    EXPECT_EQ(a->GetSampleCount(), 441);
    EXPECT_EQ(Peak(a), 0.0);
    int64_t end = first->GetPts() + first->GetDuration();
    int64_t samples = 0;
    for (int i = 0; i < 20; ++i) {
        nqs::NQSDataPtr next = Next(source);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->GetPts(), end);
        EXPECT_EQ(next->GetDuration(), next->AsAudioBuffer()->GetSampleCount() * 10000000LL / 44100);
        samples += next->AsAudioBuffer()->GetSampleCount();
        end = next->GetPts() + next->GetDuration();
    }
    EXPECT_GT(samples, 20 * 441 / 2);
    source.Stop();
    nqs::NQSDataPtr none;
    EXPECT_EQ(source.QueryOutput(&none), MediaResult::EndOfStream);
}

// A stop while the pipeline's thread polls without a break, as it does while
// buffers keep coming: the poll in progress may still hand out the sound up
// to the stop, every later one ends the stream. The poll holds the source's
// lock through its wait for the next period, so a stop that first waited
// for that lock was kept out for as long as the polls took it back at once
// (up to seconds on a loaded machine) while the source went on capturing.
TEST_F(AudioSourceTest, AStopEndsTheStreamOfAPollingThreadAtOnce) {
    for (const bool endpoint : {false, true}) {
        AudioSource source;
        ASSERT_TRUE(source.Init(context.Get(), endpoint ? Devices::GetDefaultAudioDevice(eRender) : nullptr));
        std::atomic<int> handedOut{0};
        std::atomic<bool> stopAsked{false};
        std::atomic<int> afterStop{0};
        std::atomic<bool> ended{false};
        std::thread poller([&] {
            // Bounded: 10 ms periods give a stream far shorter than this.
            for (int polls = 0; polls < 5000; ++polls) {
                const bool asked = stopAsked.load();
                nqs::NQSDataPtr item;
                const MediaResultCode answer = source.QueryOutput(&item);
                if (answer == MediaResult::EndOfStream) {
                    ended = true;
                    return;
                }
                if (!item) continue;
                ++handedOut;
                if (asked) ++afterStop;
            }
        });
        for (int waited = 0; waited < 5000 && handedOut.load() < 5; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_GE(handedOut.load(), 5) << endpoint;
        stopAsked = true;
        source.Stop();
        poller.join();
        EXPECT_TRUE(ended) << endpoint;
        // The poll that began between the flag above and the stop itself.
        EXPECT_LE(afterStop.load(), 1) << endpoint;
    }
}

// The loopback of the speakers: the tone in 10 ms packets with consecutive
// time stamps; muted, the same stamps with silence.
TEST_F(AudioSourceTest, LoopbackPacketsAndMute) {
    auto speakers = Devices::GetDefaultAudioDevice(eRender);
    ASSERT_TRUE(speakers);
    AudioSource source;
    ASSERT_TRUE(source.Init(context.Get(), speakers));
    int64_t end = -1;
    for (int i = 0; i < 30; ++i) {
        if (i == 15) source.Mute();
        nqs::NQSDataPtr item = Next(source);
        ASSERT_TRUE(item) << i;
        nqs::NQSAudioBuffer* a = item->AsAudioBuffer();
        EXPECT_EQ(a->GetSampleFormat(), nqs::kAudioFloat);
        EXPECT_EQ(a->GetSampleRate(), 48000);
        EXPECT_EQ(a->GetSampleCount(), 480) << i;
        EXPECT_EQ(item->GetDuration(), 100000);
        if (end != -1) {
            EXPECT_EQ(item->GetPts(), end) << i;
        }
        end = item->GetPts() + item->GetDuration();
        if (i < 15) {
            EXPECT_NEAR(Peak(a), 0.25, 0.01) << i;
        } else {
            EXPECT_EQ(Peak(a), 0.0) << i;
        }
    }
}

// An endpoint change that keeps the timeline: the first buffer after it is
// the silence from where the last one ended, in the new endpoint's format,
// and the packets go on from its end. A plain restart begins anew.
TEST_F(AudioSourceTest, AKeptTimelineFillsTheTimeTheChangeTook) {
    auto speakers = Devices::GetDefaultAudioDevice(eRender);
    ASSERT_TRUE(speakers);
    for (const bool kept : {true, false}) {
        AudioSource source;
        ASSERT_TRUE(source.Init(context.Get(), speakers));
        int64_t end = 0;
        for (int i = 0; i < 3; ++i) {
            nqs::NQSDataPtr item = Next(source);
            ASSERT_TRUE(item) << i;
            end = item->GetPts() + item->GetDuration();
        }
        if (kept) source.ContinueTimeline();
        source.Stop();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(source.Init(context.Get(), speakers));
        nqs::NQSDataPtr fill = Next(source);
        ASSERT_TRUE(fill) << kept;
        if (!kept) {
            EXPECT_GT(fill->GetPts(), end);
            EXPECT_NEAR(Peak(fill->AsAudioBuffer()), 0.25, 0.01) << "nothing covers the time of a plain restart";
            continue;
        }
        EXPECT_EQ(fill->GetPts(), end);
        EXPECT_GT(fill->GetDuration(), 0);
        EXPECT_EQ(fill->AsAudioBuffer()->GetSampleFormat(), nqs::kAudioFloat);
        EXPECT_EQ(fill->AsAudioBuffer()->GetSampleRate(), 48000);
        EXPECT_EQ(Peak(fill->AsAudioBuffer()), 0.0);
        nqs::NQSDataPtr next = Next(source);
        ASSERT_TRUE(next);
        EXPECT_GE(next->GetPts(), fill->GetPts() + fill->GetDuration());
        EXPECT_NEAR(Peak(next->AsAudioBuffer()), 0.25, 0.01) << "the endpoint's own packets follow";
    }
}

// A microphone switched off in the settings records silence.
TEST_F(AudioSourceTest, AMicrophoneSwitchedOffIsSilent) {
    const DWORD off = 0;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"AudioInputCaptureEnabled", &off));
    AudioSource source;
    ASSERT_TRUE(source.Init(context.Get(), Devices::GetDefaultAudioDevice(eCapture)));
    for (int i = 0; i < 5; ++i) {
        nqs::NQSDataPtr item = Next(source);
        ASSERT_TRUE(item);
        EXPECT_EQ(Peak(item->AsAudioBuffer()), 0.0);
    }
    // An endpoint that cannot be opened fails the start.
    std::ofstream(valtor::machine::MachineJsonPath())
        << R"({"audioEndpoints": [{"name": "Old", "flow": "capture", "format": "pcm", "bits": 24, "default": true}]})";
    AudioSource broken;
    EXPECT_FALSE(broken.Init(context.Get(), Devices::GetDefaultAudioDevice(eCapture)));
}

} // namespace

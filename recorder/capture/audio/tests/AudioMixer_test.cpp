#include "capture/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <vector>

#include "AudioTestContext.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "core/base/tests/TestRegistry.h"

namespace {

using Pipelines::AudioMixer;

TEST(AudioMixerGains, ByVolumeMicrophoneAndGate) {
    struct Case {
        float volume;
        bool enabled, gateClosed;
        float microphone, desktop;
    } cases[] = {
        {0.0f, true, false, 0.2f, 0.8f},  {1.0f, true, false, 0.8f, 0.2f}, {0.5f, true, false, 0.5f, 0.5f},
        {1.0f, false, false, 0.0f, 1.0f}, {1.0f, true, true, 0.0f, 0.2f},
    };
    for (const Case& c : cases) {
        const AudioMixer::Gains g = AudioMixer::GainsFor(c.volume, c.enabled, c.gateClosed);
        EXPECT_NEAR(g.microphone, c.microphone, 1e-6) << c.volume << c.enabled << c.gateClosed;
        EXPECT_NEAR(g.desktop, c.desktop, 1e-6) << c.volume << c.enabled << c.gateClosed;
    }
}

class AudioMixerTest : public testing::Test {
protected:
    // Settings an earlier test of the process wrote (a boost, push-to-talk)
    // are gone: the tests share the process's machine root.
    void SetUp() override { recordertest::ClearRecorderKeys(); }
    void TearDown() override { Core::ServiceLocator::Teardown(); }
    nqs::NQSDataPtr Buffer(int32_t n, int64_t pts, float left, float right) {
        return audiotest::PlanarBuffer(context.Get(), n, pts, left, right);
    }
    static std::vector<float> Left(const nqs::NQSDataPtr& item) {
        nqs::NQSAudioBuffer* b = item->AsAudioBuffer();
        const float* f = static_cast<const float*>(b->GetNative());
        return std::vector<float>(f, f + b->GetSampleCount());
    }
    static void Setting(const char16_t* name, DWORD value) {
        ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(name, &value));
    }
    nqs::NQSInterfacePtr_T<nqs::NQSContext> context = audiotest::MakeContext();
};

// Volume 1 with the microphone on: 0.2 of the desktop and 0.8 of the
// microphone; a microphone that runs out mid-buffer leaves the desktop
// buffer waiting at the same sample.
TEST_F(AudioMixerTest, MixesAcrossMicrophoneBuffersAndWaitsForMore) {
    Setting(u"AudioInputCaptureEnabled", 1);
    Setting(u"MicVolumeLevel", 100);
    AudioMixer mixer;
    nqs::NQSDataPtr out;
    EXPECT_EQ(mixer.SubmitInput(Buffer(4, 1000, 0.5f, -0.5f), 0), MediaResult::Ok);
    EXPECT_EQ(mixer.SubmitInput(Buffer(2, 1000, 0.25f, 0.25f), 1), MediaResult::Ok);
    EXPECT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Abort); // two samples still need a microphone
    EXPECT_FALSE(out);
    EXPECT_EQ(mixer.SubmitInput(Buffer(2, 1020, -0.25f, 0.0f), 1), MediaResult::Ok);
    ASSERT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Ok);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->GetPts(), 1000);
    const std::vector<float> left = Left(out);
    ASSERT_EQ(left.size(), 4u);
    EXPECT_NEAR(left[0], 0.2f * 0.5f + 0.8f * 0.25f, 1e-6);
    EXPECT_NEAR(left[1], 0.2f * 0.5f + 0.8f * 0.25f, 1e-6);
    EXPECT_NEAR(left[2], 0.2f * 0.5f - 0.8f * 0.25f, 1e-6);
    EXPECT_NEAR(left[3], 0.2f * 0.5f - 0.8f * 0.25f, 1e-6);
}

// Microphone buffers over before the desktop begins are dropped.
TEST_F(AudioMixerTest, EarlierMicrophoneBuffersAreDropped) {
    Setting(u"AudioInputCaptureEnabled", 1);
    Setting(u"MicVolumeLevel", 100);
    AudioMixer mixer;
    mixer.SubmitInput(Buffer(2, 0, 0.9f, 0.9f), 1); // ends at 20
    mixer.SubmitInput(Buffer(2, 20, 0.9f, 0.9f), 1); // ends at 40
    mixer.SubmitInput(Buffer(2, 40, 0.5f, 0.5f), 1); // ends at 60, past the desktop's start
    mixer.SubmitInput(Buffer(2, 45, 0.0f, 0.0f), 0);
    nqs::NQSDataPtr out;
    ASSERT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Ok);
    const std::vector<float> left = Left(out);
    EXPECT_NEAR(left[0], 0.8f * 0.5f, 1e-6); // the first microphone buffer that reaches the desktop's
}

// Boost 2 doubles; the mix is clamped to full scale. Without the microphone
// the desktop passes at gain 1.
TEST_F(AudioMixerTest, BoostIsClampedAndAnUntakenMixIsDropped) {
    Setting(u"AudioInputCaptureEnabled", 0);
    Setting(u"AudioBoostLevel", 200);
    AudioMixer mixer;
    EXPECT_EQ(mixer.SubmitInput(Buffer(2, 0, 0.75f, 0.25f), 1), MediaResult::Ok);
    EXPECT_EQ(mixer.SubmitInput(Buffer(1, 0, 0.75f, -0.75f), 0), MediaResult::Ok);
    // Nobody takes the first mix: the second waits 100 ms and is dropped.
    EXPECT_EQ(mixer.SubmitInput(Buffer(1, 10, 0.1f, 0.1f), 0), MediaResult::Abort);
    nqs::NQSDataPtr out;
    ASSERT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Ok);
    nqs::NQSAudioBuffer* b = out->AsAudioBuffer();
    const float* f = static_cast<const float*>(b->GetNative());
    EXPECT_EQ(f[0], 1.0f);
    EXPECT_EQ(f[1], -1.0f);
    mixer.Stop();
    EXPECT_EQ(mixer.QueryOutput(&out, 0), MediaResult::EndOfStream);
    EXPECT_EQ(mixer.SubmitInput(Buffer(1, 20, 0.1f, 0.1f), 0), MediaResult::Ok); // taken and dropped
    mixer.Start();
    EXPECT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Abort);
}

// An input stopped while a mix waits for the output (an endpoint change
// with the encoder behind) drops that mix and frees its place: the mixes
// after the restart reach the output.
TEST_F(AudioMixerTest, AMixDroppedByAStoppedInputFreesItsPlace) {
    Setting(u"AudioInputCaptureEnabled", 0);
    AudioMixer mixer;
    EXPECT_EQ(mixer.SubmitInput(Buffer(2, 0, 0.0f, 0.0f), 1), MediaResult::Ok);
    EXPECT_EQ(mixer.SubmitInput(Buffer(2, 0, 0.5f, 0.5f), 0), MediaResult::Ok); // waits, untaken
    EXPECT_EQ(mixer.StopInput(0), MediaResult::Ok);
    nqs::NQSDataPtr out;
    EXPECT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Abort); // the dropped mix is gone
    EXPECT_FALSE(out);
    for (int64_t pts : {100, 120}) {
        EXPECT_EQ(mixer.SubmitInput(Buffer(2, pts, 0.0f, 0.0f), 1), MediaResult::Ok);
        EXPECT_EQ(mixer.SubmitInput(Buffer(2, pts, 0.25f, 0.25f), 0), MediaResult::Ok) << pts;
        ASSERT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Ok) << pts;
        EXPECT_EQ(out->GetPts(), pts);
        EXPECT_NEAR(Left(out)[0], 0.25f, 1e-6);
    }
}

// Push-to-talk keeps the microphone silent until the first un-mute.
TEST_F(AudioMixerTest, PushToTalkGatesTheMicrophone) {
    Setting(u"AudioInputCaptureEnabled", 1);
    Setting(u"MicPushToTalkEnabled", 1);
    Setting(u"MicVolumeLevel", 0);
    AudioMixer mixer;
    nqs::NQSDataPtr out;
    mixer.SubmitInput(Buffer(1, 0, 1.0f, 1.0f), 1);
    mixer.SubmitInput(Buffer(1, 0, 0.5f, 0.5f), 0);
    ASSERT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Ok);
    EXPECT_NEAR(Left(out)[0], 0.8f * 0.5f, 1e-6);
    Core::EventArgs unmute{Core::DVR_EVENT_PUSHTOTALK_UNMUTE, 0, 0};
    mixer.OnEvent(&unmute);
    mixer.SubmitInput(Buffer(1, 10, 1.0f, 1.0f), 1);
    mixer.SubmitInput(Buffer(1, 10, 0.5f, 0.5f), 0);
    ASSERT_EQ(mixer.QueryOutput(&out, 0), MediaResult::Ok);
    EXPECT_NEAR(Left(out)[0], 0.8f * 0.5f + 0.2f, 1e-6);
}

} // namespace

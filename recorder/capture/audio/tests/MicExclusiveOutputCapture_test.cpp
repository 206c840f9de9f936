#include "capture/audio/MicExclusiveOutputCapture.h"

#include <gtest/gtest.h>

#include <vector>

#include "AudioTestContext.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RegistryAccess.h"
#include "core/base/tests/TestRegistry.h"

namespace {

using Pipelines::MicExclusiveOutputCapture;

TEST(MicExclusiveOutputCaptureGain, ByInputMicrophoneAndPushToTalk) {
    struct Case {
        int32_t input;
        bool enabled, pushToTalk, muted;
        float gain;
    } cases[] = {
        {0, false, true, true, 1.5f}, // the desktop is never silenced
        {1, true, false, true, 1.5f}, // push-to-talk off: muted plays no part
        {1, true, true, false, 1.5f}, // held open
        {1, true, true, true, 0.0f}, // held shut
        {1, false, false, false, 0.0f}, // microphone off
        {7, true, true, true, 0.0f}, // any index but 0 is the microphone
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MicExclusiveOutputCapture::GainOf(c.input, 1.5f, c.enabled, c.pushToTalk, c.muted), c.gain)
            << c.input << c.enabled << c.pushToTalk << c.muted;
    }
}

class MicExclusiveOutputCaptureTest : public testing::Test {
protected:
    // Settings an earlier test of the process wrote (a boost, push-to-talk)
    // are gone: the tests share the process's machine root.
    void SetUp() override { recordertest::ClearRecorderKeys(); }
    void TearDown() override { Core::ServiceLocator::Teardown(); }
    nqs::NQSDataPtr Buffer(int32_t n, int64_t pts, float left, float right) {
        return audiotest::PlanarBuffer(context.Get(), n, pts, left, right);
    }
    static std::vector<float> Samples(const nqs::NQSDataPtr& item) {
        nqs::NQSAudioBuffer* b = item->AsAudioBuffer();
        const float* f = static_cast<const float*>(b->GetNative());
        return std::vector<float>(f, f + 2 * b->GetSampleCount());
    }
    static void Setting(const char16_t* name, DWORD value) {
        ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(name, &value));
    }
    nqs::NQSInterfacePtr_T<nqs::NQSContext> context = audiotest::MakeContext();
};

// Each input comes out on its own output, unmixed and not clamped: boost
// 1.5 makes 0.8 of the desktop 1.2; a microphone that is off keeps its
// length and time but every sample is 0.
TEST_F(MicExclusiveOutputCaptureTest, TracksStayApartScaledByTheBoost) {
    Setting(u"AudioInputCaptureEnabled", 0);
    Setting(u"AudioBoostLevel", 150);
    MicExclusiveOutputCapture element;
    nqs::NQSDataPtr out;
    EXPECT_EQ(element.QueryOutput(&out, 0), MediaResult::Abort); // nothing yet, and no wait
    EXPECT_EQ(element.SubmitInput(Buffer(3, 500, 0.8f, -0.4f), 0), MediaResult::Ok);
    EXPECT_EQ(element.SubmitInput(Buffer(2, 480, 0.5f, 0.5f), 1), MediaResult::Ok);
    ASSERT_EQ(element.QueryOutput(&out, 1), MediaResult::Ok);
    EXPECT_EQ(out->GetPts(), 480);
    EXPECT_EQ(out->GetDuration(), 20);
    EXPECT_EQ(Samples(out), (std::vector<float>{0, 0, 0, 0}));
    ASSERT_EQ(element.QueryOutput(&out, 0), MediaResult::Ok);
    EXPECT_EQ(out->GetPts(), 500);
    const std::vector<float> desktop = Samples(out);
    ASSERT_EQ(desktop.size(), 6u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(desktop[i], 1.2f, 1e-6) << i;
        EXPECT_NEAR(desktop[3 + i], -0.6f, 1e-6) << i;
    }
    EXPECT_EQ(element.QueryOutput(&out, 0), MediaResult::Abort);
}

// Push-to-talk holds the microphone silent from the start until the first
// un-mute and again after each mute; the desktop plays throughout.
TEST_F(MicExclusiveOutputCaptureTest, PushToTalkSilencesOnlyTheMicrophone) {
    Setting(u"AudioInputCaptureEnabled", 1);
    Setting(u"MicPushToTalkEnabled", 1);
    MicExclusiveOutputCapture element;
    const Core::EventArgs unmute{Core::DVR_EVENT_PUSHTOTALK_UNMUTE, 0, 0};
    const Core::EventArgs mute{Core::DVR_EVENT_PUSHTOTALK_MUTE, 0, 0};
    const struct Step {
        const Core::EventArgs* event;
        float microphone;
    } steps[] = {{nullptr, 0.0f}, {&unmute, 0.5f}, {&mute, 0.0f}, {&unmute, 0.5f}};
    int64_t pts = 0;
    for (const Step& s : steps) {
        if (s.event) element.OnEvent(s.event);
        element.SubmitInput(Buffer(1, pts, 0.5f, 0.5f), 1);
        element.SubmitInput(Buffer(1, pts, 0.25f, 0.25f), 0);
        pts += 10;
        nqs::NQSDataPtr microphone, desktop;
        ASSERT_EQ(element.QueryOutput(&microphone, 1), MediaResult::Ok);
        ASSERT_EQ(element.QueryOutput(&desktop, 0), MediaResult::Ok);
        EXPECT_EQ(Samples(microphone)[0], s.microphone) << pts;
        EXPECT_EQ(Samples(desktop)[0], 0.25f) << pts;
    }
}

// An output nobody reads keeps everything until the inputs are reset; after
// Stop both outputs answer end of stream and input is dropped; the next
// Start begins with empty queues.
TEST_F(MicExclusiveOutputCaptureTest, ResetEmptiesTheQueuesAndStopEndsThem) {
    Setting(u"AudioInputCaptureEnabled", 1);
    MicExclusiveOutputCapture element;
    for (int i = 0; i < 50; ++i) element.SubmitInput(Buffer(4, i * 40, 0.1f, 0.1f), 1);
    nqs::NQSDataPtr out;
    ASSERT_EQ(element.QueryOutput(&out, 1), MediaResult::Ok);
    EXPECT_EQ(out->GetPts(), 0);
    EXPECT_EQ(element.StopInput(0), MediaResult::Ok);
    EXPECT_EQ(element.QueryOutput(&out, 1), MediaResult::Abort);

    element.SubmitInput(Buffer(4, 0, 0.1f, 0.1f), 0);
    element.Stop();
    EXPECT_EQ(element.QueryOutput(&out, 0), MediaResult::EndOfStream);
    EXPECT_EQ(element.QueryOutput(&out, 1), MediaResult::EndOfStream);
    EXPECT_EQ(element.SubmitInput(Buffer(4, 40, 0.1f, 0.1f), 1), MediaResult::Ok);
    element.Start();
    EXPECT_EQ(element.QueryOutput(&out, 0), MediaResult::Abort);
    EXPECT_EQ(element.QueryOutput(&out, 1), MediaResult::Abort);
    EXPECT_EQ(element.SubmitInput(nqs::NQSDataPtr(), 0), MediaResult::Ok);
    EXPECT_EQ(element.QueryOutput(&out, 0), MediaResult::Abort);
}

} // namespace

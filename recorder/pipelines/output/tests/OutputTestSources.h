#pragma once
// What the output tests feed their outputs with: numbered NV12 frames, a
// live-like sine tone and the AAC encoder the capture uses (44.1 kHz stereo),
// and the fixture they share.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "capture/encoder/EncoderElement.h"
#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/NQSFactoryHelper.h"
#include "pipelines/base/Pipeline.h"
#include "pipelines/base/PipelineElement.h"
#include "pipelines/base/Splitter.h"
#include "pipelines/output/OutputParameters.h"
#include "testsupport/TestSupport.h"

namespace outputtest {

constexpr int kToneRate = 44100;
constexpr int kFrameWidth = 640, kFrameHeight = 360, kFrameRate = 30;

// n NV12 frames whose first rows carry their number (16 blocks of 32 x 32).
// Given `endWhen`, the stream ends only once it holds, as a live capture
// ends only when it is stopped: an output's queue drops what it still holds
// when its input ends, so a test that needs every frame out waits for them.
// Given a pace, a frame comes every `paceMs` (a starved capture's few a
// second), and `made` counts the frames handed out.
class NumberedFrames final : public PipelineElement {
public:
    NumberedFrames(nqs::NQSContext* context, int count, std::function<bool()> endWhen = {}, int paceMs = 0,
                   std::atomic<int>* made = nullptr)
        : context_(context), count_(count), endWhen_(std::move(endWhen)), paceMs_(paceMs), made_(made) {}
    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override {
        if (next_ >= count_) return !endWhen_ || endWhen_() ? MediaResult::EndOfStream : MediaResult::Abort;
        if (paceMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(paceMs_));
        nqs::NQSSurface* s = nullptr;
        if (context_->AllocSurface(nqs::kMemoryHost, nqs::kSurfaceNV12, kFrameWidth, kFrameHeight, &s) != 0) return 1;
        auto* y = static_cast<uint8_t*>(s->GetPlaneAt(0)->GetNative());
        auto* uv = static_cast<uint8_t*>(s->GetPlaneAt(1)->GetNative());
        for (int row = 0; row < kFrameHeight; ++row) {
            for (int x = 0; x < kFrameWidth; ++x) {
                const bool code = row < 32 && x / 32 < 16;
                y[row * kFrameWidth + x] = code ? ((next_ >> (x / 32)) & 1 ? 235 : 16) : 100;
            }
        }
        std::fill(uv, uv + kFrameWidth * kFrameHeight / 2, 128);
        s->SetPts(next_ * 10000000LL / kFrameRate);
        s->SetDuration(10000000LL / kFrameRate);
        ++next_;
        *item = nqs::NQSDataPtr::Attach(s);
        if (made_) made_->store(next_);
        return MediaResult::Ok;
    }

private:
    nqs::NQSContext* context_;
    int count_;
    std::function<bool()> endWhen_;
    int paceMs_;
    std::atomic<int>* made_;
    int next_ = 0;
};

// A sine tone in 10 ms buffers. Like a live source it ends only when the
// capture stops (here: once `release` is set), as the end of one input
// closes the output's gate.
class Tone final : public PipelineElement {
public:
    Tone(nqs::NQSContext* context, int buffers, const std::atomic<bool>* release, double hz = 440)
        : context_(context), buffers_(buffers), release_(release), hz_(hz) {}
    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override {
        if (next_ >= buffers_) return release_->load() ? MediaResult::EndOfStream : MediaResult::Abort;
        nqs::NQSAudioBuffer* a = nullptr;
        if (context_->AllocAudioBuffer(nqs::kMemoryHost, nqs::kAudioFloatPlanar, 2, kToneRate, 441, &a) != 0) return 1;
        auto* f = static_cast<float*>(a->GetNative());
        for (int i = 0; i < 441; ++i) {
            f[i] = f[441 + i] = static_cast<float>(0.3 * std::sin(2 * M_PI * hz_ * (next_ * 441 + i) / kToneRate));
        }
        a->SetPts(next_ * 100000LL);
        a->SetDuration(100000);
        ++next_;
        *item = nqs::NQSDataPtr::Attach(a);
        return MediaResult::Ok;
    }

private:
    nqs::NQSContext* context_;
    int buffers_;
    int next_ = 0;
    const std::atomic<bool>* release_;
    double hz_;
};

// The capture's two chains as an output takes them: numbered frames
// through the video encoder and the tone through the audio encoder (when
// one is given), each into a splitter of one output.
struct CaptureChains {
    std::atomic<bool> release{false};
    // When set, the frames' end waits for it (see NumberedFrames).
    std::function<bool()> videoEndWhen;
    // The frames' pace and how many came so far (see NumberedFrames).
    int paceMs = 0;
    std::atomic<int> framesMade{0};
    Pipeline video, sound;
    std::shared_ptr<Splitter> videoSplit = std::make_shared<Splitter>(false, 1);
    std::shared_ptr<Splitter> audioSplit = std::make_shared<Splitter>(false, 1);

    // False when a link fails.
    bool Connect(nqs::NQSContext* context, int frames, std::shared_ptr<PipelineElement> encoder,
                 nqs::NQSComponent* audio) {
        bool linked =
            video.Connect(std::make_shared<NumberedFrames>(context, frames, videoEndWhen, paceMs, &framesMade), 1,
                          ConnectionMode::Queued) == 0 &&
            video.Connect(std::move(encoder), 4, ConnectionMode::Queued) == 0 &&
            video.Connect(videoSplit, 4, ConnectionMode::Queued) == 0;
        withSound = audio != nullptr;
        if (audio) {
            linked = linked &&
                     sound.Connect(std::make_shared<Tone>(context, 200, &release), 1, ConnectionMode::Queued) == 0 &&
                     sound.Connect(std::make_shared<NQSComponentElement>(audio), 4, ConnectionMode::Queued) == 0 &&
                     sound.Connect(audioSplit, 4, ConnectionMode::Queued) == 0;
        }
        return linked;
    }
    bool Start() { return (!withSound || sound.Start() == 0) && video.Start() == 0; }
    void Stop() {
        if (withSound) sound.Stop();
        video.Stop();
    }
    bool withSound = false;
};

// The numbers of every frame of a recorded file, in order, decoded by the
// ffmpeg program.
inline std::vector<int> DecodeFrameNumbers(const std::filesystem::path& file) {
    const std::string gray = valtor::test::CommandOutput("ffmpeg -v error -nostdin -i '" + file.string() +
                                                         "' -f rawvideo -pix_fmt gray -vsync passthrough -");
    const size_t frame = static_cast<size_t>(kFrameWidth) * kFrameHeight;
    std::vector<int> numbers;
    for (size_t at = 0; at + frame <= gray.size(); at += frame) {
        int number = 0;
        for (int bit = 0; bit < 16; ++bit) {
            if (static_cast<uint8_t>(gray[at + 16 * kFrameWidth + static_cast<size_t>(bit) * 32 + 16]) > 128) {
                number |= 1 << bit;
            }
        }
        numbers.push_back(number);
    }
    return numbers;
}

inline nqs::NQSInterfacePtr_T<nqs::NQSComponent> AacEncoder(nqs::NQSContext* context, int64_t rate) {
    nqs::NQSComponent* a = nullptr;
    EXPECT_EQ(LoadExternalComponent(context, u"nqs-component-ffmpeg64.dll", u"AudioEncoderFFMPEG", &a), 0);
    auto held = nqs::NQSInterfacePtr_T<nqs::NQSComponent>::Attach(a);
    if (!a) return held;
    MediaVariant v;
    for (auto [name, value] : std::initializer_list<std::pair<const char16_t*, int64_t>>{{u"CodecID", 86018},
                                                                                         {u"In_SampleRate", rate},
                                                                                         {u"In_Channels", 2},
                                                                                         {u"In_SampleFormat", 8},
                                                                                         {u"In_ChannelLayout", 3},
                                                                                         {u"Out_SampleRate", rate},
                                                                                         {u"Out_BitRate", 128000}}) {
        MediaVariant::AssignInt64(&v, value);
        a->SetProperty(name, v);
    }
    EXPECT_EQ(a->Init(0, 0, 0), MediaResult::Ok);
    return held;
}

// A media context, the capture parameters of a 640 x 360, 30 fps AVC
// recording at 2 Mbit/s, and an empty folder of the test's machine root.
class OutputTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(NQSFactoryHelper::Instance().Init(), MediaResult::Ok);
        ASSERT_EQ(NQSFactoryHelper::Instance().GetFactory()->CreateContext(&context), MediaResult::Ok);
        parameters.context = context;
        parameters.encoderConfig.codec = 1;
        parameters.encoderConfig.rateControl = 2;
        parameters.encoderConfig.width = kFrameWidth;
        parameters.encoderConfig.height = kFrameHeight;
        parameters.encoderConfig.frameRate = kFrameRate;
        parameters.encoderConfig.bitRate = 2000000;
        parameters.encoderConfig.preset = 1;
        folder = valtor::test::EmptyFolderInRoot("videos");
    }
    void TearDown() override {
        if (context) context->Release();
    }
    // The capture's video encoder made for the fixture's parameters; null
    // (the test failed) when it cannot be made. Its errors are the test's to
    // check, not the host's to post.
    std::shared_ptr<Pipelines::EncoderElement> VideoEncoder() {
        auto encoder = std::make_shared<Pipelines::EncoderElement>();
        encoder->SetErrorReport([](MediaResultCode) {});
        const MediaResultCode created = encoder->CreateEncoder(context, parameters.encoderConfig);
        EXPECT_EQ(created, MediaResult::Ok);
        return created == MediaResult::Ok ? encoder : nullptr;
    }
    // Bounded, with room for a loaded two-core machine encoding the chain.
    static bool WaitEnded(Pipeline& p) {
        for (int i = 0; i < 1800; ++i) {
            if (p.GetState() == PipelineState::Ended) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    nqs::NQSContext* context = nullptr;
    OutputParameters parameters;
    std::filesystem::path folder;
};

} // namespace outputtest

/*
 * Builds the recording chain that the muxer and ring buffer tests share. A test calls
 * MakeEncoders, then MakeMuxer, which reads its settings from the encoders, and then calls Init on
 * the muxer itself. Feed pushes frames and sound in step and lets Pump move finished packets on,
 * either to the inputs or, with hold set, into a list. Finish drains both encoders; Terminate on
 * the muxer and ReleaseInputs are left to the test.
 */
#pragma once
// An encoder pair feeding a muxer (or a component with the muxer's inputs):
// numbered NV12 frames into the AVC encoder, a tone into the AAC encoder,
// their packets handed to the component's inputs as the file output does.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "RuntimeLibraries.h"
#include "testsupport/TestSupport.h"

namespace mediatest {

constexpr const char16_t* kLibrary = u"nqs-component-ffmpeg64.dll";
constexpr int kWidth = 640, kHeight = 360, kFps = 30, kRate = 44100;

class MediaChain : public ::testing::Test {
protected:
    void SetUp() override {
        std::string problem;
        ASSERT_TRUE(rt.Load(&problem)) << problem;
        folder = valtor::test::EmptyFolderInRoot("videos");
    }
    // Releases the components but not the inputs, which a test gives back through ReleaseInputs.
    // The runtime is a member, so its context is released after this has run.
    void TearDown() override {
        for (nqs::NQSComponent* c : {video, audio, muxer}) {
            if (c) c->Release();
        }
    }
    void MakeEncoders() {
        ASSERT_EQ(rt.Create(u"NQSVideoEncoderHXE_AVC", &video), MediaResult::Ok);
        SetInt(video, u"QualityPreset", 1);
        SetPair(video, u"FrameRate", MediaVariant::kRate, kFps, 1);
        // One key frame every 30 frames, or every second. The tests count on frames 0, 30 and 60
        // being places where a file can start.
        SetInt(video, u"IDRPeriod", kFps);
        SetInt(video, u"TargetBitrate", 2000000);
        ASSERT_EQ(video->Init(nqs::kSurfaceNV12, kWidth, kHeight), MediaResult::Ok);
        ASSERT_EQ(rt.CreateFromLibrary(kLibrary, u"AudioEncoderFFMPEG", &audio), MediaResult::Ok);
        SetInt(audio, u"CodecID", 86018);
        // The same values go in under both prefixes, so the encoder's input and output formats
        // agree.
        for (const char16_t* p : {u"In_", u"Out_"}) {
            SetInt(audio, (std::u16string(p) + u"SampleRate").c_str(), kRate);
            SetInt(audio, (std::u16string(p) + u"Channels").c_str(), 2);
            SetInt(audio, (std::u16string(p) + u"SampleFormat").c_str(), 8);
            SetInt(audio, (std::u16string(p) + u"ChannelLayout").c_str(), 3);
        }
        SetInt(audio, u"Out_BitRate", 160000);
        ASSERT_EQ(audio->Init(0, 0, 0), MediaResult::Ok);
    }
    // The muxer's inputs told what the encoders report, as the file output does.
    // The ring buffer takes the same inputs and properties.
    void MakeMuxer(const std::filesystem::path& path, const char16_t* library = kLibrary,
                   const char16_t* id = u"MuxerFFMPEG") {
        // The encoders must be initialised by now, because the properties below are read from
        // them. The muxer is left without Init, so a test can still change its path or add
        // properties.
        ASSERT_EQ(rt.CreateFromLibrary(library, id, &muxer), MediaResult::Ok);
        nqs::NQSComponentEx* ex = muxer->AsComponentEx();
        ASSERT_NE(ex, nullptr);
        ASSERT_EQ(ex->GetInputCount(), 2);
        SetBool(muxer, u"EnableVideo", true);
        SetBool(muxer, u"EnableAudio", true);
        SetText(muxer, u"Path", path.u16string());
        for (int i = 0; i < 2; ++i) {
            nqs::NQSInput* in = nullptr;
            ASSERT_EQ(ex->GetInput(i, &in), MediaResult::Ok);
            // Input 0 is the video and input 1 the sound. The type is fixed: setting the opposite
            // value must be refused.
            EXPECT_EQ(GetInt(in, u"StreamType"), i);
            EXPECT_EQ(SetInt(in, u"StreamType", 1 - i), MediaResult::InvalidArgument);
            SetBool(in, u"Enabled", true);
            MediaVariant v;
            if (i == 0) {
                SetInt(in, u"CodecID", 28);
                SetInt(in, u"BitRate", GetInt(video, u"TargetBitrate"));
                for (const char16_t* name : {u"FrameSize", u"FrameRate", u"ExtraData"}) {
                    ASSERT_EQ(video->GetProperty(name, &v), MediaResult::Ok);
                    in->SetProperty(name, v);
                }
            } else {
                for (const char16_t* name : {u"CodecID", u"SampleRate", u"Channels", u"ChannelLayout", u"FrameSize",
                                             u"SampleFormat", u"BlockAlign", u"ExtraData", u"BitRate"}) {
                    // The encoder reports its stream under names with Out_, while the input takes
                    // them without it: Out_SampleRate becomes SampleRate. CodecID has no prefix on
                    // either side.
                    const std::u16string from =
                        std::u16string(name) == u"CodecID" ? name : u"Out_" + std::u16string(name);
                    ASSERT_EQ(audio->GetProperty(from.c_str(), &v), MediaResult::Ok) << nqs::ToUtf8(name);
                    in->SetProperty(name, v);
                }
            }
            // Keeps the reference from GetInput until ReleaseInputs.
            inputs[i] = in;
        }
    }
    void ReleaseInputs() {
        for (nqs::NQSInput*& in : inputs) {
            if (in) in->Release();
            in = nullptr;
        }
    }
    // Frames first..last-1 and the audio of the same span into the muxer.
    void Feed(int first, int last) {
        for (int n = first; n < last; ++n) {
            nqs::NQSSurface* s = NumberedSurface(rt.context, kWidth, kHeight, static_cast<uint32_t>(n));
            // Times count 10,000,000 units to the second. Multiplying before dividing keeps
            // rounding from adding up: frame 1 is at 333,333 and frame 30 at exactly 10,000,000.
            s->SetPts(n * 10000000LL / kFps);
            s->SetDuration(10000000LL / kFps);
            ASSERT_EQ(video->SubmitInput(s), MediaResult::Ok);
            s->Release();
            // Both ends come from the frame number, so neighbouring spans meet without gap or
            // overlap. Each frame has 1,470 samples: frame 2 covers 2,940 up to 4,410.
            const int a0 = n * kRate / kFps, a1 = (n + 1) * kRate / kFps;
            nqs::NQSAudioBuffer* tone = ToneBuffer(rt.context, kRate, a0, a1 - a0);
            ASSERT_EQ(audio->SubmitInput(tone), MediaResult::Ok);
            tone->Release();
            Pump();
        }
    }
    void Pump() {
        for (int i = 0; i < 2; ++i) {
            nqs::NQSComponent* from = i == 0 ? video : audio;
            nqs::NQSData* d = nullptr;
            while (from->QueryOutput(&d) == MediaResult::Ok && d) {
                if (hold) {
                    // The reference moves into the list; the test that set hold must release it.
                    held.emplace_back(i, d);
                } else {
                    // Packets timed before zero, such as the priming packet of the sound, are not
                    // muxed.
                    if (d->GetPts() >= 0) ASSERT_EQ(inputs[i]->SubmitInput(d), MediaResult::Ok);
                    d->Release();
                }
                d = nullptr;
            }
        }
    }
    void Finish() {
        // Both encoders are drained before the last Pump so that the packets they still hold come
        // out too.
        ASSERT_EQ(video->Drain(), MediaResult::Ok);
        ASSERT_EQ(audio->Drain(), MediaResult::Ok);
        Pump();
    }

    Runtime rt;
    std::filesystem::path folder;
    nqs::NQSComponent *video = nullptr, *audio = nullptr, *muxer = nullptr;
    nqs::NQSInput* inputs[2] = {};
    // Packets kept back instead of muxed, with their input.
    bool hold = false;
    std::vector<std::pair<int, nqs::NQSData*>> held;
};

} // namespace mediatest

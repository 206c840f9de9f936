/*
 * Runs real encoders into the FFmpeg muxer and judges the files from outside, with ffprobe for the
 * stream data and decoded frame numbers for the pictures. The tests cover a whole recording, a
 * copy taken while the file is still being written, two files from one muxer, and targets that
 * cannot be opened. The last two tests leave the muxer out: they feed the audio converter and the
 * audio encoder directly and check sample counts, times and signal level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "MediaChain.h"
#include "RuntimeLibraries.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace mediatest;
namespace fs = std::filesystem;

// 60 frames at 30 a second make the two seconds expected below. The file is read only after
// Terminate has finished it.
TEST_F(MediaChain, WritesAnMp4WithEveryFrameAndTheSound) {
    MakeEncoders();
    const fs::path path = folder / "capture.mp4";
    MakeMuxer(path);
    ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
    Feed(0, 60);
    Finish();
    ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
    ReleaseInputs();

    const std::string probe = Probe(path, "-count_frames");
    ASSERT_FALSE(probe.empty());
    EXPECT_EQ(ProbeValue(probe, "streams.stream.0.codec_name"), "h264");
    EXPECT_EQ(ProbeValue(probe, "streams.stream.0.width"), "640");
    EXPECT_EQ(ProbeValue(probe, "streams.stream.0.avg_frame_rate"), "30/1");
    EXPECT_EQ(ProbeValue(probe, "streams.stream.0.nb_read_frames"), "60");
    EXPECT_EQ(ProbeValue(probe, "streams.stream.1.codec_name"), "aac");
    EXPECT_EQ(ProbeValue(probe, "streams.stream.1.channels"), "2");
    EXPECT_EQ(ProbeValue(probe, "streams.stream.1.sample_rate"), "44100");
    EXPECT_NEAR(std::stod(ProbeValue(probe, "format.duration")), 2.0, 0.05);
    const std::vector<uint32_t> numbers = DecodeNumbers(path, kWidth, kHeight);
    ASSERT_EQ(numbers.size(), 60u);
    // Each picture carries its own number, so a lost, doubled or swapped frame shows up here even
    // when the total is right.
    for (uint32_t n = 0; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], n);
}

// A process killed while recording never terminates its muxer: what was
// written by then must still play.
TEST_F(MediaChain, AFileCutOffBeforeTheEndStillPlays) {
    MakeEncoders();
    const fs::path path = folder / "cut.mp4";
    MakeMuxer(path);
    ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
    Feed(0, 75);
    const fs::path cut = folder / "copy.mp4";
    // The copy is taken while the muxer is still writing, and so stands for the file a killed
    // process leaves. With key frames at 0, 30 and 60, the 75 frames fed hold at least one
    // complete stretch of 30.
    fs::copy_file(path, cut);
    Finish();
    ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
    ReleaseInputs();
    const std::vector<uint32_t> numbers = DecodeNumbers(cut, kWidth, kHeight);
    ASSERT_GE(numbers.size(), 30u); // at least the fragments closed by the key frames so far
    for (uint32_t n = 0; n < numbers.size(); ++n) EXPECT_EQ(numbers[n], n);
    EXPECT_FALSE(Probe(cut).empty());
}

TEST_F(MediaChain, TerminateEndsOneFileAndInitStartsTheNext) {
    MakeEncoders();
    MakeMuxer(folder / "first.mp4");
    // Packets are collected first and muxed afterwards, so the test can pick the exact packet at
    // which the files change.
    hold = true;
    Feed(0, 60);
    Finish();
    // Frame 30 starts the second file: its IDR period is 30 frames.
    const int64_t split = 30 * 10000000LL / kFps;
    ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
    for (auto& [input, item] : held) {
        // Only a video packet may trigger the change. Feed computes its times with the same
        // formula, so the comparison is exact: both give 10,000,000.
        if (input == 0 && item->GetPts() == split) {
            ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
            // Between Terminate and Init an input takes nothing. The same packet is offered again
            // below, once the second file is open, and becomes its first frame.
            EXPECT_EQ(inputs[0]->SubmitInput(item), MediaResult::NotInitialized);
            SetText(muxer, u"Path", (folder / "second.mp4").u16string());
            ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
        }
        if (item->GetPts() >= 0) EXPECT_EQ(inputs[input]->SubmitInput(item), MediaResult::Ok);
        // Gives back the reference that Pump left in the list.
        item->Release();
    }
    ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
    ReleaseInputs();
    const std::vector<uint32_t> first = DecodeNumbers(folder / "first.mp4", kWidth, kHeight);
    ASSERT_EQ(first.size(), 30u);
    EXPECT_EQ(first.front(), 0u);
    const std::vector<uint32_t> second = DecodeNumbers(folder / "second.mp4", kWidth, kHeight);
    ASSERT_EQ(second.size(), 30u);
    EXPECT_EQ(second.front(), 30u);
    EXPECT_EQ(second.back(), 59u);
}

// A folder without write permission and a folder that does not exist both fail when the file is
// opened, whereas an empty path is rejected as an argument. Root is not bound by permission bits,
// so the first check is skipped for it. The permissions are restored at the end so that the folder
// can be emptied again.
TEST_F(MediaChain, InitFailsWithoutAWritableTarget) {
    MakeEncoders();
    const fs::path locked = folder / "locked";
    fs::create_directories(locked);
    ::chmod(locked.c_str(), 0500);
    MakeMuxer(locked / "capture.mp4");
    if (::geteuid() != 0) EXPECT_EQ(muxer->Init(0, 0, 0), MediaResult::Failed);
    SetText(muxer, u"Path", (folder / "missing" / "capture.mp4").u16string());
    EXPECT_EQ(muxer->Init(0, 0, 0), MediaResult::Failed);
    SetText(muxer, u"Path", u"");
    EXPECT_EQ(muxer->Init(0, 0, 0), MediaResult::InvalidArgument);
    ReleaseInputs();
    ::chmod(locked.c_str(), 0700);
}

TEST_F(MediaChain, AudioConverterResamplesToThePlanarFormat) {
    nqs::NQSComponent* conv = nullptr;
    ASSERT_EQ(rt.CreateFromLibrary(kLibrary, u"AudioConverterFFMPEG", &conv), MediaResult::Ok);
    EXPECT_EQ(conv->Init(0, 0, 0), MediaResult::InvalidArgument); // nothing told yet
    SetInt(conv, u"In_SampleRate", 48000);
    SetInt(conv, u"In_Channels", 2);
    SetInt(conv, u"In_SampleFormat", 1);
    SetInt(conv, u"Out_SampleRate", 44100);
    SetInt(conv, u"Out_Channels", 2);
    SetInt(conv, u"Out_SampleFormat", 8);
    ASSERT_EQ(conv->Init(0, 0, 0), MediaResult::Ok);
    int64_t produced = 0, lastPts = -1;
    double energy = 0;
    // Fetches what the converter has ready, checking that the times rise strictly, and adds up
    // sample count and energy for the totals at the end.
    auto take = [&] {
        nqs::NQSData* d = nullptr;
        while (conv->QueryOutput(&d) == MediaResult::Ok && d) {
            nqs::NQSAudioBuffer* a = d->AsAudioBuffer();
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->GetSampleFormat(), 8);
            EXPECT_EQ(a->GetSampleRate(), 44100);
            EXPECT_GT(d->GetPts(), lastPts);
            lastPts = d->GetPts();
            const auto* f = static_cast<const float*>(a->GetNative());
            // In the planar layout the second channel starts after all samples of the first, hence
            // the offset of one sample count.
            for (int i = 0; i < a->GetSampleCount(); ++i)
                energy += f[a->GetSampleCount() + i] * f[a->GetSampleCount() + i];
            produced += a->GetSampleCount();
            d->Release();
            d = nullptr;
        }
    };
    for (int b = 0; b < 100; ++b) { // one second in 10 ms packets
        nqs::NQSAudioBuffer* in = nullptr;
        ASSERT_EQ(rt.context->AllocAudioBuffer(nqs::kMemoryHost, 1, 2, 48000, 480, &in), MediaResult::Ok);
        auto* s = static_cast<int16_t*>(in->GetNative());
        for (int i = 0; i < 480; ++i) {
            // The phase runs on across packets through b * 480 + i. The peak of 16,384 is half of
            // full scale, so the level expected at the end is 0.5 / sqrt(2), about 0.354.
            s[2 * i] = s[2 * i + 1] = static_cast<int16_t>(16384 * std::sin(2 * M_PI * 1000.0 * (b * 480 + i) / 48000));
        }
        // 480 samples at 48,000 Hz last 10 ms, which is 100,000 time units.
        in->SetPts(b * 100000LL);
        ASSERT_EQ(conv->SubmitInput(in), MediaResult::Ok);
        in->Release();
        take();
    }
    // Draining brings out the samples the resampler still holds; they belong to the 44,100
    // expected.
    ASSERT_EQ(conv->Drain(), MediaResult::Ok);
    take();
    nqs::NQSData* d = nullptr;
    EXPECT_EQ(conv->QueryOutput(&d), MediaResult::EndOfStream);
    EXPECT_NEAR(static_cast<double>(produced), 44100.0, 64.0);
    EXPECT_NEAR(std::sqrt(energy / static_cast<double>(produced)), 0.5 / std::sqrt(2.0), 0.01); // the right channel too
    conv->Release();
}

TEST_F(MediaChain, AudioEncoderReportsItsStreamAndTimesItsPackets) {
    MakeEncoders();
    EXPECT_EQ(GetInt(audio, u"Out_FrameSize"), 1024);
    EXPECT_EQ(GetInt(audio, u"CodecID"), 86018);
    int64_t count = 0, last = INT64_MIN;
    for (int b = 0; b < 50; ++b) {
        nqs::NQSAudioBuffer* tone = ToneBuffer(rt.context, kRate, b * 441, 441);
        // Replaces the time set by ToneBuffer so that the stream starts at two seconds. This shows
        // that packet times follow the input and not a count from zero.
        tone->SetPts(20000000LL + b * 100000LL);
        ASSERT_EQ(audio->SubmitInput(tone), MediaResult::Ok);
        tone->Release();
    }
    ASSERT_EQ(audio->Drain(), MediaResult::Ok);
    nqs::NQSData* d = nullptr;
    MediaResultCode r;
    while ((r = audio->QueryOutput(&d)) == MediaResult::Ok && d) {
        EXPECT_GT(d->GetPts(), last);
        if (count == 1) EXPECT_NEAR(static_cast<double>(d->GetPts()), 20000000.0, 1.0); // after the priming packet
        last = d->GetPts();
        // 1,024 samples at 44,100 Hz last about 232,200 units; one unit of rounding is allowed.
        EXPECT_NEAR(static_cast<double>(d->GetDuration()), 1024.0 * 10000000 / kRate, 1.0);
        ++count;
        d->Release();
        d = nullptr;
    }
    EXPECT_EQ(r, MediaResult::EndOfStream);
    EXPECT_GE(count, 22); // 22,050 samples in frames of 1,024, plus priming
    nqs::NQSAudioBuffer* wrong = nullptr;
    ASSERT_EQ(rt.context->AllocAudioBuffer(nqs::kMemoryHost, 1, 2, kRate, 10, &wrong), MediaResult::Ok);
    // The encoder has been drained by now, and this buffer has sample format 1 where the encoder
    // was set up with 8.
    EXPECT_EQ(audio->SubmitInput(wrong), MediaResult::WrongState);
    wrong->Release();
}

} // namespace

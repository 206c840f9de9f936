/*
 * Feeds numbered frames and a tone through encoders into the instant-replay output, saves its
 * buffer and reads the clips back with ffprobe and a decoder. The numbers decoded from the
 * pictures tell which stretch of the stream a clip holds. The fixture plants an old cache folder
 * before it makes the output, and Run builds both chains and waits until they have ended. Files
 * are looked at only after WaitForSaves, which has to follow SaveRingBuffer. The last test checks
 * file naming alone and needs no chain.
 */
#include "pipelines/output/InstantReplayOutputPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>

#include <windows.h>

#include "OutputTestSources.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/WideText.h"
#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/Splitter.h"
#include "pipelines/output/MicInstantReplayOutputPipeline.h"
#include "testsupport/TestSupport.h"
#include "testsupport/WaitFor.h"

namespace {

namespace fs = std::filesystem;
using outputtest::NumberedFrames;

// The host's path of one the pipeline made ('\\' separating as '/' does).
fs::path HostPath(const std::u16string& path) {
    std::string text = Core::ToUtf8(path);
    // Where only '/' separates, a backslash is an ordinary character: the whole path would be one
    // component, and parent_path and filename would not give the folder and its name.
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}
using outputtest::Tone;

// The capture chain (frames, encoder, splitter; tone, AAC, splitter) into
// the instant-replay output, which keeps one second of it.
class InstantReplayOutput : public outputtest::OutputTest {
protected:
    void SetUp() override {
        OutputTest::SetUp();
        captureFolder = fs::path(Core::ToUtf8(Core::ServiceLocator::GetConfigurations()->GetCaptureFileOutput()));
        // The old folder has to exist before the output is made, because the first test expects it
        // gone before it calls anything on the output. It holds a file, so removing it takes more
        // than deleting an empty folder.
        fs::create_directories(captureFolder / "replay_cache" / "{left-over}");
        std::ofstream(captureFolder / "replay_cache" / "{left-over}" / "out.mp4") << "old";
        output = std::make_unique<InstantReplayOutputPipeline>();
    }
    // Also runs after a failed assertion has left a test midway with its chains still going. The
    // two feeding pipelines stop before the output they push into, and all three before the base
    // class's own teardown.
    void TearDown() override {
        if (output) {
            sound.Stop();
            video.Stop();
            output->Stop();
            output.reset();
        }
        OutputTest::TearDown();
    }
    // Frames 0..frames-1 through the chain with the output open.
    void Run(int frames) {
        const auto encoder = VideoEncoder();
        ASSERT_TRUE(encoder);
        audio = outputtest::AacEncoder(context, outputtest::kToneRate);
        ASSERT_EQ(output->Configure(parameters, Core::OutputTarget{}, encoder, audio), MediaResult::Ok);
        auto videoSplit = std::make_shared<Splitter>(false, 1);
        auto audioSplit = std::make_shared<Splitter>(false, 1);
        ASSERT_EQ(video.Connect(std::make_shared<NumberedFrames>(context, frames), 1, ConnectionMode::Queued), 0);
        ASSERT_EQ(video.Connect(encoder, 4, ConnectionMode::Queued), 0);
        ASSERT_EQ(video.Connect(videoSplit, 4, ConnectionMode::Queued), 0);
        // The tone's length follows the picture count: at 30 frames a second, 90 frames are three
        // seconds and give 90 * 100 / 30 = 300 blocks of 10 ms.
        ASSERT_EQ(sound.Connect(std::make_shared<Tone>(context, frames * 100 / outputtest::kFrameRate, &release), 1,
                                ConnectionMode::Queued),
                  0);
        ASSERT_EQ(sound.Connect(std::make_shared<NQSComponentElement>(audio.Get()), 4, ConnectionMode::Queued), 0);
        ASSERT_EQ(sound.Connect(audioSplit, 4, ConnectionMode::Queued), 0);
        ASSERT_EQ(output->ConnectInputs(videoSplit, 0, audioSplit, 0), MediaResult::Ok);
        // The output opens before either chain starts, so frame 0 is already offered to an open
        // output. Opened later, it would miss an unknown number of frames and the exact numbers
        // the tests expect would not hold.
        ASSERT_EQ(output->StartOutput(), MediaResult::Ok);
        output->SetDuration(1);
        ASSERT_TRUE(output->IsOutputActive());
        ASSERT_EQ(sound.Start(), 0);
        ASSERT_EQ(video.Start(), 0);
        ASSERT_TRUE(WaitEnded(video));
        // Set only once the video chain has ended; the wait for the output that follows then
        // covers both of its inputs.
        release = true;
        ASSERT_TRUE(WaitEnded(*output));
    }

    fs::path captureFolder;
    std::unique_ptr<InstantReplayOutputPipeline> output;
    nqs::NQSInterfacePtr_T<nqs::NQSComponent> audio;
    Pipeline video, sound;
    std::atomic<bool> release{false};
};

TEST_F(InstantReplayOutput, ASaveWritesTheLastSecondsAndBufferingGoesOnInANewFolder) {
    // What an earlier run left is gone; the folder stays.
    EXPECT_FALSE(fs::exists(captureFolder / "replay_cache" / "{left-over}"));
    // Three seconds of pictures for a buffer of one, so two thirds of them must have been
    // discarded by the time of the save.
    Run(90);
    const fs::path first = HostPath(output->GetCacheFolder());
    EXPECT_EQ(first.parent_path(), captureFolder / "replay_cache");
    EXPECT_EQ(first.filename().string().size(), 38u) << first;
    const DWORD attributes = GetFileAttributesW((captureFolder / "replay_cache").u16string().c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_HIDDEN, 0u) << "the replay folder is hidden";

    const fs::path clip = folder / "Replay_01.mp4";
    output->SaveRingBuffer(clip.u16string());
    ASSERT_TRUE(InstantReplayOutputPipeline::WaitForSaves(60000));
    // The save takes the folder it was buffering in with it; the next lines check that the output
    // stays open and goes on in another one.
    EXPECT_FALSE(fs::exists(first));
    const fs::path second = HostPath(output->GetCacheFolder());
    EXPECT_NE(second, first);
    EXPECT_TRUE(fs::is_directory(second));
    EXPECT_TRUE(output->IsOutputActive());

    const std::string probe =
        valtor::test::CommandOutput("ffprobe -v error -of flat -show_streams -show_format '" + clip.string() + "'");
    EXPECT_NE(probe.find("streams.stream.0.codec_name=\"h264\""), std::string::npos) << probe;
    EXPECT_NE(probe.find("streams.stream.1.codec_name=\"aac\""), std::string::npos) << probe;
    // AAC sound comes in whole frames that need not end where a picture does, so the length may
    // miss one second by a little.
    EXPECT_NEAR(valtor::test::FlatField(probe, "format.duration"), 1.0, 0.1) << probe;
    const std::vector<int> numbers = outputtest::DecodeFrameNumbers(clip);
    // Of frames 0 to 89 the last second is 60 to 89, thirty pictures. A clip can only be decoded
    // from a key frame on, so the exact start at 60 also relies on the encoder having put one
    // there.
    ASSERT_EQ(numbers.size(), 30u);
    for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], static_cast<int>(60 + i));

    // Ending the buffer keeps no clip, closes the output and leaves no folder.
    output->SaveRingBuffer(u"");
    ASSERT_TRUE(InstantReplayOutputPipeline::WaitForSaves(60000));
    EXPECT_FALSE(output->IsOutputActive());
    EXPECT_FALSE(fs::exists(second));
    // The output is closed already; stopping it again still answers Ok.
    EXPECT_EQ(output->StopOutput(), MediaResult::Ok);
    EXPECT_TRUE(output->GetCacheFolder().empty());
    EXPECT_TRUE(fs::is_empty(captureFolder / "replay_cache"));
}

// A starved chain's key frames, a period of frames apart, come seconds
// apart; instant replay opened between two of them, and the buffer begun
// anew by a save, still keep the pictures from their opening on: each clip
// starts at the first frame after its buffer opened.
TEST_F(InstantReplayOutput, EachBufferOfASlowChainKeepsItsFirstPicture) {
    // The chain makes 24 frames, one every 150 ms. Opening after 4 and saving after 12 leaves each
    // of the two buffers several frames of its own.
    constexpr int kFrames = 24, kOpenAt = 4, kSaveAt = 12;
    const auto encoder = VideoEncoder();
    ASSERT_TRUE(encoder);
    ASSERT_EQ(output->Configure(parameters, Core::OutputTarget{}, encoder, {}), MediaResult::Ok);
    // Built here and not with Run, which opens the output before the first frame and waits for the
    // end; this test has to open and save while frames are being made.
    outputtest::CaptureChains chains;
    chains.paceMs = 150;
    ASSERT_TRUE(chains.Connect(context, kFrames, encoder, nullptr));
    ASSERT_EQ(output->ConnectInputs(chains.videoSplit, 0, nullptr, 0), MediaResult::Ok);
    ASSERT_TRUE(chains.Start());
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return chains.framesMade >= kOpenAt; }));
    ASSERT_EQ(output->StartOutput(), MediaResult::Ok);
    // Read after StartOutput has returned, which makes it an upper bound. With 5 frames made,
    // numbers 0 to 4 exist and frame 5 is the first that surely comes after the opening, so the
    // clip may start at 5 or earlier but not later.
    const int madeAtOpen = chains.framesMade;
    ASSERT_TRUE(valtor::test::WaitFor(20000, [&] { return chains.framesMade >= kSaveAt; }));
    const fs::path first = folder / "Replay_01.mp4", second = folder / "Replay_02.mp4";
    output->SaveRingBuffer(first.u16string());
    // The same bound for the second buffer, hence read after the save call and not before it.
    const int madeAtSave = chains.framesMade;
    // The second save waits for both ends, so that the frames the encoder still held are in the
    // buffer as well.
    ASSERT_TRUE(WaitEnded(chains.video));
    ASSERT_TRUE(WaitEnded(*output));
    output->SaveRingBuffer(second.u16string());
    // One wait covers both saves.
    ASSERT_TRUE(InstantReplayOutputPipeline::WaitForSaves(60000));
    chains.Stop();

    struct Clip {
        fs::path file;
        int openedAt;
    };
    for (const Clip& clip : {Clip{first, madeAtOpen}, Clip{second, madeAtSave}}) {
        SCOPED_TRACE(clip.file.filename().string());
        const std::vector<int> numbers = outputtest::DecodeFrameNumbers(clip.file);
        ASSERT_FALSE(numbers.empty()) << "no picture in the clip";
        EXPECT_LE(numbers.front(), clip.openedAt);
        // Each picture must follow the one before it by exactly one: a gap would mean a frame lost
        // after the clip's start.
        for (size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], numbers.front() + static_cast<int>(i));
    }
    // Frame 23, the last one made, has to be in the second clip.
    EXPECT_EQ(outputtest::DecodeFrameNumbers(second).back(), kFrames - 1);
}

// A clip name already taken: the clip is lost (logged), the other file
// stays as it was and the cache folder goes.
TEST_F(InstantReplayOutput, AClipNameAlreadyTakenKeepsTheOtherFile) {
    // 40 frames are a third of a second more than the buffer keeps, so there is a full clip to
    // save.
    Run(40);
    const fs::path cache = HostPath(output->GetCacheFolder());
    const fs::path clip = folder / "Replay_01.mp4";
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the save meets it.
    std::ofstream(clip) << "someone else's";
    output->SaveRingBuffer(clip.u16string());
    ASSERT_TRUE(InstantReplayOutputPipeline::WaitForSaves(60000));
    std::ifstream kept(clip);
    std::string text;
    // The old content is a single line without a line end, so a clip written over it or after it
    // would change what is read here.
    std::getline(kept, text);
    EXPECT_EQ(text, "someone else's");
    EXPECT_FALSE(fs::exists(cache));
}

TEST(MicInstantReplayOutput, TheMicrophoneFileTakesTheClipsNameWithM4a) {
    struct Case {
        const char16_t* clip;
        const char16_t* microphone;
    };
    // The second case has ".mp4" in a folder name too, and only the file's own ending changes. A
    // clip with another ending keeps its name as it is.
    for (const Case c :
         {Case{u"C:\\v\\Replay_01.mp4", u"C:\\v\\Replay_01.m4a"},
          Case{u"C:\\v.mp4\\Replay.mp4", u"C:\\v.mp4\\Replay.m4a"}, Case{u"C:\\v\\Replay.mkv", u"C:\\v\\Replay.mkv"}}) {
        EXPECT_EQ(MicInstantReplayOutputPipeline::MicrophoneFileName(c.clip), c.microphone);
    }
}

} // namespace

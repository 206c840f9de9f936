/*
 * Tests the component that keeps the last seconds of packets on disk and writes them as a clip
 * when it is terminated. It takes the muxer's place in the shared chain, so the same encoders and
 * inputs feed it, with a scratch folder and a duration as extra settings. The clip tests compare
 * decoded frame numbers with the key frame at which the clip should begin. The last test drives
 * the packet store by itself, without encoders.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MediaChain.h"
#include "RuntimeLibraries.h"
#include "ringbuffer/PacketSpool.h"
#include "testsupport/TestSupport.h"

namespace {

using namespace mediatest;
namespace fs = std::filesystem;

constexpr const char16_t* kRingLibrary = u"nqs-component-ring-buffer64.dll";

class RingBufferClip : public MediaChain {
protected:
    // Leaves out Init, so that the caller decides when buffering begins.
    void MakeRing(int64_t seconds) {
        MakeEncoders();
        MakeMuxer(folder / "out.mp4", kRingLibrary, u"RingBuffer");
        scratch = folder / "temp";
        ASSERT_EQ(SetText(muxer, u"TempPath", scratch.u16string()), MediaResult::Ok);
        ASSERT_EQ(SetInt(muxer, u"Duration", seconds), MediaResult::Ok);
    }
    fs::path scratch;
};

// Three seconds of frames with a key frame every second: the clip starts at
// the key frame from which the asked seconds are covered, at time 0.
TEST_F(RingBufferClip, KeepsTheLastSecondsFromAKeyFrame) {
    struct Case {
        int64_t first, changedTo, firstFrame;
    };
    // Key frames lie at 0, 1 and 2 seconds and the recording ends at 3. Two seconds therefore
    // start at frame 30 and one second at frame 60, while 15 seconds exceed the recording and keep
    // it whole. The second case buffers with 15 and is cut to 1 just before saving.
    for (const Case c : {Case{15, 15, 0}, Case{15, 1, 60}, Case{2, 2, 30}, Case{1, 1, 60}}) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.changedTo));
        // SetUp empties the folder only once per test; each round needs it empty again.
        folder = valtor::test::EmptyFolderInRoot("videos");
        MakeRing(c.first);
        ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
        Feed(0, 90);
        Finish();
        EXPECT_FALSE(fs::is_empty(scratch)) << "the packets are kept on disk";
        // A shorter duration trims at once, before the save.
        ASSERT_EQ(SetInt(muxer, u"Duration", c.changedTo), MediaResult::Ok);
        ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
        EXPECT_FALSE(fs::exists(scratch));
        const fs::path clip = folder / "out.mp4";
        const std::string probe = Probe(clip);
        ASSERT_FALSE(probe.empty());
        EXPECT_EQ(ProbeValue(probe, "streams.stream.0.codec_name"), "h264");
        EXPECT_EQ(ProbeValue(probe, "streams.stream.1.codec_name"), "aac");
        EXPECT_NEAR(std::stod(ProbeValue(probe, "format.duration")), (90 - c.firstFrame) / double(kFps), 0.1);
        // Times are shifted to the start of the clip: a clip that begins at frame 60 still starts
        // at 0 and not at 2 seconds.
        EXPECT_NEAR(std::stod(ProbeValue(probe, "streams.stream.0.start_time")), 0.0, 0.01);
        const std::vector<uint32_t> numbers = DecodeNumbers(clip, kWidth, kHeight);
        ASSERT_EQ(numbers.size(), static_cast<size_t>(90 - c.firstFrame));
        for (size_t i = 0; i < numbers.size(); ++i) ASSERT_EQ(numbers[i], c.firstFrame + i);
        ReleaseInputs();
        // Going through std::ref sets the members themselves to null. The next round creates new
        // components, and TearDown then does not release the last ones twice.
        for (nqs::NQSComponent*& component : {std::ref(video), std::ref(audio), std::ref(muxer)}) {
            component->Release();
            component = nullptr;
        }
    }
}

TEST_F(RingBufferClip, BuffersAfreshAfterEachTerminateAndRefusesWithoutAScratchFolder) {
    MakeEncoders();
    MakeMuxer(folder / "out.mp4", kRingLibrary, u"RingBuffer");
    // No scratch folder has been set yet.
    EXPECT_EQ(muxer->Init(0, 0, 0), MediaResult::InvalidArgument);
    // A null packet is accepted without effect on the result, even before Init.
    EXPECT_EQ(inputs[0]->SubmitInput(nullptr), MediaResult::Ok);
    scratch = folder / "temp";
    ASSERT_EQ(SetText(muxer, u"TempPath", scratch.u16string()), MediaResult::Ok);
    ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
    // Nothing kept: nothing written.
    ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
    // Frames offered between two buffers are refused; the next buffer
    // starts at the next key frame.
    hold = true;
    Feed(0, 60);
    Finish();
    hold = false;
    bool started = false;
    for (auto& [input, item] : held) {
        // Buffering starts at frame 20, in the middle of a group. Frames 20 to 29 are accepted but
        // cannot start a clip, so it runs from key frame 30 to 59, which is 30 frames.
        if (item->GetPts() == 10000000LL * 20 / kFps && input == 0) {
            ASSERT_EQ(muxer->Init(0, 0, 0), MediaResult::Ok);
            started = true;
        }
        const MediaResultCode r = inputs[input]->SubmitInput(item);
        EXPECT_EQ(r, started ? MediaResult::Ok : MediaResult::NotInitialized);
        item->Release();
    }
    held.clear();
    ASSERT_EQ(muxer->Terminate(), MediaResult::Ok);
    const std::vector<uint32_t> numbers = DecodeNumbers(folder / "out.mp4", kWidth, kHeight);
    ASSERT_EQ(numbers.size(), 30u);
    EXPECT_EQ(numbers.front(), 30u);
    ReleaseInputs();
}

TEST(PacketSpool, SegmentsGoOnceNothingInThemIsKept) {
    const fs::path folder = valtor::test::EmptyFolderInRoot("spool") / "temp";
    mediart::PacketSpool spool(100);
    ASSERT_TRUE(spool.Open(folder.string()));
    std::vector<mediart::PacketSpool::Place> places;
    for (uint8_t i = 0; i < 10; ++i) {
        // Each packet is filled with its own index, so the bytes read back tell which packet they
        // came from.
        const std::vector<uint8_t> bytes(60, i);
        mediart::PacketSpool::Place place;
        ASSERT_TRUE(spool.Append(bytes.data(), 60, &place));
        places.push_back(place);
    }
    // 60 bytes fit once in a segment of 100; a packet larger than a segment
    // still gets one of its own.
    EXPECT_EQ(spool.SegmentCount(), 10u);
    mediart::PacketSpool::Place large;
    const std::vector<uint8_t> big(250, 0xEE);
    ASSERT_TRUE(spool.Append(big.data(), 250, &large));
    // Segments 0 to 6 go; 7, 8, 9 and the large one remain, which makes four.
    spool.DropBefore(places[7].segment);
    EXPECT_EQ(spool.SegmentCount(), 4u);
    std::vector<uint8_t> read;
    EXPECT_FALSE(spool.Read(places[6], &read));
    ASSERT_TRUE(spool.Read(places[7], &read));
    EXPECT_EQ(read, std::vector<uint8_t>(60, 7));
    ASSERT_TRUE(spool.Read(large, &read));
    EXPECT_EQ(read, big);
    // Shifted by one byte at the same size, this place ends one byte past the stored packet and
    // must be refused.
    EXPECT_FALSE(spool.Read({large.segment, large.offset + 1, large.size}, &read));
    // Closing removes the scratch folder as well.
    spool.Close();
    EXPECT_FALSE(fs::exists(folder));
}

} // namespace

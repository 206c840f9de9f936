/*
 * Drives the gate in front of a muxer, the ring buffer and the tracked queue directly with small
 * hand-made packets, so that each time stamp and refusal is exact and no encoder is needed. Gate
 * and ring buffer push into a FakeMuxer, whose record the tests compare, while the gate's error
 * reports collect in a vector. The definitions FakeMuxer.h leaves open are here too, among them
 * the key test, which is the gate's own.
 */
#include "pipelines/output/NQSComponentExElement.h"

#include <gtest/gtest.h>
#include <thread>

#include "FakeMuxer.h"
#include "control/base/PipelineStatistics.h"
#include "core/ServiceLocator.h"
#include "pipelines/output/NQSComponentExRingBufferElement.h"
#include "pipelines/output/TrackedQueue.h"

namespace outputtest {

bool FakeMuxer::NQSKey(nqs::NQSData* data) { return NQSComponentExElement::IsKeyFrame(data); }

Items::Items() {
    if (helper.Init() == MediaResult::Ok) helper.GetFactory()->CreateContext(&context);
}

Items::~Items() {
    if (context) context->Release();
}

nqs::NQSDataPtr Items::Video(int64_t pts, bool key) {
    nqs::NQSBuffer* b = nullptr;
    // The eight bytes are never filled in; only time stamp, property and size matter. The tracked
    // queue test counts on the size.
    context->AllocBuffer(nqs::kMemoryHost, 8, &b);
    b->SetPts(pts);
    MediaVariant v;
    MediaVariant::AssignInt64(&v, key ? 0 : 2);
    b->SetProperty(u"OutputDataType", v);
    // Attach takes over the reference that AllocBuffer gave, which is why no Release follows.
    return nqs::NQSDataPtr::Attach(b);
}

nqs::NQSDataPtr Items::Audio(int64_t pts) {
    nqs::NQSBuffer* b = nullptr;
    context->AllocBuffer(nqs::kMemoryHost, 8, &b);
    b->SetPts(pts);
    return nqs::NQSDataPtr::Attach(b);
}

namespace {

class Gate : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(items.context, nullptr); }
    Items items;
    FakeMuxer muxer;
    std::vector<MediaResultCode> reported;
    // The gate keeps a pointer to muxer and its report callback captures this. Both are safe to
    // use because the tests hold the gate in a local, which goes before the fixture does.
    std::unique_ptr<NQSComponentExElement> Make(bool keyFrameWait) {
        auto gate = std::make_unique<NQSComponentExElement>(&muxer, 0, keyFrameWait);
        gate->SetErrorReport([this](MediaResultCode r) { reported.push_back(r); });
        return gate;
    }
};

TEST_F(Gate, ClosedDropsEverything) {
    auto gate = Make(true);
    EXPECT_EQ(gate->GetInputSlotCount(), 2);
    // A closed gate answers Ok for what it drops, so an output that is not recording does not hold
    // up the chain feeding it.
    EXPECT_EQ(gate->SubmitInput(items.Video(100, true), 0), MediaResult::Ok);
    EXPECT_TRUE(muxer.taken[0].empty());
}

// The file starts at the first key frame: P-frames and audio before it are
// dropped, audio from before that key frame is dropped as negative, and
// every input runs from 0.
TEST_F(Gate, OpensOnAKeyFrameAtTimeZero) {
    // The key frame at 2000 sets the time base. Video 1000 and audio 1100 come before it and are
    // dropped, audio 1900 would be -100 and is dropped too, audio 2000 becomes 0 and video 3000
    // becomes 1000.
    auto gate = Make(true);
    gate->SetEnabled(true);
    EXPECT_EQ(gate->SubmitInput(items.Video(1000, false), 0), MediaResult::Ok);
    EXPECT_EQ(gate->SubmitInput(items.Audio(1100), 1), MediaResult::Ok);
    EXPECT_EQ(gate->SubmitInput(items.Video(2000, true), 0), MediaResult::Ok);
    EXPECT_EQ(gate->SubmitInput(items.Audio(1900), 1), MediaResult::Ok);
    EXPECT_EQ(gate->SubmitInput(items.Audio(2000), 1), MediaResult::Ok);
    EXPECT_EQ(gate->SubmitInput(items.Video(3000, false), 0), MediaResult::Ok);
    ASSERT_EQ(muxer.taken[0].size(), 2u);
    EXPECT_EQ(muxer.taken[0][0].pts, 0);
    EXPECT_TRUE(muxer.taken[0][0].key);
    EXPECT_EQ(muxer.taken[0][1].pts, 1000);
    ASSERT_EQ(muxer.taken[1].size(), 1u);
    EXPECT_EQ(muxer.taken[1][0].pts, 0);
    // The statistic holds the sound's own time stamp, not the 0 it was given for the muxer.
    EXPECT_EQ(Core::ServiceLocator::GetPipelineStatistics()->GetLastSample(PipelineStatistics::kMuxerAudioTime), 2000);
}

// Here the first item is sound, and its 500 becomes the time base, so 600 arrives as 100.
TEST_F(Gate, WithoutTheKeyFrameWaitAnyFirstItemStarts) {
    auto gate = Make(false);
    gate->SetEnabled(true);
    EXPECT_EQ(gate->SubmitInput(items.Audio(500), 1), MediaResult::Ok);
    EXPECT_EQ(gate->SubmitInput(items.Audio(600), 1), MediaResult::Ok);
    ASSERT_EQ(muxer.taken[1].size(), 2u);
    EXPECT_EQ(muxer.taken[1][1].pts, 100);
}

TEST_F(Gate, TimeStampsRiseStrictlyPerInputAndTheOfferedItemKeepsItsOwn) {
    auto gate = Make(true);
    gate->SetEnabled(true);
    const nqs::NQSDataPtr key = items.Video(2000, true);
    gate->SubmitInput(key, 0);
    EXPECT_EQ(key->GetPts(), 2000); // other outputs share it
    gate->SubmitInput(items.Video(2500, false), 0);
    // With the base at 2000 the first 2500 went in as 500. The second one is equal and 2400 gives
    // 400, so neither rises above it and both are dropped.
    gate->SubmitInput(items.Video(2500, false), 0);
    gate->SubmitInput(items.Video(2400, false), 0);
    EXPECT_EQ(muxer.taken[0].size(), 2u);
    gate->SetEnabled(true); // already open: the time base stays
    // Had the gate started anew, this P-frame would be dropped while it waited for a key frame. It
    // passes as 2600 - 2000 = 600.
    gate->SubmitInput(items.Video(2600, false), 0);
    ASSERT_EQ(muxer.taken[0].size(), 3u);
    EXPECT_EQ(muxer.taken[0][2].pts, 600);
}

TEST_F(Gate, MuxerRefusalsAreReportedAndTranslated) {
    auto gate = Make(true);
    gate->SetEnabled(true);
    // A key frame at 0 opens the gate with a time base of 0, so the later stamps reach the muxer
    // unchanged.
    gate->SubmitInput(items.Video(0, true), 0);
    struct Case {
        MediaResultCode muxer, element;
    } cases[] = {{MediaResult::Busy, MediaResult::InputFull},
                 {MediaResult::Failed, MediaResult::EndOfStream},
                 {MediaResult::Unexpected, MediaResult::Unexpected}};
    int64_t pts = 100;
    // Busy becomes InputFull and Failed becomes EndOfStream, while other codes pass through. The
    // first offer uses up the queued answer and the second finds none and is taken.
    for (const Case& c : cases) {
        muxer.answers.push_back(c.muxer);
        EXPECT_EQ(gate->SubmitInput(items.Video(pts, false), 0), c.element) << c.muxer;
        // The refused item offered again passes: its time stamp was not used up.
        EXPECT_EQ(gate->SubmitInput(items.Video(pts, false), 0), MediaResult::Ok) << c.muxer;
        EXPECT_EQ(muxer.taken[0].back().pts, pts);
        pts += 100;
    }
    // The reports carry the muxer's own codes in the order of the cases, not the translated ones,
    // and Busy is reported as well.
    EXPECT_EQ(reported, (std::vector<MediaResultCode>{35, 1, 2}));
}

TEST_F(Gate, StoppingAnInputClosesTheGateAndTheLastOneDrains) {
    auto gate = Make(true);
    gate->SetEnabled(true);
    gate->SubmitInput(items.Video(0, true), 0);
    // Without an end time, one stopped input is enough to close the gate. The drain has to wait
    // for the other input, or the muxer would be finished while that one is still running.
    EXPECT_EQ(gate->StopInput(0), MediaResult::Ok);
    EXPECT_FALSE(gate->IsEnabled());
    EXPECT_EQ(gate->InputsEnded(), MediaResult::Ok);
    EXPECT_EQ(muxer.drains, 0);
    EXPECT_EQ(gate->StopInput(1), MediaResult::Ok);
    EXPECT_EQ(gate->InputsEnded(), MediaResult::EndOfStream);
    EXPECT_EQ(muxer.drains, 1);
    // Even a key frame does not reopen the gate; it is dropped with Ok and the count stays at 1.
    EXPECT_EQ(gate->SubmitInput(items.Video(10, true), 0), MediaResult::Ok);
    EXPECT_EQ(muxer.taken[0].size(), 1u);
}

// A stopping capture: the video ends first, the sound behind it still gets
// everything stamped before the end time in; its first item at or past that
// time closes the gate.
TEST_F(Gate, WithAnEndTimeTheGateWaitsForTheSlowerInput) {
    auto gate = Make(true);
    gate->SetEnabled(true);
    gate->SubmitInput(items.Video(0, true), 0);
    gate->SubmitInput(items.Audio(0), 1);
    gate->SetEndTime(300);
    EXPECT_EQ(gate->StopInput(0), MediaResult::Ok);
    EXPECT_TRUE(gate->IsEnabled());
    EXPECT_EQ(gate->SubmitInput(items.Audio(299), 1), MediaResult::Ok);
    EXPECT_TRUE(gate->IsEnabled());
    // The item that reaches the end time closes the gate and is not recorded itself: only 0 and
    // 299 are in the file.
    EXPECT_EQ(gate->SubmitInput(items.Audio(300), 1), MediaResult::Ok);
    EXPECT_FALSE(gate->IsEnabled());
    EXPECT_EQ(gate->SubmitInput(items.Audio(250), 1), MediaResult::Ok);
    ASSERT_EQ(muxer.taken[1].size(), 2u);
    EXPECT_EQ(muxer.taken[1].back().pts, 299);
    // The sound's input was not stopped, so although the gate is closed there is nothing to drain
    // yet.
    EXPECT_EQ(muxer.drains, 0);
}

TEST_F(Gate, RingBufferKeepsItsSecondsAndFlushesOnOneTimeBase) {
    NQSComponentExRingBufferElement ring(&muxer, 15);
    EXPECT_EQ(ring.GetTag(), 241u);
    for (int s = 0; s <= 30; ++s) {
        // Time stamps count 10,000,000 to the second. They start far from zero so that a flush
        // which failed to rebase them would show.
        const int64_t pts = 1000000000LL + s * 10000000LL;
        ASSERT_EQ(ring.SubmitInput(items.Video(pts, s % 5 == 0), 0), MediaResult::Ok);
        ASSERT_EQ(ring.SubmitInput(items.Audio(pts + 5000000), 1), MediaResult::Ok);
    }
    // Second 15 lies exactly 15 seconds before second 30 and still counts, which makes sixteen
    // items. It is also a key frame, as 15 % 5 is 0, so the kept video can be decoded from its
    // first item.
    EXPECT_EQ(ring.KeptCount(0), 16u); // seconds 15 to 30
    EXPECT_EQ(ring.KeptCount(1), 16u);
    EXPECT_EQ(ring.SubmitInput(items.Audio(0), 2), MediaResult::InvalidArgument);
    ring.Flush();
    ASSERT_EQ(muxer.taken[0].size(), 16u);
    // Both inputs are shifted by the stamp of the first kept video item, 1,150,000,000. A base per
    // input would put the sound at 0 as well and lose its offset.
    EXPECT_EQ(muxer.taken[0].front().pts, 0);
    EXPECT_EQ(muxer.taken[1].front().pts, 5000000); // half a second after the video, as captured
    EXPECT_EQ(ring.KeptCount(0), 0u);
    ring.SubmitInput(items.Audio(5), 1);
    ring.SetDuration(0);
    EXPECT_EQ(ring.StopInput(1), MediaResult::Ok);
    EXPECT_EQ(ring.KeptCount(1), 0u);
}

TEST_F(Gate, TrackedQueueDropsWhatDoesNotFitAndCountsIt) {
    TrackedQueue queue(60);
    nqs::NQSDataPtr out;
    EXPECT_EQ(queue.QueryOutput(&out, 0), MediaResult::Abort);
    EXPECT_EQ(queue.SubmitInput(items.Audio(0), 2), MediaResult::InvalidArgument);
    for (int i = 0; i < 61; ++i) ASSERT_EQ(queue.SubmitInput(items.Video(i, false), 0), MediaResult::Ok);
    // The first submit reports at once, as no report was made before it. The drop of the 61st item
    // therefore waits for the next report, which is due after more than 1000 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(queue.QueryOutput(&out, 0), MediaResult::Ok); // publishes
    EXPECT_EQ(out->GetPts(), 0);
    PipelineStatistics* stats = Core::ServiceLocator::GetPipelineStatistics();
    // One item dropped, one buffer of 8 bytes handed out and 59 of 60 places still filled, as the
    // report is made after the item has been taken.
    EXPECT_EQ(stats->GetValue(PipelineStatistics::kOutputQueueItems), 1);
    EXPECT_EQ(stats->GetValue(PipelineStatistics::kOutputQueueBytes), 8);
    EXPECT_NEAR(stats->GetDouble(), 59.0 / 60.0, 1e-9);
    for (int i = 1; i < 60; ++i) ASSERT_EQ(queue.QueryOutput(&out, 0), MediaResult::Ok);
    EXPECT_EQ(out->GetPts(), 59); // the 61st was never stored
    EXPECT_EQ(queue.QueryOutput(&out, 0), MediaResult::Abort);
    // Stopping slot 1 ends the queue for both slots, so the empty slot 0 now answers EndOfStream
    // where it answered Abort before.
    EXPECT_EQ(queue.StopInput(1), MediaResult::Ok);
    EXPECT_EQ(queue.QueryOutput(&out, 0), MediaResult::EndOfStream);
}

} // namespace
} // namespace outputtest

#include "pipelines/base/Pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "TestElements.h"
#include "pipelines/base/NQSQueue.h"

namespace {

using namespace pipelinetest;

bool WaitForState(Pipeline& p, PipelineState state, int ms = 10000) {
    for (int waited = 0; waited < ms; waited += 2) {
        if (p.GetState() == state) return true;
        Sleep(2);
    }
    return p.GetState() == state;
}

std::vector<int> Sequence(int n) {
    std::vector<int> v;
    for (int i = 0; i < n; ++i) v.push_back(i);
    return v;
}

TEST(Pipeline, ItemsTravelInOrderAndTheEndEndsThePipeline) {
    struct Case {
        const char* name;
        ConnectionMode first, second;
        int queueSize;
    } cases[] = {
        {"queued links", ConnectionMode::Queued, ConnectionMode::Queued, 10},
        {"direct links", ConnectionMode::Direct, ConnectionMode::Direct, 10},
        {"queued then direct", ConnectionMode::Queued, ConnectionMode::Direct, 1},
        {"direct then queued of one place", ConnectionMode::Direct, ConnectionMode::Queued, 1},
    };
    for (const Case& c : cases) {
        std::atomic<int> alive{0};
        {
            auto source = std::make_shared<Source>(200, &alive);
            auto pass = std::make_shared<Pass>();
            auto sink = std::make_shared<Sink>();
            Pipeline p;
            EXPECT_EQ(p.GetState(), PipelineState::Empty);
            p.Connect(source, 0, ConnectionMode::Queued);
            p.Connect(pass, c.queueSize, c.first);
            p.Connect(sink, c.queueSize, c.second);
            EXPECT_EQ(p.GetState(), PipelineState::Connected);
            ASSERT_EQ(p.Start(), 0) << c.name;
            EXPECT_EQ(p.Start(), MediaResult::WrongState) << c.name;
            EXPECT_TRUE(WaitForState(p, PipelineState::Ended)) << c.name;
            EXPECT_EQ(sink->Numbers(), Sequence(200)) << c.name;
            EXPECT_GE(p.EndTime(), p.StartTime()) << c.name;
            EXPECT_EQ(p.Stop(), 0);
            EXPECT_EQ(p.GetState(), PipelineState::Empty);
        }
        EXPECT_EQ(alive.load(), 0) << c.name << ": every item released";
    }
}

TEST(Pipeline, ASourceAloneHasNoThreadsAndNeverEnds) {
    std::atomic<int> alive{0};
    auto source = std::make_shared<Source>(5, &alive);
    Pipeline p;
    p.Connect(source, 0, ConnectionMode::Queued);
    ASSERT_EQ(p.Start(), 0);
    Sleep(50);
    EXPECT_EQ(p.GetState(), PipelineState::Running);
    EXPECT_EQ(alive.load(), 0);
}

TEST(Pipeline, AnElementOnTwoInputsEndsThePipelineAfterBoth) {
    std::atomic<int> alive{0};
    auto a = std::make_shared<Source>(10, &alive);
    auto b = std::make_shared<Source>(1000, &alive);
    auto sink = std::make_shared<Sink>(2);
    sink->trackInputs = true;
    sink->delayMs = 0;
    Pipeline p;
    p.Connect(a, 0, ConnectionMode::Queued);
    p.Connect(sink, 10, ConnectionMode::Queued);
    p.ConnectSlots(b, 0, nullptr, 0, 0, ConnectionMode::Queued);
    p.ConnectSlots(sink, 1, b, 0, 10, ConnectionMode::Queued);
    ASSERT_EQ(p.Start(), 0);
    EXPECT_TRUE(WaitForState(p, PipelineState::Ended));
    EXPECT_EQ(sink->Numbers().size(), 1010u);
    p.Stop();
    // Both connectors of the sink say "input 0" at the stop; 1 came only from the end marker.
    std::vector<int> stops = sink->StopInputs();
    EXPECT_EQ(std::count(stops.begin(), stops.end(), 0), 3);
    EXPECT_EQ(std::count(stops.begin(), stops.end(), 1), 1);
}

TEST(Pipeline, ASinkAskingToBeCalledAgainGetsAnEmptySubmission) {
    std::atomic<int> alive{0};
    auto source = std::make_shared<Source>(3, &alive);
    auto sink = std::make_shared<Sink>();
    sink->answer = MediaResult::Repeat;
    Pipeline p;
    p.Connect(source, 0, ConnectionMode::Queued);
    p.Connect(sink, 10, ConnectionMode::Direct);
    ASSERT_EQ(p.Start(), 0);
    EXPECT_TRUE(WaitForState(p, PipelineState::Ended));
    EXPECT_EQ(sink->emptySubmissions.load(), 3);
}

TEST(Pipeline, StopReleasesWhatWaitsInQueues) {
    std::atomic<int> alive{0};
    {
        auto source = std::make_shared<Source>(1000000, &alive);
        auto sink = std::make_shared<Sink>();
        sink->delayMs = 5;
        Pipeline p;
        p.Connect(source, 0, ConnectionMode::Queued);
        p.Connect(sink, 1, ConnectionMode::Queued);
        ASSERT_EQ(p.Start(), 0);
        Sleep(50);
        p.Stop();
        EXPECT_EQ(p.Start(), MediaResult::WrongState);
    }
    EXPECT_EQ(alive.load(), 0);
}

TEST(NQSQueue, BoundedFirstInFirstOutWithPriorities) {
    std::atomic<int> alive{0};
    nqs::NQSQueue q;
    q.SetQueueSize(2);
    EXPECT_TRUE(q.Add(1, nqs::NQSDataPtr(new Frame(1, &alive)), 0, 0));
    EXPECT_TRUE(q.Add(2, nqs::NQSDataPtr(new Frame(2, &alive)), 5, 0));
    EXPECT_FALSE(q.Add(3, nqs::NQSDataPtr(new Frame(3, &alive)), 0, 10));
    EXPECT_EQ(q.GetSize(), 2);
    int32_t id = 0;
    nqs::NQSDataPtr item;
    ASSERT_TRUE(q.Get(&id, &item, 0));
    EXPECT_EQ(id, 2) << "the higher priority goes first";
    ASSERT_TRUE(q.Get(&id, &item, 0));
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(q.Get(&id, &item, 10));
    item.Reset();
    q.SetQueueSize(0);
    for (int i = 0; i < 100; ++i) EXPECT_TRUE(q.Add(i, nqs::NQSDataPtr(new Frame(i, &alive)), 0, 0));
    q.Clear();
    EXPECT_EQ(alive.load(), 0);
}

// A stopping reader is woken from its wait and is not made to wait again:
// it still gets what is left, and an empty queue answers at once, before
// and after the last item. Each of a pipeline's queued links sat out its
// reader's wait at a stop.
TEST(NQSQueue, AStoppingReaderGetsWhatIsLeftWithoutWaiting) {
    std::atomic<int> alive{0};
    nqs::NQSQueue q;
    q.SetQueueSize(4);
    constexpr DWORD kLong = 60000;
    std::atomic<bool> got{true};
    std::thread reader([&] {
        int32_t id = 0;
        nqs::NQSDataPtr item;
        got = q.Get(&id, &item, kLong);
    });
    Sleep(20);
    const auto woken = std::chrono::steady_clock::now();
    q.WakeReader();
    reader.join();
    EXPECT_FALSE(got);
    {
        // The woken Get took the wake; an empty queue still answers at once.
        int32_t id = 0;
        nqs::NQSDataPtr item;
        EXPECT_FALSE(q.Get(&id, &item, kLong));
    }
    ASSERT_TRUE(q.Add(7, nqs::NQSDataPtr(new Frame(7, &alive)), 0, 0));
    int32_t id = 0;
    nqs::NQSDataPtr item;
    ASSERT_TRUE(q.Get(&id, &item, kLong));
    EXPECT_EQ(id, 7);
    item.Reset();
    EXPECT_FALSE(q.Get(&id, &item, kLong));
    // Far below one wait's time-out, however loaded the machine.
    EXPECT_LT(std::chrono::steady_clock::now() - woken, std::chrono::milliseconds(kLong / 2));
    EXPECT_EQ(alive.load(), 0);
}

} // namespace

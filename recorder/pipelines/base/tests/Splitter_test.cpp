#include "pipelines/base/Splitter.h"

#include <gtest/gtest.h>

#include "TestElements.h"
#include "core/base/Logger.h"
#include "pipelines/base/NQSComponentElement.h"
#include "pipelines/base/Pipeline.h"

namespace {

using namespace pipelinetest;

TEST(Splitter, EachOutputTakesEachItemOnceAndTheSlowestSetsThePace) {
    std::atomic<int> alive{0};
    {
        Splitter s(false, 3);
        EXPECT_EQ(s.GetOutputSlotCount(), 3);
        nqs::NQSDataPtr first(new Frame(1, &alive));
        nqs::NQSDataPtr second(new Frame(2, &alive));
        EXPECT_EQ(s.SubmitInput(first, 0), 0);
        EXPECT_EQ(s.SubmitInput(second, 0), MediaResult::InputFull);
        nqs::NQSDataPtr out;
        // Steps of (output, expected answer, expected number or -1 for none).
        struct Step {
            int32_t output;
            MediaResultCode answer;
            int number;
        } steps[] = {
            {0, 0, 1},
            {0, MediaResult::Repeat, -1},
            {2, 0, 1},
            {3, MediaResult::InvalidArgument, -1},
            {-1, MediaResult::InvalidArgument, -1},
        };
        for (const Step& step : steps) {
            out.Reset();
            EXPECT_EQ(s.QueryOutput(&out, step.output), step.answer) << step.output;
            EXPECT_EQ(out ? static_cast<Frame*>(out.Get())->number : -1, step.number) << step.output;
        }
        EXPECT_EQ(s.SubmitInput(second, 0), MediaResult::InputFull);
        out.Reset();
        EXPECT_EQ(s.QueryOutput(&out, 1), 0);
        EXPECT_EQ(s.SubmitInput(second, 0), 0);
        // After the end: an output that has the pending item still to take gets
        // it, then 23; one that took it gets 23 at once.
        out.Reset();
        EXPECT_EQ(s.QueryOutput(&out, 0), 0);
        EXPECT_EQ(s.StopInput(0), 0);
        out.Reset();
        EXPECT_EQ(s.QueryOutput(&out, 0), MediaResult::EndOfStream);
        EXPECT_EQ(s.QueryOutput(&out, 1), 0);
        EXPECT_EQ(static_cast<Frame*>(out.Get())->number, 2);
        out.Reset();
        EXPECT_EQ(s.QueryOutput(&out, 1), MediaResult::EndOfStream);
        first.Reset();
        second.Reset();
        out.Reset();
    }
    EXPECT_EQ(alive.load(), 0);
}

TEST(Splitter, FansAStreamOutInAPipeline) {
    std::atomic<int> alive{0};
    {
        auto source = std::make_shared<Source>(100, &alive);
        auto splitter = std::make_shared<Splitter>(false, 3);
        std::shared_ptr<Sink> sinks[3] = {std::make_shared<Sink>(), std::make_shared<Sink>(), std::make_shared<Sink>()};
        Pipeline p;
        p.Connect(source, 0, ConnectionMode::Queued);
        p.Connect(splitter, 10, ConnectionMode::Queued);
        for (int i = 0; i < 3; ++i) {
            p.ConnectSlots(sinks[i], 0, splitter, i, 10, i == 1 ? ConnectionMode::Direct : ConnectionMode::Queued);
        }
        ASSERT_EQ(p.Start(), 0);
        for (int waited = 0; waited < 10000 &&
                             sinks[0]->Numbers().size() + sinks[1]->Numbers().size() + sinks[2]->Numbers().size() < 300;
             waited += 5) {
            Sleep(5);
        }
        for (auto& sink : sinks) EXPECT_EQ(sink->Numbers().size(), 100u);
        p.Stop();
    }
    EXPECT_EQ(alive.load(), 0);
}

class Component final : public nqs::NQSComponent {
public:
    int32_t Acquire() override { return ++refs; }
    int32_t Release() override { return --refs; }
    MediaResultCode Drain() override {
        ++drains;
        return MediaResult::Ok;
    }
    MediaResultCode SubmitInput(nqs::NQSData*) override { return submitAnswer; }
    MediaResultCode QueryOutput(nqs::NQSData** data) override {
        if (output) {
            output->Acquire();
            *data = output;
        }
        return queryAnswer;
    }
    int32_t refs = 1;
    int drains = 0;
    MediaResultCode submitAnswer = 0, queryAnswer = 0;
    nqs::NQSData* output = nullptr;
};

TEST(NQSComponentElement, AnswersOfTheComponentAsTheFlowReadsThem) {
    std::atomic<int> alive{0};
    Component component;
    {
        NQSComponentElement element(&component);
        EXPECT_EQ(component.refs, 2);
        nqs::NQSDataPtr frame(new Frame(7, &alive));
        struct Case {
            MediaResultCode component, element;
        } submits[] = {
            {0, 0}, {MediaResult::Busy, MediaResult::InputFull}, {MediaResult::Repeat, MediaResult::Repeat}, {1, 1}};
        for (const Case& c : submits) {
            component.submitAnswer = c.component;
            EXPECT_EQ(element.SubmitInput(frame, 0), c.element) << c.component;
        }
        EXPECT_EQ(element.SubmitInput(nqs::NQSDataPtr(), 0), 0);
        EXPECT_EQ(element.StopInput(0), 0);
        EXPECT_EQ(component.drains, 2);

        nqs::NQSDataPtr out;
        component.queryAnswer = MediaResult::Repeat;
        EXPECT_EQ(element.QueryOutput(&out, 0), 0);
        EXPECT_FALSE(out);
        component.queryAnswer = 0;
        component.output = frame.Get();
        EXPECT_EQ(element.QueryOutput(&out, 0), 0);
        EXPECT_EQ(out.Get(), frame.Get());
        out.Reset();
        frame.Reset();
        EXPECT_EQ(alive.load(), 0);
    }
    EXPECT_EQ(component.refs, 1);
}

} // namespace

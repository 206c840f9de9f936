/*
 * Both inputs pass their data to Take on the owning muxer, which either refuses it with a queued
 * answer or notes its time stamp and key flag in taken. Tests fill answers beforehand and read the
 * public fields afterwards.
 */
#pragma once
// A multi-input component that records what each input takes and answers
// what the test queues; data objects come from the real runtime's context.
#include <atomic>
#include <deque>
#include <vector>

#include "pipelines/base/NQSFactoryHelper.h"

namespace outputtest {

struct Taken {
    int64_t pts;
    bool key;
};

class FakeMuxer final : public nqs::NQSComponentEx {
public:
    class Input final : public nqs::NQSInput {
    public:
        Input(FakeMuxer* owner, int index) : owner_(owner), index_(index) {}
        // The inputs are members of the muxer and live as long as it does, so their reference
        // calls count nothing.
        int32_t Acquire() override { return 1; }
        int32_t Release() override { return 1; }
        MediaResultCode SubmitInput(nqs::NQSData* data) override { return owner_->Take(index_, data); }

    private:
        FakeMuxer* owner_;
        int index_;
    };

    FakeMuxer() : inputs_{Input(this, 0), Input(this, 1)} {}
    int32_t Acquire() override { return ++refs; }
    // Reaching zero frees nothing; whoever declared the muxer owns it.
    int32_t Release() override { return --refs; }
    MediaResultCode Drain() override {
        ++drains;
        return MediaResult::Ok;
    }
    MediaResultCode SubmitInput(nqs::NQSData*) override { return MediaResult::InvalidArgument; }
    MediaResultCode QueryOutput(nqs::NQSData**) override { return MediaResult::NotSupported; }
    int32_t GetInputCount() override { return 2; }
    int32_t GetOutputCount() override { return 0; }
    MediaResultCode GetInput(int32_t index, nqs::NQSInput** input) override {
        if (index < 0 || index > 1) return MediaResult::InvalidArgument;
        *input = &inputs_[index];
        return MediaResult::Ok;
    }
    MediaResultCode GetOutput(int32_t, nqs::NQSOutput**) override { return MediaResult::InvalidArgument; }

    // Each call uses up one queued answer, an Ok as well, and an empty queue means Ok. A refused
    // item leaves taken untouched, so a test can offer it again and see it recorded.
    MediaResultCode Take(int index, nqs::NQSData* data) {
        if (!answers.empty()) {
            const MediaResultCode r = answers.front();
            answers.pop_front();
            if (r != MediaResult::Ok) return r;
        }
        taken[index].push_back({data->GetPts(), NQSKey(data)});
        return MediaResult::Ok;
    }
    static bool NQSKey(nqs::NQSData* data);

    std::atomic<int32_t> refs{1};
    int drains = 0;
    std::deque<MediaResultCode> answers;
    std::vector<Taken> taken[2];

private:
    Input inputs_[2];
};

// The runtime's context, for real data objects.
struct Items {
    // Destroyed after the destructor's body has run, so the context is released while the helper
    // still exists.
    NQSFactoryHelper helper;
    // Stays null when the helper's Init fails. Video and Audio use it unchecked, so test it first.
    nqs::NQSContext* context = nullptr;
    Items();
    ~Items();
    // A packet at pts; video packets carry "OutputDataType" (0 IDR, 2 P).
    nqs::NQSDataPtr Video(int64_t pts, bool key);
    nqs::NQSDataPtr Audio(int64_t pts);
};

} // namespace outputtest

#pragma once
// Elements and data for the element model's tests: a counted data object
// that knows its number, a source of n items, a pass-through and a sink.
#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

#include "pipelines/base/PipelineElement.h"

namespace pipelinetest {

class Frame final : public nqs::NQSData {
public:
    explicit Frame(int number, std::atomic<int>* alive) : number(number), alive_(alive) { ++*alive_; }
    int32_t Acquire() override { return ++refs_; }
    int32_t Release() override {
        const int32_t left = --refs_;
        if (left == 0) {
            --*alive_;
            delete this;
        }
        return left;
    }
    const int number;

private:
    ~Frame() = default;
    std::atomic<int32_t> refs_{0};
    std::atomic<int>* alive_;
};

class Source final : public PipelineElement {
public:
    Source(int count, std::atomic<int>* alive) : count_(count), alive_(alive) {}
    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override {
        if (next_ >= count_) return MediaResult::EndOfStream;
        *item = nqs::NQSDataPtr(new Frame(next_++, alive_));
        return MediaResult::Ok;
    }

private:
    int count_;
    std::atomic<int> next_{0};
    std::atomic<int>* alive_;
};

// Keeps what it takes and gives it on; ends once its input ended and it is empty.
class Pass final : public PipelineElement {
public:
    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (item) held_.push_back(item);
        return MediaResult::Ok;
    }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (held_.empty()) return ended_ ? MediaResult::EndOfStream : MediaResult::Repeat;
        *item = held_.front();
        held_.pop_front();
        return MediaResult::Ok;
    }
    MediaResultCode StopInput(int32_t) override {
        std::lock_guard<std::mutex> g(mutex_);
        ended_ = true;
        return MediaResult::Ok;
    }

private:
    std::mutex mutex_;
    std::deque<nqs::NQSDataPtr> held_;
    bool ended_ = false;
};

class Sink final : public PipelineElement {
public:
    explicit Sink(int inputs = 1) : inputs_(inputs), ended_(static_cast<size_t>(inputs)) {}
    int32_t GetInputSlotCount() override { return inputs_; }
    int32_t GetOutputSlotCount() override { return 0; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item, int32_t) override {
        std::lock_guard<std::mutex> g(mutex_);
        if (!item) {
            ++emptySubmissions;
            return MediaResult::Ok;
        }
        numbers.push_back(static_cast<Frame*>(item.Get())->number);
        if (delayMs) Sleep(static_cast<DWORD>(delayMs));
        return answer;
    }
    MediaResultCode StopInput(int32_t input) override {
        std::lock_guard<std::mutex> g(mutex_);
        stopInputs.push_back(input);
        if (input >= 0 && input < inputs_) ended_[static_cast<size_t>(input)] = true;
        return MediaResult::Ok;
    }
    // With trackInputs, finished only when every input has ended.
    MediaResultCode InputsEnded() override {
        std::lock_guard<std::mutex> g(mutex_);
        if (!trackInputs) return MediaResult::EndOfStream;
        for (bool e : ended_) {
            if (!e) return MediaResult::Ok;
        }
        return MediaResult::EndOfStream;
    }
    std::vector<int> Numbers() {
        std::lock_guard<std::mutex> g(mutex_);
        return numbers;
    }
    std::vector<int> StopInputs() {
        std::lock_guard<std::mutex> g(mutex_);
        return stopInputs;
    }

    MediaResultCode answer = MediaResult::Ok;
    int delayMs = 0;
    bool trackInputs = false;
    std::atomic<int> emptySubmissions{0};

private:
    int inputs_;
    std::mutex mutex_;
    std::vector<int> numbers;
    std::vector<int> stopInputs;
    std::vector<bool> ended_;
};

} // namespace pipelinetest

#pragma once
// A bounded first-in-first-out window of one counter's samples with a
// running sum, so pushing, averaging and reading the latest sample cost the
// same however full it is. Safe on its own from any thread.
#include <cstdint>
#include <deque>

#include "core/base/RecursiveLock.h"

template <typename Sample, typename Sum> class StatWindow {
public:
    explicit StatWindow(int32_t capacity) : capacity_(capacity > 0 ? capacity : 1) {}

    void Push(Sample sample) {
        Core::ScopedLock guard(&lock_);
        if (static_cast<int32_t>(samples_.size()) >= capacity_) {
            sum_ -= static_cast<Sum>(samples_.front());
            samples_.pop_front();
        }
        samples_.push_back(sample);
        sum_ += static_cast<Sum>(sample);
    }
    // Truncated toward zero for whole numbers; 0 when empty.
    Sample Average() {
        Core::ScopedLock guard(&lock_);
        if (samples_.empty()) return Sample{};
        return static_cast<Sample>(sum_ / static_cast<Sum>(samples_.size()));
    }
    Sample Latest() {
        Core::ScopedLock guard(&lock_);
        return samples_.empty() ? Sample{} : samples_.back();
    }
    void Clear() {
        Core::ScopedLock guard(&lock_);
        samples_.clear();
        sum_ = Sum{};
    }

private:
    Core::RecursiveLock lock_;
    int32_t capacity_;
    std::deque<Sample> samples_;
    Sum sum_{};
};

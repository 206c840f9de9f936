#pragma once
#include "core/AllocCallbacks.h"

#include <atomic>
#include <cstdint>

namespace Platform {

// A queue's record of its submissions, shared with the fences tied to it.
// The operating-system layer creates it and decides when a timestamp retires.
class SubmissionContext {
public:
    explicit SubmissionContext(const AllocCallbacks& callbacks) : callbacks_(callbacks) {}
    virtual ~SubmissionContext() = default;

    virtual bool IsTimestampRetired(uint64_t timestamp) const = 0;

    void AddRef() { refCount_.fetch_add(1); }
    // Drops one reference; the last one destroys and frees the context.
    void ReleaseRef() {
        if (refCount_.fetch_sub(1) == 1) {
            const AllocCallbacks callbacks = callbacks_;
            this->~SubmissionContext();
            callbacks.free(callbacks.userData, this);
        }
    }
    uint32_t RefCount() const { return refCount_.load(); }
    uint64_t LastTimestamp() const { return lastTimestamp_.load(); }
    void SetLastTimestamp(uint64_t timestamp) { lastTimestamp_.store(timestamp); }

private:
    std::atomic<uint32_t> refCount_{1};
    AllocCallbacks callbacks_;
    std::atomic<uint64_t> lastTimestamp_{0};
};

} // namespace Platform

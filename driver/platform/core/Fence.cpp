#include "core/Fence.h"

#include "core/SubmissionContext.h"

#include <chrono>
#include <thread>

namespace Platform {

Fence::~Fence() {
    if (context_ != nullptr) {
        context_->ReleaseRef();
        context_ = nullptr;
    }
}

Result Fence::Create(const FenceCreateInfo& info, bool makeEvent) {
    if (!makeEvent) {
        return Success;
    }
    flags_ = (flags_ & ~1u) | (info.flags & FenceCreateSignaled);
    return Success;
}

Result Fence::Open(const FenceOpenInfo& info) {
    if (info.eventHandle != 0) {
        eventHandle_ = info.eventHandle;
        adoptedSignaled_ = (info.flags & 1u) != 0;
    } else if (info.eventName != nullptr) {
        // Named events are shared through the Windows layer.
        return Unsupported;
    }
    flags_ |= 1u << 3;
    return Success;
}

Result Fence::Reset() {
    if (context_ != nullptr) {
        context_->ReleaseRef();
        context_ = nullptr;
    }
    flags_ &= ~((1u << 0) | (1u << 2));
    timestamp_.store(0);
    return Success;
}

void Fence::Associate(SubmissionContext* context) {
    if (context_ != nullptr) {
        context_->ReleaseRef();
    }
    context_ = context;
    context_->AddRef();
    flags_ &= ~(1u << 1);
    timestamp_.store(PendingTimestamp);
}

Result Fence::GetStatus() const {
    if (context_ == nullptr) {
        return (flags_ & FenceCreateSignaled) != 0 ? Success : ErrorUnavailable;
    }
    uint64_t ts = timestamp_.load();
    if (ts == PendingTimestamp) {
        // Tied before its submission reached the kernel: the submission is
        // the context's newest one.
        ts = context_->LastTimestamp();
    }
    if (ts == 0) {
        return NotReady;
    }
    return context_->IsTimestampRetired(ts) ? Success : NotReady;
}

Result Fence::Wait(Device*, uint32_t count, Fence* const* fences, bool waitAll, uint64_t timeoutNs) const {
    // Timeouts beyond a century mean "wait for ever" and must not overflow.
    constexpr uint64_t Forever = uint64_t{100} * 365 * 24 * 3600 * 1000000000ull;
    const bool infinite = timeoutNs >= Forever;
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::nanoseconds(infinite ? 0 : static_cast<int64_t>(timeoutNs));
    for (;;) {
        uint32_t done = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const Result status = fences[i]->GetStatus();
            if (status == Success) {
                ++done;
            } else if (status < 0) {
                return status;
            }
        }
        if ((waitAll && done == count) || (!waitAll && done > 0)) {
            return Success;
        }
        if (!infinite && std::chrono::steady_clock::now() >= deadline) {
            return Timeout;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
}

} // namespace Platform

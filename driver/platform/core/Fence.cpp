/*
 * Tracks the completion of a submission from two sources: a timestamp of the submission context
 * the fence is tied to, and a Windows event. Associate takes a reference on the context and marks
 * the timestamp as pending, Stamp or SetTimestamp later fixes its value, and GetStatus asks the
 * context whether that value has retired. Wait repeats these checks and sleeps on the events in
 * between. Reset drops the context, so a fence that was not opened from a shared event must be
 * associated again before it can be waited on.
 */
#include "core/Fence.h"

#include "core/SubmissionContext.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace Platform {

namespace {

constexpr uint32_t FlagSignaled = 1u << 0;
constexpr uint32_t FlagNeverAttached = 1u << 1;
constexpr uint32_t FlagResetMark = 1u << 2;
constexpr uint32_t FlagOpened = 1u << 3;

// One wait call takes at most this many handles.
constexpr uint32_t MaxWaitHandles = 64;
// Fences whose queue retires work without setting their event are looked at
// again after this long; an event that is set ends the wait at once.
constexpr auto EventSlice = std::chrono::milliseconds(2);
constexpr auto PollSlice = std::chrono::microseconds(50);

HANDLE AsHandle(uint64_t handle) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(handle)); }

// The zero timeout makes this a look, not a wait; a manual-reset event stays set afterwards.
bool EventIsSet(uint64_t handle) { return handle != 0 && WaitForSingleObject(AsHandle(handle), 0) == WAIT_OBJECT_0; }

} // namespace

Fence::~Fence() {
    if (context_ != nullptr) {
        context_->ReleaseRef();
        context_ = nullptr;
    }
    if (eventHandle_ != 0 && !handleNotOwned_) {
        CloseHandle(AsHandle(eventHandle_));
    }
    eventHandle_ = 0;
}

Result Fence::Create(const FenceCreateInfo& info, bool makeEvent) {
    // FenceCreateSignaled and FlagSignaled are the same bit, so the create flag is copied over
    // without shifting.
    flags_ = (flags_ & ~FlagSignaled) | (info.flags & FenceCreateSignaled);
    // A fence that already has an event keeps it; calling Create again then changes only the
    // signaled bit.
    if (!makeEvent || eventHandle_ != 0) {
        return Success;
    }
    SECURITY_ATTRIBUTES attributes{};
    attributes.nLength = sizeof(attributes);
    attributes.bInheritHandle = (info.flags & FenceCreateInheritable) != 0 ? TRUE : FALSE;
    HANDLE event = CreateEventW(&attributes, TRUE, (info.flags & FenceCreateSignaled) != 0 ? TRUE : FALSE,
                                reinterpret_cast<LPCWSTR>(info.eventName));
    if (event == nullptr) {
        return ErrorInitializationFailed;
    }
    eventHandle_ = reinterpret_cast<uintptr_t>(event);
    return Success;
}

Result Fence::Open(const FenceOpenInfo& info) {
    if (info.eventHandle != 0) {
        eventHandle_ = info.eventHandle;
        handleNotOwned_ = (info.flags & FenceOpenHandleNotOwned) != 0;
    } else if (info.eventName != nullptr) {
        // When an event of this name exists, CreateEventW opens it and ignores the manual-reset
        // and initial-state arguments; otherwise it makes a new, unset one. Success therefore does
        // not prove that another party had created the event.
        HANDLE event = CreateEventW(nullptr, TRUE, FALSE, reinterpret_cast<LPCWSTR>(info.eventName));
        if (event == nullptr) {
            return ErrorInitializationFailed;
        }
        eventHandle_ = reinterpret_cast<uintptr_t>(event);
        handleNotOwned_ = false;
    }
    flags_ |= FlagOpened;
    return Success;
}

Result Fence::Reset() {
    if (context_ != nullptr) {
        context_->ReleaseRef();
        context_ = nullptr;
    }
    flags_ &= ~(FlagSignaled | FlagResetMark);
    timestamp_.store(0);
    // By now the context, flags and timestamp are already cleared, so ErrorUnavailable reports
    // only that there was no event to reset.
    if (eventHandle_ == 0) {
        return ErrorUnavailable;
    }
    return ResetEvent(AsHandle(eventHandle_)) ? Success : ErrorUnknown;
}

// The context must not be null. The fence holds one reference to it until the next Associate,
// Reset or destruction.
void Fence::Associate(SubmissionContext* context) {
    if (context_ != nullptr) {
        context_->ReleaseRef();
    }
    context_ = context;
    context_->AddRef();
    flags_ &= ~FlagNeverAttached;
    timestamp_.store(PendingTimestamp);
}

// Pins the fence to the timestamp that is newest now. While it is still pending, GetStatus follows
// the context's latest value, so a later submission would also delay this fence.
Result Fence::Stamp() {
    if (context_ != nullptr) {
        timestamp_.exchange(context_->LastTimestamp());
    }
    return Success;
}

Result Fence::GetStatus() const {
    if (context_ == nullptr) {
        if ((flags_ & FlagSignaled) != 0) {
            return Success;
        }
        // A shared fence has only the event its owner's queue sets.
        if ((flags_ & FlagOpened) != 0 && eventHandle_ != 0) {
            return EventIsSet(eventHandle_) ? Success : NotReady;
        }
        return ErrorFenceNeverSubmitted;
    }
    uint64_t ts = timestamp_.load();
    if (ts == PendingTimestamp) {
        // Tied before its submission reached the kernel: the submission is
        // the context's newest one.
        ts = context_->LastTimestamp();
    }
    // Zero counts as having no timestamp, so the context is not asked about it.
    if (ts == 0) {
        return NotReady;
    }
    return context_->IsTimestampRetired(ts) ? Success : NotReady;
}

bool Fence::NeverAttached() const { return GetStatus() == ErrorFenceNeverSubmitted; }

bool Fence::IsDone() const { return GetStatus() == Success || EventIsSet(eventHandle_); }

Result Fence::Wait(Device*, uint32_t count, IFence* const* fences, bool waitAll, uint64_t timeoutNs) const {
    if (fences == nullptr) {
        return ErrorInvalidPointer;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (fences[i] == nullptr) {
            return ErrorInvalidPointer;
        }
        // One fence with nothing to complete it fails the whole call before any waiting, even when
        // waitAll is false.
        if (Of(fences[i])->NeverAttached()) {
            return ErrorFenceNeverSubmitted;
        }
    }
    const bool forever = timeoutNs == WaitForever;
    // Rounded up and then capped: 1,500,000 ns gives 1 + 1 = 2 ms. The cap also keeps the deadline
    // sum small when the timeout is all ones.
    const uint64_t ms = std::min(timeoutNs / 1000000 + (timeoutNs % 1000000 != 0 ? 1 : 0), LongestFiniteWaitMs);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);

    HANDLE events[MaxWaitHandles];
    for (;;) {
        // The statuses first: a fence whose queue retired its work is done
        // whether or not anything set its event.
        uint32_t done = 0;
        uint32_t gathered = 0;
        bool unwatched = false;
        for (uint32_t i = 0; i < count; ++i) {
            const Fence* fence = Of(fences[i]);
            // Only unfinished fences are gathered, so with waitAll an event that is already set
            // cannot keep waking the loop.
            if (fence->IsDone()) {
                ++done;
            } else if (fence->eventHandle_ == 0) {
                unwatched = true;
            } else if (gathered < MaxWaitHandles) {
                events[gathered++] = AsHandle(fence->eventHandle_);
            } else {
                unwatched = true;
            }
        }
        // With a count of 0, waitAll succeeds at once, while waiting for any fence runs until the
        // timeout. The test comes before the clock check, so a timeout of 0 still looks at the
        // fences once.
        if (waitAll ? done == count : done > 0) {
            return Success;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!forever && now >= deadline) {
            return Timeout;
        }
        auto slice = unwatched || gathered == 0 ? std::chrono::duration_cast<std::chrono::nanoseconds>(PollSlice)
                                                : std::chrono::duration_cast<std::chrono::nanoseconds>(EventSlice);
        if (!forever) {
            slice = std::min(slice, std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now));
        }
        if (gathered == 0) {
            std::this_thread::sleep_for(slice);
            continue;
        }
        // Any one event set wakes the wait; the statuses decide afterwards.
        const auto sliceMs = static_cast<DWORD>(
            std::max<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(slice).count(), 0));
        // With unwatched fences the events are only glanced at and the short sleep below sets the
        // pace. Otherwise the wait lasts at least 1 ms, since a remainder such as 0.3 ms truncates
        // to 0 and would spin.
        const DWORD r = WaitForMultipleObjects(gathered, events, FALSE, unwatched ? 0 : std::max<DWORD>(sliceMs, 1));
        if (r == WAIT_FAILED) {
            return ErrorUnknown;
        }
        if (unwatched && r == WAIT_TIMEOUT) {
            std::this_thread::sleep_for(slice);
        }
    }
}

} // namespace Platform

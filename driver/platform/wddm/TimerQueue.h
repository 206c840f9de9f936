#pragma once
// The timer queue of both kernel interfaces: it only makes its engine wait a
// time, or a time after a display's vertical blank, so that work of queues
// that wait on it starts late. It takes no command buffers.
#include "wddm/Queue.h"

#include <cstdint>

namespace Wddm {

// A display as the delay after a vertical blank needs it.
struct DelayDisplay {
    bool hasVerticalBlank;
    uint32_t sourceId;
};

class TimerQueue final : public Queue {
public:
    static constexpr uint32_t DelayCode = 191;
    static constexpr uint32_t DelayCommand = 0x7890;
    static constexpr uint32_t PrivateDataSize = 80;

    // The device tells whether its kernel driver counts in microseconds
    // (fine timer resolution) and which interface the timer engine uses.
    TimerQueue(Device* device, const ::Platform::QueueCreateInfo& createInfo, bool usesVirtualContext, bool fineTimer);
    ~TimerQueue() override;

    ::Platform::Result Init(void* contextPlacement) override;
    ::Platform::Result InitKernelObjects();

    ::Platform::Result OsSubmit(const ::Platform::SubmitInfo&, const ::Platform::InternalSubmitInfo&) override {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Result OsWaitIdle() override { return ::Platform::Success; }
    // delay: seconds without a screen, microseconds after its vertical
    // blank with one. An enabled private screen is driven by the
    // application and so has vertical-blank timing; its display id is the
    // source the engine waits on.
    ::Platform::Result OsDelay(float delay, const ::Platform::PrivateScreen* screen) override;
    // The delay for a display as the kernel driver takes it (null: a plain delay).
    ::Platform::Result SendDelay(float delay, const DelayDisplay* display);
    ::Platform::Result AddIbRecord(const IbDesc&, const KernelCommandRecord&) override {
        return ::Platform::ErrorUnavailable;
    }
    ::Platform::Result FlushBatch(const ::Platform::SubmitInfo&, const ::Platform::InternalSubmitInfo&, bool) override {
        return ::Platform::ErrorUnavailable;
    }

    // Ticks of a delay: microseconds with fine timer resolution, else milliseconds.
    static uint32_t DelayTicks(float delay, bool afterVsync, bool fine);

protected:
    // The timer context's lists open with the delay form instead of the
    // record batch.
    ::Platform::Result ResetKernelLists() override;

private:
    bool usesVirtualContext_;
    bool fineTimer_;
};

} // namespace Wddm

/*
 * Captures a desktop at a steady rate on a thread of its own and keeps the newest picture for
 * readers. Start checks the input and builds the object, whose constructor starts the clock
 * thread; each turn captures, publishes pixels and number under mutex_, then raises an event. Read
 * copies the pair under the same mutex, and the destructor stops and joins the thread.
 */
#include "gfx/DesktopTexture.h"

#include <windows.h>

#include <chrono>

namespace gfx {
namespace {

// The simulated driver's event entry of the display library this process
// loaded; nothing is raised while no library is loaded.
void RaiseThroughDisplayLibrary(int eventId) {
    using RaiseFn = int (*)(int);
    static const RaiseFn raise = [] {
        HMODULE module = LoadLibraryW(u"vkqoxlxx.dll");
        return module ? reinterpret_cast<RaiseFn>(reinterpret_cast<void*>(GetProcAddress(module, "OXLSim_RaiseEvent")))
                      : nullptr;
    }();
    if (raise) raise(eventId);
}

} // namespace

std::unique_ptr<DesktopTexture> DesktopTexture::Start(std::unique_ptr<VirtualDesktop> desktop, double frameRate,
                                                      RaiseEvent raise) {
    // Written so that a NaN rate is refused too.
    if (!desktop || !(frameRate > 0 && frameRate <= 1000)) return nullptr;
    if (!raise) raise = [](int eventId, int64_t) { RaiseThroughDisplayLibrary(eventId); };
    return std::unique_ptr<DesktopTexture>(new DesktopTexture(std::move(desktop), frameRate, std::move(raise)));
}

DesktopTexture::DesktopTexture(std::unique_ptr<VirtualDesktop> desktop, double frameRate, RaiseEvent raise)
    : desktop_(std::move(desktop)), width_(desktop_->Width()), height_(desktop_->Height()), frameRate_(frameRate),
      raise_(std::move(raise)) {
    clock_ = std::thread([this] { Run(); });
}

DesktopTexture::~DesktopTexture() {
    {
        // Set under the mutex so that the clock cannot test stopping_ and then miss the notify
        // before it sleeps.
        std::lock_guard<std::mutex> guard(mutex_);
        stopping_ = true;
    }
    stopSignal_.notify_all();
    clock_.join();
}

int64_t DesktopTexture::Read(std::vector<uint8_t>& bgra) const {
    std::lock_guard<std::mutex> guard(mutex_);
    bgra = pixels_;
    return number_;
}

void DesktopTexture::Run() {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / frameRate_));
    auto next = Clock::now();
    std::vector<uint8_t> frame;
    for (;;) {
        const uint32_t number = desktop_->Capture(frame);
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // A stop during the capture drops that frame without an event.
            if (stopping_) return;
            // The swap hands the old buffer back to frame for the next capture.
            pixels_.swap(frame);
            number_ = number;
        }
        ++frames_;
        // Raised without the mutex, so a handler can call Read.
        raise_(kFrameEvent, number);
        // Late frames are not made up: the clock keeps its grid from now.
        next += period;
        // At 50 frames a second a 70 ms turn leaves next 50 ms behind; it moves to now, and one
        // frame follows at once instead of several.
        if (next < Clock::now()) next = Clock::now();
        std::unique_lock<std::mutex> lock(mutex_);
        if (stopSignal_.wait_until(lock, next, [this] { return stopping_; })) return;
    }
}

} // namespace gfx

/*
 * Runs the owner's step on one thread that sleeps on an event between wakes.
 */
#include "overlays/PictureThread.h"

#include "core/base/Logger.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;

} // namespace

void PictureThread::Start(std::function<void()> step, const char* name) {
    if (thread_.joinable()) return;
    step_ = std::move(step);
    name_ = name;
    stop_ = false;
    // Must exist before the thread starts, since Run waits on it at once.
    wake_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this] { Run(); });
}

void PictureThread::Wake() {
    if (HANDLE wake = wake_.load()) SetEvent(wake);
}

void PictureThread::Stop() {
    if (!thread_.joinable()) return;
    // Set before the event: a thread woken first could miss the flag, sleep again and leave join
    // waiting.
    stop_ = true;
    SetEvent(wake_.load());
    thread_.join();
    CloseHandle(wake_.exchange(nullptr));
}

void PictureThread::Run() {
    for (;;) {
        WaitForSingleObject(wake_.load(), INFINITE);
        ResetEvent(wake_.load());
        if (stop_) break;
        step_();
    }
    Core::Logger::LogError(kPipelineComponent, "%s thread exit", name_);
}

} // namespace Pipelines

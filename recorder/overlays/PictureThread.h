#pragma once
// The thread an overlay takes the settings application's pictures on. It
// sleeps until woken, then runs the overlay's step; wakes that come while a
// step runs are folded into one more step, never lost (the event is
// manual-reset and is reset before the step runs, so a wake during the step
// leaves it set).
//
//   PictureThread pictures_;
//   pictures_.Start([this] { TakePicture(); }, "InGameUiOverlay"); // once
//   pictures_.Wake();  // from any thread; nothing before Start
//   pictures_.Stop();  // first in the owner's destructor: the step reads the owner
#include <windows.h>

#include <atomic>
#include <functional>
#include <thread>

namespace Pipelines {

class PictureThread {
public:
    PictureThread() = default;
    PictureThread(const PictureThread&) = delete;
    PictureThread& operator=(const PictureThread&) = delete;
    ~PictureThread() { Stop(); }

    // Starts the thread unless it runs; `name` names it in the line logged
    // when it ends.
    void Start(std::function<void()> step, const char* name);
    bool Started() const { return thread_.joinable(); }
    void Wake();
    // Ends the thread after the step in progress and waits for it; Start may
    // follow.
    void Stop();

private:
    void Run();

    std::function<void()> step_;
    const char* name_ = "";
    std::atomic<bool> stop_{false};
    // Read by Wake on event threads while Start and Stop set it.
    std::atomic<HANDLE> wake_{nullptr};
    std::thread thread_;
};

} // namespace Pipelines

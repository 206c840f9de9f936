#pragma once
// Lets the thread that ends the application break off the uploads running on
// another thread: the request in flight is closed, which ends its blocking
// send at once instead of after the network's limits, and every later
// request is refused, so what is not sent stays queued.
#include <windows.h>
#include <win32/wininet.h>

#include <mutex>

namespace Runtime {

class UploadStop {
public:
    UploadStop() = default;
    UploadStop(const UploadStop&) = delete;
    UploadStop& operator=(const UploadStop&) = delete;

    // Closes the request in flight, if any, and refuses every later one.
    void Stop();
    bool Stopped() const;
    // Takes over closing `request` while it is in flight (one at a time);
    // once stopped it is closed at once and the answer is false.
    bool Hold(HINTERNET request);
    // Closes the request held, unless Stop closed it already.
    void Release();

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;
    HINTERNET held_ = nullptr;
};

} // namespace Runtime

#pragma once
// Lets the thread that ends the application break off the requests running
// on another thread (analytics uploads, package downloads): the request in
// flight is closed, which ends its blocking send at once instead of after the
// network's limits, and every later request is refused, so what is not sent
// stays queued and nothing half-fetched is kept.
#include <windows.h>
#include <win32/wininet.h>

#include <mutex>

namespace Runtime {

class InternetRequestStop {
public:
    InternetRequestStop() = default;
    InternetRequestStop(const InternetRequestStop&) = delete;
    InternetRequestStop& operator=(const InternetRequestStop&) = delete;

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

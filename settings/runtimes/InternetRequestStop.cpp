#include "InternetRequestStop.h"

namespace Runtime {

void InternetRequestStop::Stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    stopped_ = true;
    if (held_) InternetCloseHandle(held_);
    held_ = nullptr;
}

bool InternetRequestStop::Stopped() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stopped_;
}

bool InternetRequestStop::Hold(HINTERNET request) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (stopped_ || held_) {
        InternetCloseHandle(request);
        return false;
    }
    held_ = request;
    return true;
}

void InternetRequestStop::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (held_) InternetCloseHandle(held_);
    held_ = nullptr;
}

} // namespace Runtime

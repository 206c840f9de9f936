/*
 * One mutex covers the flag and the held handle, so Stop and Release on different threads cannot
 * both close the same request.
 */
#include "UploadStop.h"

namespace Runtime {

void UploadStop::Stop() {
    std::lock_guard<std::mutex> guard(mutex_);
    stopped_ = true;
    if (held_) InternetCloseHandle(held_);
    held_ = nullptr;
}

bool UploadStop::Stopped() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return stopped_;
}

bool UploadStop::Hold(HINTERNET request) {
    std::lock_guard<std::mutex> guard(mutex_);
    // A second request while one is held is closed and refused too.
    if (stopped_ || held_) {
        InternetCloseHandle(request);
        return false;
    }
    held_ = request;
    return true;
}

void UploadStop::Release() {
    std::lock_guard<std::mutex> guard(mutex_);
    if (held_) InternetCloseHandle(held_);
    held_ = nullptr;
}

} // namespace Runtime

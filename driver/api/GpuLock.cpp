#include "api/GpuLock.h"

namespace Gr {

void GpuLock::lock() {
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
}

void GpuLock::unlock() {
    const Notice notice = pending_;
    void* const userData = pendingData_;
    pending_ = nullptr;
    pendingData_ = nullptr;
    owner_.store(std::thread::id{}, std::memory_order_relaxed);
    mutex_.unlock();
    // The notice takes the lock again itself: whatever changed while it was
    // held is looked at with the lock free for the notice's own callbacks.
    if (notice != nullptr) {
        notice(userData);
    }
}

bool GpuLock::DeferWhileHeld(Notice notice, void* userData) {
    if (!HeldByThisThread()) {
        return false;
    }
    pending_ = notice;
    pendingData_ = userData;
    return true;
}

} // namespace Gr

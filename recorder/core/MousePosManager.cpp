#include "core/MousePosManager.h"

#include <algorithm>

int MousePosManager::MoveBy(int32_t dx, int32_t dy) {
    Core::ScopedLock guard(&lock_);
    // Both far edges are reachable.
    int64_t x = static_cast<int64_t>(x_) + dx;
    int64_t y = static_cast<int64_t>(y_) + dy;
    x = x < window_.x ? window_.x : std::min<int64_t>(x, static_cast<int64_t>(window_.x) + window_.width);
    y = y < window_.y ? window_.y : std::min<int64_t>(y, static_cast<int64_t>(window_.y) + window_.height);
    x_ = static_cast<int32_t>(x);
    y_ = static_cast<int32_t>(y);
    return 0;
}

void MousePosManager::SetPosition(int32_t x, int32_t y) {
    Core::ScopedLock guard(&lock_);
    x_ = x;
    y_ = y;
}

CursorPosition MousePosManager::GetPosition() {
    Core::ScopedLock guard(&lock_);
    return CursorPosition{x_, y_};
}

void MousePosManager::SetWindow(const Core::DesktopInfo& window) {
    Core::ScopedLock guard(&lock_);
    window_ = window;
}

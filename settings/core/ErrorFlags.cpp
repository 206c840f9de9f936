#include "ErrorFlags.h"

#include "ComponentId.h"
#include "Logger.h"

namespace Core {

ErrorFlags::ErrorFlags() : lock_(std::make_unique<RecursiveLock>()), flags_{} { lock_->Initialize(); }

ErrorFlags::~ErrorFlags() { lock_->Close(); }

void ErrorFlags::Set(int n) {
    ScopedLock guard(lock_.get());
    if (n < 0 || n >= kCount || flags_[n]) return;
    flags_[n] = 1;
    Logger::LogDebug(component_id_unknown, L"Set Error Flag: %d", n);
}

void ErrorFlags::Clear(int n) {
    ScopedLock guard(lock_.get());
    if (n < 0 || n >= kCount || !flags_[n]) return;
    flags_[n] = 0;
    Logger::LogDebug(component_id_unknown, L"Clear Error Flag: %d", n);
}

bool ErrorFlags::IsSet(int n) {
    ScopedLock guard(lock_.get());
    return n >= 0 && n < kCount && flags_[n];
}

bool ErrorFlags::HasAnyBlockingError() {
    ScopedLock guard(lock_.get());
    for (int i = 0; i <= 8; ++i)
        if (flags_[i]) return true;
    return false;
}

bool ErrorFlags::IsDriverVersionMismatch() { return IsSet(9); }

} // namespace Core

#include "pipelines/base/NQSSynchronization.h"

namespace nqs {

NQSEvent::NQSEvent(bool manualReset, bool initialState)
    : handle_(CreateEventW(nullptr, manualReset ? TRUE : FALSE, initialState ? TRUE : FALSE, nullptr)) {}

NQSEvent::~NQSEvent() {
    if (handle_) CloseHandle(handle_);
}

bool NQSEvent::Wait(DWORD ms) { return WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

bool NQSEvent::WaitOrTimeout(DWORD ms) {
    const DWORD result = WaitForSingleObject(handle_, ms);
    return result == WAIT_OBJECT_0 || result == WAIT_TIMEOUT;
}

NQSCriticalSection::NQSCriticalSection() : section_(new CRITICAL_SECTION) { InitializeCriticalSection(section_); }

NQSCriticalSection::~NQSCriticalSection() {
    DeleteCriticalSection(section_);
    delete section_;
}

bool NQSCriticalSection::Lock(DWORD) {
    EnterCriticalSection(section_);
    return true;
}

bool NQSCriticalSection::Unlock() {
    LeaveCriticalSection(section_);
    return true;
}

NQSSemaphore::~NQSSemaphore() {
    if (handle_) CloseHandle(handle_);
}

bool NQSSemaphore::Wait(DWORD ms) { return !handle_ || WaitForSingleObject(handle_, ms) == WAIT_OBJECT_0; }

bool NQSSemaphore::Release() { return !handle_ || ReleaseSemaphore(handle_, 1, nullptr); }

bool NQSSemaphore::Create(int32_t initialCount, int32_t maximumCount, const char16_t* name) {
    if (handle_) CloseHandle(handle_);
    handle_ = nullptr;
    if (maximumCount > 0) handle_ = CreateSemaphoreW(nullptr, initialCount, maximumCount, name);
    return true;
}

} // namespace nqs

#include "pipelines/base/NQSThread.h"

namespace nqs {

NQSThreadObj::NQSThreadObj(NQSThread* owner) : owner_(owner) {}

NQSThreadObj::~NQSThreadObj() {
    HANDLE thread = thread_.load();
    if (thread != INVALID_HANDLE_VALUE) CloseHandle(thread);
}

bool NQSThreadObj::Start() {
    if (IsRunning()) return true;
    // A stop asked of a thread that was ending anyway is over.
    stop_.Set();
    HANDLE thread = CreateThread(nullptr, 0, &NQSThreadObj::ThreadProc, this, CREATE_SUSPENDED, nullptr);
    if (!thread) return false;
    // The handle is in place before the body can end and clear it.
    thread_ = thread;
    ResumeThread(thread);
    return true;
}

bool NQSThreadObj::RequestStop() {
    if (IsRunning()) stop_.Reset();
    return true;
}

bool NQSThreadObj::WaitForStop() {
    if (!IsRunning()) return true;
    return stop_.Wait(INFINITE);
}

bool NQSThreadObj::StopRequested() { return !stop_.Wait(0); }

bool NQSThreadObj::IsRunning() { return thread_.load() != INVALID_HANDLE_VALUE; }

DWORD WINAPI NQSThreadObj::ThreadProc(LPVOID self) {
    auto* object = static_cast<NQSThreadObj*>(self);
    object->owner_->Init();
    object->owner_->Run();
    object->owner_->Terminate();
    HANDLE thread = object->thread_.exchange(INVALID_HANDLE_VALUE);
    if (thread != INVALID_HANDLE_VALUE) CloseHandle(thread);
    if (object->StopRequested()) object->stop_.Set();
    return 0;
}

NQSThread::NQSThread() : object_(std::make_unique<NQSThreadObj>(this)) {}

NQSThread::~NQSThread() = default;

} // namespace nqs

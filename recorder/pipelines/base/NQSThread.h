#pragma once
// A thread with a stop request, in the manner of the media framework's
// interface: the owner derives from NQSThread and gives Run; the thread
// object keeps the handle and the stop event (signalled while no stop is
// asked, reset while one is). Owners stop and wait before destruction:
// destroying an NQSThread does not stop its thread.
#include <atomic>
#include <memory>

#include "pipelines/base/NQSSynchronization.h"

namespace nqs {

class NQSThread;

class NQSThreadObj {
public:
    explicit NQSThreadObj(NQSThread* owner);
    virtual ~NQSThreadObj();
    NQSThreadObj(const NQSThreadObj&) = delete;
    NQSThreadObj& operator=(const NQSThreadObj&) = delete;

    virtual bool Start();
    virtual bool RequestStop();
    virtual bool WaitForStop();
    virtual bool StopRequested();
    virtual bool IsRunning();

private:
    static DWORD WINAPI ThreadProc(LPVOID self);

    NQSThread* owner_;
    std::atomic<HANDLE> thread_{INVALID_HANDLE_VALUE};
    NQSEvent stop_{true, true};
};

class NQSThread {
public:
    NQSThread();
    virtual ~NQSThread();
    NQSThread(const NQSThread&) = delete;
    NQSThread& operator=(const NQSThread&) = delete;

    virtual bool Start() { return object_->Start(); }
    virtual bool RequestStop() { return object_->RequestStop(); }
    virtual bool WaitForStop() { return object_->WaitForStop(); }
    virtual bool StopRequested() { return object_->StopRequested(); }
    virtual bool IsRunning() { return object_->IsRunning(); }
    // The thread's body.
    virtual void Run() = 0;
    // Called on the new thread before and after Run.
    virtual bool Init() { return true; }
    virtual bool Terminate() { return true; }

private:
    std::unique_ptr<NQSThreadObj> object_;
};

} // namespace nqs

#pragma once
// A copy the presenting queue carries out while the presenter waits: a
// command buffer of the queue's type and engine and a fence. The GDI
// presents and the linear copies of tiled images read what the copy wrote
// on the CPU once the wait returns.
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class CmdBuffer;
class IFence;
} // namespace Platform

namespace Wddm {

class Device;
class Queue;

class WaitedPresentCopy {
public:
    // The presenter waits this long for the copy.
    static constexpr uint64_t TimeoutNs = 10'000'000'000ull;

    WaitedPresentCopy(Device* device, Queue* queue) : device_(device), queue_(queue) {}
    WaitedPresentCopy(const WaitedPresentCopy&) = delete;
    WaitedPresentCopy& operator=(const WaitedPresentCopy&) = delete;
    ~WaitedPresentCopy();

    // Makes the command buffer and the fence.
    ::Platform::Result Init();
    bool Ready() const { return fence_ != nullptr; }
    ::Platform::CmdBuffer* CmdBuffer() const { return cmdBuffer_; }

    // Begins a one-time recording.
    ::Platform::Result Begin();
    // Drops a recording that could not be finished, so the next Begin works.
    void Abandon();
    // Ends the recording, submits it with the fence and waits for it.
    ::Platform::Result SubmitAndWait();

private:
    Device* device_;
    Queue* queue_;
    ::Platform::CmdBuffer* cmdBuffer_ = nullptr;
    ::Platform::IFence* fence_ = nullptr;
    void* fencePlacement_ = nullptr;
};

} // namespace Wddm

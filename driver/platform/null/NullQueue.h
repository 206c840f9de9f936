#pragma once
// The queue of a device without hardware. Nothing runs, so every submission
// has retired as soon as it is made: its fences are reached at once. Each
// submission is described on the debugger output, one line per command
// stream the GPU would have been given (queue, submission number, stream
// index, GPU address, dwords), so a debugger can read what was recorded.
#include "core/Queue.h"
#include "core/SubmissionContext.h"

namespace Platform {

class NullSubmissionContext final : public SubmissionContext {
public:
    using SubmissionContext::SubmissionContext;
    bool IsTimestampRetired(uint64_t) const override { return true; }
};

class NullQueue final : public Queue {
public:
    NullQueue(Device* device, const QueueCreateInfo& info) : Queue(device, info) {}
    ~NullQueue() override;

    Result Init(void* contextPlacement) override;
    Result RemapVirtualMemoryPages(uint32_t, const VirtualMemoryRemapRange*, IFence*) override { return Success; }
    Result CopyVirtualMemoryPageMappings() override { return Success; }
    Result OsSubmit(const SubmitInfo& submitInfo, const InternalSubmitInfo& internalInfo) override;
    Result OsWaitIdle() override { return Success; }
    Result OsDelay(float, const PrivateScreen*) override { return ErrorUnavailable; }
    Result OsPresentDirect(const PresentDirectInfo&) override { return Unsupported; }
    Result OsSignalQueueSemaphore(uint32_t) override { return Success; }
    Result OsWaitQueueSemaphore(uint32_t) override { return Success; }

private:
    uint64_t submissions_ = 0;
};

} // namespace Platform

#include "wddm/Queue.h"

#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/DeviceTypes.h"
#include "core/KernelStatus.h"
#include "core/SubmissionContext.h"
#include "wddm/Adapter.h"
#include "wddm/Device.h"
#include "wddm/Escape.h"

#include <d3dkmthk.h>
#include <windows.h>

#include <cstring>

namespace Wddm {

namespace {

inline constexpr uint32_t GpuExceptionOnDevice = 0xC01E0200;

inline bool Bit(uint32_t word, uint32_t bit) { return ((word >> bit) & 1u) != 0; }

template <typename T>
void Put(uint8_t* p, uint32_t offset, T value) {
    std::memcpy(p + offset, &value, sizeof(T));
}

template <typename T>
T Get(const uint8_t* p, uint32_t offset) {
    T value;
    std::memcpy(&value, p + offset, sizeof(T));
    return value;
}

bool StreamHasContent(const ::Platform::CmdStream* stream) {
    const ::Platform::CmdStreamChunk* chunk = stream == nullptr ? nullptr : stream->FirstChunk();
    return chunk != nullptr && chunk->usedDwords != 0;
}

struct SyncObjectArgs {
    D3DKMT_HANDLE hContext;
    UINT ObjectCount;
    const D3DKMT_HANDLE* ObjectHandleArray;
};

} // namespace

::Platform::Result MaxResult(::Platform::Result first, ::Platform::Result second) {
    if (first < 0) {
        return first;
    }
    if (second < 0) {
        return second;
    }
    return first > second ? first : second;
}

Queue::Queue(Device* device, const ::Platform::QueueCreateInfo& createInfo)
    : ::Platform::Queue(device, createInfo),
      device_(device),
      isUniversalOrCompute_(createInfo.queueType < ::Platform::QueueTypeDma) {}

Queue::~Queue() = default;

KernelCommandRecord Queue::MakeIbRecord(uint32_t sizeBytes, uint32_t streamFlags, uint32_t priority, bool callerFlag) {
    uint32_t flags = static_cast<uint32_t>(Bit(streamFlags, 0));
    flags |= static_cast<uint32_t>(Bit(streamFlags, 2)) << 1;
    flags |= static_cast<uint32_t>(!Bit(streamFlags, 8)) << 2;
    flags |= static_cast<uint32_t>(Bit(streamFlags, 1)) << 3;
    flags |= static_cast<uint32_t>(priority == 1) << 5;
    flags |= static_cast<uint32_t>(priority == 2) << 6;
    flags |= static_cast<uint32_t>(callerFlag) << 8;
    KernelCommandRecord record{};
    Put<uint32_t>(record.bytes, 0, RecordTypeIb);
    Put<uint32_t>(record.bytes, 4, IbRecordSize);
    Put<uint32_t>(record.bytes, 8, sizeBytes);
    Put<uint32_t>(record.bytes, 12, flags);
    return record;
}

::Platform::Result Queue::AddChunkEntries(const ::Platform::CmdBuffer&) { return ::Platform::Success; }

void Queue::ResetBatchState() {
    presentPending_ = false;
    presentToken_ = 0;
    highestFenceValue_ = 0;
}

::Platform::Result Queue::OsSubmit(const ::Platform::SubmitInfo& submitInfo,
                                   const ::Platform::InternalSubmitInfo& internalInfo) {
    if (submitInfo.cmdBufferCount == 0) {
        highestFenceValue_ = 0;
        return FlushBatch(submitInfo, internalInfo, true);
    }
    switch (GetQueueType()) {
    case ::Platform::QueueTypeUniversal:
    case ::Platform::QueueTypeCompute:
        return PlanUniversalSubmit(submitInfo, internalInfo);
    case ::Platform::QueueTypeDma:
        return PlanDmaSubmit(submitInfo, internalInfo);
    default:
        return ::Platform::ErrorUnavailable;
    }
}

::Platform::Result Queue::AddStreamIb(const ::Platform::CmdStream& stream, bool callerFlag) {
    const ::Platform::CmdStreamChunk* chunk = stream.FirstChunk();
    const IbDesc ib{chunk->allocation != nullptr ? chunk->allocation->gpuMemory : nullptr, chunk->gpuOffset,
                    chunk->usedDwords * 4};
    return AddIbRecord(ib, MakeIbRecord(ib.sizeBytes, stream.Flags(), ExecutionPriority(), callerFlag));
}

::Platform::Result Queue::AddRunIndirectBuffers(const ::Platform::SubmitInfo& s, uint32_t first, uint32_t* runLength) {
    const uint32_t remaining = s.cmdBufferCount - first;
    uint32_t run = 1;
    while (run < remaining && s.cmdBuffers[first + run - 1]->IsChainable()) {
        ++run;
    }
    *runLength = run;
    const uint32_t streams = s.cmdBuffers[first]->GetCmdStreamCount();
    for (uint32_t k = 0; k < streams; ++k) {
        ::Platform::CmdStream* previous = nullptr;
        const ::Platform::CmdBuffer* lastWithContent = nullptr;
        for (uint32_t i = first; i < first + run; ++i) {
            const ::Platform::CmdBuffer* cb = s.cmdBuffers[i];
            ::Platform::CmdStream* stream = k < cb->GetCmdStreamCount() ? cb->GetCmdStream(k) : nullptr;
            if (!StreamHasContent(stream)) {
                continue;
            }
            if (previous == nullptr) {
                const ::Platform::Result r = AddStreamIb(*stream, false);
                if (r != ::Platform::Success) {
                    return r;
                }
            } else {
                previous->PatchTailChain(stream);
            }
            previous = stream;
            lastWithContent = cb;
        }
        // A chainable end would jump on into whatever follows it; with no
        // postamble to run, the chain ends here.
        if (previous != nullptr && lastWithContent->IsChainable()) {
            previous->PatchTailChain(nullptr);
        }
    }
    return ::Platform::Success;
}

::Platform::Result Queue::PlanUniversalSubmit(const ::Platform::SubmitInfo& s,
                                              const ::Platform::InternalSubmitInfo& internalInfo) {
    highestFenceValue_ = 0;
    uint32_t next = 0;
    while (next < s.cmdBufferCount) {
        uint32_t run = 0;
        ::Platform::Result r = AddRunIndirectBuffers(s, next, &run);
        for (uint32_t i = next; i < next + run && r == ::Platform::Success; ++i) {
            const ::Platform::CmdBuffer* cb = s.cmdBuffers[i];
            if (cb->PagingFence() > highestFenceValue_) {
                highestFenceValue_ = cb->PagingFence();
            }
            r = AddChunkEntries(*cb);
        }
        if (r != ::Platform::Success) {
            return r;
        }
        next += run;
        r = FlushBatch(s, internalInfo, next == s.cmdBufferCount);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    return ::Platform::Success;
}

::Platform::Result Queue::PlanDmaSubmit(const ::Platform::SubmitInfo& s,
                                        const ::Platform::InternalSubmitInfo& internalInfo) {
    bool lastFlushed = false;
    for (uint32_t i = 0; i < s.cmdBufferCount; ++i) {
        const ::Platform::CmdBuffer* cb = s.cmdBuffers[i];
        if (cb->PagingFence() > highestFenceValue_) {
            highestFenceValue_ = cb->PagingFence();
        }
        ::Platform::Result r = AddChunkEntries(*cb);
        if (r != ::Platform::Success) {
            return r;
        }
        const ::Platform::CmdStream* stream = cb->GetCmdStreamCount() > 0 ? cb->GetCmdStream(0) : nullptr;
        const uint32_t chunks = stream == nullptr ? 0 : stream->ChunkCount();
        for (uint32_t j = 0; j < chunks; ++j) {
            const ::Platform::CmdStreamChunk* chunk = stream->Chunk(j);
            const IbDesc ib{chunk->allocation != nullptr ? chunk->allocation->gpuMemory : nullptr, chunk->gpuOffset,
                            chunk->usedDwords * 4};
            KernelCommandRecord record{};
            Put<uint32_t>(record.bytes, 0, RecordTypeIb);
            Put<uint32_t>(record.bytes, 4, IbRecordSize);
            Put<uint32_t>(record.bytes, 8, ib.sizeBytes);
            r = AddIbRecord(ib, record);
            const bool last = i + 1 == s.cmdBufferCount && j + 1 == chunks;
            if (r == ::Platform::Success) {
                r = FlushBatch(s, internalInfo, last);
            }
            if (r != ::Platform::Success) {
                return r;
            }
            lastFlushed = last;
        }
    }
    // Command buffers without chunks at the end still owe the submission its last batch.
    return lastFlushed ? ::Platform::Success : FlushBatch(s, internalInfo, true);
}

::Platform::Result Queue::OsWaitIdle() {
    const ::Platform::SubmissionContext* context = GetSubmissionContext();
    if (context == nullptr || context->LastTimestamp() == 0) {
        return ::Platform::Success;
    }
    const uint64_t target = context->LastTimestamp();
    LARGE_INTEGER frequency{};
    LARGE_INTEGER last{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&last);
    const int64_t interval = frequency.QuadPart * 100 / 1000;
    while (!context->IsTimestampRetired(target)) {
        Sleep(0);
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        if (now.QuadPart - last.QuadPart >= interval) {
            last = now;
            const ::Platform::Result r = device_->CheckExecutionState();
            if (r != ::Platform::Success) {
                return r;
            }
        }
    }
    return ::Platform::Success;
}

::Platform::Result Queue::OsSignalQueueSemaphore(uint32_t kernelHandle) {
    SyncObjectArgs args{hContext_, 1, &kernelHandle};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::SignalSynchronizationObject, &args)));
}

::Platform::Result Queue::OsWaitQueueSemaphore(uint32_t kernelHandle) {
    SyncObjectArgs args{hContext_, 1, &kernelHandle};
    return ::Platform::MapKernelStatus(
        static_cast<uint32_t>(device_->Thunks().Call(Thunk::WaitForSynchronizationObject, &args)));
}

::Platform::Result Queue::QueryKernelContextInfo(void* out) const {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (!contextInfoValid_) {
        return ::Platform::ErrorUnavailable;
    }
    std::memcpy(out, contextInfo_, sizeof(contextInfo_));
    return ::Platform::Success;
}

::Platform::Result Queue::QueryContextInfo() {
    uint8_t packet[264] = {};
    InitEscapeHeader(packet, 0x3008603, 3);
    Put<uint32_t>(packet, 128, 64);
    Put<uint32_t>(packet, 196, 64);
    const ::Platform::Result r =
        SendEscape(*device_->GetAdapter(), device_->GpuIndex(), false, packet, sizeof(packet), false, hContext_);
    if (r != ::Platform::Success) {
        return r;
    }
    const uint32_t word = Get<uint32_t>(packet, 208);
    const uint32_t flags = ((word & 1u) << 1) | ((word >> 1) & 1u);
    Put<uint32_t>(contextInfo_, 0, flags);
    Put<uint64_t>(contextInfo_, 8, Get<uint64_t>(packet, 200));
    contextInfoValid_ = true;
    return ::Platform::Success;
}

ContextCreateRecord Queue::MakeContextRecord(bool legacy) const {
    ContextCreateRecord record{};
    record.size = sizeof(ContextCreateRecord);
    record.flags = Bit(Flags(), 2) ? 1u << 16 : 0u;
    if (legacy) {
        record.cmdBufferSize = 0x4000;
        record.allocListSize = 2048;
        record.patchListSize = 2048;
    }
    record.creationValue = OverrideValue();
    return record;
}

::Platform::Result Queue::SubmissionStatus(int32_t status) const {
    if (static_cast<uint32_t>(status) != GpuExceptionOnDevice) {
        return ::Platform::MapKernelStatus(static_cast<uint32_t>(status));
    }
    D3DKMT_GETDEVICESTATE state{device_->KernelDeviceHandle(), KMT_DEVICESTATE_EXECUTION, 0};
    const int32_t s = device_->Thunks().Call(Thunk::GetDeviceState, &state);
    return s != 0 ? ::Platform::MapKernelStatus(static_cast<uint32_t>(s))
                  : DeviceExecutionStateToResult(state.ExecutionState);
}

} // namespace Wddm

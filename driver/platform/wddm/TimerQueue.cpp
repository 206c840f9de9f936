#include "wddm/TimerQueue.h"

#include "core/KernelStatus.h"
#include "wddm/Device.h"
#include "wddm/Platform.h"
#include "wddm/PrivateScreen.h"

#include <d3dkmthk.h>

#include <cstring>

namespace Wddm {

namespace {

inline constexpr uint32_t NoNode = 0xFFFFFF;
inline constexpr ::Platform::Result ListFull = -22;
inline constexpr ::Platform::Result NoVerticalBlank = -74;

template <typename T> void Put(uint8_t* p, uint32_t offset, T value) { std::memcpy(p + offset, &value, sizeof(T)); }

} // namespace

TimerQueue::TimerQueue(Device* device, const ::Platform::QueueCreateInfo& createInfo, bool usesVirtualContext,
                       bool fineTimer)
    : Queue(device, createInfo), usesVirtualContext_(usesVirtualContext), fineTimer_(fineTimer) {}

TimerQueue::~TimerQueue() {
    if (hContext_ != 0) {
        D3DKMT_DESTROYCONTEXT destroy{hContext_};
        device_->Thunks().Call(Thunk::DestroyContext, &destroy);
        hContext_ = 0;
    }
}

::Platform::Result TimerQueue::Init(void* contextPlacement) {
    const ::Platform::Result r = ::Platform::Queue::Init(contextPlacement);
    return r != ::Platform::Success ? r : InitKernelObjects();
}

::Platform::Result TimerQueue::InitKernelObjects() {
    const uint32_t engineIndex = EngineIndex();
    const uint32_t kind = device_->EngineNodeKind(::Platform::EngineTypeTimer, engineIndex);
    const UINT node = kind < 32 ? device_->NodeOrdinal(kind) : NoNode;
    uint32_t record[16] = {};
    record[0] = 64;
    if (usesVirtualContext_) {
        record[1] = 0x2000;
        D3DKMT_CREATECONTEXTVIRTUAL create{};
        create.hDevice = device_->KernelDeviceHandle();
        create.NodeOrdinal = node;
        create.EngineAffinity = 1u << device_->GpuIndex();
        create.pPrivateDriverData = record;
        create.PrivateDriverDataSize = sizeof(record);
        const ::Platform::Result r = ::Platform::MapKernelStatus(
            static_cast<uint32_t>(device_->Thunks().Call(Thunk::CreateContextVirtual, &create)));
        hContext_ = r == ::Platform::Success ? create.hContext : 0;
        return r;
    }
    record[2] = 64;
    record[3] = 16;
    record[4] = 16;
    D3DKMT_CREATECONTEXT create{};
    create.hDevice = device_->KernelDeviceHandle();
    create.NodeOrdinal = node;
    create.EngineAffinity = 1u << device_->GpuIndex();
    create.pPrivateDriverData = record;
    create.PrivateDriverDataSize = sizeof(record);
    if (device_->Thunks().Call(Thunk::CreateContext, &create) != 0) {
        return ::Platform::ErrorInitializationFailed;
    }
    hContext_ = create.hContext;
    if (!TakeKernelLists(create.pCommandBuffer, create.CommandBufferSize, create.pAllocationList,
                         create.AllocationListSize, create.pPatchLocationList, create.PatchLocationListSize)) {
        return ::Platform::ErrorInitializationFailed;
    }
    return ResetKernelLists() == ::Platform::Success ? ::Platform::Success : ::Platform::ErrorInitializationFailed;
}

::Platform::Result TimerQueue::ResetKernelLists() {
    if (allocList_ == nullptr || patchListSize_ < 2) {
        return ListFull;
    }
    allocList_[0] = {0, 0};
    allocCount_ = 1;
    patchCount_ = 0;
    cmdLength_ = 0;
    const ::Platform::Result r = AddPatchLocation(0, RecordTag() << 24, 0, 29, 3, true, 0);
    return r != ::Platform::Success ? r : AddPatchLocation(0, 0, 0, 143, 1, true, 0);
}

uint32_t TimerQueue::DelayTicks(float delay, bool afterVsync, bool fine) {
    double scale;
    if (afterVsync) {
        scale = fine ? 1.0 : 0.001;
    } else {
        scale = fine ? 1000000.0 : 1000.0;
    }
    const double ticks = static_cast<double>(delay) * scale + 0.5;
    return ticks <= 0.0 ? 0 : (ticks >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ticks));
}

::Platform::Result TimerQueue::OsDelay(float delay, const ::Platform::PrivateScreen* screen) {
    if (screen == nullptr) {
        return SendDelay(delay, nullptr);
    }
    // The only private screens of an operating-system device are its own.
    const auto* own = static_cast<const PrivateScreen*>(screen);
    const DelayDisplay display{own->IsEnabled(), own->DisplayId()};
    return SendDelay(delay, &display);
}

::Platform::Result TimerQueue::SendDelay(float delay, const DelayDisplay* screen) {
    if (screen != nullptr && !screen->hasVerticalBlank) {
        return NoVerticalBlank;
    }
    const bool afterVsync = screen != nullptr;
    const uint32_t ticks = DelayTicks(delay, afterVsync, fineTimer_);
    const uint32_t source = afterVsync ? screen->sourceId : 0;
    const uint32_t sub = (fineTimer_ ? 1u : 0u) | (afterVsync ? 2u : 0u);
    const uint32_t tag = RecordTag();

    if (usesVirtualContext_) {
        uint8_t data[PrivateDataSize] = {};
        Put<uint32_t>(data, 0, tag);
        Put<uint32_t>(data, 4, 1);
        uint8_t* record = data + 8;
        Put<uint32_t>(record, 0, RecordTypeCommand);
        Put<uint32_t>(record, 4, CommandRecordSize);
        Put<uint32_t>(record, 8, DelayCode * 1024 + (fineTimer_ ? 1u : 0u));
        Put<uint32_t>(record, 16, ticks);
        Put<uint32_t>(record, 20, source);
        Put<uint32_t>(record, 24, afterVsync ? 1u : 0u);
        D3DKMT_SUBMITCOMMAND submit{};
        submit.CommandLength = 4;
        submit.BroadcastContextCount = 1;
        submit.BroadcastContext[0] = hContext_;
        submit.pPrivateDriverData = data;
        submit.PrivateDriverDataSize = sizeof(data);
        return SubmissionStatus(device_->Thunks().Call(Thunk::SubmitCommand, &submit));
    }

    if (cmdBuffer_ == nullptr || cmdLength_ + 4 > cmdBufferSize_) {
        return ListFull;
    }
    const ::Platform::Result added = AddPatchLocation(0, ticks, 0, DelayCode, sub, true, source);
    if (added != ::Platform::Success) {
        return added;
    }
    Put<uint32_t>(cmdBuffer_, cmdLength_, DelayCommand);
    cmdLength_ += 4;
    D3DKMT_RENDER render{};
    render.hContext = hContext_;
    render.CommandLength = cmdLength_;
    render.AllocationCount = allocCount_;
    render.PatchLocationCount = patchCount_;
    ::Platform::Result r = SubmissionStatus(device_->Thunks().Call(Thunk::Render, &render));
    if (r == ::Platform::Success &&
        !TakeKernelLists(render.pNewCommandBuffer, render.NewCommandBufferSize, render.pNewAllocationList,
                         render.NewAllocationListSize, render.pNewPatchLocationList, render.NewPatchLocationListSize)) {
        r = ::Platform::ErrorUnknown;
    }
    return MaxResult(r, ResetKernelLists());
}

} // namespace Wddm

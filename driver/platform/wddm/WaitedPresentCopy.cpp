#include "wddm/WaitedPresentCopy.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "wddm/Device.h"
#include "wddm/Queue.h"

namespace Wddm {

using ::Platform::Result;

WaitedPresentCopy::~WaitedPresentCopy() {
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    if (cmdBuffer_ != nullptr) {
        cmdBuffer_->Destroy();
        ::Platform::Release(cb, cmdBuffer_);
    }
    if (fence_ != nullptr) {
        fence_->Destroy();
    }
    ::Platform::Release(cb, fencePlacement_);
}

Result WaitedPresentCopy::Init() {
    Result result = queue_->CreatePresentCmdBuffer(&cmdBuffer_);
    if (result != ::Platform::Success) {
        return result;
    }
    const size_t fenceSize = device_->GetFenceSize(&result);
    if (result != ::Platform::Success) {
        return result;
    }
    fencePlacement_ = ::Platform::Allocate(device_->GetAllocCallbacks(), fenceSize, 8, ::Platform::AllocInternal);
    if (fencePlacement_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    return device_->CreateFence(::Platform::FenceCreateInfo{}, fencePlacement_, &fence_);
}

Result WaitedPresentCopy::Begin() {
    return cmdBuffer_->Begin(::Platform::CmdBufferBuildInfo{4, nullptr, nullptr, nullptr});
}

void WaitedPresentCopy::Abandon() { cmdBuffer_->Reset(nullptr, false); }

Result WaitedPresentCopy::SubmitAndWait() {
    Result result = cmdBuffer_->End();
    if (result != ::Platform::Success) {
        Abandon();
        return result;
    }
    ::Platform::IFence* const fences[] = {fence_};
    result = device_->ResetFences(1, fences);
    if (result != ::Platform::Success) {
        return result;
    }
    ::Platform::ICmdBuffer* const buffers[] = {cmdBuffer_};
    ::Platform::SubmitInfo submit{};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = buffers;
    submit.fence = fence_;
    result = queue_->SubmitInternal(submit, true);
    return result == ::Platform::Success ? device_->WaitForFences(1, fences, true, TimeoutNs) : result;
}

} // namespace Wddm

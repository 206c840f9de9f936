// The Windows queue's direct presents: a windowed present goes through the
// queue's windowed presenter, which is made with its operating-system host
// and copy command buffer at the first windowed present, so queues that
// never present to windows hold none of them; a full-screen present is a
// kernel flip.
#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/CoreSettings.h"
#include "core/GfxDevice.h"
#include "core/Image.h"
#include "core/WindowPresenter.h"
#include "wddm/Device.h"
#include "wddm/KernelFlipPresenter.h"
#include "wddm/Queue.h"
#include "wddm/WindowPresentHost.h"

namespace Wddm {

::Platform::Result Queue::OsPresentDirect(const ::Platform::PresentDirectInfo& info) {
    if (info.presentMode == ::Platform::PresentModeFullscreen) {
        return PresentFullscreen(info);
    }
    if (info.sourceImage == nullptr || info.destination == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (presenter_ == nullptr) {
        const ::Platform::Result made = CreateWindowedPresenter();
        if (made != ::Platform::Success) {
            return made;
        }
    }
    ::Platform::WindowPresentInfo present{};
    present.window = reinterpret_cast<uintptr_t>(info.destination);
    present.presentFlag = info.flags;
    present.source = static_cast<const ::Platform::Image*>(info.sourceImage);
    return presenter_->Present(present);
}

// A full-screen present flips the image onto its screen's source, after the
// graphics layer's pre-present work where it has any. The flip presenter
// keeps nothing between presents.
::Platform::Result Queue::PresentFullscreen(const ::Platform::PresentDirectInfo& info) {
    if (info.sourceImage == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    ::Platform::GfxDevice* gfx = device_->GetGfxDevice();
    ::Platform::CmdBuffer* prePresent = nullptr;
    if (gfx != nullptr &&
        gfx->GetPrePresentCmdBuffer(device_, GetQueueType(), GetEngineType(), &prePresent) == ::Platform::Success &&
        prePresent != nullptr) {
        ::Platform::SubmitInfo submit{};
        submit.cmdBufferCount = 1;
        submit.cmdBuffers = &prePresent;
        const ::Platform::Result r = SubmitInternal(submit, true);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    const KernelFlipPresenter flip(device_, this);
    return flip.Present(
        {info.flags, info.destination, info.syncInterval, static_cast<const ::Platform::Image*>(info.sourceImage)});
}

// The copy command buffer is built as for any internal command buffer of
// the queue's kind; the presenter takes it over.
::Platform::Result Queue::CreateWindowedPresenter() {
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    ::Platform::CmdBufferCreateInfo info{};
    info.cmdAllocator = device_->InternalCmdAllocator(0);
    info.queueType = GetQueueType();
    info.engineType = GetEngineType();
    ::Platform::Result result = ::Platform::Success;
    const size_t size = device_->GetCmdBufferSize(info, &result);
    if (result != ::Platform::Success) {
        return result;
    }
    void* placement = ::Platform::Allocate(cb, size, 8, ::Platform::AllocInternal);
    if (placement == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    result = device_->CreateCmdBuffer(info, placement, &presentCopy_);
    if (result != ::Platform::Success) {
        ::Platform::Release(cb, placement);
        presentCopy_ = nullptr;
        return result;
    }
    presentHost_ = ::Platform::New<WindowPresentHost>(cb, ::Platform::AllocObject, device_, this);
    // The kernel's redirected present is not claimed: with composition the
    // presenter copies into the window's redirection surface itself.
    const bool redirection = false;
    presenter_ = presentHost_ == nullptr
                     ? nullptr
                     : ::Platform::New<::Platform::WindowedPresenter>(cb, ::Platform::AllocObject, device_, this,
                                                                      presentHost_, presentCopy_, redirection,
                                                                      device_->GetCoreSettings().windowedPresentPath);
    if (presenter_ == nullptr) {
        DestroyWindowedPresenter();
        return ::Platform::ErrorOutOfMemory;
    }
    return ::Platform::Success;
}

void Queue::DestroyWindowedPresenter() {
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    ::Platform::Delete(cb, presenter_);
    presenter_ = nullptr;
    ::Platform::Delete(cb, presentHost_);
    presentHost_ = nullptr;
    if (presentCopy_ != nullptr) {
        presentCopy_->Destroy();
        ::Platform::Release(cb, presentCopy_);
        presentCopy_ = nullptr;
    }
}

} // namespace Wddm

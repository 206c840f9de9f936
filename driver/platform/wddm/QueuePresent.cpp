// The Windows queue's direct presents: a windowed present goes through the
// queue's presenter, made at the first windowed present, so queues that
// never present to windows hold none; a full-screen present is a kernel
// flip.
#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/CoreSettings.h"
#include "core/GfxDevice.h"
#include "core/Image.h"
#include "core/WindowPresenter.h"
#include "wddm/Device.h"
#include "wddm/GdiBlitPresenter.h"
#include "wddm/GdiPresentWorker.h"
#include "wddm/KernelFlipPresenter.h"
#include "wddm/Platform.h"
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
        const ::Platform::Result made = CreatePresenter();
        if (made != ::Platform::Success) {
            return made;
        }
    }
    ::Platform::WindowPresentInfo present{};
    present.window = reinterpret_cast<uintptr_t>(info.destination);
    present.presentFlag = info.flags;
    present.source = info.sourceImage->BaseImage();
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
        ::Platform::ICmdBuffer* const buffers[] = {prePresent};
        submit.cmdBuffers = buffers;
        const ::Platform::Result r = SubmitInternal(submit, true);
        if (r != ::Platform::Success) {
            return r;
        }
    }
    const KernelFlipPresenter flip(device_, this);
    return flip.Present({info.flags, info.destination, info.syncInterval, info.sourceImage->BaseImage()});
}

// The platform's GDI present mode gives universal and compute queues the
// GDI blit presenter. Otherwise the device's selection for the queue's type
// decides: the windowed presenter where the kernel may present from it, the
// GDI present worker where it may not (the GPU drives no display). The
// worker copies through a DMA queue; a device that cannot make one (no DMA
// engine, or no DMA command buffers for its level) presents through the
// blit presenter, which copies on the presenting queue instead.
::Platform::Result Queue::CreatePresenter() {
    if (device_->GetWddmPlatform() != nullptr && device_->GetWddmPlatform()->OsSwitchB()) {
        return CreateGdiBlitPresenter();
    }
    const uint32_t selection = device_->PresenterSelection(GetQueueType());
    if ((selection & Device::SelectKernelBlit) != 0) {
        return CreateWindowedPresenter();
    }
    if ((selection & Device::SelectGdiWorker) != 0) {
        const ::Platform::Result worker = CreateGdiPresentWorker();
        return worker == ::Platform::ErrorUnavailable ? CreateGdiBlitPresenter() : worker;
    }
    return ::Platform::ErrorUnavailable;
}

namespace {

// Makes and initialises a GDI presenter of the queue; a failed Init gives
// it back.
template <typename Presenter>
::Platform::Result MakeGdiPresenter(Device* device, Queue* queue, ::Platform::WindowPresenter** out) {
    const ::Platform::AllocCallbacks& cb = device->GetAllocCallbacks();
    auto* presenter = ::Platform::New<Presenter>(cb, ::Platform::AllocObject, device, queue);
    if (presenter == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    const ::Platform::Result result = presenter->Init();
    if (result != ::Platform::Success) {
        ::Platform::Delete(cb, presenter);
        return result;
    }
    *out = presenter;
    return ::Platform::Success;
}

} // namespace

::Platform::Result Queue::CreateGdiBlitPresenter() {
    const ::Platform::Result result = MakeGdiPresenter<GdiBlitPresenter>(device_, this, &presenter_);
    if (result == ::Platform::Success) {
        presenterKind_ = PresenterKind::GdiBlit;
    }
    return result;
}

::Platform::Result Queue::CreateGdiPresentWorker() {
    const ::Platform::Result result = MakeGdiPresenter<GdiPresentWorker>(device_, this, &presenter_);
    if (result == ::Platform::Success) {
        presenterKind_ = PresenterKind::GdiWorker;
    }
    return result;
}

::Platform::Result Queue::CreatePresentCmdBuffer(::Platform::CmdBuffer** out) {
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
    result = device_->CreateCmdBuffer(info, placement, out);
    if (result != ::Platform::Success) {
        ::Platform::Release(cb, placement);
        *out = nullptr;
    }
    return result;
}

// The copy command buffer is built as for any internal command buffer of
// the queue's kind; the presenter takes it over.
::Platform::Result Queue::CreateWindowedPresenter() {
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    const ::Platform::Result result = CreatePresentCmdBuffer(&presentCopy_);
    if (result != ::Platform::Success) {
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
        DestroyPresenter();
        return ::Platform::ErrorOutOfMemory;
    }
    presenterKind_ = PresenterKind::Windowed;
    return ::Platform::Success;
}

void Queue::DestroyPresenter() {
    const ::Platform::AllocCallbacks& cb = device_->GetAllocCallbacks();
    ::Platform::Delete(cb, presenter_);
    presenter_ = nullptr;
    presenterKind_ = PresenterKind::None;
    ::Platform::Delete(cb, presentHost_);
    presentHost_ = nullptr;
    if (presentCopy_ != nullptr) {
        presentCopy_->Destroy();
        ::Platform::Release(cb, presentCopy_);
        presentCopy_ = nullptr;
    }
}

} // namespace Wddm

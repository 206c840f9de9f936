#include "wddm/Screen.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "d3dkmthk.h"
#include "wddm/Adapter.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "core/InternalGpuMemoryPool.h"
#include "wddm/Device.h"
#include "wddm/DisplayModes.h"
#include "wddm/GpuMemory.h"
#include "wddm/Platform.h"

#include <win32/monitor.h>

#include <cstring>
#include <mutex>

namespace Wddm {

namespace {

using ::Platform::Result;

Result KernelResult(int32_t status) { return ::Platform::MapKernelStatus(static_cast<uint32_t>(status)); }

struct MonitorSearch {
    const char* gdiName;
    HMONITOR found;
};

BOOL CALLBACK MatchMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
    auto* search = reinterpret_cast<MonitorSearch*>(data);
    MONITORINFOEXA info{};
    info.cbSize = sizeof info;
    if (GetMonitorInfoA(monitor, &info) && std::strcmp(info.szDevice, search->gdiName) == 0) {
        search->found = monitor;
        return FALSE;
    }
    return TRUE;
}

} // namespace

Screen::Screen(Platform* platform, const ScreenGpuInfo& gpus, uint64_t adapterLuid, uint32_t sourceId,
               uint32_t targetId)
    : adapter_(gpus.adapter), gpuIndex_(gpus.gpuIndex), platform_(platform), adapterLuid_(adapterLuid),
      sourceId_(sourceId), targetId_(targetId) {
    if (adapter_ != nullptr) {
        device_ = static_cast<Device*>(adapter_->GetDevice(gpuIndex_));
        for (uint32_t i = 0; i < gpus.otherCount && i < MaxScreenGpus; ++i) {
            otherDevices_[otherCount_++] = static_cast<Device*>(adapter_->GetDevice(gpus.otherGpus[i]));
        }
    }
}

Screen::~Screen() {
    (void)FreeAuxDisplayBuffer();
    if (colorCaps_ != nullptr) {
        ::Platform::Release(platform_->GetAllocCallbacks(), colorCaps_);
        colorCaps_ = nullptr;
    }
    if (ownAdapterHandle_) {
        const D3DKMT_CLOSEADAPTER close{hAdapter_};
        (void)platform_->Thunks().Call(Thunk::CloseAdapter, &close);
    }
    state_ = 0;
}

Result Screen::Init() {
    DISPLAYCONFIG_SOURCE_DEVICE_NAME name{};
    name.header.type = DISPLAYCONFIG_DEVICE_INFO_GET_SOURCE_NAME;
    name.header.size = sizeof name;
    name.header.adapterId.LowPart = static_cast<DWORD>(adapterLuid_);
    name.header.adapterId.HighPart = static_cast<LONG>(adapterLuid_ >> 32);
    name.header.id = sourceId_;
    if (DisplayConfigGetDeviceInfo(&name.header) != ERROR_SUCCESS) {
        return ::Platform::ErrorInitializationFailed;
    }
    // GDI names are plain ASCII ("\\.\DISPLAY1").
    for (size_t i = 0; i < 32 && name.viewGdiDeviceName[i] != 0; ++i) {
        gdiName_[i] = name.viewGdiDeviceName[i] < 0x80 ? static_cast<char>(name.viewGdiDeviceName[i]) : '?';
    }
    if (adapter_ != nullptr) {
        hAdapter_ = adapter_->AdapterHandle();
        return ::Platform::Success;
    }
    const HDC dc = CreateDCA(gdiName_, nullptr, nullptr, nullptr);
    if (dc == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    D3DKMT_OPENADAPTERFROMHDC open{};
    open.hDc = dc;
    const int32_t status = platform_->Thunks().Call(Thunk::OpenAdapterFromHdc, &open);
    DeleteDC(dc);
    if (status != 0) {
        return KernelResult(status);
    }
    hAdapter_ = open.hAdapter;
    ownAdapterHandle_ = true;
    return ::Platform::Success;
}

Result Screen::GetProperties(ScreenProperties* out) const {
    if (out == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    *out = {};
    out->sourceId = sourceId_;
    out->targetId = targetId_;
    out->device = device_;
    for (uint32_t i = 0; i < otherCount_; ++i) {
        out->otherDevices[i] = otherDevices_[i];
    }
    out->otherCount = otherCount_;
    std::memcpy(out->gdiName, gdiName_, sizeof gdiName_);
    MonitorSearch search{gdiName_, nullptr};
    EnumDisplayMonitors(nullptr, nullptr, &MatchMonitor, reinterpret_cast<LPARAM>(&search));
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (search.found != nullptr && GetMonitorInfoA(search.found, &monitor)) {
        out->monitor = search.found;
        out->left = monitor.rcMonitor.left;
        out->top = monitor.rcMonitor.top;
        out->width = static_cast<uint32_t>(monitor.rcMonitor.right - monitor.rcMonitor.left);
        out->height = static_cast<uint32_t>(monitor.rcMonitor.bottom - monitor.rcMonitor.top);
    }
    out->gammaMinOutput = 0.0f;
    out->gammaMaxOutput = 1.0f;
    out->gammaPointCount = ScreenGammaPoints;
    for (uint32_t i = 0; i < ScreenGammaPoints; ++i) {
        out->gammaPoints[i] = static_cast<float>(i) / static_cast<float>(ScreenGammaPoints - 1);
    }
    out->compositionOffFlags[0] = out->compositionOffFlags[1] = !Composed();
    uint32_t width = 0, height = 0, turn = 0;
    const Result r = CurrentMode(&width, &height, &turn);
    // The kernel counts turns from 1 for none.
    out->rotation = r == ::Platform::Success && turn >= 2 && turn <= 4 ? turn - 1 : 0;
    return r;
}

Result Screen::CurrentMode(uint32_t* width, uint32_t* height, uint32_t* turn) const {
    D3DKMT_CURRENTDISPLAYMODE mode{};
    mode.VidPnSourceId = sourceId_;
    D3DKMT_QUERYADAPTERINFO query{hAdapter_, KMTQAITYPE_CURRENTDISPLAYMODE, &mode, sizeof mode};
    const int32_t status = platform_->Thunks().Call(Thunk::QueryAdapterInfo, &query);
    if (status != 0) {
        return KernelResult(status);
    }
    *width = mode.DisplayMode.Width;
    *height = mode.DisplayMode.Height;
    *turn = mode.DisplayMode.DisplayOrientation;
    return ::Platform::Success;
}

Result Screen::TakeFullscreenOwnership(const ::Platform::IImage& given) {
    const ::Platform::Image& image = *::Platform::Image::Of(&given);
    if (OwnsFullscreen()) {
        return ::Platform::ErrorPresentationNotPossible;
    }
    uint32_t width = 0, height = 0, turn = 0;
    const Result r = CurrentMode(&width, &height, &turn);
    if (r != ::Platform::Success) {
        return r;
    }
    if (image.CreateInfo().width != width || image.CreateInfo().height != height) {
        return ::Platform::ErrorScreenModeMismatch;
    }
    return EnterFullscreen(image);
}

Result Screen::SetSourceOwner(uint32_t type) const {
    const D3DKMT_SETVIDPNSOURCEOWNER owner{adapter_->DeviceHandle(), &type, &sourceId_, 1};
    return KernelResult(platform_->Thunks().Call(Thunk::SetVidPnSourceOwner, &owner));
}

Result Screen::EnterFullscreen(const ::Platform::Image& image) {
    // Only a screen of the maker's adapter has a device to scan out from.
    if (adapter_ == nullptr || device_ == nullptr) {
        return ::Platform::ErrorPresentationNotPossible;
    }
    const KernelThunks& thunks = platform_->Thunks();
    D3DKMT_GETDEVICESTATE state{adapter_->DeviceHandle(), KMT_DEVICESTATE_PRESENT, 0};
    if (thunks.Call(Thunk::GetDeviceState, &state) != 0 || (state.ExecutionState & 1u) != 0) {
        return ::Platform::ErrorPresentationNotPossible;
    }
    // Another process holds full screen: not taken, and said so.
    if (!platform_->AcquireExclusiveMode()) {
        return ::Platform::ErrorPresentationNotPossible;
    }
    Result r = SetSourceOwner(KMT_VIDPNSOURCEOWNER_EXCLUSIVE);
    if (r == ::Platform::Success) {
        const auto* memory = static_cast<const GpuMemory*>(image.BoundMemory());
        D3DKMT_SETDISPLAYMODE mode{};
        mode.hDevice = adapter_->DeviceHandle();
        mode.hPrimaryAllocation = memory != nullptr ? memory->FirstAllocation() : 0;
        mode.ScanLineOrdering = 1;
        mode.DisplayOrientation = 1;
        r = memory != nullptr ? platform_->SetDisplayModeWithRetry(&mode, sourceId_) : ::Platform::ErrorMemoryNotBound;
    }
    if (r == ::Platform::Success) {
        ShowCursor(FALSE);
        ShowCursor(TRUE);
        r = device_->SetFullscreenFlag(1);
    }
    if (r == ::Platform::Success) {
        r = device_->SetFullscreenOwnershipState(1);
    }
    // The image's device hands its queued-frame limit on again, when it set
    // one (0 is none, which the kernel refuses).
    auto* imageDevice = static_cast<Device*>(image.GetDevice());
    if (r == ::Platform::Success && imageDevice->QueuedFrameLimit() != 0) {
        r = imageDevice->ApplyQueuedFrameLimit();
    }
    if (r == ::Platform::Success) {
        state_ |= 1u;
        r = ApplyModeState(image);
    }
    if (r == ::Platform::Success) {
        return ::Platform::Success;
    }
    (void)SetSourceOwner(KMT_VIDPNSOURCEOWNER_UNOWNED);
    state_ &= ~1u;
    (void)FreeAuxDisplayBuffer();
    platform_->ReleaseExclusiveMode();
    return r;
}

Result Screen::ReleaseFullscreenOwnership() {
    if (!OwnsFullscreen()) {
        return ::Platform::ErrorPresentationNotPossible;
    }
    Result r = SetSourceOwner(KMT_VIDPNSOURCEOWNER_UNOWNED);
    if (r != ::Platform::Success) {
        return r;
    }
    state_ &= ~1u;
    platform_->ReleaseExclusiveMode();
    r = device_->SetFullscreenFlag(0);
    if (r == ::Platform::Success) {
        r = device_->SetFullscreenOwnershipState(0);
    }
    if (r == ::Platform::Success && displayState_ != 0) {
        r = device_->SetSourceDisplayState(sourceId_, 0);
        if (r == ::Platform::Success) {
            displayState_ = 0;
        }
    }
    const Result freed = FreeAuxDisplayBuffer();
    return r != ::Platform::Success ? r : freed;
}

Result Screen::AllocateAuxDisplayBuffer(const ::Platform::Image& image) {
    if (auxBuffer_ != nullptr) {
        return ::Platform::Success;
    }
    uint32_t info[16] = {};
    const Result r = device_->GetAuxDisplayBufferInfo(0, image, info);
    if (r != ::Platform::Success) {
        return r;
    }
    ::Platform::GpuMemoryCreateInfo create{};
    create.size = info[0];
    create.alignment = info[1];
    create.heapCount = 2;
    create.heaps[0] = ::Platform::GpuHeapLocalInvis;
    create.heaps[1] = ::Platform::GpuHeapLocalVis;
    ::Platform::GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x300;
    ::Platform::InternalGpuMemoryPool& pool = device_->InternalMemory();
    std::lock_guard guard(pool.Lock());
    return pool.AllocateGpuMemory(create, internal, &auxBuffer_, &auxOffset_);
}

Result Screen::FreeAuxDisplayBuffer() {
    if (auxBuffer_ == nullptr) {
        return ::Platform::Success;
    }
    ::Platform::InternalGpuMemoryPool& pool = device_->InternalMemory();
    std::lock_guard guard(pool.Lock());
    const Result r = pool.FreeGpuMemory(auxBuffer_, auxOffset_);
    auxBuffer_ = nullptr;
    auxOffset_ = 0;
    return r;
}

// A mode may need a display state of the source's own (2), or one with an
// auxiliary display buffer (3).
Result Screen::ApplyModeState(const ::Platform::Image& image) {
    const ::Platform::ImageCreateInfo& ci = image.CreateInfo();
    const ModeSupportQuery query{sourceId_, ci.width, ci.height, ci.swizzledFormat, {0, 0}, ci.arraySize > 1 ? 1u : 0u};
    ModeSupport support{};
    uint32_t state = 0;
    if (device_->QueryModeSupport(query, &support) == ::Platform::Success) {
        if ((support.capabilities & ModeCapability::DisplayState) != 0) {
            state = 2;
        } else if ((support.capabilities & ModeCapability::AuxDisplayBuffer) != 0) {
            const Result made = AllocateAuxDisplayBuffer(image);
            if (made != ::Platform::Success) {
                return made;
            }
            state = 3;
        }
    }
    if (state == displayState_) {
        return ::Platform::Success;
    }
    const Result r = device_->SetSourceDisplayState(sourceId_, state);
    if (r == ::Platform::Success) {
        displayState_ = state;
    }
    return r;
}

Result Screen::SetGammaRamp(const void* control) const {
    if (control == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (!OwnsFullscreen()) {
        return ::Platform::ErrorUnavailable;
    }
    const D3DKMT_SETGAMMARAMP ramp{adapter_->DeviceHandle(), sourceId_, KMT_GAMMARAMP_FLOAT, control,
                                   KMT_GAMMARAMP_FLOAT_SIZE};
    return KernelResult(platform_->Thunks().Call(Thunk::SetGammaRamp, &ramp));
}

bool Screen::Composed() const { return platform_->IsCompositionEnabled(); }

uint32_t Screen::WaitDevice() const {
    if (adapter_ == nullptr || (adapter_->Flags() & Adapter::FlagHybridDiscrete) != 0) {
        return 0;
    }
    return adapter_->DeviceHandle();
}

Result Screen::WaitForVerticalBlank() const {
    if (!OwnsFullscreen() && Composed()) {
        return ::Platform::ErrorUnavailable;
    }
    const D3DKMT_WAITFORVERTICALBLANKEVENT wait{hAdapter_, WaitDevice(), sourceId_};
    return KernelResult(platform_->Thunks().Call(Thunk::WaitForVerticalBlankEvent, &wait));
}

Result Screen::GetScanLine(int32_t* line) const {
    if (line == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    if (!OwnsFullscreen() && Composed()) {
        return ::Platform::ErrorUnavailable;
    }
    D3DKMT_GETSCANLINE scan{hAdapter_, sourceId_, FALSE, 0};
    const int32_t status = platform_->Thunks().Call(Thunk::GetScanLine, &scan);
    if (status != 0) {
        return KernelResult(status);
    }
    *line = scan.InVerticalBlank ? -1 : static_cast<int32_t>(scan.ScanLine);
    return ::Platform::Success;
}

} // namespace Wddm

#include "core/WindowPresenter.h"

#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/Image.h"
#include "core/Platform.h"
#include "core/Queue.h"

namespace Platform {

namespace {

constexpr uint32_t RedirectedPresentFlags = 0x10081;
constexpr uint32_t PlainPresentFlags = 0x20C1;
constexpr uint32_t RedirectedModePlain = 16;
constexpr uint32_t RedirectedModeFlagged = 17;

} // namespace

WindowedPresenter::WindowedPresenter(Device* device, Queue* queue, WindowPresentHost* host, CmdBuffer* copyCmdBuffer,
                                     bool redirection, bool loaderPresent)
    : device_(device), queue_(queue), host_(host), copyCmdBuffer_(copyCmdBuffer), redirection_(redirection),
      loaderPresent_(loaderPresent), registration_{this, 2} {}

WindowedPresenter::~WindowedPresenter() {
    if (image_ != nullptr) {
        IGpuMemory* const memories[] = {memory_};
        device_->RemoveGpuMemoryReferences(1, memories, queue_);
        host_->CloseRedirectedImage(image_, memory_);
    }
}

char WindowedPresenter::ChoosePath() const {
    if (!host_->CompositionEnabled()) {
        return 'D';
    }
    if (!redirection_) {
        return 'A';
    }
    return loaderPresent_ ? 'C' : 'B';
}

Result WindowedPresenter::Present(const WindowPresentInfo& info) {
    Result result = ErrorUnknown;
    switch (ChoosePath()) {
    case 'A': result = PathA(info); break;
    case 'B': result = PathB(info); break;
    case 'C': result = PathC(info); break;
    default: result = PathD(info); break;
    }
    // Reported whether the present worked or not.
    if (device_->GetPlatform() != nullptr) {
        device_->GetPlatform()->DeveloperCb(device_->Index(), PresentEvent, nullptr);
    }
    return result;
}

// The handle is recorded only once an image and memory are open over it:
// a present after a failed bind must bind again rather than copy into
// nothing, and an image whose residency cannot be dropped stays bound.
Result WindowedPresenter::BindRedirection(uint32_t allocation) {
    if (allocation == boundAllocation_) {
        return Success;
    }
    if (image_ != nullptr) {
        IGpuMemory* const memories[] = {memory_};
        const Result dropped = device_->RemoveGpuMemoryReferences(1, memories, queue_);
        if (dropped != Success) {
            return dropped;
        }
        host_->CloseRedirectedImage(image_, memory_);
        image_ = nullptr;
        memory_ = nullptr;
        boundAllocation_ = 0;
    }
    if (allocation == 0) {
        return Success;
    }
    Image* image = nullptr;
    GpuMemory* memory = nullptr;
    Result result = host_->OpenRedirectedImage(allocation, &image, &memory);
    if (result != Success) {
        return result;
    }
    const GpuMemoryRef ref{0, memory};
    result = device_->AddGpuMemoryReferences(1, &ref, queue_, 0);
    if (result != Success) {
        host_->CloseRedirectedImage(image, memory);
        return result;
    }
    image_ = image;
    memory_ = memory;
    boundAllocation_ = allocation;
    return Success;
}

Result WindowedPresenter::RedirectionSurface(const WindowPresentInfo& info, uint32_t mode, uint64_t* surface) {
    uint32_t allocation = 0;
    *surface = 0;
    const uint32_t status = host_->GetRedirectionSurface(info.window, mode, &allocation, surface);
    if ((status != 0 && status != RedirectedCopyOk) || *surface == 0) {
        return ErrorUnknown;
    }
    return BindRedirection(allocation);
}

PresentRect WindowedPresenter::SourceRect(const WindowPresentInfo& info) const {
    const ImageCreateInfo& ci = info.source->CreateInfo();
    return PresentRect{0, 0, static_cast<int32_t>(ci.width), static_cast<int32_t>(ci.height)};
}

Result WindowedPresenter::PathA(const WindowPresentInfo& info) {
    uint64_t surface = 0;
    Result result = RedirectionSurface(info, info.presentFlag, &surface);
    if (result != Success) {
        return result;
    }
    PresentRect client{};
    if (!host_->GetClientRect(info.window, &client) || image_ == nullptr || info.source == nullptr) {
        return ErrorUnknown;
    }
    result = copyCmdBuffer_->Begin(CmdBufferBuildInfo{4, nullptr, nullptr, nullptr});
    if (result != Success) {
        return result;
    }
    result = host_->RecordPresentCopy(copyCmdBuffer_, *info.source, *image_, client.left, client.top);
    if (result == Success) {
        result = copyCmdBuffer_->End();
    }
    if (result != Success) {
        // A recording left unfinished would refuse every later Begin, so one
        // bad present would end all presents of the queue.
        copyCmdBuffer_->Reset(nullptr, false);
    }
    if (result == Success) {
        result = host_->SubmitPresentCopy(copyCmdBuffer_, surface);
    }
    if (result != Success) {
        return result;
    }
    return host_->PresentWindowSurface(surface, client) == 0 ? Success : ErrorUnknown;
}

Result WindowedPresenter::PathB(const WindowPresentInfo& info) {
    uint64_t surface = 0;
    const uint32_t mode = info.presentFlag != 0 ? RedirectedModeFlagged : RedirectedModePlain;
    const Result result = RedirectionSurface(info, mode, &surface);
    if (result != Success) {
        return result;
    }
    if (info.source == nullptr) {
        return ErrorInvalidPointer;
    }
    const KernelPresentArgs args{
        info.window, info.source, boundAllocation_, RedirectedPresentFlags, SourceRect(info), surface, 3, 1};
    return host_->MapStatus(host_->KernelPresent(args));
}

Result WindowedPresenter::PathC(const WindowPresentInfo& info) {
    if (!host_->IsWindow(info.window)) {
        return ErrorUnknown;
    }
    if (info.window != lastWindow_) {
        host_->NotifyDisplayDriver(registration_, info.window);
        lastWindow_ = info.window;
    }
    const LoaderPresentProc present = host_->GetLoaderPresent();
    if (present == nullptr) {
        return PathB(info);
    }
    lastInfo_ = info;
    // Without the client area the kept destination rectangle stands in.
    PresentRect client = info.destRect;
    PresentRect known{};
    if (host_->GetClientRect(info.window, &known)) {
        client = known;
    }
    const uint64_t dc = host_->GetDC(info.window);
    if (dc == 0) {
        return ErrorUnknown;
    }
    const LoaderPresentRecord record{3, device_->KernelDeviceHandle(), this, info.presentFlag, client};
    const int presented = present(dc, &record);
    host_->ReleaseDC(info.window, dc);
    return presented != 0 ? Success : ErrorUnknown;
}

Result WindowedPresenter::PathD(const WindowPresentInfo& info) {
    if (info.source == nullptr) {
        return ErrorInvalidPointer;
    }
    const KernelPresentArgs args{info.window, info.source, 0, PlainPresentFlags, SourceRect(info), 0, 0, 0};
    return host_->MapStatus(host_->KernelPresent(args));
}

} // namespace Platform

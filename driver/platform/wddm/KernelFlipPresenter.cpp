/*
 * Turns a flip request into one kernel present call on the queue's context. Flip checks the image,
 * its screen and its memory before it fills the present structure, so a rejected request never
 * reaches the kernel; Present wraps it and reports the event afterwards.
 */
#include "wddm/KernelFlipPresenter.h"

#include "core/Image.h"
#include "core/KernelStatus.h"
#include "core/Platform.h"
#include "d3dkmthk.h"
#include "wddm/Device.h"
#include "wddm/GpuMemory.h"
#include "wddm/Queue.h"
#include "wddm/Screen.h"

namespace Wddm {

namespace {

// The developer-callback event of a present.
constexpr uint32_t PresentEvent = 2;

// Whether the screen's source takes presents of this device: the GPU that
// drives it, or one of those that may present to it.
bool Presents(const Screen& screen, const Device* device) {
    // The driving device is compared first; the list of other devices is searched only if that
    // fails.
    if (screen.GetDevice() == device) {
        return true;
    }
    for (uint32_t i = 0; i < screen.OtherDeviceCount(); ++i) {
        if (screen.OtherDevice(i) == device) {
            return true;
        }
    }
    return false;
}

} // namespace

::Platform::Result KernelFlipPresenter::Present(const FlipRequest& request) const {
    const ::Platform::Result r = Flip(request);
    device_->GetPlatform()->DeveloperCb(device_->Index(), PresentEvent, nullptr);
    return r;
}

::Platform::Result KernelFlipPresenter::Flip(const FlipRequest& request) const {
    if (request.image == nullptr) {
        return ::Platform::ErrorInvalidPointer;
    }
    const auto* screen = static_cast<const Screen*>(request.image->InternalInfo().displayObject);
    if (screen == nullptr || !Presents(*screen, device_)) {
        return ::Platform::ErrorPresentationNotPossible;
    }
    const auto* memory = static_cast<const GpuMemory*>(request.image->BoundMemory());
    if (memory == nullptr) {
        return ::Platform::ErrorMemoryNotBound;
    }
    // The kernel reads the picture as the image's base level lies in its
    // memory.
    const ::Platform::SubresourceRecord& base = request.image->Subresources()[0];
    const uint8_t* swizzle = request.image->CreateInfo().swizzledFormat.swizzle;
    D3DKMT_PRESENT present{};
    present.hContext = queue_->ContextHandle();
    present.hWindow = static_cast<HWND>(request.window);
    present.hSource = memory->FirstAllocation();
    present.Flags = KMT_PRESENT_FLAG_FLIP | ((request.flags & 1u) != 0 ? KMT_PRESENT_FLAG_DO_NOT_WAIT : 0u);
    // Caps the interval at 4: a request for 7 becomes 4, while 0 to 4 pass unchanged.
    present.FlipInterval = request.syncInterval < MaxSyncInterval ? request.syncInterval : MaxSyncInterval;
    present.VidPnSourceId = screen->SourceId();
    // The offset counts from the start of the bound memory, so the image's place in it is added:
    // an image bound at 65536 with its base level at 256 gives 65792.
    present.SourceOffset = request.image->BoundOffset() + base.offset;
    present.SourcePitch = static_cast<UINT>(base.rowPitch);
    // Only the first swizzle component decides; anything other than X there is presented as
    // B8G8R8A8.
    present.SourceFormat =
        swizzle[0] == ::Platform::SwizzleX ? KMT_PRESENT_FORMAT_R8G8B8A8 : KMT_PRESENT_FORMAT_B8G8R8A8;
    return ::Platform::MapKernelStatus(static_cast<uint32_t>(device_->Thunks().Call(Thunk::Present, &present)));
}

} // namespace Wddm

// The device's six private displays over the platform's private screens.
#include "api/Device.h"
#include "api/Messages.h"
#include "api/PrivateDisplay.h"
#include "api/ResultCodes.h"
#include "core/Device.h"

#include <new>

namespace Gr {

// Makes the device's private displays as API objects and ties each to the platform screen of the
// same index. CreatePrivateDisplays attaches the screens for the first time; later the platform's
// callback reaches DisplayChangeOf, which attaches again under the GPU's lock and tells the
// application once the lock is released. The display list, its count and the registered event are
// shared with GetPrivateDisplays and RegisterPrivateDisplayEvent, which take the same lock.
GR_RESULT Device::CreatePrivateDisplays() {
    for (GR_OBJECT& display : displays_) {
        void* block = AllocApiObject(sizeof(PrivateDisplay), &PrivateDisplay::Block(), &PrivateDisplay::Table());
        if (block == nullptr) {
            // Displays made so far stay in displays_; the entries after them are still null, which
            // ReleasePrivateDisplays skips.
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
        display = HandleOfPlacement(block);
        new (ObjectPlacement(block)) PrivateDisplay(this, display);
    }
    // The list is dropped: no callback can be registered while the device is still being made.
    GR_OBJECT changed[Platform::MaxPrivateScreens];
    (void)AttachPrivateScreens(changed);
    return GR_RESULT_SUCCESS;
}

void Device::ReleasePrivateDisplays() {
    for (GR_OBJECT& display : displays_) {
        if (display != nullptr) {
            // The screen goes first, while the display object still exists, and the object's
            // memory last. Nulling the entry makes a second release do nothing and makes
            // DisplayChangeOf return early.
            ObjectAs<PrivateDisplay>(display)->ReleaseScreen();
            ObjectAs<PrivateDisplay>(display)->Destroy(nullptr);
            FreeApiObject(display);
            display = nullptr;
        }
    }
    displayCount_ = 0;
}

uint32_t Device::AttachPrivateScreens(GR_OBJECT changed[Platform::MaxPrivateScreens]) {
    uint32_t count = 0;
    // Starts as nulls, so an index the platform does not fill hands its display a null screen.
    Platform::IPrivateScreen* screens[Platform::MaxPrivateScreens] = {};
    if (Platform::IsError(gpu_->platformDevice->EnumeratePrivateScreens(&count, screens))) {
        // Nothing is known of the screens: every display keeps its own.
        return 0;
    }
    uint32_t changedCount = 0;
    for (uint32_t i = 0; i < Platform::MaxPrivateScreens; ++i) {
        PrivateDisplay* display = ObjectAs<PrivateDisplay>(displays_[i]);
        if (display->Shows(screens[i])) {
            continue;
        }
        // Asked before AttachScreen replaces the screen. If display 0 goes from one screen to
        // another while display 1 gains its first, only display 0 is listed and the result is 1.
        if (display->Screen() != nullptr) {
            changed[changedCount++] = displays_[i];
        }
        display->AttachScreen(screens[i]);
    }
    displayCount_ = count;
    return changedCount;
}

void Device::DisplayChangeOf(PhysicalGpu* gpu) {
    GR_OBJECT changed[Platform::MaxPrivateScreens];
    uint32_t changedCount = 0;
    GR_PRIVATE_DISPLAY_EVENT_INFO event{};
    GR_DEVICE handle = nullptr;
    // Announced from inside a call that holds the GPU's lock (a screen made
    // or removed for the device): looked at once that call lets it go.
    if (gpu->lock->DeferWhileHeld([](void* userData) { DisplayChangeOf(static_cast<PhysicalGpu*>(userData)); }, gpu)) {
        return;
    }
    {
        std::lock_guard guard(*gpu->lock);
        Device* device = gpu->device;
        // CreatePrivateDisplays fills index 0 first, so null there means there are no displays to
        // attach to.
        if (device == nullptr || device->displays_[0] == nullptr) {
            return;
        }
        changedCount = device->AttachPrivateScreens(changed);
        // Copied under the lock, so callback and userData belong to the same registration even if
        // another replaces it meanwhile.
        event = device->displayEvent_;
        handle = device->handle_;
    }
    // Runs without the lock, which GetPrivateDisplays takes, so the callback may call it. Only the
    // first changedCount entries of the array are filled.
    if (changedCount != 0 && event.callback != nullptr) {
        event.callback(handle, changedCount, changed, event.userData);
    }
}

Platform::PrivateScreenCallbacks Device::ScreenCallbacksFor(PhysicalGpu* gpu) {
    Platform::PrivateScreenCallbacks callbacks{};
    // The GPU rather than the device: DisplayChangeOf looks the device up at each change and copes
    // with there being none.
    callbacks.userData = gpu;
    callbacks.displayChanged = [](void* userData) { DisplayChangeOf(static_cast<PhysicalGpu*>(userData)); };
    callbacks.screenRemoved = [](void* owner) {
        if (owner != nullptr) {
            static_cast<PrivateDisplay*>(owner)->MarkRemoved();
        }
    };
    return callbacks;
}

GR_RESULT Device::GetPrivateDisplays(GR_UINT32* pDisplayCount, GR_OBJECT* pDisplays) {
    const GR_RESULT enabled =
        RequireExtension(Extension::PrivateDisplay, "grGetPrivateDisplays", "GR_EXT_PRIVATE_DISPLAY");
    if (enabled != GR_RESULT_SUCCESS) {
        return enabled;
    }
    std::lock_guard guard(*gpu_->lock);
    GR_RESULT result = displayCount_ != 0 ? GR_RESULT_SUCCESS : GR_RESULT_ERROR_UNAVAILABLE;
    if (pDisplays != nullptr) {
        // The caller's count is the buffer's capacity here and is overwritten below in either
        // case. With two displays and room for one, no handle is written, the error is returned
        // and the count becomes 2.
        if (*pDisplayCount < displayCount_) {
            result = ReportInsufficientMemory(this, handle_, "grGetPrivateDisplays", displayCount_, *pDisplayCount);
        } else {
            uint32_t written = 0;
            // Listed displays need not be next to each other, so the slots are scanned in order;
            // the bound on written keeps the output within the capacity checked above.
            for (uint32_t i = 0; i < Platform::MaxPrivateScreens && written < displayCount_; ++i) {
                if (ObjectAs<PrivateDisplay>(displays_[i])->List()) {
                    pDisplays[written++] = displays_[i];
                }
            }
        }
    }
    *pDisplayCount = displayCount_;
    return result;
}

GR_RESULT Device::RegisterPrivateDisplayEvent(const GR_PRIVATE_DISPLAY_EVENT_INFO& info) {
    if (!gpu_->IsEnabled(Extension::PrivateDisplay)) {
        return GR_RESULT_ERROR_INVALID_EXTENSION;
    }
    std::lock_guard guard(*gpu_->lock);
    if (info.eventType != GR_PRIVATE_DISPLAY_EVENT_CHANGED) {
        GR_REPORT_FOR_DEVICE(this, handle_, 500,
                             "Invalid private display event type 0x%x is specified in grRegisterPrivateDisplayEvent.",
                             info.eventType);
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    // Replaces the earlier registration as a whole; a null callback ends the notifications.
    displayEvent_ = info;
    return GR_RESULT_SUCCESS;
}

} // namespace Gr

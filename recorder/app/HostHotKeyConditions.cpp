// The hotkey manager's view of the rest of the host: the system facts
// service for the recorder mode, the in-game interface and exclusive full
// screen; the recorder controller for the capture state of push-to-talk.
#include "app/HostHotKeyConditions.h"

#include "core/Configurations.h"
#include "control/DVRManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"

namespace Core {

namespace {

bool AnyDesktopInExclusiveFullscreen() {
    using ExclusiveModeFn = int (*)(void* context, int adapterIndex, int* state);
    auto get = reinterpret_cast<ExclusiveModeFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kExclusiveMode));
    if (!get) return false;
    for (const DesktopInfo& desktop : ServiceLocator::GetSystemServices()->GetDesktops()) {
        int state = 0;
        get(DisplayLibrary::GetContext(), desktop.adapterIndex, &state);
        if (state != 0) return true;
    }
    return false;
}

} // namespace

HotKeyConditions HostHotKeyConditions() {
    HotKeyConditions c;
    c.dvrMode = [] { return static_cast<int>(ServiceLocator::GetSystemServices()->GetDvrMode()); };
    c.inContentUiAvailable = [] { return ServiceLocator::GetSystemServices()->IsVYInContentUIAvailable(); };
    c.exclusiveFullscreen = &AnyDesktopInExclusiveFullscreen;
    c.captureRunning = [] {
        DVRManager* control = ServiceLocator::GetDVRManager();
        return control->IsCaptureInProgress() ||
               (control->IsInstantReplayRunning() && !control->IsInstantReplayStarting());
    };
    c.streamingAllowed = [] { return ServiceLocator::GetConfigurations()->GetOverrideSOption(); };
    return c;
}

} // namespace Core

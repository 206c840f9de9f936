/*
 * Looks the event window up anew on each call and queues the message there, returning before it is
 * handled.
 */
#include "overlays/EventWindowPost.h"

#include "core/EventManager.h"
#include "core/ServiceLocator.h"

namespace Pipelines {

void PostToEventWindow(UINT message, WPARAM wParam, LPARAM lParam) {
    if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
        if (HWND window = events->GetWindowHandle()) PostMessageW(window, message, wParam, lParam);
}

} // namespace Pipelines

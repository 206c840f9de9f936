#pragma once
// The toolbar and the overlays never call the controller: they post to the
// host's event window, whose loop hands the message to the subscribers.
#include <windows.h>

namespace Pipelines {

// Nothing happens while the event window does not exist.
void PostToEventWindow(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace Pipelines

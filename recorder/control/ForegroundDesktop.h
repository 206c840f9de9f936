#pragma once
// Which desktop the user is looking at and which window on it is the game.
// Nothing is cached: every call asks the window manager afresh.
#include <memory>

#include <windows.h>

#include "core/DesktopInfo.h"

namespace Core {

// Whether a point lies on a desktop, both edges included: a point on the
// border of two desktops lies on both.
bool IsPointOnDesktop(const DesktopInfo& desktop, LONG x, LONG y);
// Replaces the slot's desktop with the recordable desktop under the
// foreground window (the region-capture window while a region capture is
// on; the cursor when that window is the bare desktop or the shell), else
// the last on the primary adapter, else the first; empty without any.
void SelectActiveDesktop(std::unique_ptr<DesktopInfo>* slot);
// The game window shown on a desktop: the foreground window when its centre
// is on it, else the window at the desktop's centre unless that is the
// desktop or belongs to the shell; null otherwise.
HWND GetDesktopGameWindow(const DesktopInfo* desktop);
// The owning process of a window; a packaged application's frame stands for
// the core window it hosts. 0 when there is none.
DWORD GetWindowProcessId(HWND window);

} // namespace Core

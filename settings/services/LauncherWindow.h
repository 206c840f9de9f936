#pragma once
// Finds the launcher's window among the top-level windows, by the component
// id it carries as a window property.
#include <windows.h>

namespace Core {

// For EnumWindows: stores the launcher's window in the HWND that outWindow
// points to and ends the enumeration there.
BOOL CALLBACK FindLauncherWindowProc(HWND window, LPARAM outWindow);

} // namespace Core

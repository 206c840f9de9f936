#include "LauncherWindow.h"

#include "ComponentId.h"

namespace Core {

BOOL CALLBACK FindLauncherWindowProc(HWND window, LPARAM outWindow) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == launcher_ui_component) {
        *reinterpret_cast<HWND*>(outWindow) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace Core

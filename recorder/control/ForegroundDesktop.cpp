/*
 * Finds the desktop in use, the game window on it and the process behind a window.
 * SelectActiveDesktop reduces a reference window to one point and looks for the desktop that
 * contains it, while GetDesktopGameWindow goes the other way, from a desktop to a window. Both set
 * the bare desktop and the shell apart, since those windows say nothing about a game.
 */
#include "control/ForegroundDesktop.h"

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"
#include "win32/shellwindows.h"

namespace Core {

namespace {

constexpr char16_t kCoreWindowClass[] = u"Windows.UI.Core.CoreWindow";

// On false the point is left unset, so callers must test the result before reading it.
bool CentreOf(HWND window, POINT* centre) {
    RECT rect;
    if (!window || !GetWindowRect(window, &rect)) return false;
    centre->x = (rect.left + rect.right) / 2;
    centre->y = (rect.top + rect.bottom) / 2;
    return true;
}

bool IsDesktopOrShell(HWND window) { return window && (window == GetDesktopWindow() || window == GetShellWindow()); }

bool SameNoCase(const char16_t* a, const char16_t* b) {
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    for (; *a && *b; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
    }
    // Equal only when both strings ended together; a mere prefix stops with one character still
    // non-zero.
    return *a == *b;
}

} // namespace

bool IsPointOnDesktop(const DesktopInfo& desktop, LONG x, LONG y) {
    return desktop.x <= x && x <= desktop.x + desktop.width && desktop.y <= y && y <= desktop.y + desktop.height;
}

void SelectActiveDesktop(std::unique_ptr<DesktopInfo>* slot) {
    Configurations* settings = ServiceLocator::GetConfigurations();
    // The region-capture handle is stored as a number and may be stale; GetWindowRect then fails
    // and the point stays at 0, 0.
    HWND reference = settings->IsRegionCaptureMode()
                         ? reinterpret_cast<HWND>(static_cast<intptr_t>(settings->GetRegionCaptureHandle()))
                         : GetForegroundWindow();
    POINT point{0, 0};
    RECT rect{};
    if (reference && GetWindowRect(reference, &rect)) {
        point.x = (rect.left + rect.right) / 2;
        point.y = (rect.top + rect.bottom) / 2;
    }
    WCHAR title[260] = {};
    if (reference) GetWindowTextW(reference, title, 260);
    Logger::LogDebug(kDvrManagerComponent, "Foreground window: %s %d %d %d %d", ToUtf8(title).c_str(),
                     static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.right),
                     static_cast<int>(rect.bottom));
    // The desktop and shell windows are not tied to the monitor being used, so the cursor takes
    // the place of their centre.
    if (IsDesktopOrShell(reference)) {
        GetCursorPos(&point);
        Logger::LogDebug(kDvrManagerComponent, "Foreground window is desktop or shell, use mouse coordinates: %d %d",
                         static_cast<int>(point.x), static_cast<int>(point.y));
    }
    const std::vector<DesktopInfo> desktops = ServiceLocator::GetSystemServices()->GetDVRCapableDesktops();
    const DesktopInfo* found = nullptr;
    const DesktopInfo* fallback = nullptr;
    for (const DesktopInfo& desktop : desktops) {
        // Without a reference window the point means nothing, so the search goes straight to the
        // fallback. On a shared border the earlier desktop in the list wins.
        if (reference && IsPointOnDesktop(desktop, point.x, point.y)) {
            found = &desktop;
            break;
        }
        if (desktop.primary) fallback = &desktop;
    }
    if (!found) found = fallback;
    if (!found && !desktops.empty()) found = &desktops.front();
    // The slot gets its own copy because found points into the local list, which is gone on
    // return.
    slot->reset(found ? new DesktopInfo(*found) : nullptr);
}

HWND GetDesktopGameWindow(const DesktopInfo* desktop) {
    if (!desktop) return nullptr;
    HWND foreground = GetForegroundWindow();
    POINT centre;
    // A foreground window centred on another desktop is passed over, even if part of it reaches
    // onto this one.
    if (foreground && !IsDesktopOrShell(foreground) && CentreOf(foreground, &centre) &&
        IsPointOnDesktop(*desktop, centre.x, centre.y)) {
        return foreground;
    }
    // WindowFromPoint can return a child window, which is why the shell is looked for among the
    // parent, the root and the root owner below.
    HWND atCentre = WindowFromPoint(POINT{desktop->x + desktop->width / 2, desktop->y + desktop->height / 2});
    if (!atCentre || IsDesktopOrShell(atCentre)) return nullptr;
    HWND shell = GetShellWindow();
    if (shell && (GetParent(atCentre) == shell || GetAncestor(atCentre, GA_ROOT) == shell ||
                  GetAncestor(atCentre, GA_ROOTOWNER) == shell)) {
        return nullptr;
    }
    return atCentre;
}

DWORD GetWindowProcessId(HWND window) {
    WCHAR className[260] = {};
    // GetClassNameW returns 0 for a null or dead window, which keeps FindWindowExW from being
    // called with a null parent and searching the top-level windows. A window that already is the
    // core window is used as it is.
    if (GetClassNameW(window, className, 260) > 0 && !SameNoCase(className, kCoreWindowClass)) {
        if (HWND core = FindWindowExW(window, nullptr, kCoreWindowClass, nullptr)) window = core;
    }
    // Stays 0 when the window is not valid, as GetWindowThreadProcessId then writes nothing.
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId;
}

} // namespace Core

/*
 * Keeps one notification icon tied to the event window and turns its mouse messages and menu
 * commands into actions. Show only subscribes to events; the icon is added when WM_CREATE arrives,
 * or later by a timer event if the shell refused it. OnEvent is where these events come in: a
 * right click builds and tracks the menu, whose choice returns as WM_COMMAND and ends in
 * HandleCommand. data_ is both the icon's record and the mark that it was prepared, its uID being
 * zero until AddIcon fills it.
 */
#include "SystemTray.h"

#include <QCoreApplication>
#include <QFileInfo>

#include "ComponentId.h"
#include "ErrorFlags.h"
#include "EventIds.h"
#include "EventManager.h"
#include "Localization.h"
#include "Logger.h"
#include "Notifications.h"
#include "RegistryConfig.h"
#include "ServiceLocator.h"

namespace Runtime {

using Core::Logger;
using Core::systemtray_runtime_component;

namespace {

// Wait before the single further attempt to add an icon the shell refused.
constexpr UINT kRetryMs = 5000;
// Value of the UIComponentId window property that marks the launcher's window; the same number
// goes out with WMQK_SHOW to ask for it.
constexpr INT_PTR kLauncherShell = 12;
// The index is the profile number that profiles_.current returns and profiles_.set receives.
const char* const kProfileNames[] = {"Optimize Performance", "Balanced", "Optimize Image Quality", "Custom"};
// WMQK_EXIT comes last: the icon goes while its window still exists, or
// the shell keeps a dead icon in the tray.
const uint32_t kEvents[] = {WM_CREATE, WM_COMMAND, Core::WM_SYSTEM_TRAY_MSG, Core::QK_EVENT_SYSTEM_TRAY_CHANGED,
                            Core::WMQK_EXIT};

// Product type 2 selects the Pro wording and, in AddIcon, icon resource 2 instead of 1.
bool Workstation() { return Core::ServiceLocator::GetRegistryConfig()->GetProductType() == 2; }

// At most `limit` characters and the terminator.
void CopyCut(const QString& text, WCHAR* field, size_t limit) {
    // The terminator goes to index n, so the field must hold limit + 1 units: 63 fits the 64 of
    // szInfoTitle, 255 the 256 of szInfo.
    const std::u16string wide = text.toStdU16String();
    const size_t n = std::min(wide.size(), limit);
    wide.copy(field, n);
    field[n] = 0;
}

// Returning FALSE ends EnumWindows at the first match, so the caller's handle stays null only when
// no top-level window carries the property value.
BOOL CALLBACK FindLauncher(HWND window, LPARAM out) {
    if (reinterpret_cast<INT_PTR>(GetPropW(window, u"UIComponentId")) == kLauncherShell) {
        *reinterpret_cast<HWND*>(out) = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

SystemTray::SystemTray() = default;

SystemTray::~SystemTray() {
    DeleteIcon();
    Hide();
}

// The language service holds the translator of its own: the tray's texts are
// translated also while no UI thread runs (before the preload, after an unload).
QString SystemTray::Translate(const char* text) const {
    // Without the service the source text itself is shown, so a menu entry is never blank for want
    // of a translation.
    Core::Localization* language = Core::ServiceLocator::Get<Core::Localization>();
    return language ? language->Translate("SystemTray", text, nullptr, -1) : QString::fromUtf8(text);
}

void SystemTray::SetGraphicsProfiles(GraphicsProfiles profiles) { profiles_ = std::move(profiles); }

bool SystemTray::Show() {
    // False means there is no event manager and nothing was registered; shown_ then stays false
    // and Hide has nothing to undo.
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (!events) return false;
    for (uint32_t id : kEvents) events->RegisterForEvent(systemtray_runtime_component, id, this);
    shown_ = true;
    return true;
}

void SystemTray::Hide() {
    if (shown_) {
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
            for (uint32_t id : kEvents) events->UnregisterForEvent(systemtray_runtime_component, id, this);
        shown_ = false;
    }
    DeleteIcon();
    DestroyMenus();
}

void SystemTray::DeleteIcon() {
    // data_ stays filled, so a later AddIcon reuses window, tip and image and only sends NIM_ADD
    // again.
    if (data_.uID) Shell_NotifyIconW(NIM_DELETE, &data_);
}

void SystemTray::DestroyMenus() {
    // The submenus go with the menu that holds them; alone they are
    // destroyed on their own.
    for (HMENU* menu : {&menu_, &graphicsMenu_, &videoMenu_}) {
        // With menu_ first in the list, IsMenu is already false for a submenu that went with it,
        // which keeps that handle from being destroyed twice.
        if (*menu && IsMenu(*menu)) DestroyMenu(*menu);
        *menu = nullptr;
    }
}

bool SystemTray::AddIcon() {
    // Filled on the first call only. The event window must be known by then, as data_.hWnd is not
    // refreshed on later calls.
    if (data_.uID == 0) {
        const QString tip =
            Workstation() ? Translate("Valtor Pro and Qvx Halvorn Settings") : Translate("Valtor Settings");
        const QString file =
            Core::ServiceLocator::GetRegistryConfig()->GetBrandingInstallDir() + QStringLiteral("icon_qk.ico");
        if (QFileInfo::exists(file))
            icon_ = static_cast<HICON>(LoadImageW(nullptr, file.toStdU16String().c_str(), IMAGE_ICON, 0, 0,
                                                  LR_LOADFROMFILE | LR_DEFAULTSIZE | LR_SHARED));
        // Falls back to the program's own icon resource when the branding file is absent or does
        // not load.
        if (!icon_) icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(Workstation() ? 2 : 1));
        data_ = NOTIFYICONDATAW{};
        data_.cbSize = sizeof data_;
        data_.hWnd = eventWindow_;
        data_.uID = kIconId;
        data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data_.uCallbackMessage = Core::WM_SYSTEM_TRAY_MSG;
        data_.hIcon = icon_;
        data_.uVersion = NOTIFYICON_VERSION_4;
        CopyCut(tip, data_.szTip, 63);
    }
    data_.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    return Shell_NotifyIconW(NIM_ADD, &data_) != FALSE;
}

void SystemTray::ShowBalloon(const QString& title, const QString& text) {
    // A copy keeps the balloon's text and flags out of data_ and so out of the next NIM_ADD. It
    // carries the uID by which the shell finds the icon.
    NOTIFYICONDATAW balloon = data_;
    balloon.cbSize = sizeof balloon;
    CopyCut(text, balloon.szInfo, 255);
    CopyCut(title, balloon.szInfoTitle, 63);
    balloon.hWnd = eventWindow_;
    balloon.hIcon = icon_;
    balloon.uTimeout = 3000;
    balloon.uFlags = NIF_INFO | NIF_TIP | NIF_ICON;
    balloon.dwInfoFlags = NIIF_USER;
    Shell_NotifyIconW(NIM_MODIFY, &balloon);
}

int SystemTray::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    // The timer's id doubles as its event id and is no constant, so it is tested ahead of the
    // switch. The idle value -1 would become 4294967295 in the comparison; the > 0 test keeps it
    // out. The timer ends after one shot, whether or not AddIcon succeeded.
    if (retryTimerId_ > 0 && args->eventId == static_cast<uint32_t>(retryTimerId_)) {
        AddIcon();
        if (events) {
            events->UnregisterForEvent(systemtray_runtime_component, args->eventId, this);
            events->KillTimerEvent(retryTimerId_);
        }
        retryTimerId_ = -1;
        return 0;
    }
    switch (args->eventId) {
    case WM_CREATE:
        // Class and title must both match. The handle is kept, so a later WM_CREATE does not
        // search again.
        if (!eventWindow_) eventWindow_ = FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow");
        if (eventWindow_ && Core::ServiceLocator::GetRegistryConfig()->IsSystemTrayEnabled()) {
            if (AddIcon()) return 0;
            Logger::LogError(systemtray_runtime_component, L"Failed to Add SystemTray Icon");
            int timerId = -1;
            if (!events || events->CreateTimerEvent(kRetryMs, &timerId) != 0 || timerId <= 0) {
                Logger::LogError(systemtray_runtime_component, L"Failed to create SystemTray Icon timer");
            } else {
                retryTimerId_ = timerId;
                events->RegisterForEvent(systemtray_runtime_component, static_cast<uint32_t>(timerId), this);
            }
        } else {
            Logger::LogDebug(systemtray_runtime_component, L"System Tray is disabled from Preference in Qk");
        }
        return 0;
    case Core::WM_SYSTEM_TRAY_MSG:
        switch (static_cast<UINT>(args->lParam) & 0xFFFF) {
        case WM_LBUTTONDBLCLK:
            // The high bit means the key is down now. A double click with Shift, Ctrl and Alt all
            // held is ignored; one or two of them change nothing.
            if (!((GetAsyncKeyState(VK_SHIFT) & 0x8000) && (GetAsyncKeyState(VK_CONTROL) & 0x8000) &&
                  (GetAsyncKeyState(VK_MENU) & 0x8000)))
                OpenSettingsWindow();
            return 0;
        case WM_RBUTTONDOWN: return ShowContextMenu() ? 1 : 0;
        case NIN_BALLOONUSERCLICK:
            if (Notifications* notifications = Core::ServiceLocator::Get<Notifications>()) notifications->Activate(-1);
            return 0;
        default: return 0;
        }
    case Core::QK_EVENT_SYSTEM_TRAY_CHANGED:
        if (args->lParam != 0)
            AddIcon();
        else
            DeleteIcon();
        return 0;
    case WM_COMMAND: return HandleCommand(static_cast<UINT>(args->wParam & 0xFFFF)) ? 1 : 0;
    case Core::WMQK_EXIT: DeleteIcon(); return 0;
    default: return 0;
    }
}

// The id ranges must stay apart: 34768 to 34775 for presets, 34778 to 34780 for profiles, 34782 to
// hide and 34785 to open.
bool SystemTray::HandleCommand(UINT command) {
    Core::EventManager* events = Core::ServiceLocator::GetEventManager();
    if (command >= kCommandVideoPreset && command <= kCommandVideoPreset + 7) {
        // The video runtime offers no presets in this application yet, so its
        // menu never carries these commands.
        return false;
    }
    if (command >= kCommandGraphicsProfile && command <= kCommandGraphicsProfile + 2) {
        // Command 34780 gives 34780 - 34778 = 2, Optimize Image Quality. Custom would be 34781,
        // outside the range: choosing it sets nothing and returns false.
        if (profiles_.set) profiles_.set(static_cast<int>(command - kCommandGraphicsProfile));
        return true;
    }
    if (command == kCommandHide) {
        // The icon is not deleted here: the event comes back to OnEvent, where lParam 0 leads to
        // DeleteIcon.
        if (events) events->PostEvent(Core::QK_EVENT_SYSTEM_TRAY_CHANGED, 0, 0);
        return true;
    }
    if (command == kCommandOpen) {
        OpenSettingsWindow();
        return true;
    }
    return false;
}

void SystemTray::OpenSettingsWindow() {
    HWND launcher = nullptr;
    EnumWindows(FindLauncher, reinterpret_cast<LPARAM>(&launcher));
    if (launcher && IsWindowVisible(launcher)) {
        ShowWindow(launcher, SW_RESTORE);
    } else {
        Logger::LogDebug(systemtray_runtime_component, L"Valtor Settings will show in window");
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
            events->PostEvent(Core::WMQK_SHOW, kLauncherShell, 0);
        // With a blocking error the show request has been posted, but the window is not brought
        // forward from here.
        if (Core::ServiceLocator::GetErrorFlags()->HasAnyBlockingError()) return;
        if (launcher) ShowWindow(launcher, SW_RESTORE);
    }
    // The handle was looked up before the post, so a launcher created in answer to WMQK_SHOW is
    // not raised here.
    if (launcher) SetForegroundWindow(launcher);
}

bool SystemTray::ShowContextMenu() {
    DestroyMenus();
    menu_ = CreatePopupMenu();
    if (!menu_) return false;
    GetCursorPos(&cursor_);
    const QString open =
        Workstation() ? Translate("Open Valtor Pro and Qvx Halvorn Settings") : Translate("Open Valtor Settings");
    InsertMenuW(menu_, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, kCommandOpen, open.toStdU16String().c_str());
    InsertMenuW(menu_, static_cast<UINT>(-1), MF_BYPOSITION | MF_SEPARATOR, kCommandSeparator, nullptr);
    if (profiles_.current) {
        // Read once, so that the number of entries and the check mark agree: 3 lists all four
        // profiles with Custom checked, 0 to 2 list only the first three.
        const int current = profiles_.current();
        graphicsMenu_ = CreatePopupMenu();
        for (int p = 0; p < (current == 3 ? 4 : 3); ++p)
            AppendMenuW(graphicsMenu_, MF_STRING | (p == current ? MF_CHECKED : MF_UNCHECKED),
                        kCommandGraphicsProfile + static_cast<UINT>(p),
                        Translate(kProfileNames[p]).toStdU16String().c_str());
        AppendMenuW(menu_, MF_POPUP, reinterpret_cast<UINT_PTR>(graphicsMenu_),
                    Translate("Graphics Profile").toStdU16String().c_str());
    }
    InsertMenuW(menu_, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, kCommandHide,
                Translate("Hide System Tray").toStdU16String().c_str());
    // The menu's owner must be the foreground window, or the menu stays open when the user clicks
    // elsewhere.
    SetForegroundWindow(eventWindow_);
    // Without TPM_RETURNCMD the result says only whether the menu was tracked; the choice goes to
    // eventWindow_ as WM_COMMAND.
    return TrackPopupMenu(menu_, TPM_BOTTOMALIGN, cursor_.x, cursor_.y, 0, eventWindow_, nullptr) != FALSE;
}

} // namespace Runtime

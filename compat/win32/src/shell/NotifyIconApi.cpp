// The notification area: icon records per window and id, balloons recorded,
// user actions posted as the icon's callback message.
#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "core/Wide.h"
#include "shell/ShellFiles.h"
#include "win32/errors.h"
#include "win32/process.h"
#include "win32/shellapi.h"
#include "window/WindowHandle.h"

using win32::window::H;

namespace {

std::filesystem::path IconFile(HWND hwnd, UINT id) {
    char name[32];
    std::snprintf(name, sizeof name, "%08x-%u.json", H(hwnd), id);
    return win32::shell::Folder("notify-icons") / name;
}

void Apply(const NOTIFYICONDATAW& data, nlohmann::json& icon) {
    if (data.uFlags & NIF_MESSAGE) icon["callback"] = data.uCallbackMessage;
    if (data.uFlags & NIF_ICON) icon["icon"] = data.hIcon != nullptr;
    if (data.uFlags & NIF_TIP) icon["tip"] = win32::shell::FixedText(data.szTip, 127);
    if (data.uFlags & NIF_STATE)
        icon["state"] = (icon.value("state", 0u) & ~data.dwStateMask) | (data.dwState & data.dwStateMask);
}

// A balloon is shown only on an icon that exists, with NIF_INFO; an empty
// text hides the one shown.
void RecordBalloon(const NOTIFYICONDATAW& data, const nlohmann::json& icon) {
    if (!(data.uFlags & NIF_INFO)) return;
    nlohmann::json balloon = {{"pid", icon.value("pid", 0u)},
                              {"hwnd", H(data.hWnd)},
                              {"id", data.uID},
                              {"title", win32::shell::FixedText(data.szInfoTitle, 63)},
                              {"text", win32::shell::FixedText(data.szInfo, 255)},
                              {"infoFlags", data.dwInfoFlags},
                              {"timeout", data.uTimeout},
                              {"icon", icon.value("icon", false)}};
    win32::shell::AppendJsonLine(win32::shell::Folder() / "balloons", balloon);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

} // namespace

extern "C" BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data) {
    if (!data || data->cbSize < offsetof(NOTIFYICONDATAW, szInfo)) return Fail(ERROR_INVALID_PARAMETER);
    if (!IsWindow(data->hWnd)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
    const std::filesystem::path folder = win32::shell::Folder("notify-icons");
    win32::shell::FolderLock lock(folder);
    const std::filesystem::path file = IconFile(data->hWnd, data->uID);
    std::optional<nlohmann::json> icon = win32::shell::ReadJson(file);
    switch (message) {
    case NIM_ADD: {
        if (icon) return Fail(ERROR_ALREADY_EXISTS);
        nlohmann::json added = {{"pid", GetCurrentProcessId()},
                                {"hwnd", H(data->hWnd)},
                                {"id", data->uID},
                                {"callback", 0u},
                                {"version", 0u},
                                {"icon", false},
                                {"tip", ""},
                                {"state", 0u}};
        Apply(*data, added);
        if (!win32::shell::WriteJson(file, added)) return Fail(ERROR_ACCESS_DENIED);
        RecordBalloon(*data, added);
        return TRUE;
    }
    case NIM_MODIFY:
        if (!icon) return Fail(ERROR_FILE_NOT_FOUND);
        Apply(*data, *icon);
        if (!win32::shell::WriteJson(file, *icon)) return Fail(ERROR_ACCESS_DENIED);
        RecordBalloon(*data, *icon);
        return TRUE;
    case NIM_DELETE: {
        std::error_code ec;
        if (!icon || !std::filesystem::remove(file, ec)) return Fail(ERROR_FILE_NOT_FOUND);
        return TRUE;
    }
    case NIM_SETFOCUS: return icon ? TRUE : Fail(ERROR_FILE_NOT_FOUND);
    case NIM_SETVERSION:
        if (!icon) return Fail(ERROR_FILE_NOT_FOUND);
        if (data->uVersion > NOTIFYICON_VERSION_4) return Fail(ERROR_INVALID_PARAMETER);
        (*icon)["version"] = data->uVersion;
        return win32::shell::WriteJson(file, *icon) ? TRUE : Fail(ERROR_ACCESS_DENIED);
    default: return Fail(ERROR_INVALID_PARAMETER);
    }
}

extern "C" BOOL WINAPI ValtorFindNotifyIcon(HWND hwnd, UINT id, ValtorNotifyIcon* out) {
    // An icon whose window is gone is no longer shown.
    if (!IsWindow(hwnd)) return Fail(ERROR_FILE_NOT_FOUND);
    std::optional<nlohmann::json> icon = win32::shell::ReadJson(IconFile(hwnd, id));
    if (!icon) return Fail(ERROR_FILE_NOT_FOUND);
    if (out) {
        *out = ValtorNotifyIcon{};
        out->pid = icon->value("pid", 0u);
        out->callbackMessage = icon->value("callback", 0u);
        out->version = icon->value("version", 0u);
        out->hasIcon = icon->value("icon", false);
        const std::u16string tip = win32::Widen(icon->value("tip", std::string()));
        tip.copy(out->tip, std::min<size_t>(tip.size(), 127));
    }
    return TRUE;
}

extern "C" BOOL WINAPI ValtorInjectNotifyIconInput(HWND hwnd, UINT id, UINT action, int x, int y) {
    ValtorNotifyIcon icon;
    if (!ValtorFindNotifyIcon(hwnd, id, &icon)) return FALSE;
    if (!icon.callbackMessage) return Fail(ERROR_INVALID_PARAMETER);
    const WPARAM point = (static_cast<WPARAM>(static_cast<WORD>(y)) << 16) | static_cast<WORD>(x);
    if (icon.version >= NOTIFYICON_VERSION_4)
        return PostMessageW(hwnd, icon.callbackMessage, point,
                            static_cast<LPARAM>((static_cast<DWORD>(id & 0xFFFF) << 16) | (action & 0xFFFF)));
    return PostMessageW(hwnd, icon.callbackMessage, id, static_cast<LPARAM>(action));
}

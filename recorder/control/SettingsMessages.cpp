#include "control/SettingsMessages.h"

#include <cstring>
#include <string>

#include "control/GameWindowServices.h"
#include "core/DVRSharedMemory.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/WideText.h"

namespace Core {
namespace {

constexpr char16_t kSettingsWindowClass[] = u"QkEventWindowClass";
constexpr int kClassNameChars = 260;

bool IsSettingsWindow(HWND window) {
    char16_t name[kClassNameChars] = {};
    if (GetClassNameW(window, name, kClassNameChars) <= 0) return false;
    // Compared with the terminator: a longer name that begins with the class
    // is another class.
    return std::memcmp(name, kSettingsWindowClass, sizeof kSettingsWindowClass) == 0;
}

std::string TextOf(const char16_t (&field)[260]) {
    size_t length = 0;
    while (length < 260 && field[length] != 0) ++length;
    return ToUtf8(std::u16string_view(field, length));
}

BOOL CALLBACK TakeFirst(HWND window, LPARAM found) {
    if (!IsSettingsWindow(window)) return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

} // namespace

HWND SettingsMessages::FirstSettingsWindow() {
    HWND found = nullptr;
    EnumWindows(&TakeFirst, reinterpret_cast<LPARAM>(&found));
    return found;
}

bool SettingsMessages::Post(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND window = FirstSettingsWindow();
    return window && PostMessageW(window, message, wParam, lParam) != FALSE;
}

bool SettingsMessages::SendRecord(ULONG_PTR id, const void* data, DWORD size) {
    HWND window = FirstSettingsWindow();
    if (!window) return false;
    COPYDATASTRUCT record{id, size, const_cast<void*>(data)};
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record), SMTO_NORMAL, 100, &answer);
    return true;
}

HWND SettingsMessages::FindSettingsWindow() {
    if (cached_ && !IsSettingsWindow(cached_)) cached_ = nullptr;
    if (!cached_) cached_ = FirstSettingsWindow();
    return cached_;
}

void SettingsMessages::SendUsageEvent(UsageKind kind, int32_t seconds, const DesktopInfo* desktop,
                                      GameWindowServices* games, DVRSharedMemory* shared) {
    LPARAM lParam = seconds;
    if (kind != UsageKind::RecordingStopped && kind != UsageKind::StreamStopped) {
        lParam = 0;
        if (desktop && games) {
            GameInfo game;
            std::memset(&game, 0, sizeof game);
            games->GetGameIdentity(desktop, &game);
            Logger::LogDebug(kDvrManagerComponent,
                             "DVR Pellix GameInfo: FullPath: %s ** SteamId: %d ** uPlayID: %d ** DesktopTL: (%d, "
                             "%d) ** Desktop: (%d x %d)",
                             TextOf(game.fullPath).c_str(), game.steamId, game.uPlayId, game.desktopRect[2],
                             game.desktopRect[3], game.desktopRect[0], game.desktopRect[1]);
            FindSettingsWindow();
            if (!shared || !shared->View()) return;
            std::memcpy(&shared->Block()->runningGame, &game, sizeof game);
        }
    }
    if (HWND window = FindSettingsWindow()) PostMessageW(window, WMQK_DVR_USAGE_EVENT, WPARAM(kind), lParam);
}

} // namespace Core

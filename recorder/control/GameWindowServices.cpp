/*
 * Answers questions about the game on a desktop: whether it is full screen, whether it may be
 * captured, how the settings window should open, and what the game is called. Each answer starts
 * from the desktop's current game window and its process, then combines the display library, the
 * game list, the registry and package data. IsFullscreen is the base for IsProtectedDesktop and
 * GetValtorSettingsOpenMode, and GetGameIdentity builds on GetAppName. The game list is the state
 * shared by the name lookups and the full-screen overrides.
 */
#include "control/GameWindowServices.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/ForegroundDesktop.h"
#include "control/GameList.h"
#include "capture/WtvmStateName.h"
#include "control/ProcessIdentity.h"
#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

constexpr char16_t kIdsKey[] = u"SOFTWARE\\Qvx\\DVR\\IDs";

const char* YesNo(bool value) { return value ? "true" : "false"; }

bool SameNoCase(const std::u16string& a, const char16_t* b) {
    auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i) {
        if (fold(a[i]) != fold(b[i])) return false;
    }
    // Both strings must end here; otherwise one is only a prefix of the other.
    return i == a.size() && !b[i];
}

// The drive-letter path of a process's executable.
std::u16string ImagePathOf(DWORD processId) {
    std::u16string path = GetProcessImagePath(processId);
    ConvertDevicePathToDosPath(&path);
    return path;
}

// Copies at most 259 units and the terminator into the 260-unit text field
// at `offset` of the (packed) record.
void CopyField(GameInfo* game, size_t offset, const std::u16string& text) {
    // The zeroed buffer supplies the terminator, and copying all of it wipes whatever longer text
    // the record held before.
    char16_t field[260] = {};
    text.copy(field, std::min<size_t>(text.size(), 259));
    std::memcpy(reinterpret_cast<char*>(game) + offset, field, sizeof field);
}

// A store id the hook library left for a process: the user's hive, the
// machine's, then the driver's key. False when no source has the value; a
// value that parses to 0 or to the ends of the range (nothing parsed, out of
// range) leaves *id alone.
bool ReadStoreId(const char* format, DWORD processId, int32_t* id) {
    char name[64];
    // The process id is put into the value name in hexadecimal: with "steamappid_%X", process 4660
    // reads "steamappid_1234".
    std::snprintf(name, sizeof name, format, static_cast<unsigned>(processId));
    const std::u16string wideName(name, name + std::strlen(name));
    char16_t buffer[260] = {};
    constexpr DWORD bytes = sizeof(buffer);
    // An empty string counts as not found, so the next source still gets its turn.
    bool found = Utilities::ReadRegistryStringUser(kIdsKey, wideName.c_str(), buffer, bytes) && buffer[0];
    if (!found) {
        // Cleared so that text left by the previous read cannot pass for this source's value.
        std::memset(buffer, 0, bytes);
        found = Utilities::ReadRegistryStringMachine(kIdsKey, wideName.c_str(), buffer, bytes) && buffer[0];
    }
    if (!found) {
        std::memset(buffer, 0, bytes);
        found = Utilities::ReadRegistryStringDriver(wideName.c_str(), buffer, bytes) && buffer[0];
    }
    if (!found) return false;
    const std::string text = ToUtf8(buffer);
    // Clamping turns numbers beyond 32 bits into the ends of the range, which the next line
    // refuses: "730" is stored, while "99999999999" becomes INT32_MAX and is ignored.
    const long long parsed = std::clamp<long long>(std::strtoll(text.c_str(), nullptr, 10), INT32_MIN, INT32_MAX);
    if (parsed != 0 && parsed != INT32_MAX && parsed != INT32_MIN) *id = static_cast<int32_t>(parsed);
    // True means that a value exists, even one that was refused, and GetGameIdentity relies on
    // this to skip the second store.
    return true;
}

} // namespace

// A null list is allowed; Games() then makes an empty one on first use, and its first lookup loads
// the database.
GameWindowServices::GameWindowServices(std::unique_ptr<GameList> games) : games_(std::move(games)) {}
// The handshake's mutex stays the controller thread's; only the hook thread
// is ended.
GameWindowServices::~GameWindowServices() { StopHookThread(); }

GameList& GameWindowServices::Games() {
    if (!games_) games_ = std::make_unique<GameList>();
    return *games_;
}

// The display library gives the first answer and the overrides may replace it. *borderless reports
// the library's flag without the overrides, and is not written when the desktop is null.
bool GameWindowServices::IsFullscreen(const DesktopInfo* desktop, bool* borderless) {
    if (!desktop) return false;
    using ModeFn = int (*)(void*, int, int, uint8_t*);
    auto get = reinterpret_cast<ModeFn>(DisplayLibrary::GetEntryPoint(DisplayLibrary::kDesktopExclusiveMode));
    uint8_t flags[4] = {};
    // A missing entry point or a non-zero result counts as neither full screen nor borderless.
    const bool asked =
        get && get(DisplayLibrary::GetContext(), desktop->adapterIndex, desktop->vidPnSource, flags) == 0;
    bool fullScreen = asked && flags[0] != 0;
    const bool isBorderless = asked && flags[1] != 0;
    if (HWND game = GetDesktopGameWindow(desktop)) {
        const DWORD processId = GetWindowProcessId(game);
        // Must start as false, because CheckAppOverride reads it before deciding. Both checks
        // return true only with it set to true, so an override can turn full screen off but not
        // on.
        bool useOverlay = false;
        if (CheckAppOverride(processId, isBorderless, &useOverlay)) fullScreen = !useOverlay;
        if (CheckPackageOverride(processId, &useOverlay)) fullScreen = !useOverlay;
    }
    if (borderless) *borderless = isBorderless;
    Logger::LogDebug(kDvrManagerComponent, "Desktop: %s, Fullscreen: %s Borderless: %s", ToUtf8(desktop->name).c_str(),
                     YesNo(fullScreen), YesNo(isBorderless));
    return fullScreen;
}

bool GameWindowServices::CheckAppOverride(DWORD processId, bool borderless, bool* useOverlay) {
    const std::u16string file = GetFileNameFromPath(ImagePathOf(processId));
    bool result = false;
    if (SameNoCase(file, u"wmplayer.exe") || SameNoCase(file, u"PowerDVD.exe")) {
        *useOverlay = true;
        result = true;
    }
    // A borderless window whose executable is not in the game list is treated as an ordinary
    // application. FindTitle comes last in the condition, so the list is not searched for other
    // windows.
    if (!*useOverlay && borderless && Games().FindTitle(file).empty()) {
        *useOverlay = true;
        result = true;
    }
    if (result) {
        Logger::LogDebug(kPipelineComponent, "App override applied %s, Use overlay window: %s", ToUtf8(file).c_str(),
                         YesNo(*useOverlay));
    }
    return result;
}

// Leaves *useOverlay alone when the package does not match, so the result of CheckAppOverride
// stands.
bool GameWindowServices::CheckPackageOverride(DWORD processId, bool* useOverlay) {
    const std::u16string package = GetPackageName(processId);
    if (!SameNoCase(package, u"microsoft.zunevideo")) return false;
    *useOverlay = true;
    Logger::LogDebug(kPipelineComponent, "App override applied %s, Use overlay window: %s", ToUtf8(package).c_str(),
                     "true");
    return true;
}

// Returns -1 when desktop recording is off and nothing is full screen, or when the state cannot be
// read; 3, 4 or 7 when the desktop is in that state; and 0 otherwise. Callers must therefore tell
// negative from positive, not just zero from non-zero.
int32_t GameWindowServices::IsProtectedDesktop(const DesktopInfo* desktop) {
    // Tested before the null check: without a desktop the answer is -1 while desktop recording is
    // off, and 0 while it is on.
    if (!ServiceLocator::GetConfigurations()->GetDesktopRecordingEnabled() && !IsFullscreen(desktop)) return -1;
    if (!desktop) return 0;
    int32_t state = 2;
    if (!desktop->QueryCaptureState(&state)) {
        Logger::LogError(kDvrManagerComponent, "IsProtectedDesktop: the capture state of %s is unknown",
                         ToUtf8(desktop->name).c_str());
        return -1;
    }
    if (state != 3 && state != 4 && state != 7) return 0;
    Logger::LogDebug(kDvrManagerComponent, "IsProtectedDesktop WTVM State: %s", Pipelines::WtvmStateName(state));
    return state;
}

// Mode 1 is for a desktop that is not full screen, 2 for picture-in-picture when it is wanted and
// supported, and 4 for the rest. A full-screen desktop that cannot be captured returns false and
// leaves *mode as it was; the log line below still reads it, so the caller must set it beforehand.
bool GameWindowServices::GetValtorSettingsOpenMode(const DesktopInfo* desktop, bool wantPip, GameInfo* game,
                                                   int32_t* mode) {
    if (!desktop) return false;
    bool borderless = false;
    bool result = true;
    if (!IsFullscreen(desktop, &borderless)) {
        *mode = 1;
    } else if (!desktop->IsCapturable()) {
        result = false;
    } else {
        *mode = wantPip && ServiceLocator::GetSystemServices()->IsPipSupportedOnDisplay(desktop->name, false) ? 2 : 4;
    }
    // Filled in on failure too, so the caller learns which game is there even when no mode was
    // chosen.
    if (game) {
        GetGameIdentity(desktop, game);
        game->desktopRect[0] = desktop->width;
        game->desktopRect[1] = desktop->height;
        game->desktopRect[2] = desktop->x;
        game->desktopRect[3] = desktop->y;
        game->isBorderlessFullScreen = borderless ? 1 : 0;
    }
    Logger::LogDebug(kDvrManagerComponent, "GetValtorSettingsOpenMode: %d ; %s", static_cast<int>(*mode),
                     result ? "Success" : "Error");
    return result;
}

// Tries the game list first, then the window title for a packaged application or the file's
// product name for any other. Without a game window the desktop's own name is used.
std::u16string GameWindowServices::GetAppName(const DesktopInfo* desktop) {
    std::u16string name;
    if (!desktop) return name;
    HWND game = GetDesktopGameWindow(desktop);
    if (!game) {
        name = desktop->name;
    } else {
        const DWORD processId = GetWindowProcessId(game);
        const std::u16string path = ImagePathOf(processId);
        const bool packaged = IsPackagedAppHost(path);
        // Packaged applications share a host executable, so its file name would not tell them
        // apart; the package name is the key instead.
        const std::u16string key = packaged ? GetPackageName(processId) : GetFileNameFromPath(path);
        name = Games().FindTitle(key);
        if (name.empty()) {
            if (packaged) {
                WCHAR title[260] = {};
                GetWindowTextW(game, title, 260);
                name = title;
            } else {
                name = GetFileProductName(path);
            }
        }
    }
    // Trimmed last, so that every source goes through it; a name of nothing but white space comes
    // out empty.
    name = TrimString(name, kNameWhiteSpace);
    Logger::LogDebug(kDvrManagerComponent, "App name: %s", ToUtf8(name).c_str());
    return name;
}

// The ids are reset first, so no value from an earlier game survives. A desktop without a game
// window still returns true, with the ids at -1 and the text fields untouched; only a null desktop
// returns false.
bool GameWindowServices::GetGameIdentity(const DesktopInfo* desktop, GameInfo* game) {
    game->steamId = -1;
    game->uPlayId = -1;
    game->appId = static_cast<uint32_t>(-1);
    if (!desktop) return false;
    HWND window = GetDesktopGameWindow(desktop);
    if (!window) return true;
    const DWORD processId = GetWindowProcessId(window);
    game->appId = processId;
    const std::u16string path = ImagePathOf(processId);
    // The second store is asked only when the first has no value for this process, so at most one
    // of the two ids is set.
    if (!ReadStoreId("steamappid_%X", processId, &game->steamId)) {
        ReadStoreId("upc_product_id_%X", processId, &game->uPlayId);
    }
    CopyField(game, offsetof(GameInfo, fullPath), path);
    CopyField(game, offsetof(GameInfo, appName), GetAppName(desktop));
    return true;
}

} // namespace Core

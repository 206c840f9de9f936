#pragma once
// What the controller asks about the desktop before it records, opens the
// settings application's in-game UI or shows its toolbar: whether a game
// runs full-screen there, whether the driver may capture it, and who the
// game is. Created once by the controller, used on its thread only.
#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

#include "control/GameInfo.h"
#include "control/GameList.h"
#include "core/DesktopInfo.h"

namespace Core {

class GameWindowServices {
public:
    // games: the list to look titles up in; by default the settings
    // application's database beside the host, read on first use.
    explicit GameWindowServices(std::unique_ptr<GameList> games = nullptr);
    ~GameWindowServices();
    GameWindowServices(const GameWindowServices&) = delete;
    GameWindowServices& operator=(const GameWindowServices&) = delete;

    // The driver's exclusive-mode answer, overridden for media players and
    // for borderless windows of programs the game list does not know.
    bool IsFullscreen(const DesktopInfo* desktop, bool* borderless = nullptr);
    // True when an override applies; useOverlay then says the window is an
    // ordinary one (not full-screen).
    bool CheckAppOverride(DWORD processId, bool borderless, bool* useOverlay);
    bool CheckPackageOverride(DWORD processId, bool* useOverlay);
    // -1: desktop recording is off and no full-screen game runs, or the
    // driver cannot say (what it may be protecting is not captured on a
    // guess); 0: may be captured; else the protecting state (3, 4 or 7).
    int32_t IsProtectedDesktop(const DesktopInfo* desktop);
    // 1 no full-screen game; 2 a full-screen game and the display has the
    // picture-in-picture plane (when asked for); 4 a full-screen game
    // otherwise. False for no desktop, or a full-screen game that cannot be
    // captured (mode left as it was). Fills the game record when given.
    bool GetValtorSettingsOpenMode(const DesktopInfo* desktop, bool wantPip, GameInfo* game, int32_t* mode);
    std::u16string GetAppName(const DesktopInfo* desktop);
    // False only for no desktop; without a game window only the three ids
    // are written (all -1).
    bool GetGameIdentity(const DesktopInfo* desktop, GameInfo* game);

    // While the in-game toolbar holds the input: the toolbar's cursor is
    // confined to the desktop, the game's hook library is asked to hide the
    // raw mouse from the game, every mouse event is swallowed and keys are
    // copied to the settings application's in-game windows. Blocks and
    // unblocks come in pairs from one thread, which owns the handshake's
    // mutex in between.
    void BlockGameInput(const DesktopInfo* desktop);
    // Nothing without a preceding block.
    void UnblockGameInput();

private:
    GameList& Games();
    void StartHookThread();
    void StopHookThread();

    std::unique_ptr<GameList> games_;
    HANDLE hookEvent_ = nullptr;
    HANDLE hookMutex_ = nullptr;
    HANDLE hookThread_ = nullptr;
    DWORD hookThreadId_ = 0;
};

} // namespace Core

#pragma once
// The running game as the recording host reports it: a fixed little-endian
// record of 1,072 bytes that comes in WM_COPYDATA (wParam 0x406) and is
// handed around the application by value. Until the host reports a game,
// the ids and the desktop size are -1 and the texts empty.
#include <cstddef>
#include <cstdint>

namespace Core {

struct GameInfo {
    static constexpr size_t kRecordBytes = 1072;
    static constexpr int kTextUnits = 260;

    int32_t SteamId = -1;
    int32_t uPlayID = -1;
    uint32_t AppId = 0; // the game's process id
    char16_t FullPath[kTextUnits] = {};
    char16_t AppName[kTextUnits] = {};
    int32_t desktopWidth = -1;
    int32_t desktopHeight = -1;
    int32_t desktopTop = 0;
    int32_t desktopLeft = 0;
    uint8_t InGame = 0;
    uint8_t IsBorderlessFullScreen = 0;
    uint8_t padding[2] = {};

    // Reads a record another process sent: false, and *out untouched, for
    // fewer than 1,072 bytes; the texts always end inside their fields.
    static bool FromRecord(const void* data, size_t bytes, GameInfo* out);
};

static_assert(sizeof(GameInfo) == GameInfo::kRecordBytes);
static_assert(offsetof(GameInfo, AppId) == 8);
static_assert(offsetof(GameInfo, FullPath) == 12);
static_assert(offsetof(GameInfo, AppName) == 532);
static_assert(offsetof(GameInfo, desktopWidth) == 1052);
static_assert(offsetof(GameInfo, desktopLeft) == 1064);
static_assert(offsetof(GameInfo, InGame) == 1068);
static_assert(offsetof(GameInfo, IsBorderlessFullScreen) == 1069);

} // namespace Core

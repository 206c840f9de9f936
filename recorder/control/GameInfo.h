#pragma once
// The game record the host sends to the settings application with window-
// message data: fixed little-endian layout of 1,072 bytes, sent unchanged.
#include <cstddef>
#include <cstdint>

namespace Core {

struct GameInfo {
    int32_t steamAppId = -1;
    int32_t uplayProductId = -1;
    int32_t processId = -1;
    char16_t path[260] = {};
    char16_t appName[260] = {};
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    int32_t desktopLeft = 0;
    int32_t desktopTop = 0;
    uint8_t inGame = 0; // the controller's, never touched by the identity
    uint8_t borderless = 0;
    uint8_t padding[2] = {};
};

static_assert(sizeof(GameInfo) == 1072, "the settings application reads 1,072 bytes");
static_assert(offsetof(GameInfo, path) == 12 && offsetof(GameInfo, appName) == 532 &&
                  offsetof(GameInfo, desktopWidth) == 1052 && offsetof(GameInfo, inGame) == 1068 &&
                  offsetof(GameInfo, borderless) == 1069,
              "fields where the settings application reads them");

} // namespace Core

#pragma once
// Which overlays are on at the moment a desktop frame is made: copied by
// value into every desktop surface, where the overlays and the capture copy
// read it. One bool per byte, 14 bytes.
#include <cstddef>
#include <cstdint>

struct OverlayStateFlags {
    bool toolbarShown = false;
    bool indicatorEnabled = true;
    bool cameraActive = true;
    bool chatShown = false;
    bool toastShown = false;
    bool gameCursorEnabled = true;
    bool kzrdRenderingOff = false;
    bool customOverlayEnabled = false;
    bool cameraOnScreen = true;
    bool inGameUiShown = false;
    bool perfUiRecorded = false;
    bool perfUiNotRecorded = false;
    bool perfUiOnPip = false;
    bool recordPerfUi = false;
};
static_assert(sizeof(OverlayStateFlags) == 14);
static_assert(offsetof(OverlayStateFlags, kzrdRenderingOff) == 6);

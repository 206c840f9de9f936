#pragma once
// The toolbar's own cursor while the in-game toolbar holds the input: moved
// by raw mouse records, confined to the game window.
#include <cstdint>

#include "core/DesktopInfo.h"
#include "core/base/RecursiveLock.h"

struct CursorPosition {
    int32_t x;
    int32_t y;
};

class MousePosManager {
public:
    int MoveBy(int32_t dx, int32_t dy);
    void SetPosition(int32_t x, int32_t y);
    CursorPosition GetPosition();
    // The game window the cursor is confined to: its rectangle in desktop
    // coordinates.
    void SetWindow(const Core::DesktopInfo& window);

private:
    Core::RecursiveLock lock_;
    int32_t x_ = 0;
    int32_t y_ = 0;
    Core::DesktopInfo window_;
};

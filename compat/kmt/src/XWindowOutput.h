#pragma once
// Draws presented pixels into a window of an X display, so a present that
// reaches a window of the Windows layer shows on a screen (Xvfb in tests).
#include <cstdint>

namespace kmt {

// Puts width x height pixels (0x00RRGGBB each, rows of width) at (x, y) of
// the X window; false when the display cannot be opened, the window is gone
// or the display's visual is not 24-bit true colour.
bool DrawIntoXWindow(uint32_t display, uint64_t window, int32_t x, int32_t y, uint32_t width, uint32_t height,
                     const uint32_t* pixels);

} // namespace kmt

#pragma once
// Follows the application window that a region capture records or streams:
// its capture rectangle within the captured desktop on every frame, whether
// the frame can use it at all, and, once the window has gone, a search two
// seconds later for a new window of the same class.
#include <cstdint>

#include "core/Configurations.h"
#include "core/DesktopInfo.h"

namespace Core {

class RegionCaptureTarget {
public:
    // Reads the frame mode, the target window and resume support from the
    // settings store and starts tracking.
    void Reset();
    // Empty when the window cannot be captured.
    RegionRect GetCaptureRect(const DesktopInfo& desktop);
    // True when this frame must not use the target.
    bool Track(bool skip, const DesktopInfo& desktop);

    // A maximised window on Windows 7 loses 7 pixels at the bottom, scaled by
    // the display; the result is truncated.
    static int32_t TrimMaximisedBottom(int32_t bottom, double scale);

private:
    HWND TargetWindow();
    bool IsGone(HWND window) const;

    int32_t frameMode_ = 0;
    int32_t target_ = 0;
    bool resumeSupported_ = false;
    RegionRect rect_{0, 0, 0, 0};
    bool tracking_ = false;
};

} // namespace Core

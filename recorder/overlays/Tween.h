#pragma once
// A value that moves from one number to another over a fixed time, slow at
// both ends: the toolbar buttons turn their icons with it, the chat panel
// scrolls with it.
#include <cstdint>

namespace Core {

class Tween {
public:
    static constexpr int32_t kQuadratic = 1;
    static constexpr int32_t kCubic = 2;

    bool running = false;
    int32_t easing = kCubic;
    uint64_t startTick = 0;
    uint64_t duration = 0;
    double from = 0;
    double to = 0;
    double change = 0;

    void Start(uint64_t now, double fromValue, double toValue);
    // At the tick count now (ms); the end value once the time is up, which
    // also stops the animation.
    double ValueAt(uint64_t now);
    double Value();
};

} // namespace Core

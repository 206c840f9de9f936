/*
 * Start records the run, and ValueAt eases along it until the duration has passed.
 */
#include "overlays/Tween.h"

#include <windows.h>

namespace Core {

void Tween::Start(uint64_t now, double fromValue, double toValue) {
    startTick = now;
    from = fromValue;
    to = toValue;
    change = toValue - fromValue;
    running = true;
}

double Tween::ValueAt(uint64_t now) {
    // Before the first Start this gives 0, the initial end value.
    if (!running) return to;
    if (now >= startTick + duration || duration == 0) {
        running = false;
        return to;
    }
    const double t = double(now - startTick) / double(duration);
    const double u = 2 * t;
    // From 0 to 100, a quarter through: u is 0.5, quadratic gives 12.5, cubic 6.25.
    if (easing == kQuadratic) {
        if (u < 1) return from + change / 2 * u * u;
        return from - change / 2 * ((u - 2) * (u - 2) - 2);
    }
    const double e = u < 1 ? u * u * u : (u - 2) * (u - 2) * (u - 2) + 2;
    return from + change / 2 * e;
}

double Tween::Value() { return ValueAt(GetTickCount64()); }

} // namespace Core

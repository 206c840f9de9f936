#include "core/base/PreciseTime.h"

#include <windows.h>

namespace Core {

int64_t GetPreciseTime100ns(bool rebase) {
    static LARGE_INTEGER frequency{};
    static LARGE_INTEGER origin{};
    static bool started = false;
    if (!started || rebase) {
        QueryPerformanceFrequency(&frequency);
        QueryPerformanceCounter(&origin);
        started = true;
    }
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    int64_t ticks = now.QuadPart - origin.QuadPart;
    int64_t f = frequency.QuadPart > 0 ? frequency.QuadPart : 1;
    return (ticks / f) * 10000000 + (ticks % f) * 10000000 / f;
}

} // namespace Core

#include "HighResolutionClock.h"

#include <windows.h>

#include <mutex>

namespace Core {

namespace {

constexpr int64_t kUnitsPerSecond = 10000000;
constexpr int64_t kUnitsPerMillisecond = 10000;

struct Base {
    bool counter = false;
    int64_t frequency = 0;
    int64_t start = 0;
};

const Base& ClockBase() {
    static const Base base = [] {
        Base b;
        LARGE_INTEGER frequency{}, now{};
        if (QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0 && QueryPerformanceCounter(&now)) {
            b.counter = true;
            b.frequency = frequency.QuadPart;
            b.start = now.QuadPart;
        }
        return b;
    }();
    return base;
}

} // namespace

int64_t HighResolutionClock::Now() {
    const Base& base = ClockBase();
    if (!base.counter) return static_cast<int64_t>(GetTickCount64()) * kUnitsPerMillisecond;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const int64_t ticks = now.QuadPart - base.start;
    // Split so the multiplication cannot overflow for long uptimes.
    return ticks / base.frequency * kUnitsPerSecond + ticks % base.frequency * kUnitsPerSecond / base.frequency;
}

int64_t HighResolutionClock::SleepFor(int64_t duration, bool spin) {
    const int64_t start = Now();
    int64_t waited = 0;
    for (;;) {
        const int64_t remainingMs = (duration - waited) / kUnitsPerMillisecond;
        int64_t sleepMs = remainingMs - 2;
        if (sleepMs < 1) sleepMs = 1;
        if (spin && sleepMs < 2) break;
        Sleep(static_cast<DWORD>(sleepMs));
        waited = Now() - start;
        if (waited >= duration) return waited;
    }
    while (waited < duration) {
        Sleep(0);
        waited = Now() - start;
    }
    return waited;
}

} // namespace Core

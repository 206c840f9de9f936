#pragma once
// Spinning until the GPU reaches a point it may never reach: a hung device
// would keep the wait going forever, so the device's execution state is
// asked every 100 ms and a lost or hung device ends the wait with its result.
#include "core/Result.h"
#include "wddm/Device.h"

#include <windows.h>

namespace Wddm {

template <typename Reached>::Platform::Result SpinWhileDeviceRuns(const Device& device, Reached reached) {
    LARGE_INTEGER frequency{};
    LARGE_INTEGER last{};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&last);
    const int64_t interval = frequency.QuadPart * 100 / 1000;
    while (!reached()) {
        Sleep(0);
        LARGE_INTEGER now{};
        QueryPerformanceCounter(&now);
        if (now.QuadPart - last.QuadPart >= interval) {
            last = now;
            const ::Platform::Result r = device.CheckExecutionState();
            if (r != ::Platform::Success) {
                return r;
            }
        }
    }
    return ::Platform::Success;
}

} // namespace Wddm

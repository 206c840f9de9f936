/*
 * Times a scope with the performance counter: the constructor keeps the start tick, and the
 * destructor logs the milliseconds since.
 */
#include "core/base/ScopeTimer.h"

#include <cstring>

#include <windows.h>

#include "core/base/Logger.h"

namespace Core {

ScopeTimer::ScopeTimer(int component, const char* name) : component_(component) {
    std::strncpy(name_, name ? name : "", sizeof(name_) - 1);
    name_[sizeof(name_) - 1] = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    start_ = now.QuadPart;
    Logger::LogDebug(component_, "%s start", name_);
}

ScopeTimer::~ScopeTimer() {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Multiplying by 1000.0 first keeps the fraction: 25,000 ticks at 10,000,000 per second give
    // 2.5.
    double ms = frequency.QuadPart > 0 ? (now.QuadPart - start_) * 1000.0 / frequency.QuadPart : 0.0;
    Logger::LogDebug(component_, "%s end (%f)", name_, ms);
}

} // namespace Core

/*
 * Reads the real-time clock and converts its seconds and nanoseconds to FILETIME ticks; 250 ns
 * adds 2 ticks.
 */
#include "registry/RegistryTime.h"

#include <time.h>

namespace win32::registry {

uint64_t FileTimeNow() {
    constexpr uint64_t kUnixEpochAsFileTime = 116444736000000000ull;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return kUnixEpochAsFileTime + static_cast<uint64_t>(now.tv_sec) * 10000000ull +
           static_cast<uint64_t>(now.tv_nsec) / 100;
}

} // namespace win32::registry

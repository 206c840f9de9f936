#pragma once
// Time in 100-nanosecond units since the first use in the process, and a
// sleep that spends its last milliseconds yielding so it ends on time.
#include <cstdint>

namespace Core {

class HighResolutionClock {
public:
    static int64_t Now();
    // Waits the duration (100-ns units); returns the time actually waited.
    static int64_t SleepFor(int64_t duration, bool spin);
};

} // namespace Core

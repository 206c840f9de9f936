#include "pipelines/base/NQSPreciseWaiter.h"

#include "core/base/PreciseTime.h"

namespace nqs {

int64_t NQSPreciseWaiter::Wait(int64_t duration) {
    const int64_t start = Core::GetPreciseTime100ns(false);
    int64_t elapsed = 0;
    for (;;) {
        int64_t slice = (duration - elapsed) / 10000 - 2;
        if (slice < 1) slice = 1;
        if (!event_.WaitOrTimeout(static_cast<DWORD>(slice))) break;
        elapsed = Core::GetPreciseTime100ns(false) - start;
        if (elapsed >= duration) break;
    }
    return elapsed;
}

} // namespace nqs

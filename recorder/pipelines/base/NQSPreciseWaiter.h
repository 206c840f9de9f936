#pragma once
// Sleeps for a duration of the media clock in event waits of whole
// milliseconds, ending each slice 2 ms early and finishing in 1-ms slices,
// so a pause overshoots by at most about a millisecond.
#include <cstdint>

#include "pipelines/base/NQSSynchronization.h"

namespace nqs {

class NQSPreciseWaiter {
public:
    NQSPreciseWaiter() = default;
    virtual ~NQSPreciseWaiter() = default;

    // duration and the answer in 100-ns units; answers the time slept.
    int64_t Wait(int64_t duration);

private:
    NQSEvent event_{false, false};
};

} // namespace nqs

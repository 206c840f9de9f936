#pragma once
#include "core/BarrierInfo.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

// How a resource in one state meets a barrier: the earliest pipeline point
// work using it must wait at, the point after which a previous use is done,
// the caches that use may have written, and its layout word (usage bits low,
// engines in the top byte).
struct StateRow {
    uint32_t index;
    uint32_t waitPoint;
    uint32_t pipePoint;
    uint32_t cacheMask;
    uint32_t layout;
};

inline constexpr uint32_t StateIndexCount = 31;
inline constexpr uint32_t InvalidStateIndex = 30;
// Every cache a later use may read through.
inline constexpr uint32_t BarrierDestinationCaches = 0xBA7;
inline constexpr uint32_t BarrierInitialWaitPoint = 7;

// The row of a state index; indices past the table read the invalid row.
const StateRow& StateRowOf(uint32_t index);

// Memory and image states share one index space; anything unknown is the
// invalid state, except image states the driver names (the presentation
// states).
uint32_t MemoryStateIndex(GR_ENUM state);
uint32_t ImageStateIndex(GR_ENUM state);

struct StateChange {
    uint32_t oldState;
    uint32_t newState;
};

// The barrier that prepares memory for its new states: it waits at the
// earliest point any new state needs, for the point each old use ends, and
// flushes what each old use may have written. The memory itself takes no
// part: the barrier is global. `pipePoints` and `transitions` hold `count`
// entries each and back the record.
Platform::BarrierInfo MemoryBarrier(uint32_t count, const StateChange* changes, uint32_t* pipePoints,
                                    Platform::BarrierTransition* transitions);

} // namespace Gr

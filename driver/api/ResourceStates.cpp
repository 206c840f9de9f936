/*
 * Maps API memory and image states to indices into one table of barrier properties, and merges a
 * list of state changes into a single barrier. The state changes carry those indices, not API
 * values, so a state goes through MemoryStateIndex or ImageStateIndex before MemoryBarrier looks
 * up its row. Nothing here keeps state of its own; the barrier's arrays belong to the caller.
 */
#include "api/ResourceStates.h"

#include "api/Driver.h"

namespace Gr {

namespace {

// Rows are found by position, not by their first field, so each must stay at the place its index
// names. The two state lists below hold these positions as well.
constexpr StateRow kRows[StateIndexCount] = {
    {0, 7, 0, 0x0, 0x1},         {1, 1, 1, 0x0, 0x1F0000C0},  {2, 0, 3, 0x0, 0x0},         {3, 0, 1, 0x0, 0x0},
    {4, 0, 1, 0x200, 0x0},       {5, 0, 3, 0x0, 0x0},         {6, 0, 7, 0x400, 0x0},       {7, 1, 4, 0x0, 0x1000008},
    {8, 1, 4, 0x2, 0x1000020},   {9, 1, 4, 0x2, 0x1000028},   {10, 1, 4, 0x0, 0x1000010},  {11, 1, 5, 0x0, 0x3000008},
    {12, 1, 5, 0x2, 0x3000020},  {13, 1, 5, 0x2, 0x3000028},  {14, 1, 5, 0x0, 0x3000010},  {15, 1, 7, 0x0, 0x3000008},
    {16, 0, 7, 0x0, 0x3000008},  {17, 3, 7, 0x18, 0x100000C}, {18, 3, 7, 0x18, 0x1000006}, {19, 3, 7, 0x18, 0x100000E},
    {20, 1, 6, 0x40, 0x3000026}, {21, 1, 6, 0x0, 0x3000400},  {22, 0, 0, 0x0, 0x1F000800}, {23, 1, 6, 0x0, 0x1000100},
    {24, 1, 6, 0x20, 0x1000200}, {25, 1, 6, 0x4, 0x0},        {26, 0, 0, 0x0, 0x1},        {27, 1, 1, 0x0, 0x1F000040},
    {28, 1, 1, 0x4, 0x1F000080}, {29, 0, 0, 0x0, 0x1F000C20}, {30, 7, 0, 0x0, 0x0},
};

// GR_MEMORY_STATE_DATA_TRANSFER (0x1200) onwards.
constexpr uint8_t kMemoryStates[] = {1, 7, 8, 9, 11, 12, 13, 16, 2, 5, 6, 4, 26, 1, 1};

// GR_IMAGE_STATE_DATA_TRANSFER (0x1300) onwards.
constexpr uint8_t kImageStates[] = {1, 7, 8, 9, 11, 12, 13, 15, 17, 0, 18, 19, 20, 23, 24, 26, 1, 1};

} // namespace

const StateRow& StateRowOf(uint32_t index) { return kRows[index < StateIndexCount ? index : InvalidStateIndex]; }

uint32_t MemoryStateIndex(GR_ENUM state) {
    // The top byte is ignored: 0x01001201 reads as 0x1201 and gives index 7.
    const uint32_t value = state & 0xFFFFFFu;
    if (value >= 0x1200 && value < 0x1200 + sizeof(kMemoryStates)) {
        return kMemoryStates[value - 0x1200];
    }
    if (value == 0x300000) {
        return 25;
    }
    if (value == 0x300001) {
        return 3;
    }
    return InvalidStateIndex;
}

uint32_t ImageStateIndex(GR_ENUM state) {
    // The full value is compared here, unlike for memory states; only the driver's lookup below
    // masks the top byte. 0x1308 gives index 17.
    if (state >= 0x1300 && state < 0x1300 + sizeof(kImageStates)) {
        return kImageStates[state - 0x1300];
    }
    switch (state) {
    case 0x300100: return 10;
    case 0x300101: return 14;
    case 0x300102: return 29;
    default: {
        // The presentation states are the driver's to name.
        const Driver* driver = Driver::Instance();
        return driver != nullptr ? driver->ExtImageStateToIndex(state & 0xFFFFFFu) : InvalidStateIndex;
    }
    }
}

// Takes the wait point from the new states, and the pipe points and caches from the old ones.
// Changes 8 to 7 and 1 to 17 give wait point 1 (the lower of 1 and 3), pipe points {4, 1} and one
// transition with source caches 0x2. The result points into the caller's arrays, which must
// outlive its use.
Platform::BarrierInfo MemoryBarrier(uint32_t count, const StateChange* changes, uint32_t* pipePoints,
                                    Platform::BarrierTransition* transitions) {
    Platform::BarrierInfo barrier{};
    barrier.waitPoint = BarrierInitialWaitPoint;
    barrier.reason = 1;
    barrier.pipePoints = pipePoints;
    barrier.transitions = transitions;
    for (uint32_t i = 0; i < count; ++i) {
        const StateRow& oldRow = StateRowOf(changes[i].oldState);
        const StateRow& newRow = StateRowOf(changes[i].newState);
        // A lower number is an earlier point. The invalid row has 7, the initial value, so an
        // unknown new state changes nothing.
        barrier.waitPoint = newRow.waitPoint < barrier.waitPoint ? newRow.waitPoint : barrier.waitPoint;
        pipePoints[barrier.pipePointWaitCount++] = oldRow.pipePoint;
        // An old use that wrote no caches adds no transition, so `transitions` can fill more
        // slowly than `pipePoints`.
        if (oldRow.cacheMask != 0) {
            Platform::BarrierTransition& t = transitions[barrier.transitionCount++];
            t = Platform::BarrierTransition{};
            t.srcCacheMask = oldRow.cacheMask;
            t.dstCacheMask = BarrierDestinationCaches;
        }
    }
    return barrier;
}

} // namespace Gr

#pragma once

#include <cstdint>

namespace sc {

// What one schedule of a block (or, summed, of a program) costs: cycles
// per execution unit, register peaks, moves and stalls, as the issue order
// gives them. The estimators below turn them into a run-time estimate.
struct ScheduleStats {
    // The counters.
    int32_t vectorAluCycles = 0;
    int32_t vectorMemoryCycles = 0;
    int32_t localShareCycles = 0;
    int32_t exportCycles = 0; // exports and the global data share
    int32_t scalarCycles = 0; // scalar ALU and scalar memory
    int32_t otherCycles = 0;
    int32_t branchCycles = 0;
    int32_t scalarMemoryUnits = 0; // the scalar base latency per scalar memory instruction
    int32_t scalarReuseDwords = 0;
    // Register pressure.
    int32_t peakVector = 0;
    int32_t peakScalar = 0;
    int32_t baseCycles = 0;
    int32_t stallCycles = 0;
    int32_t vectorMoveDwords = 0;
    int32_t scalarMoveDwords = 0;
    int32_t imageResourceSwitches = 0;
    int32_t vectorMemoryWithoutValue = 0;
    int32_t trackerStalls = 0;
    int32_t lengthCycles = 0;
    bool valid = false;

    // Adds `weight` times another schedule's counters and times-summed fields;
    // the peaks keep the greater; both must be valid for the sum to be.
    void Accumulate(const ScheduleStats& other, double weight);
};

// What the pass compares between two scored schedules.
struct ScheduleScore {
    double cost = 0.0; // absolute
    uint32_t targetWaves = 0;
    uint32_t length = 0;
    uint32_t peakVector = 0;
    uint32_t peakScalar = 0;
    uint32_t imageResourceSwitches = 0;
};

} // namespace sc

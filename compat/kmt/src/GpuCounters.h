#pragma once
// What the simulated GPU counts of the work a context runs, for the sample
// writes of occlusion, pipeline-statistics and stream-output queries. No
// pixel is drawn, so the counts follow a fixed model of each draw and
// dispatch, the same on every run:
// - a draw of v vertices and i instances has p primitives an instance (by
//   the primitive type register); it adds v x i input vertices and vertex
//   shader invocations, p x i input primitives, clipper invocations, clipped
//   primitives and pixel shader invocations, and p x i passed samples, one a
//   primitive, dealt to the render back ends in turn;
// - a dispatch adds its groups x the group's threads compute invocations;
// - geometry, hull and domain counts stay 0 (no such stage is modelled), as
//   do stream-output counts (nothing is streamed out).
// Counters keep running across submissions, as a GPU's do; the statistics
// counters pause between a stop event and the next start event. A compute
// engine's statistics sample holds its compute invocations alone.
//
// One block of performance counters is modelled, the shader sequencer's
// sixteen (low and high halves at 0xD1C0 + 2i and 0xD1C1 + 2i, read by data
// copies from registers): whatever event a counter selects, each counts the
// draws and dispatches run while the counter-control register (0xD9F0)
// last held 1. Writing 0 to it clears the counts; 2 (pause) and 0x402
// (sample) hold them.
#include <cstdint>

namespace kmt {

struct GpuCounters {
    static constexpr uint32_t BackendLimit = 64;
    static constexpr uint32_t StatisticCount = 11;
    // The statistics in the order the sample writes them.
    enum Statistic : uint32_t {
        PsInvocations,
        CPrimitives,
        CInvocations,
        VsInvocations,
        GsInvocations,
        GsPrimitives,
        IaPrimitives,
        IaVertices,
        HsInvocations,
        DsInvocations,
        CsInvocations,
    };

    explicit GpuCounters(uint32_t renderBackends = 1, bool computeEngine = false);

    static constexpr uint32_t PerfControlRegister = 0xD9F0;
    static constexpr uint32_t PerfCounterRegister = 0xD1C0;
    static constexpr uint32_t PerfCounterSlots = 16;

    void CountDraw(uint32_t vertices);
    void CountDispatch(uint32_t x, uint32_t y, uint32_t z);
    void SetPerfControl(uint32_t value);
    // False for a register that is not one of the counters'.
    bool ReadPerfRegister(uint32_t reg, uint32_t* value) const;

    uint32_t backends;
    bool computeEngine;
    uint64_t samples[BackendLimit] = {};
    uint64_t statistics[StatisticCount] = {};
    bool statisticsRunning = true;
    bool perfRunning = false;
    uint64_t perfCount = 0;
    // Register state the counts depend on, as the context's packets set it.
    uint32_t primitiveType = 0;
    uint32_t instances = 1;
    uint32_t groupSize[3] = {1, 1, 1};
    uint32_t groupStart[3] = {};
    uint64_t indirectBase = 0;

private:
    uint32_t nextBackend_ = 0;
};

// Primitives of one instance of a draw of vertices vertices in a hardware
// primitive type; types this model does not draw (patches, none) have none.
uint64_t PrimitivesOf(uint32_t primitiveType, uint32_t vertices);

} // namespace kmt

#include "GpuCounters.h"

namespace kmt {

namespace {

// Counts wrap as 63-bit hardware counters do: the sample's top bit is the
// valid bit.
constexpr uint64_t CountMask = ~(uint64_t{1} << 63);

uint64_t Strip(uint64_t vertices, uint64_t perPrimitive, uint64_t shared) {
    return vertices < perPrimitive ? 0 : (vertices - shared) / (perPrimitive - shared);
}

} // namespace

GpuCounters::GpuCounters(uint32_t renderBackends, bool computeEngine)
    : backends(renderBackends == 0             ? 1
               : renderBackends < BackendLimit ? renderBackends
                                               : BackendLimit),
      computeEngine(computeEngine) {}

uint64_t PrimitivesOf(uint32_t primitiveType, uint32_t vertices) {
    const uint64_t v = vertices;
    switch (primitiveType) {
    case 1: return v; // points
    case 2: return v / 2; // lines
    case 3: return Strip(v, 2, 1); // line strip
    case 4: return v / 3; // triangles
    case 5: // triangle fan
    case 6: return Strip(v, 3, 2); // triangle strip
    case 10: return v / 4; // lines with adjacency
    case 11: return Strip(v, 4, 3); // line strip with adjacency
    case 12: return v / 6; // triangles with adjacency
    case 13: return v < 6 ? 0 : (v - 4) / 2; // triangle strip with adjacency
    case 17: return v / 3; // rectangles
    case 18: return v < 2 ? 0 : v; // line loop
    case 19: return v / 4; // quads
    case 20: return Strip(v, 4, 2); // quad strip
    case 21: return v < 3 ? 0 : 1; // polygon
    default: return 0;
    }
}

void GpuCounters::CountDraw(uint32_t vertices) {
    perfCount += perfRunning ? 1 : 0;
    const uint64_t drawn = uint64_t{vertices} * instances;
    const uint64_t primitives = PrimitivesOf(primitiveType, vertices) * instances;
    if (statisticsRunning) {
        statistics[IaVertices] += drawn;
        statistics[VsInvocations] += drawn;
        statistics[IaPrimitives] += primitives;
        statistics[CInvocations] += primitives;
        statistics[CPrimitives] += primitives;
        statistics[PsInvocations] += primitives;
        for (uint64_t& s : statistics) {
            s &= CountMask;
        }
    }
    // One sample a primitive, the back ends in turn: each gets the whole
    // rounds, the first of the rest one more.
    const uint64_t rounds = primitives / backends;
    const uint32_t rest = static_cast<uint32_t>(primitives % backends);
    for (uint32_t rb = 0; rb < backends; ++rb) {
        const uint32_t place = (rb + backends - nextBackend_) % backends;
        samples[rb] = (samples[rb] + rounds + (place < rest ? 1 : 0)) & CountMask;
    }
    nextBackend_ = (nextBackend_ + rest) % backends;
}

void GpuCounters::SetPerfControl(uint32_t value) {
    if (value == 0) {
        perfCount = 0;
        perfRunning = false;
    } else if (value == 1) {
        perfRunning = true;
    } else if (value == 2 || value == 0x402) {
        perfRunning = false;
    }
}

bool GpuCounters::ReadPerfRegister(uint32_t reg, uint32_t* value) const {
    if (reg < PerfCounterRegister || reg >= PerfCounterRegister + 2 * PerfCounterSlots) {
        return false;
    }
    const bool high = ((reg - PerfCounterRegister) & 1u) != 0;
    *value = static_cast<uint32_t>(high ? perfCount >> 32 : perfCount);
    return true;
}

void GpuCounters::CountDispatch(uint32_t x, uint32_t y, uint32_t z) {
    perfCount += perfRunning ? 1 : 0;
    if (!statisticsRunning) {
        return;
    }
    // Products of 32-bit values wrap as the 63-bit counter does.
    const uint64_t groups = uint64_t{x} * y * z;
    const uint64_t threads = uint64_t{groupSize[0]} * groupSize[1] * groupSize[2];
    statistics[CsInvocations] = (statistics[CsInvocations] + groups * threads) & CountMask;
}

} // namespace kmt

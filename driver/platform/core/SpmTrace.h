#pragma once
// The streaming counter trace of a performance experiment: counters sampled
// periodically into a ring. The hardware layer makes the trace and its
// streaming counters; the experiment groups the requested events onto them.
#include "core/Result.h"
#include "core/Vector.h"

#include <cstdint>

namespace Platform {

struct AllocCallbacks;

struct SpmCounterRequest {
    uint32_t reserved;
    uint32_t block;
    uint32_t instance;
    uint32_t eventId;
};

struct SpmTraceInfo {
    uint16_t control;
    uint64_t ringSize;
    uint32_t counterCount;
    const SpmCounterRequest* counters;
};

// One sub-unit's streaming counter: a few event slots of one block instance.
class SpmCounter {
public:
    SpmCounter(uint32_t block, uint32_t instance, uint32_t subUnit)
        : block(block), instance(instance), subUnit(subUnit) {}
    virtual ~SpmCounter() = default;
    // -5 when every slot is taken.
    virtual Result AddEvent(uint32_t eventId) = 0;
    virtual bool NeedsIndex() const = 0;
    uint32_t block;
    uint32_t instance;
    uint32_t subUnit;
};

class SpmTrace {
public:
    explicit SpmTrace(const AllocCallbacks* callbacks) : counters(callbacks) {}
    virtual ~SpmTrace() { counters.FreeStorage(); }
    virtual Result Init(const SpmTraceInfo& info) = 0;
    // Lays out the trace's segments when the experiment is finalised.
    virtual Result PrepareSegments() = 0;
    virtual uint64_t GetSize() const = 0;

    // In creation order; owned by the experiment.
    Vector<SpmCounter*, 8> counters;
    bool needsIndex = false;
    uint64_t offset = 0;
};

} // namespace Platform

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

// Where one streamed event's 16-bit value lies in each sample of the ring:
// the segment whose table selects it, the event, and its byte offset from a
// sample's start. A sample holds the lines of the segments in segment order
// (the shader engines', then the global one), 32 bytes a line.
struct SpmCounterLayoutEntry {
    uint32_t segment;
    uint32_t block;
    uint32_t instance;
    uint32_t eventId;
    uint32_t sampleOffset;
};

// The ring's place in the experiment's results, its size and one sample's
// bytes.
struct SpmTraceLayout {
    uint64_t offset;
    uint64_t size;
    uint32_t sampleBytes;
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
    // The number of streamed events.
    virtual uint32_t EventCount() const = 0;
    // The ring and, for up to EventCount() entries, where each event's
    // values lie, in the order the segments' tables select them; valid once
    // the segments are prepared.
    virtual void GetLayout(SpmTraceLayout* layout, SpmCounterLayoutEntry* entries) const = 0;

    // In creation order; owned by the experiment.
    Vector<SpmCounter*, 8> counters;
    bool needsIndex = false;
    uint64_t offset = 0;
};

} // namespace Platform

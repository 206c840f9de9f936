#pragma once
// The hardware layer's context for combining the leading command buffers of
// a submission into one run: it counts how many it can combine, then lays
// the run out as stream descriptors, with an optional semaphore the run
// waits on first and one it signals after.
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class CmdBuffer;
class ICmdBuffer;
class GpuMemory;
class Queue;
class QueueSemaphore;

// One stream of a combined run. Flag bits: 1 and 2 stand where a command
// stream's flag bits 0 and 1 do, 3 where its bit 8 does, 4 where its bit 2 does.
struct CombinedStreamDesc {
    uint32_t flags;
    GpuMemory* memory;
    uint64_t offset;
    uint32_t sizeBytes;
};

struct CombinedRun {
    const CombinedStreamDesc* streams;
    uint32_t streamCount;
    uint32_t runLength;
    QueueSemaphore* wait;
    QueueSemaphore* signal;
};

// Places bytes into a command chunk's memory while a submission closes it.
class ChunkWriter {
public:
    virtual ~ChunkWriter() = default;
    virtual Result Write(void* handle, uint32_t byteOffset, uint32_t byteCount, const void* bytes) = 0;
};

class QueueHardwareContext {
public:
    // Stream sizes above this many dwords are never combined.
    static constexpr uint32_t MaxCombinedStreamDwords = 0x40000;

    virtual ~QueueHardwareContext() = default;
    // The queue whose paging-fence waits order a combined run.
    virtual Queue* GetQueue() const = 0;
    virtual uint32_t CountCombinable(ICmdBuffer* const* cmdBuffers, uint32_t count) = 0;
    virtual Result PrepareCombinedRun(ICmdBuffer* const* cmdBuffers, uint32_t count, CombinedRun* run) = 0;
    // Closes a chunk at submission: the end that holds no commands becomes
    // padding and, when nextChunk is not 0, a chain to the next chunk. Byte
    // offsets and sizes; the layer's packet forms.
    virtual Result WriteChunkTail(void* handle, ChunkWriter& writer, uint32_t tailOffset, uint32_t tailSize,
                                  uint64_t nextChunk, uint32_t nextChunkSize, bool constantEngine, bool bit21Flag) {
        (void)handle, (void)writer, (void)tailOffset, (void)tailSize, (void)nextChunk, (void)nextChunkSize;
        (void)constantEngine, (void)bit21Flag;
        return ErrorUnavailable;
    }
};

} // namespace Platform

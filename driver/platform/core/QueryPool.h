#pragma once
// Base of the hardware layers' query pools: one result slot per query in GPU
// memory the application binds. The base reports the memory the pool needs,
// binds it and reads results back; how one slot's result is sized and
// turned into the application's values is the generation's.
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Device;
class GpuMemory;

struct QueryPoolMemoryRequirements {
    uint64_t size;
    uint64_t alignment;
    uint32_t heapCount;
    uint32_t heaps[3];
};

class QueryPool {
public:
    // markerBytes: memory past the slots a generation keeps per slot (ready
    // markers), part of what the pool needs bound.
    QueryPool(Device* device, uint32_t slotCount, uint64_t slotSize, uint64_t alignment, uint64_t markerBytes = 0);

    virtual void Destroy() { this->~QueryPool(); }
    virtual ~QueryPool() = default;
    virtual Result GetGpuMemoryRequirements(QueryPoolMemoryRequirements* requirements) const;
    virtual Result BindGpuMemory(GpuMemory* memory, uint64_t offset);
    // Always writes the size the results need into *dataSize (when it is
    // given); without data only the size is reported. A count of 0, a range
    // past the slots or a size that does not fit 64 bits is -9.
    virtual Result GetResults(uint32_t flags, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                              const void* mappedAddress, uint64_t* dataSize, void* data, uint64_t stride);
    // Bytes of one slot's result as the application reads it.
    virtual uint64_t GetResultSize(uint32_t flags, uint32_t queryType, uint32_t firstSlot) const = 0;
    // Turns count slots at source into results stride bytes apart at
    // destination; false when some result was not available yet.
    virtual bool ComputeResults(uint32_t flags, uint32_t queryType, uint32_t count, uint64_t stride, const void* source,
                                void* destination) const = 0;

    uint32_t SlotCount() const { return slotCount_; }
    uint64_t SlotSize() const { return slotSize_; }
    uint64_t RequiredSize() const { return uint64_t{slotCount_} * (slotSize_ + markerBytes_); }
    // Where the ready markers start, after every slot.
    uint64_t MarkerOffset() const { return uint64_t{slotCount_} * slotSize_; }
    GpuMemory* BoundMemory() const { return boundMemory_; }
    uint64_t BoundOffset() const { return boundOffset_; }
    Device* GetDevice() const { return device_; }

private:
    Device* device_;
    uint32_t slotCount_;
    uint64_t slotSize_;
    uint64_t alignment_;
    uint64_t markerBytes_;
    GpuMemory* boundMemory_ = nullptr;
    uint64_t boundOffset_ = 0;
};

} // namespace Platform

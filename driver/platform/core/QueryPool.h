#pragma once
// Base of the hardware layers' query pools: one result slot per query in GPU
// memory the application binds. The base reports the memory the pool needs,
// binds it and reads results back; how one slot's result is sized and
// turned into the application's values is the generation's.
#include "core/IQueryPool.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class Device;
class GpuMemory;

class QueryPool : public IQueryPool {
public:
    // markerBytes: memory past the slots a generation keeps per slot (ready
    // markers), part of what the pool needs bound.
    QueryPool(Device* device, uint32_t slotCount, uint64_t slotSize, uint64_t alignment, uint64_t markerBytes = 0);

    // The pool below every layer of one handed through its interface; null
    // stays null.
    static QueryPool* Of(IQueryPool* pool) { return pool == nullptr ? nullptr : pool->BaseQueryPool(); }
    static const QueryPool* Of(const IQueryPool* pool) { return pool == nullptr ? nullptr : pool->BaseQueryPool(); }

    void Destroy() override { this->~QueryPool(); }
    ~QueryPool() override = default;
    Result GetGpuMemoryRequirements(QueryPoolMemoryRequirements* requirements) const override;
    // The memory is read below every layer.
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override;
    Result GetResults(uint32_t flags, uint32_t queryType, uint32_t firstSlot, uint32_t count, const void* mappedAddress,
                      uint64_t* dataSize, void* data, uint64_t stride) override;
    QueryPool* BaseQueryPool() override { return this; }
    const QueryPool* BaseQueryPool() const override { return this; }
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

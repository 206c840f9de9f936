#pragma once
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class IGpuMemory;
class QueryPool;

struct QueryPoolMemoryRequirements {
    uint64_t size;
    uint64_t alignment;
    uint32_t heapCount;
    uint32_t heaps[3];
};

// What a query pool is made from (IDevice::CreateQueryPool): pool type 0
// counts occlusion, 1 pipeline statistics (the counters of the mask).
struct QueryPoolCreateInfo {
    uint32_t poolType;
    uint32_t slotCount;
    uint32_t statisticsMask;
};

// The query pool as the API core and the debug layers see it: its memory
// and its results. The client-data word belongs to the layer above.
class IQueryPool {
public:
    virtual void Destroy() = 0;
    virtual ~IQueryPool() = default;
    virtual Result GetGpuMemoryRequirements(QueryPoolMemoryRequirements* requirements) const = 0;
    virtual Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) = 0;
    // Always writes the size the results need into *dataSize (when it is
    // given); without data only the size is reported. A count of 0, a range
    // past the slots or a size that does not fit 64 bits is -9.
    virtual Result GetResults(uint32_t flags, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                              const void* mappedAddress, uint64_t* dataSize, void* data, uint64_t stride) = 0;
    // The pool below every debug layer, which command buffers record.
    virtual QueryPool* BaseQueryPool() = 0;
    virtual const QueryPool* BaseQueryPool() const = 0;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform

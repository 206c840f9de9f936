#pragma once
// Query pools: slots whose occlusion counts or pipeline statistics the CPU
// reads back once the pool is bound to GPU memory.
#include "api/Dispatch.h"
#include "api/MemoryBinding.h"
#include "api/PlacedObject.h"
#include "api/QueryPoolMaker.h"
#include "core/QueryPool.h"
#include "core/Result.h"
#include "gr/GrApi.h"

#include <cstddef>
#include <cstdint>

namespace Gr {

class Device;

inline constexpr uint32_t QueryPoolObjectType = 0x20916;

class QueryPool : public PlacedObject<Platform::IQueryPool> {
public:
    QueryPool(Device* device, GR_OBJECT handle, uint32_t poolType, uint32_t slotCount)
        : PlacedObject(device, handle), poolType_(poolType), slotCount_(slotCount) {}
    // The memory forgets the pool before the platform pool goes.
    ~QueryPool() override { ReleaseObjectMemory(&binding_); }

    uint32_t GetType() const override { return QueryPoolObjectType; }
    // Memory requirements (with and without the migration extension's
    // index) and the bound memory; everything else is common.
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_RESULT BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) override;
    // A migration binds the pool as the application would.
    GR_RESULT RebindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) override {
        return BindMemory(memory, offset, memoryHandle);
    }

    // Reads slots [firstSlot, firstSlot + count) into pData; *pDataSize is
    // the size given and becomes the size the results need.
    GR_RESULT GetResults(uint32_t firstSlot, uint32_t count, GR_SIZE* pDataSize, void* pData);

    uint32_t PoolType() const { return poolType_; }
    uint32_t SlotCount() const { return slotCount_; }
    // Queries of an occlusion pool are the platform's type 0, of a
    // statistics pool its type 2.
    uint32_t PlatformQueryType() const { return poolType_ == 0 ? 0u : 2u; }
    uint32_t StatisticsMask() const { return statisticsMask_; }
    const ObjectMemoryBinding& Binding() const { return binding_; }

    static const DispatchBlock& Block();

private:
    uint32_t poolType_;
    uint32_t slotCount_;
    uint32_t statisticsMask_ = 0x7FF;
    ObjectMemoryBinding binding_;
};

// grCreateQueryPool: checked, then made by the GPU's query-pool maker.
GR_RESULT CreateQueryPoolEntry(GR_DEVICE device, const GR_QUERY_POOL_CREATE_INFO* pCreateInfo, GR_OBJECT* pPool);

} // namespace Gr

/*
 * Creates query pools at a size the platform names, binds them to GPU memory and copies their
 * results to the CPU. Creation checks the arguments, asks the GPU's maker for a size and lets it
 * build the platform pool in the placement. Later calls mostly forward to that platform pool and
 * turn its result into a GR_RESULT, with a message for failures an application can correct.
 */
#include "api/QueryPool.h"

#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/Messages.h"
#include "api/ObjectInfo.h"
#include "api/PhysicalGpu.h"
#include "api/ResultCodes.h"
#include "api/TypeNames.h"

#include <cstring>

namespace Gr {

namespace {

constexpr uint32_t kMigrationRequirements = 17;

GR_RESULT GetQueryPoolResultsEntry(GR_OBJECT pool, GR_UINT32 firstSlot, GR_UINT32 count, GR_SIZE* pDataSize,
                                   void* pData) {
    if (pDataSize == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    return ObjectAs<QueryPool>(pool)->GetResults(firstSlot, count, pDataSize, pData);
}

} // namespace

const DispatchBlock& QueryPool::Block() {
    static const DispatchBlock block = BuildBlock({{33, AsEntry(&GetQueryPoolResultsEntry)}}, BlockTraits{});
    return block;
}

GR_RESULT QueryPool::GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) {
    // An index the pool is to answer itself needs a place in this test as well, or the common
    // handler takes it first.
    if (infoIndex != InfoIndex::MemoryRequirements && infoIndex != kMigrationRequirements &&
        infoIndex != InfoIndex::BoundGpuMemory) {
        return GetCommonObjectInfo(device_, this, infoIndex, pDataSize, pData);
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device_, this, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    if (!fill) {
        return result;
    }
    if (infoIndex == InfoIndex::BoundGpuMemory) {
        // Two 64-bit words, handle first and offset second: QueueMigrateObjectsEntry reads them
        // back through a struct of the same layout.
        const uint64_t words[2] = {reinterpret_cast<uint64_t>(binding_.handle), binding_.offset};
        std::memcpy(pData, words, sizeof words);
        return result;
    }
    Platform::QueryPoolMemoryRequirements req{};
    const Platform::Result got = platform_->GetGpuMemoryRequirements(&req);
    if (Platform::IsError(got)) {
        return ConvertPlatformResult(got);
    }
    WriteMemoryRequirements(device_, req.size, req.alignment, req.heaps, req.heapCount, pData);
    return result;
}

GR_RESULT QueryPool::BindMemory(Object* memory, GR_UINT64 offset, GR_GPU_MEMORY memoryHandle) {
    // The type is tested before the downcast below, which checks nothing itself. A null memory
    // passes and reaches BindObjectMemory as a null GpuMemory.
    if (memory != nullptr && memory->GetType() != GR_OBJECT_TYPE_GPU_MEMORY) {
        return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    return BindObjectMemory(&binding_, this, platform_, static_cast<GpuMemory*>(memory), memoryHandle, offset);
}

GR_RESULT QueryPool::GetResults(uint32_t firstSlot, uint32_t count, GR_SIZE* pDataSize, void* pData) {
    // The caller's size is kept apart because the platform call may change size; the
    // insufficient-memory message needs both numbers.
    const uint64_t given = *pDataSize;
    uint64_t size = given;
    const GR_RESULT result = ConvertPlatformResult(
        platform_->GetResults(1, PlatformQueryType(), firstSlot, count, nullptr, &size, pData, 0));
    *pDataSize = static_cast<GR_SIZE>(size);
    // For firstSlot 4 and count 3 the message names slots 4 to 6, as 4 + 3 - 1 = 6.
    if (result == GR_RESULT_ERROR_INVALID_VALUE) {
        // The last slot as the application named it, in 32 bits as it gave
        // the range.
        GR_REPORT_FOR_DEVICE(device_, handle_, 152,
                             "Invalid query pool slot range (%u to %u) is specified. Only %u slots are available in "
                             "a given query pool.",
                             firstSlot, firstSlot + count - 1, slotCount_);
    } else if (result == GR_RESULT_ERROR_MEMORY_NOT_BOUND) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 82, "%s object referenced in %s doesn't have a valid memory binding.",
                             ObjectTypeName(QueryPoolObjectType), "grGetQueryPoolResults");
    } else if (result == GR_RESULT_ERROR_INVALID_MEMORY_SIZE) {
        (void)ReportInsufficientMemory(device_, handle_, "grGetQueryPoolResults", size, given);
    }
    return result;
}

GR_RESULT CreateQueryPoolEntry(GR_DEVICE deviceHandle, const GR_QUERY_POOL_CREATE_INFO* pCreateInfo, GR_OBJECT* pPool) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pPool == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    // A refused type leaves the output as it was.
    if (pCreateInfo->queryType != GR_QUERY_OCCLUSION && pCreateInfo->queryType != GR_QUERY_PIPELINE_STATISTICS) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    *pPool = nullptr;
    if (pCreateInfo->slots == 0) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 151, "Cannot create a query pool with no slots.");
    }
    QueryPoolMaker* maker = device->Gpu()->queryPools;
    if (maker == nullptr) {
        return GR_RESULT_UNSUPPORTED;
    }
    // Pool types run 0 and 1, while queries of the same pools are types 0 and 2 in
    // PlatformQueryType: a statistics pool is made as 1 and read as 2.
    const uint32_t poolType = pCreateInfo->queryType == GR_QUERY_OCCLUSION ? 0u : 1u;
    // The mask 0x7FF sets the low eleven bits and equals the statisticsMask_ default in the
    // object, so the two must change together.
    const PlatformQueryPoolCreateInfo info{poolType, pCreateInfo->slots, 0x7FF};
    Platform::Result sized = Platform::Success;
    const size_t size = maker->GetQueryPoolSize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    // size was computed from the same info the lambda passes on; a different info there could need
    // more room than was allocated.
    return MakePlacedObject<QueryPool>(
        size, QueryPool::Block(), PlainExtensionTable(), pPool,
        [&](QueryPool* pool, void* placement) {
            return PlacedResult(maker->CreateQueryPool(info, placement, pool->PlatformSlot()), pool->PlatformSlot());
        },
        device, poolType, pCreateInfo->slots);
}

} // namespace Gr

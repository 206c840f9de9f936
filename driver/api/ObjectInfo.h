#pragma once
#include "api/Object.h"
#include "gr/GrApi.h"

#include <cstdint>

namespace Gr {

class Device;
class GpuMemory;

// Internal info indices that more than one object answers.
namespace InfoIndex {
inline constexpr uint32_t MemoryRequirements = 9;
inline constexpr uint32_t ParentDevice = 10;
inline constexpr uint32_t ParentPhysicalGpu = 11;
inline constexpr uint32_t BoundGpuMemory = 12;
inline constexpr uint32_t QueueLimit = 13;
inline constexpr uint32_t QueueCapabilities = 14;
inline constexpr uint32_t QueueKindRecord = 15;
inline constexpr uint32_t QueueValue = 16;
inline constexpr uint32_t QueuePresentProperties = 22;
inline constexpr uint32_t QueuePriorities = 39;
inline constexpr uint32_t SemaphoreStalled = 33;
inline constexpr uint32_t SemaphoreHandles = 44;
inline constexpr uint32_t GpuMemoryVirtualAddress = 40;
inline constexpr uint32_t PrivateDisplayProperties = 35;
inline constexpr uint32_t PrivateDisplayPresentStats = 36;
} // namespace InfoIndex

// The bytes an info index's data takes; 0 when the common size handling
// does not know the index.
uint32_t InfoDataSize(uint32_t infoIndex);

// The size handling every GetInfo shares. *fill says whether the caller
// must now write the data (then *pDataSize already holds the size written).
// A size query (no data) answers the size; too small a buffer is reported
// and leaves *pDataSize as it was.
GR_RESULT GetInfoPrologue(Device* device, const Object* object, uint32_t infoIndex, GR_SIZE* pDataSize,
                          const void* pData, bool* fill, const char* function);

// The answer of an object that has no information of its own: no memory
// needed, its parent device, no memory bound.
GR_RESULT GetCommonObjectInfo(Device* device, const Object* object, uint32_t infoIndex, GR_SIZE* pDataSize,
                              void* pData);

// Writes a memory-requirements record (56 bytes): the platform heaps the
// device does not offer are left out.
void WriteMemoryRequirements(const Device* device, uint64_t size, uint64_t alignment, const uint32_t* platformHeaps,
                             uint32_t heapCount, void* pData);

// "Info type ... is unavailable": the object does not answer the index.
GR_RESULT ReportInfoUnavailable(Device* device, const Object* object, uint32_t infoIndex);

// Whether `size` bytes at `offset` of the memory (none: always) may hold the
// object: virtual memory takes only images.
GR_RESULT CheckMemoryBinding(const Object* object, const GpuMemory* memory, uint64_t offset, uint64_t size,
                             uint64_t alignment);

// The device an object belongs to (a device answers itself).
Device* DeviceOf(const Object* object);

} // namespace Gr

/*
 * Holds what the objects' info queries and memory binds have in common. A query first passes the
 * prologue, which checks the index, answers size requests and tells the caller through a flag
 * whether data is still to be written. Helpers then fill in the plain answers or the memory
 * requirements record. The binding check is separate and decides whether an object's range fits a
 * memory.
 */
#include "api/ObjectInfo.h"

#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/Messages.h"
#include "api/TypeNames.h"

#include <cstring>
#include <iterator>

namespace Gr {

namespace {

struct SizedIndex {
    uint32_t index;
    uint32_t size;
};

// Pairs of info index and answer size in bytes. An index without a row counts as size 0, which the
// prologue refuses as an invalid value, so a new index needs its row here first.
constexpr SizedIndex kSizes[] = {
    {0, 320}, {1, 20},  {2, 16},  {5, 8},   {6, 48},  {7, 8},  {8, 32},  {9, 56}, {10, 8},
    {11, 8},  {12, 16}, {13, 4},  {14, 8},  {15, 16}, {16, 4}, {17, 56}, {22, 4}, {33, 4},
    {35, 72}, {36, 48}, {37, 16}, {38, 88}, {39, 4},  {40, 8}, {41, 4},  {43, 8}, {44, 16},
};

// The extension each gated index needs enabled on the device.
struct GatedIndex {
    uint32_t index;
    uint32_t extension;
};

// The second number is a bit position in the enabled mask: index 14 needs bit 7, that is 0x80.
// Indices 16 and 17 share bit 12.
constexpr GatedIndex kGates[] = {{13, 1}, {14, 7}, {15, 15}, {16, 12}, {17, 12}};

// Object types that virtual memory may hold: the image kinds.
constexpr uint32_t kImageTypes[] = {0x20904, 0x2091A, 0x210701, 0x210901, 0x310901, 0x310902};

} // namespace

uint32_t InfoDataSize(uint32_t infoIndex) {
    for (const SizedIndex& s : kSizes) {
        if (s.index == infoIndex) {
            return s.size;
        }
    }
    return 0;
}

Device* DeviceOf(const Object* object) { return static_cast<Device*>(object->GetDevice()); }

GR_RESULT GetInfoPrologue(Device* device, const Object* object, uint32_t infoIndex, GR_SIZE* pDataSize,
                          const void* pData, bool* fill, const char* function) {
    *fill = false;
    // Gates come before the size lookup, so a gated index reports the missing extension even when
    // only its size is asked for.
    for (const GatedIndex& g : kGates) {
        if (g.index == infoIndex && (device->Gpu()->enabledMask & (1u << g.extension)) == 0) {
            return GR_RESULT_ERROR_INVALID_EXTENSION;
        }
    }
    const GR_SIZE needed = InfoDataSize(infoIndex);
    if (needed == 0) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (pData == nullptr) {
        *pDataSize = needed;
        return GR_RESULT_SUCCESS;
    }
    if (*pDataSize < needed) {
        return ReportInsufficientMemory(device, object->GetHandle(), function, needed, *pDataSize);
    }
    *fill = true;
    *pDataSize = needed;
    return GR_RESULT_SUCCESS;
}

GR_RESULT ReportInfoUnavailable(Device* device, const Object* object, uint32_t infoIndex) {
    GR_REPORT_FOR_DEVICE(device, object->GetHandle(), 146, "Info type %s is unavailable for the given %s object.",
                         InfoTypeNameAt(infoIndex), ObjectTypeName(object->GetType()));
    return GR_RESULT_ERROR_INVALID_VALUE;
}

GR_RESULT GetCommonObjectInfo(Device* device, const Object* object, uint32_t infoIndex, GR_SIZE* pDataSize,
                              void* pData) {
    if (infoIndex != InfoIndex::MemoryRequirements && infoIndex != InfoIndex::ParentDevice &&
        infoIndex != InfoIndex::BoundGpuMemory) {
        return ReportInfoUnavailable(device, object, infoIndex);
    }
    bool fill = false;
    const GR_RESULT result = GetInfoPrologue(device, object, infoIndex, pDataSize, pData, &fill, "grGetObjectInfo");
    // Without the flag the result is already final: an error, or success for a size request. With
    // it, *pDataSize has been lowered to the needed size, so the clear below leaves the rest of a
    // larger buffer alone.
    if (!fill) {
        return result;
    }
    // Requirements of nothing and no bound memory are both all zero.
    std::memset(pData, 0, static_cast<size_t>(*pDataSize));
    if (infoIndex == InfoIndex::ParentDevice) {
        const GR_DEVICE handle = device->GetHandle();
        std::memcpy(pData, &handle, sizeof handle);
    }
    return GR_RESULT_SUCCESS;
}

// The buffer must already have room for the whole record, as no size is checked here.
void WriteMemoryRequirements(const Device* device, uint64_t size, uint64_t alignment, const uint32_t* platformHeaps,
                             uint32_t heapCount, void* pData) {
    GR_MEMORY_REQUIREMENTS record{};
    record.size = size;
    record.alignment = alignment;
    for (uint32_t i = 0; i < heapCount && record.heapCount < std::size(record.heaps); ++i) {
        const uint32_t apiHeap = device->PlatformHeapToApiHeap(platformHeaps[i]);
        // A platform heap with no API counterpart is skipped without a gap: if the second of three
        // has none, entries 0 and 1 hold the first and third, and heapCount is 2.
        if (apiHeap != 0xFFFFFFFFu) {
            record.heaps[record.heapCount++] = apiHeap;
        }
    }
    std::memcpy(pData, &record, sizeof record);
}

GR_RESULT CheckMemoryBinding(const Object* object, const GpuMemory* memory, uint64_t offset, uint64_t size,
                             uint64_t alignment) {
    if (memory == nullptr) {
        return GR_RESULT_SUCCESS;
    }
    if (memory->IsVirtual()) {
        bool image = false;
        for (uint32_t type : kImageTypes) {
            image = image || object->GetType() == type;
        }
        if (!image) {
            return GR_RESULT_ERROR_UNAVAILABLE;
        }
    }
    // Compared without wrap-around: a huge offset or size never fits.
    const uint64_t memorySize = memory->Size();
    // Testing the offset first keeps the subtraction from going below zero. With a memory of
    // 0x10000 bytes and offset 0xF000, 0x1000 remain, so a size of 0x2000 is refused.
    if (offset > memorySize || size > memorySize - offset) {
        return GR_RESULT_ERROR_INVALID_MEMORY_SIZE;
    }
    // An alignment of 0 means no demand, and the test also keeps the remainder from dividing by
    // zero.
    if (alignment != 0 && offset % alignment != 0) {
        return GR_RESULT_ERROR_INVALID_ALIGNMENT;
    }
    return GR_RESULT_SUCCESS;
}

} // namespace Gr

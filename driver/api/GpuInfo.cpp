// grGetGpuInfo: the physical GPU's information records. Nothing is written
// past the size the caller passed, and the size reported is the size written.
#include "api/Driver.h"
#include "api/Messages.h"
#include "api/ResultCodes.h"
#include "api/TypeNames.h"

#include <cstring>

namespace Gr {

namespace {

// The maker's PCI vendor id, as the simulated machine's GPUs carry it.
constexpr uint32_t kVendorId = 0x1EB5;

// Copies bytes, so the target needs no alignment. Callers name T explicitly because it fixes the
// width written: Put<uint32_t> with 2 writes four bytes. There is no bounds check here; the caller
// has compared the buffer with the record size first.
template <typename T> void Put(void* data, size_t offset, T value) {
    std::memcpy(static_cast<unsigned char*>(data) + offset, &value, sizeof value);
}

// Callers return this before they store to *pDataSize, so a refused call leaves the caller's size
// as it was.
GR_RESULT TooSmall(GR_SIZE needed, GR_SIZE given) {
    GR_REPORT_ERROR(nullptr, 51,
                    "Insufficient amount of memory was provided to retrieve data in %s. Need %llu bytes, but only "
                    "%llu bytes were provided.",
                    "grGetGpuInfo", static_cast<unsigned long long>(needed), static_cast<unsigned long long>(given));
    return GR_RESULT_ERROR_INVALID_MEMORY_SIZE;
}

GR_RESULT NotEnabled(const char* extension) {
    GR_REPORT_ERROR(nullptr, 205, "%s is unavailable when extension \"%s\" isn't enabled at device creation.",
                    "grGetGpuInfo", extension);
    return GR_RESULT_ERROR_INVALID_EXTENSION;
}

// One queue row held locally, so the row count is known and checked against the caller's buffer
// before anything is written there.
struct QueueEntry {
    GR_ENUM type;
    uint32_t count;
    uint32_t word08;
    uint32_t timestamps;
};

// Fills the rows in a fixed order and returns how many there are. Universal and compute are listed
// even when the GPU has none, with count 0; the others depend on extensions. Five adds are the
// most that can happen, which is the array's size, so a further queue type needs a larger array in
// the caller too.
uint32_t QueueEntries(const PhysicalGpu& gpu, GR_SIZE givenSize, QueueEntry entries[5]) {
    uint32_t n = 0;
    auto add = [&](GR_ENUM type, uint32_t count, uint32_t word, uint32_t engine) {
        // Only bit 0 of the engine's flags is passed on, so timestamps is 0 or 1.
        entries[n++] = {type, count, word, gpu.EngineFlags(engine) & 1u};
    };
    // Reports whether the kind exists, not how many queues it has: three platform queues still
    // give 1.
    auto present = [&](QueueKind kind) { return gpu.PlatformQueueCount(kind) > 0 ? 1u : 0u; };
    add(GR_QUEUE_UNIVERSAL, present(QueueKindUniversal), gpu.queueWord08[QueueKindUniversal],
        Platform::EngineTypeUniversal);
    add(GR_QUEUE_COMPUTE, present(QueueKindCompute), gpu.queueWord08[QueueKindCompute], Platform::EngineTypeCompute);
    if (gpu.HasExtension(Extension::DmaQueue)) {
        add(GR_EXT_QUEUE_DMA, present(QueueKindDma), gpu.queueWord08[QueueKindDma], Platform::EngineTypeDma);
    }
    if (gpu.HasExtension(Extension::TimerQueue)) {
        add(GR_EXT_QUEUE_TIMER, present(QueueKindTimer), gpu.queueWord08[QueueKindTimer], Platform::EngineTypeTimer);
    }
    // This row depends on the size the caller passed, even when only the size is asked for. With
    // two rows before it, a given size of exactly two rows leaves it out and the call succeeds
    // with two. Anything larger adds it, and a buffer that then holds fewer than three rows is
    // refused as too small.
    if (gpu.HasExtension(Extension::DedicatedCompute) && givenSize > n * sizeof(GR_PHYSICAL_GPU_QUEUE_PROPERTIES)) {
        // Unlike the rows above, the count is the real number of engines, and the extra word is
        // borrowed from the compute queue.
        add(GR_EXT_QUEUE_DEDICATED_COMPUTE, gpu.properties.engines[Platform::EngineTypeExclusiveCompute].engineCount,
            gpu.queueWord08[QueueKindCompute], Platform::EngineTypeExclusiveCompute);
    }
    return n;
}

} // namespace

// Follows the two-call pattern for the fixed-size records: a null pData stores the needed size and
// succeeds, and a second call with a buffer gets the data. A larger buffer is accepted and
// *pDataSize is set down to the record's size.
GR_RESULT Driver::GetGpuInfo(PhysicalGpu* gpu, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData) {
    // Handled ahead of the shared checks. With a null pDataSize it falls through to the report
    // below.
    if (infoType == GR_EXT_INFO_TYPE_GPU_CLOCK_PROPERTIES && pDataSize != nullptr) {
        if (pData != nullptr && *pDataSize < 12) {
            return TooSmall(12, *pDataSize);
        }
        *pDataSize = 12;
        if (pData == nullptr) {
            return GR_RESULT_SUCCESS;
        }
        // The platform device answers no clock query yet.
        return ConvertPlatformResult(Platform::ErrorUnavailable);
    }
    // Tested before the info type, so a call with both wrong gets the pointer error.
    if (pDataSize == nullptr) {
        GR_REPORT_ERROR(nullptr, 10, "The %s pointer is NULL in %s.", "pDataSize", "grGetGpuInfo");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (!IsValidInfoType(infoType)) {
        GR_REPORT_ERROR(nullptr, 39, "Invalid object info type (0x%x) requested in %s.", infoType, "grGetGpuInfo");
        return GR_RESULT_ERROR_INVALID_VALUE;
    }

    // Taken before the cases overwrite *pDataSize with the size they need.
    const GR_SIZE given = *pDataSize;
    switch (infoType) {
    case GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES: {
        constexpr GR_SIZE needed = 320;
        if (pData != nullptr && given < needed) {
            return TooSmall(needed, given);
        }
        *pDataSize = needed;
        if (pData != nullptr) {
            const Platform::DeviceProperties& p = gpu->properties;
            Put<uint32_t>(pData, 0x000, GR_API_VERSION);
            Put<uint32_t>(pData, 0x004, 0x43000000u);
            Put<uint32_t>(pData, 0x008, kVendorId);
            Put<uint32_t>(pData, 0x00C, p.deviceId);
            // Moves the platform's number into the range that starts at 0x3000: type 1 is written
            // as 0x3001.
            Put<uint32_t>(pData, 0x010, p.gpuType + 0x3000);
            std::memcpy(static_cast<char*>(pData) + 0x014, p.deviceName, 256);
            // The name field runs from 0x014 to 0x113. Its last byte is forced to zero, so a
            // platform name that fills all 256 bytes still ends inside the field, cut to 255
            // characters.
            static_cast<char*>(pData)[0x014 + 255] = '\0';
            Put<uint32_t>(pData, 0x114, gpu->maxMemoryReferences);
            Put<uint64_t>(pData, 0x120, gpu->largestUpdateSize);
            Put<uint32_t>(pData, 0x128, 2);
            Put<uint32_t>(pData, 0x12C, p.maxQueueSemaphoreCount);
            Put<uint64_t>(pData, 0x130, p.memory.vaAlignment);
        }
        return GR_RESULT_SUCCESS;
    }
    case GR_INFO_TYPE_PHYSICAL_GPU_PERFORMANCE: {
        constexpr GR_SIZE needed = 20;
        if (pData != nullptr && given < needed) {
            return TooSmall(needed, given);
        }
        *pDataSize = needed;
        if (pData != nullptr) {
            std::memcpy(pData, gpu->performance, needed);
        }
        return GR_RESULT_SUCCESS;
    }
    case GR_INFO_TYPE_PHYSICAL_GPU_QUEUE_PROPERTIES: {
        QueueEntry entries[5];
        // The given size goes in because it decides whether the dedicated compute row is listed;
        // needed must come from the same row count.
        const uint32_t n = QueueEntries(*gpu, given, entries);
        const GR_SIZE needed = n * sizeof(GR_PHYSICAL_GPU_QUEUE_PROPERTIES);
        if (pData != nullptr && given < needed) {
            return TooSmall(needed, given);
        }
        *pDataSize = needed;
        if (pData != nullptr) {
            auto* out = static_cast<GR_PHYSICAL_GPU_QUEUE_PROPERTIES*>(pData);
            for (uint32_t i = 0; i < n; ++i) {
                out[i] = {entries[i].type, entries[i].count, entries[i].word08, entries[i].timestamps};
            }
        }
        return GR_RESULT_SUCCESS;
    }
    case GR_INFO_TYPE_PHYSICAL_GPU_MEMORY_PROPERTIES: {
        constexpr GR_SIZE needed = 32;
        if (pData != nullptr && given < needed) {
            return TooSmall(needed, given);
        }
        *pDataSize = needed;
        if (pData != nullptr) {
            const auto& m = gpu->properties.memory;
            const uint32_t f = m.capabilities;
            // Rearranges capability bits: bit 9 goes to bit 0, bit 0 to bit 1, bit 1 to bit 2, and
            // bit 3 is inverted in place. Capabilities 0x201 give 1 | 2 | 0 | 8, that is 0xB.
            const uint32_t flags = ((f >> 9) & 1u) | ((f & 1u) << 1) | ((f & 2u) << 1) | ((f & 8u) == 0 ? 8u : 0u);
            // Clears the gap at 0x04, between the 32-bit flags and the first 64-bit field, which
            // no Put below fills.
            std::memset(pData, 0, needed);
            Put<uint32_t>(pData, 0x00, flags);
            Put<uint64_t>(pData, 0x08, m.pageSize);
            Put<uint64_t>(pData, 0x10, m.vaRangeSize);
            Put<uint64_t>(pData, 0x18, m.totalHeapSize);
        }
        return GR_RESULT_SUCCESS;
    }
    case GR_INFO_TYPE_PHYSICAL_GPU_IMAGE_PROPERTIES: {
        constexpr GR_SIZE needed = 40;
        if (pData != nullptr && given < needed) {
            return TooSmall(needed, given);
        }
        *pDataSize = needed;
        if (pData != nullptr) {
            std::memset(pData, 0, needed);
            // Copies as many bytes as imageLimits has, not needed, so that array must stay within
            // the 40-byte record. The value at 0x18 is written afterwards and wins if the two
            // overlap.
            std::memcpy(pData, gpu->imageLimits, sizeof gpu->imageLimits);
            Put<uint64_t>(pData, 0x18, gpu->imageValue18);
        }
        return GR_RESULT_SUCCESS;
    }
    case GR_EXT_INFO_TYPE_PHYSICAL_GPU_SUPPORTED_ZOD_VERSION: {
        constexpr GR_SIZE needed = 8;
        if (pData != nullptr && given < needed) {
            return TooSmall(needed, given);
        }
        *pDataSize = needed;
        if (pData != nullptr) {
            Put<uint32_t>(pData, 0, 0);
            Put<uint32_t>(pData, 4, 0x4006);
        }
        return GR_RESULT_SUCCESS;
    }
    case GR_EXT_INFO_TYPE_PHYSICAL_GPU_DISPLAY_CONNECTORS:
        // The platform device lists no connectors yet: what it would list is
        // checked against the extension first, then its answer is passed on.
        if (!gpu->HasExtension(Extension::PrivateDisplay)) {
            return NotEnabled("GR_PRIVATE_DISPLAY");
        }
        return ConvertPlatformResult(Platform::ErrorUnavailable);
    case GR_EXT_INFO_TYPE_PERF_EXPERIMENT_PROPERTIES:
        // The extension test comes first, so a GPU without it gets the extension error and not the
        // unavailable one. Neither path touches *pDataSize.
        if (!gpu->HasExtension(Extension::PerfProfile)) {
            return NotEnabled("GR_PERF_PROFILE");
        }
        return ConvertPlatformResult(Platform::ErrorUnavailable);
    default: break;
    }
    // Reached by info types that passed the validity check but have no case above, so the lookup
    // of their name has a valid type to work with.
    GR_REPORT_ERROR(nullptr, 147, "Info type %s is unavailable for the GR_PHYSICAL_GPU object.",
                    InfoTypeNameAt(InfoTypeIndex(infoType)));
    return GR_RESULT_ERROR_INVALID_VALUE;
}

} // namespace Gr

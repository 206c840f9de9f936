#pragma once
// grRemapVirtualMemoryPages (device slot 13): pages of virtual memories
// take pages of real memories, or lose them, on the device's DMA queue,
// between the application's semaphore waits and signals.
#include "gr/GrApi.h"

#include <cstddef>

namespace Gr {

// One range as the application gives it (40 bytes): a null real memory
// unmaps the pages.
struct VirtualMemoryRemapRange {
    GR_GPU_MEMORY virtualMem;
    GR_UINT64 virtualStartPage;
    GR_GPU_MEMORY realMem;
    GR_UINT64 realStartPage;
    GR_UINT64 pageCount;
};
static_assert(sizeof(VirtualMemoryRemapRange) == sizeof(GR_VIRTUAL_MEMORY_REMAP_RANGE) &&
                  offsetof(VirtualMemoryRemapRange, pageCount) == offsetof(GR_VIRTUAL_MEMORY_REMAP_RANGE, pageCount),
              "the API header's record");

// Refused before anything is remapped: remapping the driver does not offer
// or a device without a DMA queue (unavailable), no ranges, a semaphore
// list missing, and the first range or semaphore at fault (reported at its
// index). Then the waits, one remap of every range, the signals, stopping
// at the first failure.
GR_RESULT RemapVirtualMemoryPagesEntry(GR_DEVICE device, GR_UINT32 rangeCount, const VirtualMemoryRemapRange* pRanges,
                                       GR_UINT32 preWaitSemaphoreCount, const GR_QUEUE_SEMAPHORE* pPreWaitSemaphores,
                                       GR_UINT32 postSignalSemaphoreCount,
                                       const GR_QUEUE_SEMAPHORE* pPostSignalSemaphores);

} // namespace Gr

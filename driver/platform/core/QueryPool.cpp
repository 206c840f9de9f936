/*
 * Answers what memory a query pool needs, binds that memory and turns slots in it into results for
 * the application. GetResults validates the slot range and buffer size, finds the slots through
 * the caller's mapping or a temporary one of its own, and leaves the conversion to ComputeResults.
 * Memory must be bound before results can be read.
 */
#include "core/QueryPool.h"

#include "core/Device.h"
#include "core/GpuMemory.h"

#include <cstring>

namespace Platform {

QueryPool::QueryPool(Device* device, uint32_t slotCount, uint64_t slotSize, uint64_t alignment, uint64_t markerBytes)
    : device_(device), slotCount_(slotCount), slotSize_(slotSize), alignment_(alignment), markerBytes_(markerBytes) {}

Result QueryPool::GetGpuMemoryRequirements(QueryPoolMemoryRequirements* requirements) const {
    if (requirements == nullptr) {
        return ErrorInvalidPointer;
    }
    requirements->size = RequiredSize();
    requirements->alignment = alignment_;
    requirements->heapCount = 3;
    requirements->heaps[0] = GpuHeapSysCache;
    requirements->heaps[1] = GpuHeapLocalVis;
    requirements->heaps[2] = GpuHeapLocalInvis;
    return Success;
}

Result QueryPool::BindGpuMemory(IGpuMemory* below, uint64_t offset) {
    GpuMemory* memory = GpuMemory::Of(below);
    const Result check = CheckBindable(memory, offset, RequiredSize());
    if (check != Success) {
        return check;
    }
    boundMemory_ = memory;
    // Without memory the offset is stored as 0, so no stale offset stays behind.
    boundOffset_ = memory != nullptr ? offset : 0;
    return Success;
}

Result QueryPool::GetResults(uint32_t flags, uint32_t queryType, uint32_t firstSlot, uint32_t count,
                             const void* mappedAddress, uint64_t* dataSize, void* data, uint64_t stride) {
    // The range is checked before any size is computed from it: a count of
    // 0 would make the size wrap, and so could a range past the slots.
    if (count == 0 || firstSlot >= slotCount_ || count > slotCount_ - firstSlot) {
        return ErrorInvalidValue;
    }
    const uint64_t slot = GetResultSize(flags, queryType, firstSlot);
    if (stride == 0) {
        stride = slot;
    }
    const uint64_t more = count - 1;
    // Dividing first keeps the sum below from wrapping. The last result needs only its own size,
    // not a full stride: 4 slots of 16 bytes at stride 32 need 16 + 32 * 3 = 112 bytes.
    if (more != 0 && stride > (UINT64_MAX - slot) / more) {
        return ErrorInvalidValue;
    }
    const uint64_t required = slot + stride * more;
    if (dataSize == nullptr) {
        return ErrorInvalidPointer;
    }
    // dataSize carries the capacity in and the required size out, so the capacity is saved before
    // it is overwritten. With null data the call is a pure size query and needs no bound memory.
    const uint64_t given = *dataSize;
    *dataSize = required;
    if (data == nullptr) {
        return Success;
    }
    Result check = Success;
    if (boundMemory_ == nullptr) {
        check = ErrorMemoryNotBound;
    } else if (given < required) {
        check = ErrorInvalidMemorySize;
    }
    // In this mode the buffer is cleared and no slot is read, but the binding and size checks
    // still decide the result.
    if (device_->GetCoreSettings().deviceMaskedValue != 0) {
        std::memset(data, 0, given);
        return check;
    }
    if (check != Success) {
        return check;
    }
    const char* source = static_cast<const char*>(mappedAddress);
    bool mappedHere = false;
    if (source == nullptr) {
        void* cpu = nullptr;
        const Result mapped = boundMemory_->Map(&cpu);
        if (mapped != Success) {
            return mapped;
        }
        mappedHere = true;
        source = static_cast<const char*>(cpu) + boundOffset_;
    }
    // A mapping passed in by the caller must start at slot 0 of the pool, because the first slot's
    // offset is added for both kinds of mapping.
    source += uint64_t{firstSlot} * slotSize_;
    const bool ready = ComputeResults(flags, queryType, count, stride, source, data);
    if (mappedHere) {
        GpuMemory* bound = boundMemory_;
        UnmapBoundMemory(&bound);
    }
    return ready ? Success : NotReady;
}

} // namespace Platform

/*
 * Hands out and takes back blocks of the device's internal memory pool for data the CPU does not
 * touch. A block is a pool memory object plus an offset into it, and a null object marks it empty.
 * Both calls hold the pool's lock while they use it.
 */
#include "newest/GpuOnlyMemory.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/InternalGpuMemoryPool.h"

#include <mutex>

namespace Ardo4 {

uint64_t GpuOnlyBlock::GpuVirtAddr() const { return memory == nullptr ? 0 : memory->GpuVirtAddr() + offset; }

::Platform::Result AllocateGpuOnlyMemory(::Platform::Device* device, uint64_t size, uint64_t alignment,
                                         GpuOnlyBlock* block) {
    ::Platform::GpuMemoryCreateInfo info = {};
    info.size = size;
    info.alignment = alignment;
    info.vaRange = 1;
    info.priority = 3;
    info.heaps[info.heapCount++] = ::Platform::GpuHeapLocalInvis;
    info.heaps[info.heapCount++] = ::Platform::GpuHeapSysUswc;
    ::Platform::GpuMemoryInternalCreateInfo internal = {};
    internal.flags = 0x200;
    // The pool fills a local block, copied out only on success, so a failure cannot leave the
    // caller's block half written.
    GpuOnlyBlock made;
    std::lock_guard guard(device->InternalMemory().Lock());
    const ::Platform::Result result =
        device->InternalMemory().AllocateGpuMemory(info, internal, &made.memory, &made.offset);
    if (result == ::Platform::Success) {
        *block = made;
    }
    return result;
}

void FreeGpuOnlyMemory(::Platform::Device* device, GpuOnlyBlock* block) {
    if (block->memory == nullptr) {
        return;
    }
    std::lock_guard guard(device->InternalMemory().Lock());
    device->InternalMemory().FreeGpuMemory(block->memory, block->offset);
    *block = {};
}

} // namespace Ardo4

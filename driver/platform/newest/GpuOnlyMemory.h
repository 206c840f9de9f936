#pragma once
// Internal memory only the GPU reads and writes (shader rings, the
// constant engine's dump rings): local memory the CPU cannot see, else
// write-combined system memory, from the device's internal pool.
#include "core/Result.h"

#include <cstdint>

namespace Platform {
class Device;
class GpuMemory;
} // namespace Platform

namespace Ardo4 {

struct GpuOnlyBlock {
    ::Platform::GpuMemory* memory = nullptr;
    uint64_t offset = 0;

    uint64_t GpuVirtAddr() const;
};

// On failure the block is left as it was.
::Platform::Result AllocateGpuOnlyMemory(::Platform::Device* device, uint64_t size, uint64_t alignment,
                                         GpuOnlyBlock* block);
// Gives an allocated block back and empties it; an empty one is left alone.
void FreeGpuOnlyMemory(::Platform::Device* device, GpuOnlyBlock* block);

} // namespace Ardo4

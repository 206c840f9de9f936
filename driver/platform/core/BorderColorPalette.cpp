/*
 * Binds a table of colours to a range of GPU memory and fills it through a CPU mapping.
 * BindGpuMemory has to come before Update, and it passes the table's address to the hardware layer
 * through SetGpuAddress.
 */
#include "core/BorderColorPalette.h"

#include <cstring>

namespace Platform {

GpuMemoryRequirements BorderColorPalette::GetGpuMemoryRequirements() const {
    return {uint64_t(entryCount_) * EntryBytes, Alignment, 3, {GpuHeapLocalVis, GpuHeapSysUswc, GpuHeapSysCache, 0}};
}

Result BorderColorPalette::BindGpuMemory(IGpuMemory* bound, uint64_t offset) {
    GpuMemory* memory = GpuMemory::Of(bound);
    if (memory != nullptr) {
        if (memory->IsVirtual()) {
            return ErrorUnavailable;
        }
        const uint64_t size = uint64_t(entryCount_) * EntryBytes;
        // Testing the offset first keeps the subtraction from wrapping.
        if (offset > memory->Size() || memory->Size() - offset < size) {
            return ErrorInvalidMemorySize;
        }
    }
    // A null memory unbinds the palette, after which Update answers ErrorMemoryNotBound.
    memory_ = memory;
    offset_ = memory != nullptr ? offset : 0;
    if (memory != nullptr) {
        SetGpuAddress(memory->GpuVirtAddr() + offset);
    }
    return Success;
}

Result BorderColorPalette::Update(uint32_t first, uint32_t count, const void* colors) {
    // Compared in 64 bits so a huge count cannot wrap past the check.
    if (uint64_t(first) + count > entryCount_) {
        return ErrorInvalidValue;
    }
    if (memory_ == nullptr) {
        return ErrorMemoryNotBound;
    }
    void* cpu = nullptr;
    const Result result = memory_->Map(&cpu);
    if (result != Success) {
        return result;
    }
    // The mapping starts at the memory, not the table: bound at 256, entry 2 lies at byte 288.
    std::memcpy(static_cast<uint8_t*>(cpu) + offset_ + uint64_t(first) * EntryBytes, colors,
                uint64_t(count) * EntryBytes);
    return memory_->Unmap();
}

} // namespace Platform

#pragma once
// A table of custom border colours in GPU memory that samplers index: its
// memory needs, binding and CPU updates. The hardware layer adds the
// register writes that point the pipelines at the table.
#include "core/GpuMemory.h"
#include "core/IBorderColorPalette.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class BorderColorPalette : public IBorderColorPalette {
public:
    static constexpr uint32_t EntryBytes = 16;
    static constexpr uint64_t Alignment = 256;

    explicit BorderColorPalette(uint32_t entryCount) : entryCount_(entryCount) {}

    // The caller frees the storage.
    void Destroy() override { this->~BorderColorPalette(); }
    GpuMemoryRequirements GetGpuMemoryRequirements() const override;
    Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) override;
    Result Update(uint32_t first, uint32_t count, const void* colors) override;
    BorderColorPalette* BasePalette() override { return this; }

    uint32_t EntryCount() const { return entryCount_; }
    GpuMemory* BoundMemory() const { return memory_; }
    uint64_t BoundOffset() const { return offset_; }

protected:
    virtual void SetGpuAddress(uint64_t address) = 0;

private:
    uint32_t entryCount_;
    GpuMemory* memory_ = nullptr;
    uint64_t offset_ = 0;
};

} // namespace Platform

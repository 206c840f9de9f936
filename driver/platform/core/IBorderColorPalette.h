#pragma once
// The border-colour palette as the API core and the debug layers see it:
// its memory, its binding and CPU updates of its colours. The client-data
// word belongs to the layer above.
#include "core/GpuMemory.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class BorderColorPalette;
class IGpuMemory;

// What a palette is made from (IDevice::CreateBorderColorPalette).
struct BorderColorPaletteCreateInfo {
    uint32_t entryCount;
};

class IBorderColorPalette {
public:
    virtual void Destroy() = 0;
    virtual GpuMemoryRequirements GetGpuMemoryRequirements() const = 0;
    // -2 for virtual memory, -11 when the memory ends before the table; a
    // null memory unbinds.
    virtual Result BindGpuMemory(IGpuMemory* memory, uint64_t offset) = 0;
    // Copies count 16-byte colours from entry first: -9 past the table, -30
    // with no memory bound.
    virtual Result Update(uint32_t first, uint32_t count, const void* colors) = 0;
    // The palette below every debug layer, which command buffers bind.
    virtual BorderColorPalette* BasePalette() = 0;
    virtual ~IBorderColorPalette() = default;

    void* ClientData() const { return clientData_; }
    void SetClientData(void* data) { clientData_ = data; }

private:
    void* clientData_ = nullptr;
};

} // namespace Platform

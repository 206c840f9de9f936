#pragma once
// The newest generation's border-colour palette: the compute and graphics
// register writes that point the pipelines at the table, rewritten whenever
// memory is bound.
#include "core/BorderColorPalette.h"
#include "gfxip/GfxIpDevice.h"

#include <cstdint>

namespace Ardo4 {

class BorderColorPalette final : public ::Platform::BorderColorPalette, public GfxIp::InternalObject {
public:
    static constexpr uint32_t ComputeDwords = 6;
    static constexpr uint32_t GraphicsDwords = 4;

    explicit BorderColorPalette(const GfxIp::BorderColorPaletteCreateInfo& createInfo);

    // What a compute bind copies, then what a graphics bind copies.
    const uint32_t* ComputeImage() const { return image_; }
    const uint32_t* GraphicsImage() const { return image_ + ComputeDwords; }

    // The bound table's address into both register pairs.
    void SetGpuAddress(uint64_t address) override;

private:
    uint32_t image_[ComputeDwords + GraphicsDwords] = {};
};

} // namespace Ardo4

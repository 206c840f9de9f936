#include "gfxip/ImageDescriptorFields.h"

#include "core/Device.h"

namespace GfxIp {

uint32_t AddressTranslationBit(const ::Platform::Device* device, uint64_t address, uint32_t bit) {
    const bool on = (device->GetMemoryProperties().flags & (1u << 12)) != 0;
    return on && address != 0 && address < (uint64_t{1} << 48) ? 1u << bit : 0u;
}

} // namespace GfxIp

#include "gfxip/ImageDescriptorFields.h"

#include "core/Device.h"

#include <cmath>

namespace GfxIp {

const ::Platform::FormatInfo& FormatInfoOf(uint32_t format) {
    static const ::Platform::FormatInfo kNone = {};
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format);
    return info != nullptr ? *info : kNone;
}

uint32_t MinLodField(float lod) {
    if (std::isnan(lod)) {
        return 0;
    }
    const float clamped = lod < 0.0f ? 0.0f : (lod > 15.996094f ? 15.996094f : lod);
    const auto fixed = static_cast<uint32_t>(std::lround(clamped * 256.0f));
    return fixed > 0xFFF ? 0xFFF : fixed;
}

uint32_t PerformanceModifier(uint32_t filterClass, uint32_t defaultClass) {
    static constexpr uint32_t kModifiers[3] = {0, 4, 7};
    if (filterClass >= 1 && filterClass <= 3) {
        return kModifiers[filterClass - 1];
    }
    return defaultClass < 3 ? kModifiers[defaultClass] : 0;
}

uint32_t AddressTranslationBit(const ::Platform::Device* device, uint64_t address, uint32_t bit) {
    const bool on = (device->GetMemoryProperties().flags & (1u << 12)) != 0;
    return on && address != 0 && address < (uint64_t{1} << 48) ? 1u << bit : 0u;
}

} // namespace GfxIp

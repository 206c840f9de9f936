#include "gfxip/ClearColorValues.h"

#include <cstring>

namespace GfxIp {

void PackedClearColor(const ::Platform::SwizzledFormat& format, const ClearColor& color, uint32_t out[4]) {
    if (color.type == ClearColor::TypeFloat) {
        float floats[4];
        std::memcpy(floats, color.values, sizeof floats);
        Formats::PackClearColor(format, floats, out);
    } else {
        std::memcpy(out, color.values, sizeof color.values);
    }
}

} // namespace GfxIp

#include "core/TiledRows.h"

#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

#include <cstring>

namespace Platform {

Result ReadTiledRows(const SurfaceLayoutManager& layout, const Image& image, uint32_t subresIndex,
                     const TiledRowsCopy& copy) {
    if (subresIndex >= image.SubresourceCount() || copy.tiled == nullptr || copy.rows == nullptr) {
        return ErrorInvalidValue;
    }
    const SubresourceRecord& record = image.Subresources()[subresIndex];
    const uint32_t bytes = record.bitsPerElement / 8;
    if (bytes == 0 || uint64_t(record.width) * bytes > copy.rowPitch) {
        return ErrorInvalidValue;
    }
    const bool swap = copy.swapRedAndBlue && bytes == 4;
    for (uint32_t y = 0; y < record.height; ++y) {
        uint8_t* out = copy.rows + uint64_t(y) * copy.rowPitch;
        for (uint32_t x = 0; x < record.width; ++x, out += bytes) {
            uint64_t offset = 0;
            const Result found = layout.ElementOffset(image, subresIndex, x, y, &offset);
            if (found != Success) {
                return found;
            }
            if (offset > copy.tiledBytes || copy.tiledBytes - offset < bytes) {
                return ErrorInvalidValue;
            }
            std::memcpy(out, copy.tiled + offset, bytes);
            if (swap) {
                const uint8_t red = out[0];
                out[0] = out[2];
                out[2] = red;
            }
        }
    }
    return Success;
}

} // namespace Platform

/*
 * Reads the tile size from the first swizzle record of an image, or falls back to a fixed size.
 */
#include "core/ImageTiles.h"

#include "core/Device.h"
#include "core/Image.h"
#include "core/SurfaceLayoutManager.h"

namespace Platform {

Extent3d ImageTileSize(Device* device, const Image& image) {
    const SurfaceLayoutManager* manager = device->GetSurfaceLayoutManager();
    // A matching record size is the only sign that the records are of the swizzle kind the cast
    // needs.
    if (manager != nullptr && manager->AddrRecordSize() == sizeof(SwizzleAddrRecord) &&
        image.AddrRecords() != nullptr) {
        const auto* block = static_cast<const SwizzleAddrRecord*>(image.AddrRecords());
        if (block->blockWidth != 0 && block->blockHeight != 0) {
            return Extent3d{block->blockWidth, block->blockHeight, block->blockDepth != 0 ? block->blockDepth : 1};
        }
    }
    return Extent3d{8, 8, 1};
}

} // namespace Platform

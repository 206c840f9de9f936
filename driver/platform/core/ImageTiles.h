#pragma once
// The tile an image's swizzled layout is made of, in texels: copies given
// in tiles are converted with it. Images without a swizzle record answer
// 8 x 8 x 1.
#include "core/ImageCopyRegion.h"

namespace Platform {

class Device;
class Image;

Extent3d ImageTileSize(Device* device, const Image& image);

} // namespace Platform

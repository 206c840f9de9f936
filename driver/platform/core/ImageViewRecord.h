#pragma once
// An image view as the API describes it, and the answers of its check
// (IDevice::ValidateImageViewInfo), one per way a view can be wrong.
#include "core/Formats.h"
#include "core/Result.h"

#include <cstdint>

namespace Platform {

class IImage;

struct ImageViewRecord {
    const IImage* image;
    uint32_t viewType; // 0 1D, 1 2D, 2 3D, 3 cube
    SwizzledFormat format;
    uint32_t aspect;
    uint32_t baseMipLevel;
    uint32_t baseArraySlice;
    uint32_t mipLevelCount;
    uint32_t arraySize;
};

inline constexpr Result ErrorViewAspectUnavailable = -58;
inline constexpr Result ErrorViewFormatIncompatible = -59;
inline constexpr Result ErrorViewFormatAspectMismatch = -60;
inline constexpr Result ErrorViewImageNotShaderVisible = -61;
inline constexpr Result ErrorViewSwizzle = -62;
inline constexpr Result ErrorViewBaseMipLevel = -63;
inline constexpr Result ErrorViewArraySize = -64;
inline constexpr Result ErrorViewBaseArraySlice = -65;
inline constexpr Result ErrorViewType = -66;
inline constexpr Result ErrorViewSliceRange = -67;
inline constexpr Result ErrorViewCubeMultisampled = -68;
inline constexpr Result ErrorViewCubeNotSquare = -69;

} // namespace Platform

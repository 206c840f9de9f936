#pragma once
// What a presentable image is made from: the device makes the image and its
// GPU memory together, through every layer in front of it.
#include "core/Formats.h"

#include <cstdint>

namespace Platform {

class IScreen;

namespace PresentableImageFlag {
// For full-screen flips on a screen the application owns.
inline constexpr uint32_t FullScreen = 1u << 0;
// Two slices, one per eye (full screen only).
inline constexpr uint32_t Stereo = 1u << 1;
} // namespace PresentableImageFlag

struct PresentableImageCreateInfo {
    uint32_t flags;
    uint32_t usage;
    SwizzledFormat format;
    uint32_t width;
    uint32_t height;
    // The screen a full-screen image flips on, as the caller listed it; null
    // for windowed images.
    const IScreen* screen;
};

} // namespace Platform

#pragma once
// What a presentable image is made from: the device makes the image and its
// GPU memory together (Device::CreatePresentableImage).
#include "core/Formats.h"

#include <cstdint>

namespace Wddm {

namespace PresentableImageFlag {
// For full-screen flips on a screen the application owns.
inline constexpr uint32_t FullScreen = 1u << 0;
// Two slices, one per eye (full screen only).
inline constexpr uint32_t Stereo = 1u << 1;
} // namespace PresentableImageFlag

struct PresentableImageCreateInfo {
    uint32_t flags;
    uint32_t usage;
    ::Platform::SwizzledFormat format;
    uint32_t width;
    uint32_t height;
    // The screen a full-screen image flips on; null for windowed images.
    const void* screen;
};

} // namespace Wddm

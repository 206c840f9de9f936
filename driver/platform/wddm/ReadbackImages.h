#pragma once
// Linear images a presented image is copied into so that the CPU (or a
// later copy) can read it as rows: what the GDI present paths draw from.
#include <cstdint>

namespace Platform {
class GpuMemory;
class Image;
} // namespace Platform

namespace Wddm {

// The image and its memory, each in a placement from the device's
// allocation callbacks (DestroyReadbackImage frees them).
struct ReadbackImage {
    ::Platform::Image* image;
    ::Platform::GpuMemory* memory;
    void* imagePlacement;
    void* memoryPlacement;
};

} // namespace Wddm

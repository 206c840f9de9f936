#pragma once
// An image the platform makes together with its GPU memory (a peer image, a
// private display's image): two API objects, each with its platform object
// placed behind it, handed out bound to each other.
#include "api/Object.h"
#include "core/GpuMemory.h"
#include "core/ImageTypes.h"
#include "gr/GrApi.h"

#include <cstddef>

namespace Platform {
class IGpuMemory;
class IImage;
} // namespace Platform

namespace Gr {

class Device;
class GpuMemory;

class ImageMemoryPair {
public:
    // Both blocks, sized for platform objects of these sizes; false, with
    // neither kept, when one cannot be had.
    bool Allocate(size_t imageSize, size_t memorySize);
    void* ImagePlacement() const;
    void* MemoryPlacement() const;

    // A creation that failed: what the platform made goes (the image first,
    // which gives back what it holds), then both blocks.
    void Abandon(Platform::IImage* image, Platform::IGpuMemory* memory);

    // The API objects over the platform's, the memory recorded as `memoryInfo`
    // says, bound at `offset`. Only when the binding succeeds are the handles
    // written; otherwise both objects are destroyed.
    GR_RESULT Finish(Device* device, const Platform::ImageCreateInfo& imageInfo, GR_UINT32 apiFormat,
                     Platform::IImage* image, Platform::IGpuMemory* memory,
                     const Platform::GpuMemoryCreateInfo& memoryInfo, GpuMemory* dependOn, uint64_t offset,
                     GR_OBJECT* pImage, GR_GPU_MEMORY* pMem);

private:
    void* image_ = nullptr;
    void* memory_ = nullptr;
};

} // namespace Gr

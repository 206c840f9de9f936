/*
 * Carries an image and its memory from raw blocks to two bound API objects. Allocate gets both
 * blocks, the platform then builds its objects at the two placements, and Finish puts the API
 * objects in front of them and binds them. The class has no destructor, so a successful Allocate
 * must be followed by Finish or Abandon.
 */
#include "api/ImageMemoryPair.h"

#include "api/Dispatch.h"
#include "api/GpuMemory.h"
#include "api/Image.h"

#include <new>

namespace Gr {

bool ImageMemoryPair::Allocate(size_t imageSize, size_t memorySize) {
    // One block holds the API object's share first and the platform object after it: with a share
    // of 256 bytes and an imageSize of 1000, 1256 are requested and ImagePlacement lies 256 bytes
    // in.
    image_ = AllocApiObject(CoreShare<Image>() + imageSize, &Image::Block(), &PlainExtensionTable());
    memory_ = AllocApiObject(GpuMemory::ApiObjectShare + memorySize, &GpuMemory::Block(), &PlainExtensionTable());
    if (image_ == nullptr || memory_ == nullptr) {
        FreeApiObjectPair(image_, memory_);
        image_ = nullptr;
        memory_ = nullptr;
        return false;
    }
    return true;
}

void* ImageMemoryPair::ImagePlacement() const {
    return static_cast<unsigned char*>(ObjectPlacement(image_)) + CoreShare<Image>();
}

void* ImageMemoryPair::MemoryPlacement() const {
    return static_cast<unsigned char*>(ObjectPlacement(memory_)) + GpuMemory::ApiObjectShare;
}

void ImageMemoryPair::Abandon(Platform::IImage* image, Platform::IGpuMemory* memory) {
    if (image != nullptr) {
        image->Destroy();
    }
    if (memory != nullptr) {
        memory->Destroy();
    }
    // The platform objects live inside these blocks, so the blocks can go only after both Destroy
    // calls.
    FreeApiObjectPair(image_, memory_);
    image_ = nullptr;
    memory_ = nullptr;
}

GR_RESULT ImageMemoryPair::Finish(Device* device, const Platform::ImageCreateInfo& imageInfo, GR_UINT32 apiFormat,
                                  Platform::IImage* platformImage, Platform::IGpuMemory* platformMemory,
                                  const Platform::GpuMemoryCreateInfo& memoryInfo, GpuMemory* dependOn, uint64_t offset,
                                  GR_OBJECT* pImage, GR_GPU_MEMORY* pMem) {
    const GR_OBJECT imageHandle = HandleOfPlacement(image_);
    auto* image = new (ObjectPlacement(image_)) Image(device, imageHandle, imageInfo, apiFormat);
    *image->PlatformSlot() = platformImage;
    GpuMemory* memory = GpuMemory::Place(memory_, device, platformMemory, memoryInfo);
    if (dependOn != nullptr) {
        memory->DependOn(dependOn);
    }
    const GR_GPU_MEMORY memoryHandle = HandleOfPlacement(memory_);
    // The pair gives up the blocks before binding, so a failed bind releases them through the
    // handles alone and a later Abandon cannot free them again.
    image_ = nullptr;
    memory_ = nullptr;
    const GR_RESULT bound = image->BindMemory(memory, offset, memoryHandle);
    if (bound != GR_RESULT_SUCCESS) {
        // The image goes first: it is bound to nothing then.
        GenericDestroy(imageHandle);
        GenericDestroy(memoryHandle);
        return bound;
    }
    *pImage = imageHandle;
    *pMem = memoryHandle;
    return GR_RESULT_SUCCESS;
}

} // namespace Gr

// Objects one device opens from another's: shared memories, which open the
// other device's shareable allocation, and peer memories, which alias it;
// both keep it alive. Peer images, laid out as
// the other device's image over a peer of its memory.
#include "api/Device.h"
#include "api/Dispatch.h"
#include "api/GpuMemory.h"
#include "api/Image.h"
#include "api/ImageMemoryPair.h"
#include "api/Messages.h"
#include "api/ResultCodes.h"
#include "core/Device.h"

namespace Gr {

namespace {

// The object a peer is opened from, when it is of the kind asked for; any
// other handle read as that kind would be read past its object.
template <typename T> T* SourceOf(GR_OBJECT handle, GR_ENUM type, GR_RESULT* refused) {
    T* source = ObjectOfType<T>(handle, type);
    if (source == nullptr) {
        *refused = GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    return source;
}

} // namespace

GR_RESULT OpenSharedMemoryEntry(GR_DEVICE deviceHandle, const SharedMemoryOpenInfo* pOpenInfo, GR_GPU_MEMORY* pMem) {
    if (pOpenInfo == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (pOpenInfo->sharedMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    GR_RESULT refused = GR_RESULT_SUCCESS;
    GpuMemory* source = SourceOf<GpuMemory>(pOpenInfo->sharedMem, GR_OBJECT_TYPE_GPU_MEMORY, &refused);
    if (source == nullptr) {
        return refused;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    if (source->OwningDevice() == device) {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 352,
                             "Cannot open memory object on device that was used for allocating original memory "
                             "object.");
        return GR_RESULT_ERROR_INCOMPATIBLE_DEVICE;
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetSharedGpuMemorySize(source->LayeredMemory(), &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    void* block = AllocateApiObject(GpuMemory::ApiObjectShare + size, &GpuMemory::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    Platform::IGpuMemory* memory = nullptr;
    const Platform::Result opened = platform->OpenSharedGpuMemory(
        source->LayeredMemory(), static_cast<unsigned char*>(ObjectPlacement(block)) + GpuMemory::ApiObjectShare,
        &memory);
    if (Platform::IsError(opened) || memory == nullptr) {
        FreeApiObjectPair(block, nullptr);
        return opened != Platform::Success ? ConvertPlatformResult(opened) : GR_RESULT_ERROR_UNKNOWN;
    }
    // An opened memory names its source's allocation: the source stays
    // while it is open, as it does for a peer.
    GpuMemory::Place(block, device, memory, source->CreateInfo())->DependOn(source);
    *pMem = HandleOfPlacement(block);
    return GR_RESULT_SUCCESS;
}

GR_RESULT OpenPeerMemoryEntry(GR_DEVICE deviceHandle, const PeerMemoryOpenInfo* pOpenInfo, GR_GPU_MEMORY* pMem) {
    if (pOpenInfo == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (pOpenInfo->originalMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    GR_RESULT refused = GR_RESULT_SUCCESS;
    GpuMemory* source = SourceOf<GpuMemory>(pOpenInfo->originalMem, GR_OBJECT_TYPE_GPU_MEMORY, &refused);
    if (source == nullptr) {
        return refused;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    if (source->OwningDevice() == device) {
        return GR_RESULT_ERROR_INCOMPATIBLE_DEVICE;
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetPeerGpuMemorySize(source->LayeredMemory(), &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    void* block = AllocateApiObject(GpuMemory::ApiObjectShare + size, &GpuMemory::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    Platform::IGpuMemory* memory = nullptr;
    const Platform::Result opened = platform->OpenPeerGpuMemory(
        source->LayeredMemory(), static_cast<unsigned char*>(ObjectPlacement(block)) + GpuMemory::ApiObjectShare,
        &memory);
    if (Platform::IsError(opened) || memory == nullptr) {
        FreeApiObjectPair(block, nullptr);
        return opened != Platform::Success ? ConvertPlatformResult(opened) : GR_RESULT_ERROR_UNKNOWN;
    }
    GpuMemory::Place(block, device, memory, source->CreateInfo())->DependOn(source);
    *pMem = HandleOfPlacement(block);
    return GR_RESULT_SUCCESS;
}

GR_RESULT OpenPeerImageEntry(GR_DEVICE deviceHandle, const PeerImageOpenInfo* pOpenInfo, GR_OBJECT* pImage,
                             GR_GPU_MEMORY* pMem) {
    if (pOpenInfo == nullptr || pImage == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (pOpenInfo->originalImage == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    GR_RESULT refused = GR_RESULT_SUCCESS;
    const Image* source = SourceOf<const Image>(pOpenInfo->originalImage, GR_OBJECT_TYPE_IMAGE, &refused);
    if (source == nullptr) {
        return refused;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    if (source->OwningDevice() == device) {
        return GR_RESULT_ERROR_INCOMPATIBLE_DEVICE;
    }
    GpuMemory* sourceMemory = source->Binding().memory;
    if (sourceMemory == nullptr) {
        return GR_RESULT_ERROR_MEMORY_NOT_BOUND;
    }
    const uint64_t offset = source->Binding().offset;

    Platform::IDevice* platform = device->Gpu()->platformDevice;
    const Platform::PeerImageOpenInfo info{source->PlatformObject()};
    size_t imageSize = 0;
    size_t memorySize = 0;
    Platform::Result sized = Platform::Success;
    platform->GetPeerImageSizes(info, &imageSize, &memorySize, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    ImageMemoryPair pair;
    if (!pair.Allocate(imageSize, memorySize)) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    Platform::IImage* platformImage = nullptr;
    Platform::IGpuMemory* platformMemory = nullptr;
    const Platform::Result opened =
        platform->OpenPeerImage(info, pair.ImagePlacement(), pair.MemoryPlacement(), &platformImage, &platformMemory);
    if (Platform::IsError(opened) || platformImage == nullptr || platformMemory == nullptr) {
        pair.Abandon(platformImage, platformMemory);
        return opened != Platform::Success ? ConvertPlatformResult(opened) : GR_RESULT_ERROR_UNKNOWN;
    }
    return pair.Finish(device, source->CreateInfo(), source->ApiFormat(), platformImage, platformMemory,
                       sourceMemory->CreateInfo(), sourceMemory, offset, pImage, pMem);
}

} // namespace Gr

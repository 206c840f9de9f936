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

namespace {

// The memory of another device that an open info names, or the refusal:
// a null handle, one of another kind, or one of this very device (which
// `sameDevice` may explain).
template <typename Explain>
GpuMemory* OtherDevicesMemory(Device* device, GR_GPU_MEMORY handle, GR_RESULT* refused, Explain&& sameDevice) {
    if (handle == nullptr) {
        *refused = GR_RESULT_ERROR_INVALID_HANDLE;
        return nullptr;
    }
    GpuMemory* source = SourceOf<GpuMemory>(handle, GR_OBJECT_TYPE_GPU_MEMORY, refused);
    if (source != nullptr && source->OwningDevice() == device) {
        sameDevice();
        *refused = GR_RESULT_ERROR_INCOMPATIBLE_DEVICE;
        return nullptr;
    }
    return source;
}

// A memory opened over `source`'s allocation through the platform device's
// size query and maker; it keeps the source alive until it goes.
template <typename Size, typename Open>
GR_RESULT OpenOver(Device* device, GpuMemory* source, Size&& size, Open&& open, GR_GPU_MEMORY* pMem) {
    Platform::Result sized = Platform::Success;
    const size_t platformSize = size(source->LayeredMemory(), &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    GpuMemory* made = nullptr;
    const GR_RESULT result = MakeGpuMemory(
        device, platformSize, source->CreateInfo(),
        [&](void* placement, Platform::IGpuMemory** memory) {
            return open(source->LayeredMemory(), placement, memory);
        },
        &made);
    if (made != nullptr) {
        made->DependOn(source);
        *pMem = made->GetHandle();
    }
    return result;
}

} // namespace

GR_RESULT OpenSharedMemoryEntry(GR_DEVICE deviceHandle, const SharedMemoryOpenInfo* pOpenInfo, GR_GPU_MEMORY* pMem) {
    if (pOpenInfo == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    GR_RESULT refused = GR_RESULT_SUCCESS;
    GpuMemory* source = OtherDevicesMemory(device, pOpenInfo->sharedMem, &refused, [&] {
        GR_REPORT_FOR_DEVICE(device, deviceHandle, 352,
                             "Cannot open memory object on device that was used for allocating original memory "
                             "object.");
    });
    if (source == nullptr) {
        return refused;
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    return OpenOver(
        device, source,
        [&](const Platform::IGpuMemory* m, Platform::Result* r) { return platform->GetSharedGpuMemorySize(m, r); },
        [&](Platform::IGpuMemory* m, void* p, Platform::IGpuMemory** out) {
            return platform->OpenSharedGpuMemory(m, p, out);
        },
        pMem);
}

GR_RESULT OpenPeerMemoryEntry(GR_DEVICE deviceHandle, const PeerMemoryOpenInfo* pOpenInfo, GR_GPU_MEMORY* pMem) {
    if (pOpenInfo == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    GR_RESULT refused = GR_RESULT_SUCCESS;
    GpuMemory* source = OtherDevicesMemory(device, pOpenInfo->originalMem, &refused, [] {});
    if (source == nullptr) {
        return refused;
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    return OpenOver(
        device, source,
        [&](const Platform::IGpuMemory* m, Platform::Result* r) { return platform->GetPeerGpuMemorySize(m, r); },
        [&](Platform::IGpuMemory* m, void* p, Platform::IGpuMemory** out) {
            return platform->OpenPeerGpuMemory(m, p, out);
        },
        pMem);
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

// Images a private display scans out: made by the platform for the
// display's screen together with memory of their own, handed to the
// application as an image bound to a memory object at offset 0; and their
// presents.
#include "api/Device.h"
#include "api/Dispatch.h"
#include "api/Formats.h"
#include "api/GpuMemory.h"
#include "api/Image.h"
#include "api/ImageMemoryPair.h"
#include "api/Messages.h"
#include "api/PrivateDisplay.h"
#include "api/ResultCodes.h"
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/Image.h"
#include "wddm/PrivateScreen.h"

namespace Gr {

namespace {

// What the application's memory object records of the memory the platform
// made for the image.
Platform::GpuMemoryCreateInfo DescriptionOf(const Platform::IGpuMemory* memory) {
    const Platform::GpuMemory* base = memory->BaseGpuMemory();
    Platform::GpuMemoryCreateInfo info{};
    info.size = base->Size();
    info.alignment = base->Alignment();
    info.priority = base->Priority();
    info.heapCount = base->HeapCount();
    for (uint32_t i = 0; i < info.heapCount && i < Platform::MaxGpuMemoryHeaps; ++i) {
        info.heaps[i] = base->Heap(i);
    }
    return info;
}

GR_RESULT CheckPresentInfo(const PrivateDisplayPresentInfo* info) {
    if (info == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (info->srcImage == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (info->mode != PrivateDisplayPresentMode && info->mode != PrivateDisplayPresentModeFence) {
        return GR_RESULT_ERROR_INVALID_VALUE;
    }
    if (info->flags != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (info->mode == PrivateDisplayPresentModeFence && info->presentDoneFence == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    return GR_RESULT_SUCCESS;
}

GR_RESULT CheckCreateInfo(const PrivateDisplayImageCreateInfo* info, const GR_OBJECT* pImage,
                          const GR_GPU_MEMORY* pMem) {
    if (info == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (info->display == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (pImage == nullptr || pMem == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    constexpr GR_FLAGS Unknown = (1u << 1) | (1u << 2);
    if (info->flags >= 16 || info->usage >= 16 || (info->flags & Unknown) != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (!IsWellFormedFormat(info->format)) {
        return GR_RESULT_ERROR_INVALID_FORMAT;
    }
    return GR_RESULT_SUCCESS;
}

} // namespace

Platform::PrivateScreenImageCreateInfo ConvertPrivateDisplayImageInfo(const PrivateDisplayImageCreateInfo& info,
                                                                      Platform::IPrivateScreen* screen) {
    Platform::PrivateScreenImageCreateInfo record{};
    record.flags = info.flags & ImageApi::CreateInvariantData;
    record.usage = (info.usage & 3u) |
                   ((info.usage & ImageApi::UsageColorTarget) != 0 ? Platform::ImageUsageColorTarget : 0u) |
                   ((info.usage & ImageApi::UsageDepthStencil) != 0 ? Platform::ImageUsageDepthStencil : 0u) |
                   (1u << 3) | (1u << 6);
    // Depth-stencil formats take their plain twin; linear tiling plays no
    // part.
    record.format = ConvertImageFormat(info.format, ImageApi::OptimalTiling);
    record.viewFormatCount = (info.flags & ImageApi::CreateViewFormatChange) != 0 ? 0xFFFFFFFFu : 0u;
    record.screen = screen;
    // The screen's first property word is its scan-out extent: the width in
    // its low half, the height in its high half.
    Platform::PrivateScreenClientProperties properties{};
    if (!Platform::IsError(screen->GetProperties(nullptr, nullptr, &properties))) {
        record.width = static_cast<uint32_t>(properties.valueA);
        record.height = static_cast<uint32_t>(properties.valueA >> 32);
    }
    return record;
}

GR_RESULT CreatePrivateDisplayImageEntry(GR_DEVICE deviceHandle, const PrivateDisplayImageCreateInfo* pCreateInfo,
                                         GR_OBJECT* pImage, GR_GPU_MEMORY* pMem) {
    const GR_RESULT checked = CheckCreateInfo(pCreateInfo, pImage, pMem);
    if (checked != GR_RESULT_SUCCESS) {
        return checked;
    }
    Device* device = ObjectAs<Device>(deviceHandle);
    PrivateDisplay* display = PrivateDisplay::FromHandle(pCreateInfo->display);
    if (display == nullptr) {
        return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    if (display->GetDevice() != device) {
        return GR_RESULT_ERROR_INCOMPATIBLE_DEVICE;
    }
    Platform::IDevice* platform = device->Gpu()->platformDevice;

    size_t imageSize = 0;
    size_t memorySize = 0;
    const GR_RESULT sized = display->Operate("grCreatePrivateDisplayImage", [&](Platform::IPrivateScreen* screen) {
        Platform::Result result = Platform::Success;
        platform->GetPrivateScreenImageSizes(ConvertPrivateDisplayImageInfo(*pCreateInfo, screen), &imageSize,
                                             &memorySize, &result);
        return Platform::IsError(result) ? ConvertPlatformResult(result) : GR_RESULT_SUCCESS;
    });
    if (sized != GR_RESULT_SUCCESS) {
        return sized;
    }
    ImageMemoryPair pair;
    if (!pair.Allocate(imageSize, memorySize)) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }

    // The screen may have gone since the sizes were asked for: the display
    // is asked again, and the record made again, under its lock. A screen
    // that took the old one's place may need more room than the blocks
    // have: that is answered as the display's removal, never placed.
    Platform::IImage* platformImage = nullptr;
    Platform::IGpuMemory* platformMemory = nullptr;
    Platform::ImageCreateInfo imageInfo{};
    const GR_RESULT created = display->Operate("grCreatePrivateDisplayImage", [&](Platform::IPrivateScreen* screen) {
        const Platform::PrivateScreenImageCreateInfo record = ConvertPrivateDisplayImageInfo(*pCreateInfo, screen);
        size_t imageNeeds = 0;
        size_t memoryNeeds = 0;
        Platform::Result result = Platform::Success;
        platform->GetPrivateScreenImageSizes(record, &imageNeeds, &memoryNeeds, &result);
        if (imageNeeds > imageSize || memoryNeeds > memorySize) {
            return display->ReportRemoved("grCreatePrivateDisplayImage");
        }
        result = platform->CreatePrivateScreenImage(record, pair.ImagePlacement(), pair.MemoryPlacement(),
                                                    &platformImage, &platformMemory);
        if (result == Platform::ErrorScreenRemoved) {
            return display->ReportRemoved("grCreatePrivateDisplayImage");
        }
        const GR_RESULT answer = ConvertPlatformResult(result);
        if (answer == GR_RESULT_PRIVATE_DISPLAY_TOO_MANY_IMAGES) {
            GR_REPORT_FOR_DEVICE(device, display->GetHandle(), 506,
                                 "Too many private display images are created/opened on private display %p, only %u "
                                 "are available.",
                                 static_cast<void*>(display->GetHandle()), 16u);
        }
        if (answer == GR_RESULT_SUCCESS && platformImage != nullptr) {
            imageInfo = platformImage->BaseImage()->CreateInfo();
        }
        return answer;
    });
    if (created != GR_RESULT_SUCCESS || platformImage == nullptr || platformMemory == nullptr) {
        pair.Abandon(platformImage, platformMemory);
        return created != GR_RESULT_SUCCESS ? created : GR_RESULT_ERROR_UNKNOWN;
    }
    return pair.Finish(device, imageInfo, pCreateInfo->format, platformImage, platformMemory,
                       DescriptionOf(platformMemory), nullptr, 0, pImage, pMem);
}

GR_RESULT PrivateDisplayPresentEntry(GR_OBJECT displayHandle, const PrivateDisplayPresentInfo* pPresentInfo) {
    const GR_RESULT checked = CheckPresentInfo(pPresentInfo);
    if (checked != GR_RESULT_SUCCESS) {
        return checked;
    }
    Object* source = ObjectOf(pPresentInfo->srcImage);
    if (source->GetType() != GR_OBJECT_TYPE_IMAGE) {
        return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
    }
    // A present that signals a fence when the screen is done with the image
    // needs the kernel's present-done report, which this driver does not
    // read yet: nothing is shown rather than a fence that never signals.
    if (pPresentInfo->mode == PrivateDisplayPresentModeFence) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    const auto* image = static_cast<const Image*>(source);
    PrivateDisplay* display = ObjectAs<PrivateDisplay>(displayHandle);
    return display->Operate("grPrivateDisplayPresent", [&](Platform::IPrivateScreen* screen) -> GR_RESULT {
        // The screen knows its images below every layer.
        const Wddm::PrivateScreenPresentInfo info{image->PlatformObject()->BaseImage(), 0, nullptr};
        const Platform::Result result = screen->Present(&info);
        if (result == Platform::ErrorIncompatibleImage) {
            GR_REPORT_FOR_DEVICE(display->OwningDevice(), display->GetHandle(), 508,
                                 "The image %p was not created (or opened) on private display and cannot be used in "
                                 "grPrivateDisplayPresent.",
                                 static_cast<void*>(pPresentInfo->srcImage));
            return GR_RESULT_ERROR_INVALID_IMAGE;
        }
        return display->Answer(result, "grPrivateDisplayPresent", true);
    });
}

} // namespace Gr

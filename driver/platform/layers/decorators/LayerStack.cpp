#include "layers/decorators/LayerStack.h"

#include "core/Device.h"
#include "layers/decorators/PlatformDecorator.h"

#include <new>

namespace Platform {

size_t GetPlatformSize(const PlatformCreateInfo& createInfo) {
    const PlatformFactory* factory = FindPlatformFactory(createInfo);
    return factory == nullptr ? 0 : 2 * sizeof(Layers::PlatformDecorator) + factory->objectSize;
}

Result CreatePlatform(const PlatformCreateInfo* createInfo, void* placement, IPlatform** platform) {
    if (createInfo == nullptr || placement == nullptr || platform == nullptr || createInfo->clientApiName == nullptr) {
        return ErrorInvalidPointer;
    }
    const AllocCallbacks* given = createInfo->allocCallbacks;
    if (given != nullptr && (given->alloc == nullptr || given->free == nullptr)) {
        return ErrorInvalidPointer;
    }
    const PlatformFactory* factory = FindPlatformFactory(*createInfo);
    if (factory == nullptr) {
        // No operating-system layer (or null platform) was built into this driver.
        return ErrorInitializationFailed;
    }
    const AllocCallbacks callbacks = given != nullptr ? *given : DefaultAllocCallbacks();

    auto* block = static_cast<char*>(placement);
    char* profilerPlace = block + sizeof(Layers::PlatformDecorator);
    char* properPlace = profilerPlace + sizeof(Layers::PlatformDecorator);

    Platform* proper = factory->construct(properPlace, callbacks, *createInfo, given == nullptr);
    Result result = proper->Init();
    if (result != Success) {
        return result;
    }

    uint32_t profilerMode = 0;
    uint32_t overlayEnabled = 0;
    if (proper->GetDeviceCount() > 0) {
        const CoreSettings& settings = proper->GetDevice(0)->GetCoreSettings();
        profilerMode = settings.gpuProfilerMode;
        overlayEnabled = settings.debugOverlayEnabled ? 1 : 0;
    }

    auto* profiler = new (profilerPlace) Layers::PlatformDecorator(callbacks, proper, profilerMode);
    proper->SetLayerAbove(profiler);
    result = profiler->Init();
    if (result != Success) {
        return result;
    }
    auto* overlay = new (block) Layers::PlatformDecorator(callbacks, profiler, overlayEnabled);
    profiler->SetLayerAbove(overlay);
    result = overlay->Init();
    if (result != Success) {
        return result;
    }
    *platform = overlay;
    return Success;
}

} // namespace Platform

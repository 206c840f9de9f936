/*
 * Sizes and builds the chain of platform objects a client talks to, inside one block of caller
 * memory. Creation runs bottom up: the platform proper is constructed and initialised first,
 * because the settings of its first device decide what the two layers over it are told, then come
 * the profiler's layer and the overlay's, whose address is handed out. Sizing and creation both
 * start from the factory found for the create info, and they must agree on the layout of the
 * block.
 */
#include "layers/decorators/LayerStack.h"

#include "core/Device.h"
#include "layers/decorators/PlatformDecorator.h"

#include <windows.h>

#include <atomic>
#include <new>

namespace Platform {

namespace {

// A layer that is switched on says once per process that it only forwards:
// its own work (the profiler's captures, the overlay's drawing) is not part
// of this driver.
void ReportPassThroughOnce(std::atomic<bool>& reported, const char* line) {
    // The exchange returns the old value, so when several threads create platforms at once only
    // the first of them prints.
    if (!reported.exchange(true)) {
        OutputDebugStringA(line);
    }
}

std::atomic<bool> g_profilerReported{false};
std::atomic<bool> g_overlayReported{false};

} // namespace

size_t GetPlatformSize(const PlatformCreateInfo& createInfo) {
    const PlatformFactory* factory = FindPlatformFactory(createInfo);
    // The block holds overlay, profiler and proper in that order, the offsets CreatePlatform uses.
    // With decorators of 256 bytes and an object of 4096, the size is 4608 and the parts start at
    // 0, 256 and 512.
    return factory == nullptr ? 0 : 2 * sizeof(Layers::PlatformDecorator) + factory->objectSize;
}

Result CreatePlatform(const PlatformCreateInfo* createInfo, void* placement, IPlatform** platform) {
    if (createInfo == nullptr || placement == nullptr || platform == nullptr || createInfo->clientApiName == nullptr) {
        return ErrorInvalidPointer;
    }
    const AllocCallbacks* given = createInfo->allocCallbacks;
    // Callbacks come as a pair: a set with just one of the two is refused, while no set at all
    // selects the defaults.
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
    // Without a device both values stay 0; with several, device 0 alone decides for the whole
    // chain.
    if (proper->GetDeviceCount() > 0) {
        const CoreSettings& settings = proper->GetDevice(0)->GetCoreSettings();
        profilerMode = settings.gpuProfilerMode;
        overlayEnabled = settings.debugOverlayEnabled ? 1 : 0;
    }

    if (profilerMode != 0) {
        ReportPassThroughOnce(g_profilerReported,
                              "GPU profiler layer: the profiler is not built into this driver; the layer only "
                              "forwards.\n");
    }
    if (overlayEnabled != 0) {
        ReportPassThroughOnce(g_overlayReported,
                              "Debug overlay layer: the overlay is not built into this driver; the layer only "
                              "forwards.\n");
    }
    // Both layers are built even when their value is 0, so the chain has the same shape whatever
    // the settings say. Each is linked to the one below before its own Init runs.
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

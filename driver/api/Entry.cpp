#include "api/Entry.h"

#include "api/Device.h"
#include "api/Driver.h"
#include "api/HostCallbacks.h"
#include "api/Messages.h"
#include "api/NameHash.h"
#include "api/ResultCodes.h"
#include "core/Device.h"
#include "core/Platform.h"
#include "null/NullPlatform.h"
#include "wddm/Platform.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace Gr {

namespace {

constexpr uint32_t kProcessDetach = 0;

// An engine that brings its own allocator to the platform: from this engine
// version on the platform allocates for itself.
constexpr uint32_t kOwnAllocatorEngineHash = 0x22916FE7u;
constexpr uint32_t kOwnAllocatorEngineVersion = 0xC00000u;

GR_RESULT GetGpuInfoEntry(GR_PHYSICAL_GPU gpu, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData) {
    Driver* driver = Driver::Instance();
    if (gpu == nullptr || driver == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    return driver->GetGpuInfo(PhysicalGpu::FromHandle(gpu), infoType, pDataSize, pData);
}

GR_RESULT GetExtensionSupportEntry(GR_PHYSICAL_GPU gpu, const GR_CHAR* pExtName) {
    if (gpu == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (pExtName == nullptr) {
        GR_REPORT_ERROR(nullptr, 10, "The %s pointer is NULL in %s.", "pExtName", "grGetExtensionSupport");
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    PhysicalGpu* record = PhysicalGpu::FromHandle(gpu);
    for (uint32_t i = 0; i < ExtensionCount; ++i) {
        if (std::strcmp(pExtName, ExtensionNames[i]) == 0 && record->HasExtension(i)) {
            record->queriedMask.fetch_or(1u << i);
            return GR_RESULT_SUCCESS;
        }
    }
    ReportMessage(GR_DBG_MSG_WARNING, GR_VALIDATION_LEVEL_0, nullptr, 530, "Extension \"%s\" is unsupported.",
                  pExtName);
    return GR_RESULT_UNSUPPORTED;
}

GR_RESULT GetGpuPairCompatibilityEntry(GR_PHYSICAL_GPU gpu0, GR_PHYSICAL_GPU gpu1, void* pInfo) {
    if (gpu0 == nullptr || gpu1 == nullptr) {
        return GR_RESULT_ERROR_INVALID_HANDLE;
    }
    if (pInfo == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    uint32_t word = 0;
    std::memcpy(pInfo, &word, sizeof word);
    uint32_t flags = 0;
    const Platform::Result r = PhysicalGpu::FromHandle(gpu0)->platformDevice->GetMultiGpuCompatibility(
        PhysicalGpu::FromHandle(gpu1)->platformDevice, &flags);
    const GR_RESULT result = ConvertPlatformResult(r);
    if (result == GR_RESULT_SUCCESS) {
        word = flags & 0x7Fu;
        std::memcpy(pInfo, &word, sizeof word);
    }
    return result;
}

const void* const kInstanceTable[GR_INSTANCE_SLOT_COUNT] = {
    reinterpret_cast<const void*>(&GetGpuInfoEntry),
    reinterpret_cast<const void*>(&GetExtensionSupportEntry),
    reinterpret_cast<const void*>(&CreateDevice),
    reinterpret_cast<const void*>(&GetGpuPairCompatibilityEntry),
};

bool PlatformBringsOwnAllocator(const GR_APPLICATION_INFO* appInfo) {
    return appInfo != nullptr && appInfo->pEngineName != nullptr && appInfo->pEngineName[0] != '\0' &&
           HashName(appInfo->pEngineName) == kOwnAllocatorEngineHash &&
           appInfo->engineVersion >= kOwnAllocatorEngineVersion;
}

void DestroyDriver(Driver* driver) {
    driver->~Driver();
    HostFree(driver);
}

} // namespace

void RegisterLayers() {
    static std::once_flag once;
    // Each platform registers the generation devices itself when it is
    // made.
    std::call_once(once, [] {
        Wddm::RegisterPlatform();
        Platform::RegisterNullPlatform();
    });
}

const void* const* InstanceTable() { return kInstanceTable; }

GR_RESULT IcdInit(const GR_APPLICATION_INFO* pAppInfo, const GR_HOST_CALLBACKS* pCallbacks,
                  GR_UINT32* pInterfaceVersion, const void* const** ppInstanceTable, GR_UINT32* pGpuCount,
                  GR_PHYSICAL_GPU* pGpus) {
    if (Driver::Instance() != nullptr) {
        return GR_RESULT_ERROR_ALREADY_INITIALIZED;
    }
    if (pInterfaceVersion == nullptr || ppInstanceTable == nullptr || pGpuCount == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    RegisterLayers();

    // A null GPU choice the driver cannot read stops it: running on the
    // hardware instead would hide the mistake.
    const NullGpuChoice nullGpus = ReadNullGpuChoice();
    if (nullGpus.set && !nullGpus.valid) {
        if (pCallbacks != nullptr && pCallbacks->pfnMessage != nullptr) {
            InstallHostCallbacks(GR_HOST_CALLBACKS{pCallbacks->pfnMessage, nullptr, nullptr});
            GR_REPORT_ERROR(nullptr, 0, "%s holds \"%s\"; a null GPU selector is 0 to 15 or 17.", NullGpuVariable,
                            std::getenv(NullGpuVariable));
            ResetHostCallbacks();
        }
        return ConvertPlatformResult(Platform::ErrorInitializationFailed);
    }

    // The host's allocator serves every block of the driver's life, those of
    // initialisation included, so each block is freed by the allocator that
    // made it. Messages start once initialisation has succeeded.
    const bool hostAllocates =
        pCallbacks != nullptr && pCallbacks->pfnAlloc != nullptr && pCallbacks->pfnFree != nullptr;
    if (hostAllocates) {
        InstallHostCallbacks(GR_HOST_CALLBACKS{nullptr, pCallbacks->pfnAlloc, pCallbacks->pfnFree});
    }
    const Platform::AllocCallbacks* platformCallbacks = nullptr;
    if (!PlatformBringsOwnAllocator(pAppInfo) && hostAllocates) {
        platformCallbacks = &PlatformAdapterCallbacks();
    }

    void* block = HostAlloc(sizeof(Driver), 8, GR_ALLOC_TYPE_INTERNAL);
    if (block == nullptr) {
        ResetHostCallbacks();
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    Driver* driver = new (block) Driver();
    const GR_RESULT result = driver->GlobalInit(pAppInfo, platformCallbacks, nullGpus);
    if (result != GR_RESULT_SUCCESS) {
        // Nothing of the failed attempt stays, so a later call can try again.
        DestroyDriver(driver);
        ResetHostCallbacks();
        return result;
    }

    *pInterfaceVersion = GR_API_VERSION;
    *ppInstanceTable = kInstanceTable;
    uint32_t exposed = 0;
    for (uint32_t i = 0; i < driver->GpuCount(); ++i) {
        driver->Gpu(i)->queriedMask.store(0);
        if (driver->IsExposed(i)) {
            if (pGpus != nullptr) {
                pGpus[exposed] = driver->Gpu(i)->Handle();
            }
            ++exposed;
        }
    }
    *pGpuCount = exposed;
    if (pCallbacks != nullptr) {
        InstallHostCallbacks(*pCallbacks);
    }
    Driver::SetInstance(driver);
    return GR_RESULT_SUCCESS;
}

GR_RESULT IcdSetCallbackProcs(void*, void*, const void*) {
    // The presentation path that takes these procedures is not built yet.
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT IcdPresentBuffers(const void*) {
    // A byte answer of 0: nothing was presented.
    return 0;
}

int DllMain(void*, uint32_t reason, void* reserved) {
    // A detach at process end (reserved set) tears nothing down: the
    // process's memory and kernel objects go with it, and the objects a
    // teardown would call into may have been destroyed already.
    if (reason == kProcessDetach && reserved == nullptr) {
        if (Driver* driver = Driver::Instance()) {
            Driver::SetInstance(nullptr);
            // Torn down while the allocator that made its blocks is in place.
            DestroyDriver(driver);
        }
        ResetHostCallbacks();
    }
    return 1;
}

} // namespace Gr

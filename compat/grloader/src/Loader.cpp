// The graphics API's loader: loads the driver by name through the Windows
// layer, initialises it, and serves the instance functions; the per-object
// functions are the trampolines of Trampolines.S.
#include "gr/GrLoader.h"

#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

using PFN_DllMain = int (*)(HINSTANCE instance, uint32_t reason, void* reserved);
constexpr uint32_t kProcessDetach = 0;

struct LoadedDriver {
    HMODULE module = nullptr;
    PFN_IcdInit icdInit = nullptr;
    PFN_IcdSetCallbackProcs setCallbackProcs = nullptr;
    PFN_IcdPresentBuffers presentBuffers = nullptr;
    PFN_DllMain dllMain = nullptr;
    GR_UINT32 interfaceVersion = 0;
};

std::mutex g_lock;
LoadedDriver g_driver;
// Read by every instance function without the lock: written once by a
// successful initialisation, cleared by shutdown.
std::atomic<const void* const*> g_instanceTable{nullptr};
std::atomic<GR_DBG_MSG_CALLBACK> g_hostMessage{nullptr};

std::mutex g_messageLock;
std::vector<GR_LOADER_MESSAGE> g_messages;

void RecordMessage(GR_ENUM severity, GR_ENUM validationLevel, GR_BASE_OBJECT srcObject, GR_UINT64 location,
                   GR_ENUM msgCode, const GR_CHAR* pMsg) {
    GR_LOADER_MESSAGE m{};
    m.severity = severity;
    m.validationLevel = validationLevel;
    m.srcObject = srcObject;
    m.location = location;
    m.msgCode = msgCode;
    if (pMsg != nullptr) {
        std::strncpy(m.text, pMsg, sizeof(m.text) - 1);
    }
    {
        std::lock_guard guard(g_messageLock);
        g_messages.push_back(m);
    }
    if (GR_DBG_MSG_CALLBACK host = g_hostMessage.load()) {
        host(severity, validationLevel, srcObject, location, msgCode, pMsg);
    }
}

template <typename F> F Resolve(HMODULE module, const char* name) {
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::u16string Wide(const char* s) { return std::u16string(s, s + std::strlen(s)); }

// Unloads a driver that failed to initialise or is being shut down; the lock
// is held.
void ReleaseDriver() {
    if (g_driver.module != nullptr) {
        FreeLibrary(g_driver.module);
    }
    g_driver = LoadedDriver{};
    g_instanceTable.store(nullptr);
}

template <typename F> F InstanceEntry(GR_UINT32 slot) {
    const void* const* table = g_instanceTable.load();
    return table == nullptr ? nullptr : reinterpret_cast<F>(const_cast<void*>(table[slot]));
}

// As on Windows, the detach at process end says so through its third
// argument: the driver then leaves its objects to the process's end. By now
// the process's other static objects (the kernel interface among them) may
// already be gone, so tearing down would reach freed memory.
void* const kProcessEnding = reinterpret_cast<void*>(1);

// Runs at unload of the loader, as the loader's own process detach. The
// library stays mapped: the process is ending.
struct DetachAtExit {
    ~DetachAtExit() {
        std::lock_guard guard(g_lock);
        if (g_driver.dllMain != nullptr) {
            g_driver.dllMain(reinterpret_cast<HINSTANCE>(g_driver.module), kProcessDetach, kProcessEnding);
        }
        g_driver = LoadedDriver{};
        g_instanceTable.store(nullptr);
        g_hostMessage.store(nullptr);
    }
} g_detachAtExit;

} // namespace

extern "C" {

GR_RESULT grLoaderInitDriver(const char* libraryName, const GR_APPLICATION_INFO* pAppInfo,
                             const GR_HOST_CALLBACKS* pCallbacks, GR_UINT32* pGpuCount, GR_PHYSICAL_GPU* pGpus) {
    if (libraryName == nullptr || pGpuCount == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    std::lock_guard guard(g_lock);
    if (g_driver.module == nullptr) {
        const std::u16string wide = Wide(libraryName);
        HMODULE module = LoadLibraryW(reinterpret_cast<LPCWSTR>(wide.c_str()));
        if (module == nullptr) {
            return GR_RESULT_ERROR_UNAVAILABLE;
        }
        g_driver.module = module;
        g_driver.icdInit = Resolve<PFN_IcdInit>(module, "IcdInit");
        g_driver.setCallbackProcs = Resolve<PFN_IcdSetCallbackProcs>(module, "IcdSetCallbackProcs");
        g_driver.presentBuffers = Resolve<PFN_IcdPresentBuffers>(module, "IcdPresentBuffers");
        g_driver.dllMain = Resolve<PFN_DllMain>(module, "DllMain");
        if (g_driver.icdInit == nullptr || g_driver.setCallbackProcs == nullptr || g_driver.presentBuffers == nullptr ||
            g_driver.dllMain == nullptr) {
            ReleaseDriver();
            return GR_RESULT_ERROR_UNAVAILABLE;
        }
    }
    GR_HOST_CALLBACKS callbacks{};
    if (pCallbacks != nullptr) {
        callbacks = *pCallbacks;
    }
    g_hostMessage.store(callbacks.pfnMessage);
    callbacks.pfnMessage = &RecordMessage;

    GR_UINT32 version = 0;
    const void* const* table = nullptr;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
    GR_UINT32 count = 0;
    const GR_RESULT result = g_driver.icdInit(pAppInfo, &callbacks, &version, &table, &count, gpus);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    // The driver writes at most its sixteen records; never trust more.
    if (count > GR_MAX_PHYSICAL_GPUS) {
        count = GR_MAX_PHYSICAL_GPUS;
    }
    g_driver.interfaceVersion = version;
    g_instanceTable.store(table);
    *pGpuCount = count;
    if (pGpus != nullptr) {
        std::memcpy(pGpus, gpus, count * sizeof(GR_PHYSICAL_GPU));
    }
    return result;
}

GR_RESULT grLoaderInit(const GR_APPLICATION_INFO* pAppInfo, const GR_HOST_CALLBACKS* pCallbacks, GR_UINT32* pGpuCount,
                       GR_PHYSICAL_GPU* pGpus) {
    return grLoaderInitDriver("qvxbrovel64.dll", pAppInfo, pCallbacks, pGpuCount, pGpus);
}

GR_UINT32 grLoaderInterfaceVersion(void) {
    std::lock_guard guard(g_lock);
    return g_driver.interfaceVersion;
}

void grLoaderShutdown(void) {
    std::lock_guard guard(g_lock);
    if (g_driver.dllMain != nullptr) {
        g_driver.dllMain(reinterpret_cast<HINSTANCE>(g_driver.module), kProcessDetach, nullptr);
    }
    ReleaseDriver();
    g_hostMessage.store(nullptr);
}

GR_RESULT grLoaderSetCallbackProcs(void* pHandleWord, const void* pProcs) {
    std::lock_guard guard(g_lock);
    if (g_driver.setCallbackProcs == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    return g_driver.setCallbackProcs(pHandleWord, nullptr, pProcs);
}

GR_RESULT grLoaderPresentBuffers(const void* pPresentRecord) {
    std::lock_guard guard(g_lock);
    if (g_driver.presentBuffers == nullptr) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    return g_driver.presentBuffers(pPresentRecord);
}

GR_UINT32 grLoaderMessageCount(void) {
    std::lock_guard guard(g_messageLock);
    return static_cast<GR_UINT32>(g_messages.size());
}

GR_BOOL grLoaderGetMessage(GR_UINT32 index, GR_LOADER_MESSAGE* pMessage) {
    std::lock_guard guard(g_messageLock);
    if (pMessage == nullptr || index >= g_messages.size()) {
        return 0;
    }
    *pMessage = g_messages[index];
    return 1;
}

void grLoaderClearMessages(void) {
    std::lock_guard guard(g_messageLock);
    g_messages.clear();
}

// The instance functions. Before initialisation there is no table to call.
GR_RESULT grGetGpuInfo(GR_PHYSICAL_GPU gpu, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData) {
    auto f = InstanceEntry<PFN_grGetGpuInfo>(0);
    return f == nullptr ? GR_RESULT_ERROR_UNAVAILABLE : f(gpu, infoType, pDataSize, pData);
}

GR_RESULT grGetExtensionSupport(GR_PHYSICAL_GPU gpu, const GR_CHAR* pExtName) {
    auto f = InstanceEntry<PFN_grGetExtensionSupport>(1);
    return f == nullptr ? GR_RESULT_ERROR_UNAVAILABLE : f(gpu, pExtName);
}

GR_RESULT grCreateDevice(GR_PHYSICAL_GPU gpu, const GR_DEVICE_CREATE_INFO* pCreateInfo, GR_DEVICE* pDevice) {
    auto f = InstanceEntry<PFN_grCreateDeviceEntry>(2);
    // The context word is the loader's own; the device keeps it for the
    // presentation path.
    return f == nullptr ? GR_RESULT_ERROR_UNAVAILABLE
                        : f(reinterpret_cast<void*>(&g_driver), gpu, 0, pCreateInfo, pDevice);
}

GR_RESULT grGetGpuPairCompatibility(GR_PHYSICAL_GPU gpu0, GR_PHYSICAL_GPU gpu1, void* pInfo) {
    auto f = InstanceEntry<PFN_grGetGpuPairCompatibility>(3);
    return f == nullptr ? GR_RESULT_ERROR_UNAVAILABLE : f(gpu0, gpu1, pInfo);
}

} // extern "C"

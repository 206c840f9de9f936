#pragma once
// The Windows platform object: the process's one road to the kernel-mode
// graphics driver. It loads the kernel thunks, owns the DirectDraw
// exclusive-mode mutexes and the loader's presentation procedures, and finds
// the adapters.
#include "core/Platform.h"
#include "wddm/KernelThunks.h"

#include <cstdint>
#include <d3dkmthk.h>
#include <windows.h>

namespace Platform {
class Device;
}

namespace Wddm {

struct ScreenGpuInfo;

class Adapter;

// What opening a shared resource by its global handle yields. The buffer
// holds everything the kernel returned and is the caller's to release
// through the platform's callbacks.
struct OpenedResource {
    uint32_t hResource;
    uint32_t allocationCount;
    const uint8_t* resourcePrivateData;
    uint32_t resourcePrivateDataSize;
    const uint8_t* runtimeData;
    uint32_t runtimeDataSize;
    // Entries of 24 bytes: allocation handle, private data pointer and size.
    const uint8_t* allocations;
};

// True when the registry switch asks for the emulation thunk library and the
// emulation process runs; any failure gives false.
bool IsThunkEmulationEnabled();
// True when a process of the exact executable name "radiz2.exe" runs; a
// failed walk gives false.
bool IsRadizProcessRunning();
// True when the system is Windows 6.minor or later.
bool IsWindowsVersionAtLeast(uint32_t minor);
// Opens the named mutex, or creates it not owned; 0 with the handle, else -1.
::Platform::Result OpenOrCreateNamedMutex(const char* name, HANDLE* mutex);

class Platform : public ::Platform::Platform {
public:
    Platform(const ::Platform::AllocCallbacks& callbacks, const ::Platform::PlatformCreateInfo& createInfo,
             bool defaultCallbacks);
    ~Platform() override;

    void Destroy() override;
    // Screens (PlatformScreens.cpp): one object per active display path.
    size_t GetScreenObjectSize() const override;
    ::Platform::Result ReservedControl() override { return ::Platform::Unsupported; }
    ::Platform::Result SendScreenControl(const ::Platform::ScreenControlRequest* request) override;
    ::Platform::Result InitOs() override { return InitOsServices(); }
    ::Platform::Result ReQueryDevices() override { return EnumerateAdapters(); }
    ::Platform::Result ReQueryScreens(uint32_t* count, void** storage, void** screens) override;
    // Counts the active paths driven by GPU gpuFilter (any when negative)
    // and, with both arrays, makes a screen of each in storage[i] into
    // screens[i]; a failure unmakes them all.
    ::Platform::Result EnumerateScreens(uint32_t* count, int32_t gpuFilter, void* storage[], void* screens[]);
    // The adapter of a display path's LUID (none: another maker's adapter)
    // and the GPUs that drive and may present to it.
    ::Platform::Result FindAdapterForPath(uint64_t adapterLuid, ScreenGpuInfo* out);

private:
    ::Platform::Result MakeScreens(const DISPLAYCONFIG_PATH_INFO* paths, uint32_t pathCount, int32_t gpuFilter,
                                   void* storage[], void* screens[], uint32_t* count);

public:
    bool OsSwitchA() const override { return UseEmulationThunks(); }
    bool OsSwitchB() const override { return gdiPresentMode_; }

    // Start-up of the operating system's share: thunks, window-manager
    // entries, exclusive-mode mutexes. The platform's own initialisation
    // runs it first, then finds the GPUs.
    ::Platform::Result InitOsServices();
    ::Platform::Result LoadKernelThunks();
    ::Platform::Result LoadDwmEntries();

    // Opens every adapter of the display adapters' device-interface class
    // except the system's basic render adapter.
    ::Platform::Result EnumerateAdapters();
    // Opens and accepts or silently skips one adapter.
    ::Platform::Result OpenAdapter(const WCHAR* path);
    // Makes the device of one GPU; a null device with result 0 means the chip
    // is not served.
    virtual ::Platform::Result CreateDevice(Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex,
                                            uint32_t screenCount, const uint8_t* block1, const uint8_t* block2,
                                            ::Platform::Device** device);
    ::Platform::Result AppendDevice(::Platform::Device* device) { return AddDevice(device); }

    // Desktop composition: always on from Windows 8, else the window
    // manager's answer.
    bool IsCompositionEnabled() const;
    // Reports an update drawn into a window's redirection surface: 0, or -1
    // when the window manager refuses it.
    ::Platform::Result NotifyDwmSurfaceUpdate(HWND window, uint64_t updateValue, const RECT* rect) const;
    // The shared redirection surface of a window: 0 with the share handle and
    // the update value, else -1.
    ::Platform::Result GetDwmRedirectionSurface(uint64_t adapterLuid, HWND window, bool flag16, bool flag1,
                                                uint32_t* word, HANDLE* shareHandle, uint64_t* updateValue) const;
    // The operating system's driver model is 2.2 or later for this adapter.
    bool SupportsDriverModel22(const Adapter& adapter) const;

    // Sets a display mode, giving the display the private format it asks
    // for (at most 11 times) or interlaced scan-out when it takes no other.
    ::Platform::Result SetDisplayModeWithRetry(D3DKMT_SETDISPLAYMODE* mode, uint32_t vidPnSourceId) const;

    // Opens the resource behind a global share handle on the kernel device:
    // the kernel's status, mapped; 0 with no buffer when no memory could be
    // had. With a pair, two values of the runtime data (the share handles of
    // the resource's keyed mutex and fence) are read where it holds them.
    ::Platform::Result OpenSharedResource(uint32_t kernelDevice, uint32_t globalShare, OpenedResource* record,
                                          void** buffer, uint32_t* pair) const;

    // The two mutexes that serialise full-screen ownership across processes
    // (Init opens them).
    ::Platform::Result OpenExclusiveModeMutexes();
    bool AcquireExclusiveMode();
    void ReleaseExclusiveMode();

    void SetLoaderPresentProc(void* proc) { loaderPresentProc_ = proc; }
    void SetLoaderPresentBuffersProc(void* proc) { loaderPresentBuffersProc_ = proc; }
    void* GetLoaderPresentProc() const { return loaderPresentProc_; }
    void* GetLoaderPresentBuffersProc() const { return loaderPresentBuffersProc_; }

    virtual bool UseEmulationThunks() const { return useEmulationThunks_; }
    const KernelThunks& Thunks() const { return thunks_; }
    uint32_t RecordTag() const { return recordTag_; }
    uint32_t AdapterCount() const { return adapterCount_; }
    Adapter* GetAdapter(uint32_t index) const { return index < adapterCount_ ? adapters_[index] : nullptr; }
    bool RemoteDesktop() const { return remoteDesktop_; }

    static const ::Platform::PlatformFactory kFactory;

private:
    void DestroyAdapters();

    Adapter* adapters_[16] = {};
    uint32_t adapterCount_ = 0;
    bool remoteDesktop_ = false;
    bool useEmulationThunks_ = false;
    bool gdiPresentMode_ = false;
    HMODULE thunkLibrary_ = nullptr;
    uint32_t recordTag_ = 7;
    HANDLE checkExclMutex_ = nullptr;
    HANDLE exclMutex_ = nullptr;
    uint32_t exclHoldCount_ = 0;
    bool exclReleaseFailed_ = false;
    HMODULE dwmLibrary_ = nullptr;
    KernelThunks thunks_ = {};
    FARPROC dwmIsCompositionEnabled_ = nullptr;
    FARPROC dwmEntry100_ = nullptr;
    FARPROC dwmEntry101_ = nullptr;
    void* loaderPresentProc_ = nullptr;
    void* loaderPresentBuffersProc_ = nullptr;
};

// Registers the Windows platform with the platform core.
void RegisterPlatform();

} // namespace Wddm

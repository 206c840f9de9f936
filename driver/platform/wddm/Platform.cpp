#include "wddm/Platform.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "d3dkmthk.h"
#include "wddm/Adapter.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/DeviceWddm2.h"

#include <new>
#include <string>

namespace Wddm {

using ::Platform::Result;

namespace {

constexpr uint32_t kBasicRenderDevicePathLength = 11;

bool ContainsBasicRender(const WCHAR* path) {
    static const char16_t kText[] = u"basicrender";
    for (const WCHAR* p = path; *p != 0; ++p) {
        uint32_t i = 0;
        while (i < kBasicRenderDevicePathLength && p[i] == kText[i]) {
            ++i;
        }
        if (i == kBasicRenderDevicePathLength) {
            return true;
        }
    }
    return false;
}

} // namespace

bool IsThunkEmulationEnabled() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\RadizSettings", 0,
                      KEY_READ | KEY_WOW64_64KEY, &key) != ERROR_SUCCESS) {
        return false;
    }
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof value;
    const LSTATUS status =
        RegQueryValueExW(key, u"EnableOGLEmulation2", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value || value == 0) {
        return false;
    }
    // The emulation also needs its process ("radiz2.exe") running. The
    // Windows layer has no process snapshot to look for it, which counts as
    // a failed walk: false.
    return false;
}

bool IsWindowsVersionAtLeast(uint32_t minor) {
    // The simulated machine runs Windows 10, later than every 6.x release.
    (void)minor;
    return true;
}

Result OpenOrCreateNamedMutex(const char* name, HANDLE* mutex) {
    std::u16string wide;
    for (const char* p = name; *p != 0; ++p) {
        wide.push_back(static_cast<char16_t>(*p));
    }
    HANDLE h = OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, TRUE, wide.c_str());
    if (h == nullptr) {
        // The Windows layer keeps no access lists: a mutex it creates is
        // open to every process of the session, as a null list would make it.
        SECURITY_ATTRIBUTES sa = {};
        sa.nLength = sizeof sa;
        sa.bInheritHandle = TRUE;
        h = CreateMutexW(&sa, FALSE, wide.c_str());
    }
    if (h == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    *mutex = h;
    return ::Platform::Success;
}

const ::Platform::PlatformFactory Platform::kFactory = {
    sizeof(Platform),
    [](void* placement, const ::Platform::AllocCallbacks& callbacks, const ::Platform::PlatformCreateInfo& info,
       bool defaults) -> ::Platform::Platform* { return new (placement) Platform(callbacks, info, defaults); }};

void RegisterPlatform() { ::Platform::RegisterPlatformFactory(false, &Platform::kFactory); }

Platform::Platform(const ::Platform::AllocCallbacks& callbacks, const ::Platform::PlatformCreateInfo& createInfo,
                   bool defaultCallbacks)
    : ::Platform::Platform(callbacks, createInfo, defaultCallbacks) {}

Platform::~Platform() {
    DestroyAdapters();
    if (checkExclMutex_ != nullptr) {
        CloseHandle(checkExclMutex_);
    }
    if (exclMutex_ != nullptr) {
        CloseHandle(exclMutex_);
    }
    thunkLibrary_ = nullptr;
}

void Platform::Destroy() {
    DestroyDevices();
    this->~Platform();
}

void Platform::DestroyAdapters() {
    // Devices use their adapter's kernel device: they go first.
    DestroyDevices();
    for (uint32_t i = 0; i < adapterCount_; ++i) {
        adapters_[i]->~Adapter();
        ::Platform::Release(GetAllocCallbacks(), adapters_[i]);
        adapters_[i] = nullptr;
    }
    adapterCount_ = 0;
}

Result Platform::SendScreenControl(const ::Platform::ScreenControlRequest*) { return ::Platform::Unsupported; }

Result Platform::ReQueryScreens(uint32_t* count, void**, void**) {
    // Screens are not listed by this layer yet.
    if (count != nullptr) {
        *count = 0;
    }
    return ::Platform::Unsupported;
}

Result Platform::Init() {
    if (!IsWindowsVersionAtLeast(1)) {
        return ::Platform::ErrorInitializationFailed;
    }
    Result result = LoadKernelThunks();
    if (result == ::Platform::Success) {
        result = LoadDwmEntries();
    }
    if (result == ::Platform::Success) {
        result = OpenOrCreateNamedMutex("Local\\__DDrawCheckExclMode__", &checkExclMutex_);
    }
    if (result == ::Platform::Success) {
        result = OpenOrCreateNamedMutex("Local\\__DDrawExclMode__", &exclMutex_);
    }
    return result;
}

Result Platform::LoadKernelThunks() {
    useEmulationThunks_ = IsThunkEmulationEnabled();
    thunkLibrary_ = LoadLibraryA(UseEmulationThunks() ? "vkqzelvo2.dll" : "gdi32.dll");
    if (thunkLibrary_ == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    bool missing = false;
    for (uint32_t i = 0; i < KernelThunkCount; ++i) {
        thunks_.entries[i] = reinterpret_cast<KernelThunk>(reinterpret_cast<void*>(GetProcAddress(thunkLibrary_, KernelThunkName(i))));
        missing = missing || (thunks_.entries[i] == nullptr && IsKernelThunkRequired(i));
    }
    return missing ? ::Platform::ErrorInitializationFailed : ::Platform::Success;
}

Result Platform::LoadDwmEntries() {
    dwmLibrary_ = LoadLibraryA("dwmapi.dll");
    if (dwmLibrary_ == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    dwmIsCompositionEnabled_ = GetProcAddress(dwmLibrary_, "DwmIsCompositionEnabled");
    dwmEntry100_ = GetProcAddress(dwmLibrary_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(100)));
    dwmEntry101_ = GetProcAddress(dwmLibrary_, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(101)));
    return dwmIsCompositionEnabled_ != nullptr && dwmEntry100_ != nullptr && dwmEntry101_ != nullptr
               ? ::Platform::Success
               : ::Platform::ErrorInitializationFailed;
}

Result Platform::EnumerateAdapters() {
    DestroyAdapters();
    // The device-interface enumeration of the display adapter class is not
    // part of the Windows layer; without it no adapter can be found.
    return ::Platform::ErrorInitializationFailed;
}

Result Platform::OpenAdapters(const WCHAR* const* paths, uint32_t count) {
    DestroyAdapters();
    Result last = ::Platform::Success;
    for (uint32_t i = 0; i < count; ++i) {
        if (paths[i] == nullptr) {
            last = ::Platform::ErrorInitializationFailed;
        } else if (!ContainsBasicRender(paths[i])) {
            last = OpenAdapter(paths[i]);
        }
    }
    return adapterCount_ > 0 ? ::Platform::Success : last;
}

Result Platform::OpenAdapter(const WCHAR* path) {
    D3DKMT_OPENADAPTERFROMDEVICENAME open = {path, 0, {}};
    const NTSTATUS openStatus = thunks_.Call(Thunk::OpenAdapterFromDeviceName, &open);
    if (openStatus != 0) {
        const Result mapped = ::Platform::MapKernelStatus(static_cast<uint32_t>(openStatus));
        return mapped == ::Platform::ErrorUnknown && IsThunkEmulationEnabled() ? ::Platform::Success : mapped;
    }
    D3DKMT_CLOSEADAPTER close = {open.hAdapter};
    // The platform holds a fixed number of adapter records; a further
    // adapter is left closed rather than written past the array.
    if (adapterCount_ >= MaxAdapters) {
        thunks_.Call(Thunk::CloseAdapter, &close);
        return ::Platform::Success;
    }
    AdapterInfoHeader header = {};
    D3DKMT_QUERYADAPTERINFO query = {open.hAdapter, KMTQAITYPE_UMDRIVERPRIVATE, header.bytes, AdapterInfoHeaderSize};
    if (thunks_.Call(Thunk::QueryAdapterInfo, &query) != 0 || !header.ChecksumValid()) {
        thunks_.Call(Thunk::CloseAdapter, &close);
        return ::Platform::Success;
    }
    void* memory = ::Platform::Allocate(GetAllocCallbacks(), sizeof(Adapter), 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        thunks_.Call(Thunk::CloseAdapter, &close);
        return ::Platform::Success;
    }
    const uint64_t luid = (static_cast<uint64_t>(static_cast<uint32_t>(open.AdapterLuid.HighPart)) << 32) |
                          open.AdapterLuid.LowPart;
    auto* adapter = new (memory) Adapter(this, header, luid, open.hAdapter);
    Result result = adapter->RegisterTrimNotification();
    if (result == ::Platform::Success) {
        uint32_t count = GetDeviceCount();
        ::Platform::Device* devices[::Platform::MaxDevices] = {};
        for (uint32_t i = 0; i < count; ++i) {
            devices[i] = GetDevice(i);
        }
        result = adapter->Init(devices, count, (GetFlags() & (1u << 2)) != 0);
    }
    if (result != ::Platform::Success) {
        adapter->~Adapter();
        ::Platform::Release(GetAllocCallbacks(), memory);
        thunks_.Call(Thunk::CloseAdapter, &close);
        return result;
    }
    adapters_[adapterCount_++] = adapter;
    return ::Platform::Success;
}

Result Platform::CreateDevice(Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex, uint32_t screenCount,
                              const uint8_t* block1, const uint8_t* block2, ::Platform::Device** device) {
    *device = nullptr;
    GfxLevelInfo levels = {};
    if (!DetermineGfxLevel(ReadAt<uint32_t>(block2, GpuBlock2::FamilyId), ReadAt<uint32_t>(block2, GpuBlock2::RevisionId),
                           ReadAt<uint32_t>(block1, GpuBlock1::IpVersion), &levels)) {
        // A chip of no family this driver serves: no device, and no failure.
        return ::Platform::Success;
    }
    const bool gpuVa = (block1[GpuBlock1::VariantByte] & 0x80) != 0;
    const size_t variantSize = gpuVa ? sizeof(DeviceWddm2) : sizeof(DeviceWddm1);
    const ::Platform::GfxIpFactory* gfx = ::Platform::GfxIpFactoryForLevel(levels.gfxLevel);
    const ::Platform::DmaIpFactory* dma = ::Platform::DmaIpFactoryForLevel(levels.dmaLevel);
    const size_t total = variantSize + (gfx != nullptr ? gfx->gfxDeviceSize : 0) + (dma != nullptr ? dma->objectSize : 0);
    void* memory = ::Platform::Allocate(GetAllocCallbacks(), total, 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    Device* made = gpuVa ? static_cast<Device*>(new (memory) DeviceWddm2(this, adapter, deviceIndex, gpuIndex,
                                                                         screenCount, block1, block2, variantSize))
                         : static_cast<Device*>(new (memory) DeviceWddm1(this, adapter, deviceIndex, gpuIndex,
                                                                         screenCount, block1, block2, variantSize));
    Result result = made->InitOsObjects();
    if (result == ::Platform::Success) {
        result = made->Init(levels);
    }
    if (result != ::Platform::Success) {
        made->~Device();
        ::Platform::Release(GetAllocCallbacks(), memory);
        return result;
    }
    *device = made;
    return ::Platform::Success;
}

bool Platform::AcquireExclusiveMode() {
    if (checkExclMutex_ == nullptr || exclMutex_ == nullptr) {
        return false;
    }
    WaitForSingleObject(checkExclMutex_, INFINITE);
    bool held = exclHoldCount_ > 0 || exclReleaseFailed_;
    if (exclHoldCount_ == 0 && !exclReleaseFailed_) {
        const DWORD w = WaitForSingleObject(exclMutex_, 0);
        held = w == WAIT_OBJECT_0 || w == WAIT_ABANDONED;
    }
    if (held) {
        exclReleaseFailed_ = false;
        ++exclHoldCount_;
    }
    ReleaseMutex(checkExclMutex_);
    return held;
}

void Platform::ReleaseExclusiveMode() {
    if (checkExclMutex_ == nullptr || exclMutex_ == nullptr) {
        return;
    }
    WaitForSingleObject(checkExclMutex_, INFINITE);
    if (exclHoldCount_ > 0 && --exclHoldCount_ == 0) {
        exclReleaseFailed_ = !ReleaseMutex(exclMutex_);
    }
    ReleaseMutex(checkExclMutex_);
}

} // namespace Wddm

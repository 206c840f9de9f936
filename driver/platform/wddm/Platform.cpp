#include "wddm/Platform.h"

#include "gfxip/GenerationDevices.h"
#include "newest/HardwareLayer.h"

#include "core/AllocCallbacks.h"
#include "core/KernelStatus.h"
#include "d3dkmthk.h"
#include "wddm/Adapter.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/DeviceWddm2.h"

#include <cstddef>
#include <new>
#include <string>
#include <string_view>

namespace Wddm {

using ::Platform::Result;

namespace {

constexpr uint32_t kBasicRenderDevicePathLength = 11;
constexpr size_t kInterfaceDetailSize = 268;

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
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vkq Technologies\\RadizSettings", 0, KEY_READ | KEY_WOW64_64KEY,
                      &key) != ERROR_SUCCESS) {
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
    return IsRadizProcessRunning();
}

bool IsRadizProcessRunning() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE || snapshot == nullptr) {
        return false;
    }
    static const char16_t kName[] = u"radiz2.exe";
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !found; more = Process32NextW(snapshot, &entry)) {
        entry.szExeFile[MAX_PATH - 1] = 0;
        found = std::u16string_view(entry.szExeFile) == kName;
    }
    CloseHandle(snapshot);
    return found;
}

bool IsWindowsVersionAtLeast(uint32_t minor) {
    OSVERSIONINFOEXW version = {};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 6;
    version.dwMinorVersion = minor;
    version.wServicePackMajor = 0;
    ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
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
    : ::Platform::Platform(callbacks, createInfo, defaultCallbacks) {
    // Every device this platform creates is served by the driver's own
    // generation devices, whose sizes CreateDevice reserves, with the
    // settings of the newest generation's hardware layer.
    GfxIp::RegisterGenerationDevices();
    Ardo4::RegisterHardwareLayer();
}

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

Result Platform::InitOsServices() {
    if (!IsWindowsVersionAtLeast(1)) {
        return ::Platform::ErrorInitializationFailed;
    }
    Result result = LoadKernelThunks();
    if (result == ::Platform::Success) {
        result = LoadDwmEntries();
    }
    return result == ::Platform::Success ? OpenExclusiveModeMutexes() : result;
}

Result Platform::OpenExclusiveModeMutexes() {
    Result result = OpenOrCreateNamedMutex("Local\\__DDrawCheckExclMode__", &checkExclMutex_);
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
        thunks_.entries[i] =
            reinterpret_cast<KernelThunk>(reinterpret_cast<void*>(GetProcAddress(thunkLibrary_, KernelThunkName(i))));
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
    HDEVINFO set = SetupDiGetClassDevsA(&GUID_DISPLAY_DEVICE_ARRIVAL, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_PROFILE | DIGCF_DEVICEINTERFACE);
    if (set == INVALID_HANDLE_VALUE || set == nullptr) {
        return ::Platform::ErrorInitializationFailed;
    }
    Result last = ::Platform::Success;
    SP_DEVICE_INTERFACE_DATA data = {};
    data.cbSize = sizeof data;
    for (DWORD index = 0; SetupDiEnumDeviceInterfaces(set, nullptr, &GUID_DISPLAY_DEVICE_ARRIVAL, index, &data);
         ++index) {
        // The detail record with room for a path of 132 characters.
        alignas(8) uint8_t buffer[kInterfaceDetailSize] = {};
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer);
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        if (!SetupDiGetDeviceInterfaceDetailW(set, &data, detail, sizeof buffer, nullptr, nullptr)) {
            last = ::Platform::ErrorInitializationFailed;
            continue;
        }
        // A path that fills the buffer is cut, never read past its end.
        buffer[sizeof buffer - 2] = 0;
        buffer[sizeof buffer - 1] = 0;
        const WCHAR* path =
            reinterpret_cast<const WCHAR*>(buffer + offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_W, DevicePath));
        if (!ContainsBasicRender(path)) {
            last = OpenAdapter(path);
        }
    }
    SetupDiDestroyDeviceInfoList(set);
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
    const uint64_t luid =
        (static_cast<uint64_t>(static_cast<uint32_t>(open.AdapterLuid.HighPart)) << 32) | open.AdapterLuid.LowPart;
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
    if (!DetermineGfxLevel(ReadAt<uint32_t>(block2, GpuBlock2::FamilyId),
                           ReadAt<uint32_t>(block2, GpuBlock2::RevisionId),
                           ReadAt<uint32_t>(block1, GpuBlock1::IpVersion), &levels)) {
        // A chip of no family this driver serves: no device, and no failure.
        return ::Platform::Success;
    }
    const bool gpuVa = (block1[GpuBlock1::VariantByte] & 0x80) != 0;
    const size_t variantSize = gpuVa ? sizeof(DeviceWddm2) : sizeof(DeviceWddm1);
    const ::Platform::GfxIpFactory* gfx = ::Platform::GfxIpFactoryForLevel(levels.gfxLevel);
    const ::Platform::DmaIpFactory* dma = ::Platform::DmaIpFactoryForLevel(levels.dmaLevel);
    const size_t total =
        variantSize + (gfx != nullptr ? gfx->gfxDeviceSize : 0) + (dma != nullptr ? dma->objectSize : 0);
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

bool Platform::IsCompositionEnabled() const {
    if (IsWindowsVersionAtLeast(2)) {
        return true;
    }
    BOOL enabled = FALSE;
    const auto query = reinterpret_cast<HRESULT(WINAPI*)(BOOL*)>(reinterpret_cast<void*>(dwmIsCompositionEnabled_));
    return query != nullptr && query(&enabled) == S_OK && enabled != FALSE;
}

Result Platform::NotifyDwmSurfaceUpdate(HWND window, uint64_t updateValue, const RECT* rect) const {
    const auto update = reinterpret_cast<DwmUpdateRedirectionSurfaceProc>(reinterpret_cast<void*>(dwmEntry101_));
    if (update == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    return update(window, updateValue, nullptr, nullptr, rect) == S_OK ? ::Platform::Success : ::Platform::ErrorUnknown;
}

Result Platform::GetDwmRedirectionSurface(uint64_t adapterLuid, HWND window, bool flag16, bool flag1, uint32_t* word,
                                          HANDLE* shareHandle, uint64_t* updateValue) const {
    // The window manager's success for a window drawn through a GDI
    // redirection surface.
    constexpr HRESULT kGdiRedirected = 0x263005;
    const auto get = reinterpret_cast<DwmGetRedirectionSurfaceProc>(reinterpret_cast<void*>(dwmEntry100_));
    if (get == nullptr || word == nullptr || shareHandle == nullptr || updateValue == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    LUID luid = {};
    luid.LowPart = static_cast<DWORD>(adapterLuid);
    luid.HighPart = static_cast<LONG>(adapterLuid >> 32);
    const DWORD flags = (flag16 ? 16u : 0u) | (flag1 ? 1u : 0u);
    DWORD outWord = 0;
    ULONGLONG outValue = 0;
    const HRESULT hr = get(window, luid, nullptr, flags, &outWord, shareHandle, &outValue);
    *word = outWord;
    *updateValue = outValue;
    return (hr == S_OK || hr == kGdiRedirected) && outValue != 0 ? ::Platform::Success : ::Platform::ErrorUnknown;
}

bool Platform::SupportsDriverModel22(const Adapter& adapter) const {
    uint32_t version = 0;
    D3DKMT_QUERYADAPTERINFO query = {adapter.AdapterHandle(), KMTQAITYPE_DRIVER_MODEL_VERSION, &version,
                                     sizeof version};
    if (thunks_.Call(Thunk::QueryAdapterInfo, &query) != 0) {
        return false;
    }
    return version >= 2200 || (version >= 1200 && adapter.Header().DriverModelVersion() >= 0x2200);
}

Result Platform::SetDisplayModeWithRetry(D3DKMT_SETDISPLAYMODE* mode, uint32_t vidPnSourceId) const {
    constexpr uint32_t kFormatRetries = 11;
    constexpr uint32_t kStatusFormatNeeded = 0xC01E0355;
    constexpr uint32_t kStatusNotProgressive = 0xC01E0306;
    constexpr uint32_t kStatusNoDisplay = 0xC01E0005;
    const uint32_t first = static_cast<uint32_t>(thunks_.Call(Thunk::SetDisplayMode, mode));
    uint32_t status = first;
    for (uint32_t retry = 0; status == kStatusFormatNeeded && retry < kFormatRetries; ++retry) {
        D3DKMT_SETDISPLAYPRIVATEDRIVERFORMAT format = {mode->hDevice, vidPnSourceId,
                                                       mode->PrivateDriverFormatAttribute};
        thunks_.Call(Thunk::SetDisplayPrivateDriverFormat, &format);
        status = static_cast<uint32_t>(thunks_.Call(Thunk::SetDisplayMode, mode));
    }
    if (first == kStatusNotProgressive) {
        mode->ScanLineOrdering = 2; // interlaced, upper field first
        status = static_cast<uint32_t>(thunks_.Call(Thunk::SetDisplayMode, mode));
    }
    return status == kStatusNoDisplay ? -35 : ::Platform::MapKernelStatus(status);
}

Result Platform::OpenSharedResource(uint32_t kernelDevice, uint32_t globalShare, OpenedResource* record, void** buffer,
                                    uint32_t* pair) const {
    constexpr uint32_t kOpenEntrySize = 24;
    constexpr uint32_t kTotalSlack = 64;
    *buffer = nullptr;
    *record = {};
    D3DKMT_QUERYRESOURCEINFO info = {};
    info.hDevice = kernelDevice;
    info.hGlobalShare = globalShare;
    Result result = ::Platform::MapKernelStatus(static_cast<uint32_t>(thunks_.Call(Thunk::QueryResourceInfo, &info)));
    if (result != ::Platform::Success) {
        return result;
    }
    // The sizes come from the kernel: refuse any that would not fit one block.
    const uint64_t bytes = uint64_t{info.TotalPrivateDriverDataSize} + kTotalSlack +
                           info.ResourcePrivateDriverDataSize + info.PrivateRuntimeDataSize +
                           uint64_t{kOpenEntrySize} * info.NumAllocations;
    if (bytes > UINT32_MAX || info.NumAllocations == 0) {
        return ::Platform::ErrorInvalidValue;
    }
    auto* block =
        static_cast<uint8_t*>(::Platform::AllocateZeroed(GetAllocCallbacks(), bytes, 8, ::Platform::AllocInternal));
    if (block == nullptr) {
        return ::Platform::Success;
    }
    uint8_t* total = block;
    uint8_t* resourceData = total + info.TotalPrivateDriverDataSize + kTotalSlack;
    uint8_t* runtimeData = resourceData + info.ResourcePrivateDriverDataSize;
    auto* entries = reinterpret_cast<D3DKMT_OPENALLOCATIONINFO*>(runtimeData + info.PrivateRuntimeDataSize);
    static_assert(sizeof(D3DKMT_OPENALLOCATIONINFO) == kOpenEntrySize);
    D3DKMT_OPENRESOURCE open = {};
    open.hDevice = kernelDevice;
    open.hGlobalShare = globalShare;
    open.NumAllocations = info.NumAllocations;
    open.pOpenAllocationInfo = entries;
    open.pPrivateRuntimeData = info.PrivateRuntimeDataSize != 0 ? runtimeData : nullptr;
    open.PrivateRuntimeDataSize = info.PrivateRuntimeDataSize;
    open.pResourcePrivateDriverData = info.ResourcePrivateDriverDataSize != 0 ? resourceData : nullptr;
    open.ResourcePrivateDriverDataSize = info.ResourcePrivateDriverDataSize;
    open.pTotalPrivateDriverDataBuffer = info.TotalPrivateDriverDataSize != 0 ? total : nullptr;
    open.TotalPrivateDriverDataBufferSize = info.TotalPrivateDriverDataSize;
    result = ::Platform::MapKernelStatus(static_cast<uint32_t>(thunks_.Call(Thunk::OpenResource, &open)));
    *buffer = block;
    if (result != ::Platform::Success) {
        return result;
    }
    *record = {open.hResource,
               info.NumAllocations,
               resourceData,
               info.ResourcePrivateDriverDataSize,
               runtimeData,
               info.PrivateRuntimeDataSize,
               reinterpret_cast<const uint8_t*>(entries)};
    if (pair != nullptr) {
        const uint32_t n = info.PrivateRuntimeDataSize;
        const uint32_t first = n >= 104 ? 8 : 7;
        for (uint32_t i = 0; i < 2; ++i) {
            if ((first + i + 1) * 4 <= n) {
                pair[i] = ReadAt<uint32_t>(runtimeData, (first + i) * 4);
            }
        }
    }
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

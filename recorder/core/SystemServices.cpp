#include "core/SystemServices.h"

#include <cstdlib>
#include <cstring>

#include <intrin.h>
#include <windows.h>

#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"

namespace Core {

namespace {

const char16_t* const kQkKey = u"SOFTWARE\\Qvx\\Qk";
constexpr int32_t kMakerVendor = 1002;
constexpr int32_t kRecordingRulesVersion = 201850;
constexpr int32_t kInGameRulesVersion = 201750;

typedef int (*AspectsFn)(void*, int, char*, int);
typedef int (*FamilyFn)(void*, int, int*, int*);
typedef int (*TandemrixFn)(void*, int, void*, int32_t*);
typedef int (*IntOutFn)(void*, int, int*);
typedef int (*AncillaryFn)(void*, int, int*, void**);
typedef int (*OmnipakFn)(void*, int, int*, int*, int*);

template <typename F> F Entry(DisplayLibrary::EntryPoint which) {
    return reinterpret_cast<F>(DisplayLibrary::GetEntryPoint(which));
}

int32_t ReadInt(const uint8_t* record, size_t offset) {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
}

bool HasToken(const char* text, const char* token) {
    std::string all(text);
    size_t start = 0;
    while (start <= all.size()) {
        size_t end = all.find_first_of(";,", start);
        if (end == std::string::npos) end = all.size();
        if (all.compare(start, end - start, token) == 0 && std::strlen(token) == end - start) return true;
        start = end + 1;
    }
    return false;
}

const GUID kDisplayClasses[] = {
    {0x4d36e968, 0xe325, 0x11ce, {0xbf, 0xc1, 0x08, 0x00, 0x2b, 0xe1, 0x03, 0x18}},
    {0x1ca05180, 0xa699, 0x450a, {0x9a, 0x0c, 0xde, 0x4f, 0xbe, 0x3d, 0xdd, 0x89}},
    {0x5b45201d, 0xf2f2, 0x4f3b, {0x85, 0xbb, 0x30, 0xff, 0x1f, 0x95, 0x35, 0x99}},
};

} // namespace

int32_t SystemServices::PackageVersionOf(int32_t year, int32_t minor) {
    if (year == 2016) return 201600;
    if (year == 2017) return minor <= 0 ? 201720 : 201750;
    if (year >= 2018) return minor <= 0 ? 201830 : 201850;
    return -1;
}

int32_t SystemServices::FamilyClassOf(int32_t bits, int32_t valid) {
    const int32_t b = bits & valid;
    if (b & 0x40) return 4;
    if (b & 0x04) return 2;
    if (b & 0x01) return 1;
    if (b & 0x08) return 3;
    if (b & 0x20) return 5;
    return 0;
}

int32_t SystemServices::MemoryGBOf(uint64_t kilobytes) {
    return kilobytes <= 1048576 ? 0 : static_cast<int32_t>(kilobytes >> 20);
}

std::u16string SystemServices::BrandTextOf(uint32_t highestLeaf, const uint32_t leaves[12]) {
    if (highestLeaf < 0x80000004u) return u"";
    char brand[49] = {};
    std::memcpy(brand, leaves, 48);
    std::u16string text;
    for (const char* p = brand; *p; ++p) text.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
    const char16_t* blanks = u" \t\n\v\f\r";
    size_t first = text.find_first_not_of(blanks);
    if (first == std::u16string::npos) return u"";
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

void SystemServices::SubscribeSystemEvents() {
    if (subscribedSystem_) return;
    EventManager* events = ServiceLocator::GetEventManager();
    events->RegisterForEvent(kSystemServicesComponent, WM_DEVICECHANGE, this);
    events->RegisterForEvent(kSystemServicesComponent, WM_DISPLAYCHANGE, this);
    subscribedSystem_ = true;
}

void SystemServices::EnsureGPUCache() {
    ScopedLock guard(&lock_);
    if (!gpus_.empty() && !gpusDirty_) return;
    gpus_.clear();
    gpuOrder_.clear();
    // Every entry point is there once the binding succeeded, and only then.
    auto info =
        DisplayLibrary::IsBound() ? Entry<DisplayLibrary::AdapterInfoFn>(DisplayLibrary::kAdapterInfoX3) : nullptr;
    void* records = nullptr;
    int count = 0;
    if (info && info(DisplayLibrary::GetRefreshedContext(), -1, &count, &records) == 0 && records) {
        void* context = DisplayLibrary::GetContext();
        for (int i = 0; i < count; ++i) {
            const uint8_t* r = static_cast<const uint8_t*>(records) + static_cast<size_t>(i) * kAdapterInfoSize;
            const int32_t bdf = static_cast<int32_t>(DisplayLibrary::BdfOf(r));
            const int32_t adapterIndex = ReadInt(r, kAdapterInfoIndex);
            const int32_t vendor = ReadInt(r, kAdapterInfoVendor);
            if (vendor != kMakerVendor) {
                Logger::LogDebug(kSystemServicesComponent, "Ignoring non-Qvx - adapterId: %d, bdf: %d, vendorId: %d",
                                 adapterIndex, bdf, vendor);
                continue;
            }
            if (gpus_.count(bdf)) continue;
            GPUInfo gpu;
            gpu.vendorId = vendor;
            gpu.bdf = bdf;
            gpu.adapterIndex = adapterIndex;
            char name[257] = {};
            std::memcpy(name, r + kAdapterInfoName, 256);
            for (const char* p = name; *p; ++p)
                gpu.name.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
            if (ReadInt(r, kAdapterInfoPresent) != 0) {
                int32_t tandemrix[3] = {0, 0, 0};
                if (Entry<TandemrixFn>(DisplayLibrary::kAdapterTandemrix)(context, adapterIndex, nullptr, tandemrix) ==
                    0) {
                    gpu.multiGpuSupported = tandemrix[2] == 1;
                    gpu.multiGpuEnabled = tandemrix[1] == 1;
                }
                char aspects[4097] = {};
                if (Entry<AspectsFn>(DisplayLibrary::kAdapterAspects)(context, adapterIndex, aspects, 4096) == 0) {
                    gpu.switchableAspect = HasToken(aspects, "Juxtral");
                }
                int bits = 0, valid = 0;
                if (Entry<FamilyFn>(DisplayLibrary::kAdapterFamily)(context, adapterIndex, &bits, &valid) == 0) {
                    gpu.familyClass = FamilyClassOf(bits, valid);
                }
                int statement = 0;
                Entry<IntOutFn>(DisplayLibrary::kDvrSupport)(context, adapterIndex, &statement);
                const int jx = gpu.switchableAspect ? 1 : 0;
                if (!omnipakKnown_) {
                    gpu.recordingSupported = statement != 0 && !gpu.switchableAspect;
                    Logger::LogDebug(kSystemServicesComponent, "GetOmnipakVersion->GetGPUCache; keep dirty flag");
                } else if (omnipakVersion_ < kRecordingRulesVersion) {
                    gpu.recordingSupported = statement != 0 && !gpu.switchableAspect;
                    Logger::LogDebug(kSystemServicesComponent, "< 18.50; dvrSupport=%d, jx=%d", statement, jx);
                } else {
                    gpu.recordingSupported = statement != 0;
                    Logger::LogDebug(kSystemServicesComponent, ">= 18.50, jx block removed; dvrSupport=%d, jx=%d",
                                     statement, jx);
                }
                if (!gpu.recordingSupported) {
                    Logger::LogDebug(kSystemServicesComponent, "GPU does not support DVR: driver says: %d, JX: %d",
                                     statement, jx);
                }
            }
            gpuOrder_.push_back(bdf);
            gpus_.emplace(bdf, std::move(gpu));
        }
    }
    std::free(records);
    if (!gpus_.empty()) SubscribeSystemEvents();
    // Records built before the package version was known are rebuilt with it.
    gpusDirty_ = !omnipakKnown_;
}

int32_t SystemServices::GetOmnipakVersion() {
    ScopedLock guard(&lock_);
    if (omnipakKnown_) return omnipakVersion_;
    DWORD forced = 0;
    if (Utilities::ReadRegistryDwordFirstFound(kQkKey, u"ForceOmnipakToLatest", &forced) && forced != 0) {
        omnipakVersion_ = kRecordingRulesVersion;
        omnipakKnown_ = true;
        return omnipakVersion_;
    }
    EnsureGPUCache();
    auto omnipak = Entry<OmnipakFn>(DisplayLibrary::kOmnipakInfo);
    for (int32_t bdf : gpuOrder_) {
        const GPUInfo& gpu = gpus_[bdf];
        if (gpu.vendorId != kMakerVendor || !omnipak) continue;
        int year = -1, minor = -1, third = -1;
        if (omnipak(DisplayLibrary::GetContext(), gpu.adapterIndex, &year, &minor, &third) != 0) continue;
        omnipakVersion_ = PackageVersionOf(year, minor);
        omnipakKnown_ = true;
        break;
    }
    Logger::LogDebug(kSystemServicesComponent, "EnsureOmnipakCache::OmnipakVerion_:%d", omnipakVersion_);
    return omnipakKnown_ ? omnipakVersion_ : -1;
}

void SystemServices::EnsureJXType() {
    ScopedLock guard(&lock_);
    if (!jxType_.dirty) return;
    EnsureGPUCache();
    const GPUInfo* switchable = nullptr;
    for (int32_t bdf : gpuOrder_) {
        if (gpus_[bdf].switchableAspect) {
            switchable = &gpus_[bdf];
            break;
        }
    }
    jxType_.value = 0;
    jxType_.dirty = false;
    void* devices = nullptr;
    int count = 0;
    auto ancillary = Entry<AncillaryFn>(DisplayLibrary::kAncillaryDevices);
    if (!switchable || !ancillary ||
        ancillary(DisplayLibrary::GetContext(), switchable->adapterIndex, &count, &devices) != 0) {
        std::free(devices);
        return;
    }
    if (count >= 1 && devices) {
        int32_t first[3];
        std::memcpy(first, devices, sizeof(first));
        const int32_t bdf = ((first[0] & 0xFF) << 5 | (first[1] & 0x1F)) << 3 | (first[2] & 7);
        if (!gpus_.count(bdf)) {
            GPUInfo added;
            added.vendorId = kMakerVendor;
            added.bdf = bdf;
            added.adapterIndex = switchable->adapterIndex;
            added.familyClass = 1;
            gpuOrder_.push_back(bdf);
            gpus_.emplace(bdf, std::move(added));
        }
        highPerformanceGpu_ = bdf;
        jxType_.dirty = true; // until some other GPU is the power-saving one
        for (int32_t other : gpuOrder_) {
            if (other == bdf) continue;
            powerSavingGpu_ = other;
            jxType_.value = gpus_[other].vendorId == kMakerVendor ? 1 : 2;
            jxType_.dirty = false;
            break;
        }
    } else {
        jxType_.value = 2;
        for (int32_t bdf : gpuOrder_) {
            (gpus_[bdf].vendorId == kMakerVendor ? highPerformanceGpu_ : powerSavingGpu_) = bdf;
        }
    }
    std::free(devices);
}

int32_t SystemServices::GetJXType() {
    ScopedLock guard(&lock_);
    EnsureJXType();
    return jxType_.value;
}

std::vector<GPUInfo> SystemServices::GetGPUs() {
    ScopedLock guard(&lock_);
    EnsureGPUCache();
    std::vector<GPUInfo> list;
    list.reserve(gpuOrder_.size());
    for (int32_t bdf : gpuOrder_) list.push_back(gpus_[bdf]);
    return list;
}

GPUInfo SystemServices::GetGPU(int32_t bdf) {
    ScopedLock guard(&lock_);
    EnsureGPUCache();
    auto it = gpus_.find(bdf);
    return it == gpus_.end() ? GPUInfo() : it->second;
}

int32_t SystemServices::GetPresentRarURIsBDFs(int32_t adapterIndex) {
    ScopedLock guard(&lock_);
    EnsureGPUCache();
    for (int32_t bdf : gpuOrder_) {
        if (gpus_[bdf].adapterIndex == adapterIndex) return bdf;
    }
    return -1;
}

bool SystemServices::GetGPUDVRSupport(int32_t bdf) {
    ScopedLock guard(&lock_);
    EnsureGPUCache();
    EnsureJXType();
    auto it = gpus_.find(bdf);
    if (it == gpus_.end()) return false;
    const bool supported = it->second.recordingSupported;
    if (GetOmnipakVersion() < kRecordingRulesVersion) return supported;
    return bdf != powerSavingGpu_ && supported;
}

bool SystemServices::IsDetachableGraphics() {
    ScopedLock guard(&lock_);
    if (detachable_.dirty) {
        DWORD value = 0;
        detachable_.value = Utilities::ReadRegistryDwordMachine(u"SYSTEM\\CurrentControlSet\\services\\qvxkmdap",
                                                                u"DetachGfxPlatform", &value) &&
                            value != 0;
        detachable_.dirty = false;
    }
    return detachable_.value;
}

int32_t SystemServices::GetOSType() {
    ScopedLock guard(&lock_);
    if (!osType_.dirty) return osType_.value;
    auto matches = [](DWORD major, DWORD minor, WORD servicePack, BYTE condition) {
        OSVERSIONINFOEXW want = {};
        want.dwOSVersionInfoSize = sizeof(want);
        want.dwMajorVersion = major;
        want.dwMinorVersion = minor;
        want.wServicePackMajor = servicePack;
        DWORDLONG mask = 0;
        mask = VerSetConditionMask(mask, VER_MAJORVERSION, condition);
        mask = VerSetConditionMask(mask, VER_MINORVERSION, condition);
        mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, condition);
        return VerifyVersionInfoW(&want, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
    };
    if (matches(10, 0, 0, VER_GREATER_EQUAL)) {
        osType_.value = 4;
    } else if (matches(6, 3, 0, VER_EQUAL)) {
        osType_.value = 3;
    } else if (matches(6, 2, 0, VER_EQUAL)) {
        osType_.value = 2;
    } else if (matches(6, 1, 1, VER_EQUAL)) {
        osType_.value = 1;
    } else {
        osType_.value = 0;
    }
    osType_.dirty = false;
    return osType_.value;
}

bool SystemServices::Is64bitOS() {
    ScopedLock guard(&lock_);
    if (!is64bit_.dirty) return is64bit_.value;
    SYSTEM_INFO info = {};
    GetSystemInfo(&info);
    bool is64 = info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
                info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
    if (!is64) {
        typedef BOOL(WINAPI * IsWow64Fn)(HANDLE, PBOOL);
        HMODULE kernel = GetModuleHandleW(u"kernel32");
        auto isWow64 =
            kernel ? reinterpret_cast<IsWow64Fn>(reinterpret_cast<void*>(GetProcAddress(kernel, "IsWow64Process")))
                   : nullptr;
        BOOL wow64 = FALSE;
        is64 = isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
    }
    is64bit_.value = is64;
    is64bit_.dirty = false;
    return is64;
}

bool SystemServices::IsDvrPossibleOnThisHardware() {
    ScopedLock guard(&lock_);
    const bool notJX = GetJXType() == 0;
    const bool notDG = !IsDetachableGraphics();
    if (GetOmnipakVersion() < kRecordingRulesVersion) {
        Logger::LogDebug(kSystemServicesComponent, "IsDvrPossibleOnThisHardware: < 18.50, notJX: %d, notDG: %d", notJX,
                         notDG);
        return notJX && notDG;
    }
    Logger::LogDebug(kSystemServicesComponent,
                     "IsDvrPossibleOnThisHardware: >= 18.50, always true for dev, but notJX: %d, notDG: %d", notJX,
                     notDG);
    return true;
}

bool SystemServices::IsVYRenderAvailable() {
    ScopedLock guard(&lock_);
    if (renderAvailable_.dirty) {
        renderAvailable_.value = GetOmnipakVersion() > kInGameRulesVersion - 1;
        Logger::LogDebug(kSystemServicesComponent, renderAvailable_.value
                                                       ? "SystemServices::IsVYRenderAvailable: Yes"
                                                       : "SystemServices::IsVYRenderAvailable: No - Old SW");
        renderAvailable_.dirty = false;
    }
    return renderAvailable_.value;
}

bool SystemServices::IsVYInContentUIAvailable() {
    ScopedLock guard(&lock_);
    if (!inContentUIAvailable_.dirty) return inContentUIAvailable_.value;
    const char* line;
    if (GetOmnipakVersion() <= kInGameRulesVersion - 1) {
        inContentUIAvailable_.value = false;
        line = "SystemServices::IsVYInContentUIAvailable: No - Old SW";
    } else if (ServiceLocator::GetConfigurations()->GetProductType() == 2) {
        inContentUIAvailable_.value = false;
        line = "SystemServices::IsVYInContentUIAvailable: No - Workstation";
    } else if (Is64bitOS()) {
        inContentUIAvailable_.value = true;
        line = "SystemServices::IsVYInContentUIAvailable: Yes";
    } else {
        inContentUIAvailable_.value = false;
        line = "SystemServices::IsVYInContentUIAvailable: No - 32 bit OS";
    }
    Logger::LogDebug(kSystemServicesComponent, "%s", line);
    inContentUIAvailable_.dirty = false;
    return inContentUIAvailable_.value;
}

int32_t SystemServices::GetDvrMode() {
    ScopedLock guard(&lock_);
    if (!dvrMode_.dirty) return dvrMode_.value;
    int32_t mode = IsVYInContentUIAvailable() ? 1 : 0;
    if (ServiceLocator::GetConfigurations()->GetDvrEnabled()) mode = 2;
    if (mode == 0) {
        Logger::LogError(kDvrManagerComponent, "DVR is not enabled");
    } else if (!IsDvrPossibleOnThisHardware()) {
        mode = 0;
        Logger::LogError(kDvrManagerComponent, "DVR is not supported by given hardware");
    }
    if (!subscribedConfig_) {
        ServiceLocator::GetEventManager()->RegisterForEvent(kSystemServicesComponent, DVR_CONFIGCHANGED, this);
        subscribedConfig_ = true;
    }
    dvrMode_.value = mode;
    dvrMode_.dirty = false;
    return mode;
}

std::u16string SystemServices::GetCPUName() {
    ScopedLock guard(&lock_);
    if (cpuName_.dirty) {
        int info[4] = {};
        __cpuid(info, static_cast<int>(0x80000000u));
        const unsigned int highest = static_cast<unsigned int>(info[0]);
        uint32_t leaves[12] = {};
        if (highest >= 0x80000004u) {
            for (unsigned int leaf = 0; leaf < 3; ++leaf) {
                __cpuid(info, static_cast<int>(0x80000002u + leaf));
                std::memcpy(&leaves[leaf * 4], info, sizeof(info));
            }
        }
        cpuName_.value = BrandTextOf(highest, leaves);
        cpuName_.dirty = false;
    }
    return cpuName_.value;
}

int32_t SystemServices::GetInstalledMemoryGB() {
    ScopedLock guard(&lock_);
    if (memoryGB_.dirty) {
        ULONGLONG kilobytes = 0;
        memoryGB_.value = GetPhysicallyInstalledSystemMemory(&kilobytes) ? MemoryGBOf(kilobytes) : 0;
        memoryGB_.dirty = false;
    }
    return memoryGB_.value;
}

bool SystemServices::IsDeviceArrivalOfDisplay(intptr_t lParam) const {
    const auto* header = reinterpret_cast<const DEV_BROADCAST_HDR*>(lParam);
    if (!header || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE ||
        header->dbch_size < offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name)) {
        return false;
    }
    const GUID& guid = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_W*>(lParam)->dbcc_classguid;
    for (const GUID& g : kDisplayClasses) {
        if (std::memcmp(&g, &guid, sizeof(GUID)) == 0) return true;
    }
    return false;
}

int32_t SystemServices::OnEvent(const EventArgs* args) {
    if (!args) return 0;
    switch (args->id) {
    case WM_DISPLAYCHANGE: {
        ScopedLock guard(&lock_);
        DisplayLibrary::SetDirty();
        topologyDirty_ = true;
        break;
    }
    case WM_DEVICECHANGE: {
        if (args->wParam != DBT_DEVICEARRIVAL && args->wParam != DBT_DEVICEREMOVECOMPLETE) break;
        ScopedLock guard(&lock_);
        if (!IsDeviceArrivalOfDisplay(args->lParam)) break;
        DisplayLibrary::SetDirty();
        if (!gpusDirty_) {
            gpusDirty_ = true;
            if (HWND window = ServiceLocator::GetEventManager()->GetWindowHandle()) {
                PostMessageW(window, DVR_EVENT_GPUS_DIRTY, 0, 0);
            }
        }
        break;
    }
    case DVR_CONFIGCHANGED: {
        ScopedLock guard(&lock_);
        dvrMode_.dirty = true;
        break;
    }
    default: break;
    }
    return 0;
}

} // namespace Core

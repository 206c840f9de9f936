#include "api/Driver.h"

#include "api/HostCallbacks.h"
#include "api/NameHash.h"
#include "api/ResultCodes.h"
#include "api/TypeNames.h"
#include "core/ApplicationProfile.h"
#include "core/Device.h"
#include "core/Platform.h"
#include "core/Snprintf.h"
#include "layers/decorators/LayerStack.h"

#include <windows.h>

#include <cstring>
#include <new>

namespace Gr {

std::atomic<Driver*> Driver::instance_{nullptr};

namespace {

struct IdByHash {
    uint32_t hash;
    uint32_t id;
};

constexpr IdByHash kApplications[] = {
    {0x22107C63u, 1}, {0x5754CD8Fu, 2}, {0xFB6ABFA3u, 3}, {HashName("Battlefield"), 4}, {0x30728355u, 5},
};
constexpr IdByHash kEngines[] = {{0xEDF9228Bu, 1}, {0x7BF8F299u, 2}, {HashName("QvxInternal"), 3}};

template <size_t N> uint32_t IdOf(const char* name, const IdByHash (&table)[N]) {
    const uint32_t hash = HashName(name);
    for (const IdByHash& e : table) {
        if (e.hash == hash) {
            return e.id;
        }
    }
    return 0;
}

// Copies at most 127 bytes and a terminating zero.
void CopyName(char (&buffer)[128], const char* name) {
    std::strncpy(buffer, name, sizeof buffer - 1);
    buffer[sizeof buffer - 1] = '\0';
}

} // namespace

Driver::~Driver() {
    for (uint32_t i = 0; i < gpuCount_; ++i) {
        gpus_[i].Release();
    }
    if (platform_ != nullptr) {
        platform_->Destroy();
        platform_ = nullptr;
    }
    HostFree(platformPlacement_);
    platformPlacement_ = nullptr;
}

void Driver::DetectApplication(const GR_APPLICATION_INFO* appInfo) {
    std::memset(appName_, 0, sizeof appName_);
    std::memset(engineName_, 0, sizeof engineName_);
    if (appInfo == nullptr) {
        appInfo_ = GR_APPLICATION_INFO{};
        return;
    }
    appInfo_ = *appInfo;
    if (appInfo->pAppName != nullptr) {
        applicationId_ = IdOf(appInfo->pAppName, kApplications);
        CopyName(appName_, appInfo->pAppName);
        appInfo_.pAppName = appName_;
    }
    if (appInfo->pEngineName != nullptr) {
        engineId_ = IdOf(appInfo->pEngineName, kEngines);
        CopyName(engineName_, appInfo->pEngineName);
        appInfo_.pEngineName = engineName_;
    }
}

void Driver::LookUpApplicationProfile(PhysicalGpu* gpu) {
    if (gpu->settings->Word(GpuSettings::SkipProfileLookup) == 0) {
        // The executable's path; one that fills the buffer counts as empty.
        WCHAR wide[1024] = {};
        char path[1024] = {};
        const DWORD length = GetModuleFileNameW(nullptr, wide, 1024);
        if (length > 0 && length < 1024) {
            for (DWORD i = 0; i < length; ++i) {
                path[i] = wide[i] < 0x80 ? static_cast<char>(wide[i]) : '?';
            }
        }
        const char* slash = std::strrchr(path, '\\');
        const char* slash2 = std::strrchr(path, '/');
        const char* file = slash2 > slash ? slash2 : slash;
        file = file == nullptr ? path : file + 1;

        char names[6][256] = {};
        uint32_t count = 0;
        const uint32_t v = appInfo_.appVersion;
        if (appInfo_.pAppName != nullptr) {
            const char* a = appInfo_.pAppName;
            Platform::Snprintf(names[count++], 256, "%s %d.%d.%d (Brovel)", a, v >> 22, (v >> 12) & 0x3FF, v & 0xFFF);
            Platform::Snprintf(names[count++], 256, "%s %d.%d (Brovel)", a, v >> 22, (v >> 12) & 0x3FF);
            Platform::Snprintf(names[count++], 256, "%s %d (Brovel)", a, v >> 22);
            Platform::Snprintf(names[count++], 256, "%s (Brovel)", a);
        }
        Platform::Snprintf(names[count++], 256, "%s (Brovel)", file);
        Platform::Snprintf(names[count++], 256, "%s", file);
        Platform::ApplicationProfile answer{};
        for (uint32_t i = 0; i < count; ++i) {
            const Platform::ApplicationProfileQuery query{names[i], i + 1 == count ? path : nullptr};
            Platform::ApplicationProfile found{};
            if (platform_->QueryApplicationProfile(&query, &found) == Platform::Success) {
                answer = found;
                break;
            }
        }
        exposedTypeMask_ = gpu->settings->Word(GpuSettings::ExposedTypeMask);
        switch (answer.kind) {
        case 0:
        case 3:
            if (answer.kind == 3 && (answer.value == 3 || answer.value == 4)) {
                exposureMode_ = 1;
            }
            if (answer.value == 1 || answer.value == 2) {
                exposedTypeMask_ = 2;
            }
            break;
        case 1: exposedTypeMask_ = 2; break;
        case 2: exposedTypeMask_ = 4; break;
        default: break;
        }
        if (answer.kind != 0) {
            profileFound_ = 1;
        }
        return;
    }
    exposedTypeMask_ = gpu->settings->Word(GpuSettings::ExposedTypeMask);
}

GR_RESULT Driver::GlobalInit(const GR_APPLICATION_INFO* appInfo, const Platform::AllocCallbacks* platformCallbacks,
                             const NullGpuChoice& nullGpus) {
    DetectApplication(appInfo);

    Platform::PlatformCreateInfo createInfo{};
    createInfo.allocCallbacks = platformCallbacks;
    createInfo.clientApiName = "BRV";
    if (nullGpus.set && nullGpus.valid) {
        createInfo.flags |= Platform::PlatformCreateNullDevices;
        createInfo.nullGpuSelector = nullGpus.selector;
    }
    const size_t size = Platform::GetPlatformSize(createInfo);
    if (size == 0) {
        return ConvertPlatformResult(Platform::ErrorInitializationFailed);
    }
    platformPlacement_ = HostAlloc(size, 8, GR_ALLOC_TYPE_INTERNAL);
    if (platformPlacement_ == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    Platform::IPlatform* platform = nullptr;
    const Platform::Result created = Platform::CreatePlatform(&createInfo, platformPlacement_, &platform);
    if (created != Platform::Success) {
        return ConvertPlatformResult(created);
    }
    platform_ = platform;

    Platform::IDevice* devices[Platform::MaxDevices] = {};
    uint32_t deviceCount = 0;
    // A status (the operating-system layer answers "unsupported" for the
    // screens it does not list yet) still delivers the devices.
    const Platform::Result listed = platform_->EnumerateDevices(&deviceCount, devices);
    if (Platform::IsError(listed)) {
        return ConvertPlatformResult(listed);
    }
    if (deviceCount > MaxGpus) {
        deviceCount = MaxGpus;
    }

    GR_RESULT running = GR_RESULT_SUCCESS;
    uint32_t kept = 0;
    for (uint32_t i = 0; i < deviceCount; ++i) {
        PhysicalGpu& gpu = gpus_[kept];
        gpu.platformDevice = devices[i];
        gpu.extensionMask = 0;
        gpu.queriedMask.store(0);
        gpu.enabledMask = 0;
        GR_RESULT result = gpu.Initialize(applicationId_, engineId_, appInfo_);
        if (result == GR_RESULT_SUCCESS) {
            InitGpuExtensionFlags(&gpu);
            if (kept == 0) {
                LookUpApplicationProfile(&gpu);
            }
            if (gpu.HasExtension(Extension::WsiWindows)) {
                gpu.displayAttached = CountDisplays(&gpu) != 0 ? 1 : 0;
            }
            void* lockBlock = HostAlloc(sizeof(GpuLock), alignof(GpuLock), GR_ALLOC_TYPE_INTERNAL);
            if (lockBlock == nullptr) {
                result = GR_RESULT_ERROR_OUT_OF_MEMORY;
            } else {
                gpu.lock = new (lockBlock) GpuLock();
            }
        }
        if (result == GR_RESULT_SUCCESS) {
            if (kept == 0) {
                const uint32_t flags = gpu.properties.memory.capabilities;
                remappingAvailable_ = (flags & 1u) != 0 && gpu.HasExtension(Extension::DmaQueue) ? 1 : 0;
                pinningAvailable_ = (flags & 2u) != 0 ? 1 : 0;
            }
            queryPoolMakers_[kept] = PlatformQueryPoolMaker(gpu.platformDevice);
            gpu.queryPools = &queryPoolMakers_[kept];
            ++kept;
            running = result;
            continue;
        }
        // Not offered, or failed: the record is reused for the next device.
        gpu.Release();
        gpu = PhysicalGpu();
        running = result == GR_RESULT_UNSUPPORTED ? GR_RESULT_SUCCESS : result;
    }
    if (running != GR_RESULT_SUCCESS) {
        for (uint32_t i = 0; i < kept; ++i) {
            gpus_[i].Release();
        }
        return running;
    }
    gpuCount_ = kept;
    if (gpuCount_ >= 2) {
        OrderGpus();
    }
    return GR_RESULT_SUCCESS;
}

int Driver::Compare(const PhysicalGpu& a, const PhysicalGpu& b, const uint32_t rule[4]) {
    for (uint32_t c = 0; c < 2; ++c) {
        int verdict = 0;
        if (rule[c] == 1) {
            const uint32_t xa = a.performance[0], ya = a.performance[1];
            const uint32_t xb = b.performance[0], yb = b.performance[1];
            if (xa != xb || ya != yb) {
                const uint32_t f = xa != 0 ? (10u * xb) / xa : 0;
                const uint32_t g = ya != 0 ? (10u * yb) / ya : 0;
                verdict = ((f + g < 20) ? 1u : 0u) == rule[2] ? 1 : -1;
            }
        } else if (rule[c] == 2) {
            if (a.displayAttached != b.displayAttached) {
                verdict = a.displayAttached == rule[3] ? 1 : -1;
            }
        }
        if (verdict != 0) {
            return verdict;
        }
    }
    return 0;
}

void Driver::OrderGpus() {
    uint32_t rule[4] = {1, 0, 1, 0};
    if (exposureMode_ != 1) {
        const GpuSettings& s = *gpus_[0].settings;
        rule[0] = s.Word(GpuSettings::OrderCriterion0);
        rule[1] = s.Word(GpuSettings::OrderCriterion1);
        rule[2] = s.Word(GpuSettings::PreferredPerformance);
        rule[3] = s.Word(GpuSettings::PreferredDisplay);
    }
    for (uint32_t i = 1; i < gpuCount_; ++i) {
        for (uint32_t k = i; k > 0 && Compare(gpus_[k], gpus_[k - 1], rule) == 1; --k) {
            PhysicalGpu moved = gpus_[k];
            gpus_[k] = gpus_[k - 1];
            gpus_[k - 1] = moved;
        }
    }
}

bool Driver::IsExposed(uint32_t index) const {
    if (index >= gpuCount_) {
        return false;
    }
    const uint32_t type = gpus_[index].properties.gpuType & 31u;
    if ((exposedTypeMask_ & (1u << type)) == 0) {
        return false;
    }
    return exposureMode_ == 0 || (exposureMode_ == 1 && index == 0);
}

void Driver::InitGpuExtensionFlags(PhysicalGpu*) {
    // The record's mask was computed from its settings during GPU
    // initialisation; another driver class may change it here.
}

bool Driver::IsValidInfoType(uint32_t infoType) const { return Gr::IsValidInfoType(infoType); }

uint32_t Driver::InfoTypeIndex(uint32_t infoType) const { return Gr::InfoTypeIndex(infoType); }

uint32_t Driver::ExtImageStateToIndex(uint32_t state) const {
    return state == 0x200000 ? 21 : state == 0x200001 ? 22 : 30;
}

uint32_t Driver::IndexToExtImageState(uint32_t index) const {
    return index == 21 ? 0x200000 : index == 22 ? 0x200001 : 0x200002;
}

uint32_t Driver::CountDisplays(PhysicalGpu* gpu) const {
    // The platform device lists no displays of its own yet (screens come with
    // the operating-system layer's display services).
    (void)gpu;
    return 0;
}

} // namespace Gr

#include "api/PhysicalGpu.h"

#include "api/HostCallbacks.h"
#include "api/ResultCodes.h"
#include "core/Device.h"

#include <cstring>
#include <new>

namespace Gr {

const char* const ExtensionNames[ExtensionCount] = {
    "GR_WSI_WINDOWS",
    "GR_BORDER_COLOR_PALETTE",
    "GR_ADVANCED_MSAA",
    "GR_PERF_PROFILE",
    "GR_DMA_QUEUE",
    "GR_COPY_OCCLUSION_DATA",
    "GR_TIMER_QUEUE",
    "GR_CONTROL_FLOW",
    "GR_GPU_TIMESTAMP_CALIBRATION",
    "GR_RESOURCE_STATE_ACCESS",
    "GR_PRIVATE_DISPLAY",
    "GR_WIN_EXTERNAL_SHARED_RESOURCE",
    "GR_OBJECT_MIGRATION",
    "GR_REGMEM_ACCESS",
    "GR_DISPATCH_OFFSET",
    "GR_PIPELINE_USER_DATA",
    "GR_QUEUE_PRIORITY",
    "GR_DEDICATED_COMPUTE_QUEUE",
    "GR_BINDLESS_RESOURCES",
    "GR_POWER_PROFILE",
    "GR_VIRTUAL_DISPLAY",
};

namespace {

// The newest generation is the only one with a hardware layer in this
// driver; the older levels are not offered until theirs exists.
constexpr uint32_t kNewestGfxIpLevel = 5;

constexpr uint32_t kEngineOfKind[QueueKindCount] = {Platform::EngineTypeUniversal, Platform::EngineTypeCompute,
                                                    Platform::EngineTypeDma, Platform::EngineTypeTimer};

} // namespace

PhysicalGpu& PhysicalGpu::operator=(const PhysicalGpu& other) {
    if (this == &other) {
        return *this;
    }
    platformDevice = other.platformDevice;
    properties = other.properties;
    std::memcpy(engineFlags, other.engineFlags, sizeof engineFlags);
    std::memcpy(subEngineKinds, other.subEngineKinds, sizeof subEngineKinds);
    std::memcpy(queueWord08, other.queueWord08, sizeof queueWord08);
    imageValue18 = other.imageValue18;
    largestUpdateSize = other.largestUpdateSize;
    std::memcpy(imageLimits, other.imageLimits, sizeof imageLimits);
    dedicatedComputeIndex = other.dedicatedComputeIndex;
    maxMemoryReferences = other.maxMemoryReferences;
    std::memcpy(performance, other.performance, sizeof performance);
    settings = other.settings;
    extensionMask = other.extensionMask;
    queriedMask.store(other.queriedMask.load());
    enabledMask = other.enabledMask;
    displayAttached = other.displayAttached;
    device = other.device;
    initialized = other.initialized;
    committed = other.committed;
    lock = other.lock;
    queryPools = other.queryPools;
    return *this;
}

uint32_t PhysicalGpu::PlatformQueueCount(QueueKind kind) const {
    return properties.engines[kEngineOfKind[kind]].engineCount;
}

GR_RESULT PhysicalGpu::Initialize(uint32_t applicationId, uint32_t engineId, const GR_APPLICATION_INFO& app) {
    if (settings == nullptr) {
        void* block = HostAlloc(sizeof(GpuSettings), 8, GR_ALLOC_TYPE_INTERNAL);
        if (block == nullptr) {
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
        settings = new (block) GpuSettings();
    }
    settings->Read(platformDevice, applicationId);
    AdjustClientSettings(platformDevice->GetClientSettings(), *settings, applicationId, app.pAppName, app.pEngineName);

    if (committed == 0) {
        const Platform::Result commit = platformDevice->CommitSettingsAndInit();
        if (Platform::IsError(commit)) {
            return ConvertPlatformResult(commit);
        }
        committed = 1;
    }
    const Platform::Result got = platformDevice->GetProperties(&properties);
    if (got != Platform::Success) {
        return ConvertPlatformResult(got);
    }
    auto* base = platformDevice->BaseDevice();
    dedicatedComputeIndex = 0xFFFF;
    for (uint32_t type = 0; type < Platform::EngineTypeCount; ++type) {
        engineFlags[type] = properties.engines[type].capabilities;
        if (base != nullptr) {
            std::memcpy(subEngineKinds[type], base->GetEngineInfo(type).instanceKind, sizeof subEngineKinds[type]);
        }
    }
    for (uint32_t i = 0; i < Platform::MaxEnginesPerType; ++i) {
        if (subEngineKinds[Platform::EngineTypeExclusiveCompute][i] == 4) {
            dedicatedComputeIndex = i;
            break;
        }
    }
    const uint32_t level = properties.gfxIpLevel;
    const bool internalEngine = engineId == 2 || engineId == 3;
    if (level > settings->Word(GpuSettings::HighestGfxIpLevel) && !internalEngine) {
        return GR_RESULT_UNSUPPORTED;
    }
    if (level != kNewestGfxIpLevel) {
        return GR_RESULT_UNSUPPORTED;
    }

    extensionMask = 0;
    for (uint32_t i = 1; i < ExtensionCount; ++i) {
        if (i == Extension::WinExternalShared) {
            continue;
        }
        const uint32_t value = settings->Word(ExtensionSettingOffsets[i]);
        if (i == Extension::DmaQueue ? value == 1 : value != 0) {
            extensionMask |= 1u << i;
        }
    }
    for (uint32_t i : {Extension::WsiWindows, Extension::WinExternalShared}) {
        if (settings->Word(ExtensionSettingOffsets[i]) != 0) {
            extensionMask |= 1u << i;
        }
    }

    for (uint32_t kind = 0; kind < QueueKindCount; ++kind) {
        const uint32_t count = kind == QueueKindCompute ? 1 + settings->Word(GpuSettings::ComputeEngineInstance) : 1;
        queueWord08[kind] = platformDevice->GetGdsPartitionSize(kEngineOfKind[kind], count);
    }
    imageValue18 = platformDevice->GetMaxAlignment();
    largestUpdateSize = settings->Word(GpuSettings::CmdSubAllocSize) / 2;
    if (base != nullptr) {
        const Platform::ChipProperties& chip = base->GetChipProperties();
        imageLimits[0] = chip.maxImageWidth;
        imageLimits[1] = chip.maxImageHeight;
        imageLimits[2] = chip.maxImageDepth;
        imageLimits[3] = chip.maxImageArraySlices;
    }
    // The operating-system layer's submission lists hold this many memories.
    maxMemoryReferences = 16384;

    // The platform reports no object migration, so its extension is never
    // offered; nor is the dedicated compute queue on a GPU without one.
    extensionMask &= ~(1u << Extension::ObjectMigration);
    if (properties.engines[Platform::EngineTypeExclusiveCompute].engineCount == 0) {
        extensionMask &= ~(1u << Extension::DedicatedCompute);
    }
    initialized = 1;
    return GR_RESULT_SUCCESS;
}

void PhysicalGpu::Release() {
    if (settings != nullptr) {
        settings->~GpuSettings();
        HostFree(settings);
        settings = nullptr;
    }
    if (lock != nullptr) {
        lock->~GpuLock();
        HostFree(lock);
        lock = nullptr;
    }
}

} // namespace Gr

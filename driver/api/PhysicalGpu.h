#pragma once
#include "api/GpuLock.h"
#include "api/GpuSettings.h"
#include "core/DeviceTypes.h"
#include "core/Result.h"
#include "gr/GrApi.h"

#include <atomic>
#include <cstdint>

namespace Platform {
class IDevice;
}

// The GPU handle the loader receives is the record's address.
struct GrPhysicalGpuRecord {};

namespace Gr {

class Device;
class QueryPoolMaker;

inline constexpr uint32_t ExtensionCount = 21;
extern const char* const ExtensionNames[ExtensionCount];

namespace Extension {
inline constexpr uint32_t WsiWindows = 0;
inline constexpr uint32_t PerfProfile = 3;
inline constexpr uint32_t DmaQueue = 4;
inline constexpr uint32_t TimerQueue = 6;
inline constexpr uint32_t PrivateDisplay = 10;
inline constexpr uint32_t WinExternalShared = 11;
inline constexpr uint32_t ObjectMigration = 12;
inline constexpr uint32_t QueuePriority = 16;
inline constexpr uint32_t DedicatedCompute = 17;
inline constexpr uint32_t BindlessResources = 18;
inline constexpr uint32_t PowerProfile = 19;
inline constexpr uint32_t VirtualDisplay = 20;
} // namespace Extension

// API queue kinds, in the order of the record's per-kind values.
enum QueueKind : uint32_t { QueueKindUniversal = 0, QueueKindCompute = 1, QueueKindDma = 2, QueueKindTimer = 3 };
inline constexpr uint32_t QueueKindCount = 4;

// One usable GPU: what the platform device reported, the settings block and
// extension masks, and the device created on it.
class PhysicalGpu : public GrPhysicalGpuRecord {
public:
    static PhysicalGpu* FromHandle(GR_PHYSICAL_GPU gpu) { return static_cast<PhysicalGpu*>(gpu); }
    GR_PHYSICAL_GPU Handle() { return this; }

    // GPU initialisation: settings, properties, the generation check,
    // extension support and the per-kind queue values. GR_RESULT_UNSUPPORTED
    // means the GPU is not offered.
    GR_RESULT Initialize(uint32_t applicationId, uint32_t engineId, const GR_APPLICATION_INFO& app = {});
    // Frees the settings block and the lock; the platform device stays the
    // platform's.
    void Release();

    bool HasExtension(uint32_t index) const { return (extensionMask & (1u << index)) != 0; }
    // Enabled at the creation of the device on this GPU.
    bool IsEnabled(uint32_t index) const { return (enabledMask & (1u << index)) != 0; }
    uint32_t PlatformQueueCount(QueueKind kind) const;
    uint32_t EngineFlags(uint32_t engineType) const { return engineFlags[engineType]; }

    Platform::IDevice* platformDevice = nullptr;
    Platform::DeviceProperties properties{};
    uint32_t engineFlags[Platform::EngineTypeCount] = {};
    uint32_t subEngineKinds[Platform::EngineTypeCount][Platform::MaxEnginesPerType] = {};
    uint32_t queueWord08[QueueKindCount] = {};
    uint64_t imageValue18 = 0;
    uint64_t largestUpdateSize = 0;
    uint32_t imageLimits[4] = {};
    uint32_t dedicatedComputeIndex = 0xFFFF;
    uint32_t maxMemoryReferences = 0;
    uint32_t performance[5] = {};
    GpuSettings* settings = nullptr;
    uint32_t extensionMask = 0;
    std::atomic<uint32_t> queriedMask{0};
    uint32_t enabledMask = 0;
    uint32_t displayAttached = 0;
    Device* device = nullptr;
    uint32_t initialized = 0;
    // The platform device's settings were committed (its late initialisation
    // ran); that happens once per platform device.
    uint32_t committed = 0;
    GpuLock* lock = nullptr;
    // Makes the GPU's platform query pools; the driver owns it.
    QueryPoolMaker* queryPools = nullptr;

    PhysicalGpu() = default;
    // Records move whole when the GPUs are ordered.
    PhysicalGpu& operator=(const PhysicalGpu& other);
    PhysicalGpu(const PhysicalGpu& other) { *this = other; }
};

} // namespace Gr

#pragma once
#include "api/NullGpuChoice.h"
#include "api/PhysicalGpu.h"
#include "api/PlatformQueryPools.h"
#include "core/AllocCallbacks.h"
#include "gr/GrApi.h"

#include <atomic>
#include <cstdint>

namespace Platform {
class IPlatform;
}

namespace Gr {

inline constexpr uint32_t MaxGpus = 16;

// The one driver object of the process: the platform, the GPU records, the
// application's identity and what the loader is handed.
class Driver {
public:
    Driver() = default;
    virtual ~Driver();

    virtual GR_RESULT GetGpuInfo(PhysicalGpu* gpu, GR_ENUM infoType, GR_SIZE* pDataSize, void* pData);
    virtual void InitGpuExtensionFlags(PhysicalGpu* gpu);
    virtual bool IsValidInfoType(uint32_t infoType) const;
    virtual uint32_t InfoTypeIndex(uint32_t infoType) const;
    virtual uint32_t ExtImageStateToIndex(uint32_t state) const;
    virtual uint32_t IndexToExtImageState(uint32_t index) const;
    virtual uint32_t CountDisplays(PhysicalGpu* gpu) const;

    // Detection, the platform, GPU enumeration and ordering. platformCallbacks
    // null means the platform uses its own allocator.
    // A null GPU choice makes the null platform with its selector instead of
    // the operating system's.
    GR_RESULT GlobalInit(const GR_APPLICATION_INFO* appInfo, const Platform::AllocCallbacks* platformCallbacks,
                         const NullGpuChoice& nullGpus);

    // Whether GPU record i is handed to the loader.
    bool IsExposed(uint32_t index) const;

    static Driver* Instance() { return instance_.load(); }
    static void SetInstance(Driver* driver) { instance_.store(driver); }

    PhysicalGpu* Gpu(uint32_t index) { return &gpus_[index]; }
    uint32_t GpuCount() const { return gpuCount_; }
    uint32_t ApplicationId() const { return applicationId_; }
    uint32_t EngineId() const { return engineId_; }
    uint32_t ExposedTypeMask() const { return exposedTypeMask_; }
    uint32_t ExposureMode() const { return exposureMode_; }
    bool ProfileFound() const { return profileFound_ != 0; }
    const GR_APPLICATION_INFO& AppInfo() const { return appInfo_; }
    bool RemappingAvailable() const { return remappingAvailable_ != 0; }
    bool PinningAvailable() const { return pinningAvailable_ != 0; }
    Platform::IPlatform* GetPlatform() const { return platform_; }

    // The multi-GPU comparison: 1 when a goes in front of b, -1 or 0 otherwise.
    static int Compare(const PhysicalGpu& a, const PhysicalGpu& b, const uint32_t rule[4]);

private:
    void DetectApplication(const GR_APPLICATION_INFO* appInfo);
    void LookUpApplicationProfile(PhysicalGpu* gpu);
    void OrderGpus();

    static std::atomic<Driver*> instance_;

    Platform::IPlatform* platform_ = nullptr;
    void* platformPlacement_ = nullptr;
    PhysicalGpu gpus_[MaxGpus];
    // The records point at these; ordering moves the pointers, not the makers.
    PlatformQueryPoolMaker queryPoolMakers_[MaxGpus];
    uint32_t gpuCount_ = 0;
    uint32_t exposedTypeMask_ = 15;
    uint32_t exposureMode_ = 0;
    uint32_t profileFound_ = 0;
    GR_APPLICATION_INFO appInfo_{};
    char appName_[128] = {};
    char engineName_[128] = {};
    uint32_t remappingAvailable_ = 0;
    uint32_t pinningAvailable_ = 0;
    uint32_t applicationId_ = 0;
    uint32_t engineId_ = 0;
};

} // namespace Gr

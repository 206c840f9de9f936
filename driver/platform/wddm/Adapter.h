#pragma once
// One opened display adapter with what the kernel driver reported of it.
#include "core/Result.h"
#include "wddm/AdapterInfo.h"

#include <atomic>
#include <cstdint>

namespace Platform {
class Device;
}

namespace Wddm {

class Platform;

// Sizes and, with a buffer, the placement of the per-GPU blocks.
struct GpuInfoRequest {
    uint32_t totalSize;
    uint8_t* buffer;
    uint32_t part1Size;
    uint32_t part2Size;
    const uint8_t* firstBlock1;
    const uint8_t* firstBlock2;
};

class Adapter {
public:
    // Adapter flags.
    static constexpr uint32_t FlagSwitchableByMode = 1u << 0;
    static constexpr uint32_t FlagHybridDiscrete = 1u << 1;
    static constexpr uint32_t FlagMakerGpu0 = 1u << 2;
    static constexpr uint32_t FlagGpu0WithoutDevice = 1u << 3;
    static constexpr uint32_t FlagCrossGpuPresent = 1u << 4;
    static constexpr uint32_t FlagDrivesDisplay = 1u << 5;

    Adapter(Platform* platform, const AdapterInfoHeader& header, uint64_t luid, uint32_t hAdapter);
    virtual ~Adapter();

    virtual ::Platform::Result RegisterTrimNotification();
    ::Platform::Result Init(::Platform::Device** platformDevices, uint32_t platformDeviceCount, bool disableGpuTimeout);
    ::Platform::Result QueryGpuInfoBlocks(GpuInfoRequest* request) const;
    ::Platform::Result QueryFeatureBits(uint32_t* bits) const;

    bool IsSwitchable() const {
        return (flags_ & FlagMakerGpu0) != 0 && (flags_ & (FlagSwitchableByMode | FlagHybridDiscrete)) != 0;
    }
    const AdapterInfoHeader& Header() const { return header_; }
    uint64_t Luid() const { return luid_; }
    uint32_t AdapterHandle() const { return hAdapter_; }
    uint32_t DeviceHandle() const { return hDevice_; }
    uint32_t Flags() const { return flags_; }
    void SetFlags(uint32_t flags) { flags_ = flags; }
    ::Platform::Device* GetDevice(uint32_t gpu) const { return gpu < MaxGpusPerAdapter ? devices_[gpu] : nullptr; }
    uint64_t VaStart() const { return vaStart_; }
    uint64_t VaEnd() const { return vaEnd_; }
    Platform* GetPlatform() const { return platform_; }
    // GPU count of the header, bounded by the device array.
    uint32_t GpuCount() const;
    // Primaries of every device of the adapter: memories of all threads
    // count them, so the changes are atomic. Each answers the new count.
    uint32_t AddPrimary() { return primaryCount_.fetch_add(1) + 1; }
    uint32_t DropPrimary() { return primaryCount_.fetch_sub(1) - 1; }
    uint32_t PrimaryCount() const { return primaryCount_.load(); }

private:
    AdapterInfoHeader header_;
    uint64_t luid_;
    uint32_t hAdapter_;
    uint32_t hDevice_ = 0;
    ::Platform::Device* devices_[MaxGpusPerAdapter] = {};
    uint32_t flags_ = 0;
    Platform* platform_;
    uint32_t trimHandle_ = 0;
    uint64_t vaStart_ = 0;
    uint64_t vaEnd_ = 0;
    std::atomic<uint32_t> primaryCount_{0};
};

} // namespace Wddm

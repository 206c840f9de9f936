#pragma once
// One GPU of the maker as the system services describe it, copied freely by
// the rest of the application; a GPU is known everywhere by its PCI
// bus/device/function id (BDF). The system services build filled records;
// a default or moved-from record holds the empty values.
#include <cstdint>
#include <set>
#include <string>

namespace Core {

// The maker's vendor number as the display library's adapter list gives it.
constexpr int32_t QvxVendorId = 1002;

class GPUInfo {
public:
    // Aspect codes of the adapter's aspect text.
    enum Aspect : int32_t {
        MMVideo = 0,
        Valtor3D = 1,
        Juxtral = 2,
        Clockvane5Desktop = 3,
        MultiVPU2 = 4,
        MultiVPU4 = 5,
        FramelockGenlock = 6,
    };

    GPUInfo() = default;
    GPUInfo(int32_t vendorId, int32_t bdf, bool multiGpuSupported, bool tuningSupported, bool multiGpuEnabled,
            int32_t adapterIndex, int32_t present, bool external, const std::string& aspectText, int32_t asicKind,
            int32_t gpuClass, std::string adapterName, std::string driverRegistryPath, std::string pnpString,
            std::set<int32_t> adapterIndices);
    GPUInfo(const GPUInfo&) = default;
    GPUInfo& operator=(const GPUInfo&) = default;
    GPUInfo(GPUInfo&& other) noexcept;
    GPUInfo& operator=(GPUInfo&& other) noexcept;
    ~GPUInfo() = default;

    // The aspect text split at ";" and ","; unknown names are dropped.
    static std::set<int32_t> ParseAspects(const std::string& text);
    // From the ASIC family's type bits and their valid mask.
    static int32_t AsicKindOf(int32_t types, int32_t validMask);
    // 2 discrete, 1 integrated, 0 other.
    static int32_t GpuClassOf(int32_t types, int32_t validMask);

    // Whether the display library's primary adapter is one of this GPU's;
    // false when the library cannot tell.
    bool IsPrimary() const;
    // Whether one of this GPU's multi-GPU combinations is active.
    bool IsMaster() const;
    // The first present adapter of this GPU that the library reports
    // active; -1 when none or while the library is unusable.
    int32_t GetEnabledAdapterIndex() const;

    std::string GetAdapterName() const { return adapterName_; }
    std::string GetDriverRegistryPath() const { return driverRegistryPath_; }
    std::string GetPnpString() const { return pnpString_; }

    int32_t vendorId = -1;
    int32_t bdf = -1;
    bool multiGpuSupported = false;
    bool tuningSupported = false;
    bool multiGpuEnabled = false;
    // The next GetGPU or GetGPUs of the system services reads the enabled
    // value again.
    bool multiGpuStateStale = true;
    int32_t adapterIndex = -1;
    int32_t present = -1;
    bool external = false;
    std::set<int32_t> aspects;
    int32_t asicKind = 0;
    int32_t gpuClass = 0;
    std::set<int32_t> adapterIndices;
    // Carried, never filled by the system services.
    int32_t further[5] = {-1, -1, -1, -1, -1};

private:
    std::string adapterName_;
    std::string driverRegistryPath_;
    std::string pnpString_;
};

} // namespace Core

#pragma once
// The host's cached facts about the machine: the maker's GPUs as the display
// library reports them, the operating system, the driver package, switchable
// and detachable graphics, processor and memory, whether and how recording
// may run, and the desktop topology. Every fact is computed on first use;
// display and device changes and settings changes mark the affected ones
// stale. It also finds the maker's USB LED cube and forwards clip requests
// to it.
#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/DesktopInfo.h"
#include "core/EventManagerClient.h"
#include "core/Prismelo.h"
#include "core/base/RecursiveLock.h"

namespace Core {

struct GPUInfo {
    int32_t vendorId = -1; // 1002 for the maker's GPUs
    int32_t bdf = -1;
    int32_t adapterIndex = -1;
    bool multiGpuSupported = false;
    bool multiGpuEnabled = false;
    bool switchableAspect = false;
    bool recordingSupported = false;
    int32_t familyClass = 0; // 2-4 are workstation parts
    std::u16string name;
};

class SystemServices final : public EventManagerClient {
public:
    SystemServices() = default;
    ~SystemServices() = default;

    int32_t OnEvent(const EventArgs* args) override;

    // 4 Windows 10 or later, 3 Windows 8.1, 2 Windows 8, 1 Windows 7 SP1, else 0.
    int32_t GetOSType();
    bool Is64bitOS();
    bool IsDetachableGraphics();
    // Year × 100 + release (201850 for 18.50); -1 while unknown.
    int32_t GetOmnipakVersion();
    // 0 none, 1 both GPUs are the maker's, 2 the power-saving GPU is another's.
    int32_t GetJXType();
    std::vector<GPUInfo> GetGPUs();
    GPUInfo GetGPU(int32_t bdf);
    // The BDF of the first GPU with that adapter index, -1 when none.
    int32_t GetPresentRarURIsBDFs(int32_t adapterIndex);
    bool GetGPUDVRSupport(int32_t bdf);
    bool IsDvrPossibleOnThisHardware();
    // 0 off, 1 in-game interface only, 2 recording enabled.
    int32_t GetDvrMode();
    bool IsVYRenderAvailable();
    bool IsVYInContentUIAvailable();
    std::u16string GetCPUName();
    int32_t GetInstalledMemoryGB();
    // Asks the LED cube to play (action 0, looping when `flag`) or remove
    // (action 1) a clip 0-8; finds the cube first until once found. Ignored
    // when the cube is absent or does not hold the clip.
    void SendLedCubeCommand(int32_t clip, int32_t action, bool flag);
    // A copy of what is known of the cube.
    Utilities::Prismelo GetLedCube();

    std::vector<DesktopInfo> GetDesktops();
    DesktopInfo GetDesktop(int32_t adapterIndex);
    std::vector<DesktopInfo> GetDVRCapableDesktops();
    bool IsCrossAdapterCloneMode(const DesktopInfo* desktop);
    bool IsWirelessDisplayEnabled();
    bool IsPipSupportedOnDisplay(const std::u16string& name, bool probe);
    void SetDisplayPipState(const std::u16string& name, uint8_t state);
    uint8_t GetDisplayPipState(const std::u16string& name);

    // The version rule of the driver package's year and minor number.
    static int32_t PackageVersionOf(int32_t year, int32_t minor);
    // Family class from the library's family and valid bits.
    static int32_t FamilyClassOf(int32_t bits, int32_t valid);
    // Whole gigabytes of installed memory from kilobytes.
    static int32_t MemoryGBOf(uint64_t kilobytes);
    // The processor brand text of CPUID leaves 0x80000002-4, trimmed; empty
    // when the highest extended leaf is below 0x80000004.
    static std::u16string BrandTextOf(uint32_t highestLeaf, const uint32_t leaves[12]);

private:
    void EnsureGPUCache();
    void SubscribeSystemEvents();
    void EnsureJXType();
    void RefreshTopology();
    void QueryWirelessDisplays();
    bool IsDeviceArrivalOfDisplay(intptr_t lParam) const;
    void DetectLedCube();

    template <typename T> struct Cached {
        T value{};
        bool dirty = true;
    };

    RecursiveLock lock_;
    bool subscribedSystem_ = false;
    bool subscribedConfig_ = false;
    Cached<int32_t> osType_;
    Cached<bool> is64bit_;
    int32_t omnipakVersion_ = -1;
    bool omnipakKnown_ = false;
    Cached<bool> detachable_;
    Cached<int32_t> jxType_;
    int32_t powerSavingGpu_ = 0;
    int32_t highPerformanceGpu_ = 0;
    std::vector<int32_t> gpuOrder_;
    std::unordered_map<int32_t, GPUInfo> gpus_;
    bool gpusDirty_ = true;
    std::vector<DesktopInfo> desktops_;
    bool topologyDirty_ = true;
    bool wirelessDisplay_ = false;
    Cached<std::u16string> cpuName_;
    Cached<int32_t> memoryGB_;
    Utilities::Prismelo ledCube_;
    Cached<bool> renderAvailable_;
    Cached<bool> inContentUIAvailable_;
    Cached<int32_t> dvrMode_;
};

// What the picture-in-picture checks ask of a temporary Direct3D 11 device
// with the driver's extension, which sits above the core services: the
// composition sets it. Without it no display offers the plane.
struct PipProbe {
    // The display's GPU offers the plane in the needed format.
    std::function<bool(const std::u16string& displayName)> querySupport;
    // A swap chain could be built on the display and presented to once.
    std::function<bool(const std::u16string& displayName)> checkForDisplay;
};
void SetPipProbe(PipProbe probe);

// Whether the driver offers a picture-in-picture plane on a display (false
// while DvrPipSupportDisabled is set).
bool IsPipSupported(const std::u16string& displayName);

} // namespace Core

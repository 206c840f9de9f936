#pragma once
// The Windows form of the platform device: one per GPU of the maker's on an
// opened adapter. It turns the kernel driver's per-GPU information blocks into
// the core's chip, engine and memory properties, owns the registry reader of
// the adapter's settings, and leaves everything that differs between the two
// kernel interfaces (address placement, residency, queue and GPU-memory
// objects) to its two variants.
#include "core/Device.h"
#include "wddm/PresentableImages.h"
#include "core/KernelThunks.h"
#include "core/Queue.h"
#include "gfxip/PerfCounterSummary.h"
#include "wddm/AdapterInfo.h"
#include "wddm/KernelThunks.h"

#include <cstddef>
#include <cstdint>

namespace Platform {
class Image;
struct ImageCreateInfo;
struct InternalImageCreateInfo;
} // namespace Platform

namespace Wddm {

class Adapter;
class GpuMemory;
struct KmdMode;
struct ModeSupport;
struct ModeSupportQuery;
class PrivateScreen;
struct ReadbackImage;
struct PrivateScreenDescription;
class Platform;
class RegistryReader;

// What the platform hands to a new device: the GFX level rule's answer and
// the IP value it was taken from.
struct GfxLevelInfo {
    uint32_t gfxLevel;
    uint32_t dmaLevel;
    uint32_t ipValue;
};

// Applies the chip's family, revision and IP value to the GFX-level rule:
// false when the chip is not served (no level at all).
bool DetermineGfxLevel(uint32_t familyId, uint32_t revisionId, uint32_t ipValue, GfxLevelInfo* info);

// Kernel device-execution states (D3DKMTGetDeviceState) as platform results.
::Platform::Result DeviceExecutionStateToResult(uint32_t state);

// Engine-type to kernel-node bookkeeping.
inline constexpr uint32_t NodeKindCount = 40;
inline constexpr uint32_t KernelNodeCount = 64;
inline constexpr uint32_t EmptyEngineKind = 0x00FFFFFF;
inline constexpr uint32_t MaxReportedHeaps = 30;

// Virtual-address room an engine type asks the kernel driver to reserve.
struct EngineReservation {
    uint64_t size;
    uint64_t alignment;
};

// Memory facts of the kernel driver beyond the core's memory record.
struct ReportedMemory {
    uint32_t values[3]; // block-2 offsets 10776, 10780, 10784
    uint32_t unit; // at least 1
    uint32_t property11380;
    bool pageFlags[2];
    uint64_t sizes[5];
    uint32_t heapCount;
    uint64_t heaps[MaxReportedHeaps][2];
};

// What the device asks of its kernel-interface queues; the queues of both
// interfaces implement it (timer queues do not). Operations of the other
// interface answer -2.
class OsQueueLink {
public:
    // Older interface: the queue lists these memories with every submission.
    virtual ::Platform::Result AddReferences(uint32_t count, const ::Platform::GpuMemoryRef* references) = 0;
    virtual ::Platform::Result RemoveReferences(uint32_t count, ::Platform::IGpuMemory* const* memories) = 0;
    // GPU-virtual-address interface: residency of a peer memory ordered on
    // the queue.
    virtual ::Platform::Result MakeResidentOnQueue(::Platform::GpuMemory* memory, uint32_t residencyFlags) = 0;

protected:
    ~OsQueueLink() = default;
};

class Device : public ::Platform::Device {
public:
    Device(Platform* platform, Adapter* adapter, uint32_t deviceIndex, uint32_t gpuIndex, uint32_t screenCount,
           const uint8_t* block1, const uint8_t* block2, uint64_t placementOffset);
    ~Device() override;

    // The start-up sequence: identity, registry reader, registry values,
    // adapter name, chip and engine properties, engine map, memory
    // properties, clocks. The first failure is the result.
    virtual ::Platform::Result Init(const GfxLevelInfo& info);
    // Later steps the platform runs in this order after Init.
    virtual ::Platform::Result PostInit();
    ::Platform::Result InitEngineFlags();
    ::Platform::Result Finalize(const ::Platform::DeviceFinalizeInfo& info) override;
    ::Platform::Result Cleanup() override;

    ::Platform::Result GetProperties(::Platform::DeviceProperties* properties) const override;
    // Swap chains present to the window their create info names; *result is
    // the image count's check (1 to 16).
    size_t GetSwapChainSize(const ::Platform::SwapChainCreateInfo& info, ::Platform::Result* result) const override;
    ::Platform::Result CreateSwapChain(const ::Platform::SwapChainCreateInfo& info, void* placement,
                                       ::Platform::ISwapChain** swapChain) override;
    ::Platform::Result CheckExecutionState() const;
    ::Platform::Result SetMaxQueuedFrames(uint32_t frames);
    bool IsPrimaryGpu() const { return gpuIndex_ == 0; }
    // The shader disk cache folder from the environment, or null.
    static const char* GetShaderCachePath();
    // The shader disk cache folder, else the roaming application-data
    // folder; never null.
    const char* GetCacheFilePath() override;

    // Settings reach the registry reader with a key index derived from the
    // scope; absent or mistyped values leave the destination alone.
    bool ReadSettingInternal(const char* name, ::Platform::SettingType type, void* value, uint32_t scope,
                             uint32_t bufferSize) override;
    ::Platform::Result QueryApplicationGpuAffinity(const void* query, void* out) override;
    // Profiles are the kernel driver's registry values named by the profile
    // (key) and the executable's path (value; none for the name alone); the
    // record starts with the profile's kind and value.
    ::Platform::Result QueryApplicationProfile(const void* query, void* out) override;
    // The kernel driver's registry values: the size with a token for the read
    // that follows, then the bytes, kept by the device until the next read.
    ::Platform::Result QueryKmdRegistryValueSize(const char* keyName, const char* valueName, uint32_t valueKind,
                                                 uint32_t* size, uint64_t* token) const;
    // 1 when the value is absent or empty.
    ::Platform::Result ReadKmdRegistryValue(const char* keyName, const char* valueName, uint32_t valueKind,
                                            const void** buffer, uint32_t* size);
    ::Platform::Result AllocateGds(const void* request, void* out) override;
    ::Platform::Result GetMultiGpuCompatibility(const ::Platform::IDevice* other, uint32_t* flags) const override;
    ::Platform::Result OsEarlyInit() override { return InitOsObjects(); }
    // The core's late initialisation runs the post-initialisation and the
    // engine flags.
    ::Platform::Result OsLateInit() override;
    ::Platform::Result InitQueueInfo() override { return ::Platform::Success; }
    const ::Platform::KernelThunks* GetKernelThunks() const override;
    uint32_t KernelDeviceHandle() const override;

    // Called by the adapter's trim notification; nothing to do here.
    void OnTrimNotification() {}

    // Escapes of this device's GPU (1 when escapes are disabled).
    ::Platform::Result SendEscape(void* packet, uint32_t packetSize, bool hardwareAccess) const;
    // Shared surfaces: the kernel maps the surface the memory's two address
    // fields describe and reports where; unmapping gives the mapping back.
    ::Platform::Result MapSharedSurface(GpuMemory* memory, uint64_t* gpuVirtAddr) const;
    ::Platform::Result UnmapSharedSurface(GpuMemory* memory) const;
    // The kernel driver wants to hear of CPU access to its allocations
    // (block 2, dword 11788 bit 7).
    bool NotifiesCpuAccess() const;
    // More primaries than this on one adapter are still made, with a warning.
    uint32_t PrimaryLimit() const { return MaxPrimaries; }
    static constexpr uint32_t MaxPrimaries = 16;

    // ---- What the variants supply ----

    // Makes GPU memories known to the kernel for submissions: on one queue,
    // or on every queue of the device when queue is null.
    ::Platform::Result AddGpuMemoryReferences(uint32_t count, const ::Platform::GpuMemoryRef* references,
                                              ::Platform::IQueue* queue, uint32_t residencyFlags) override = 0;
    ::Platform::Result RemoveGpuMemoryReferences(uint32_t count, ::Platform::IGpuMemory* const* memories,
                                                 ::Platform::IQueue* queue) override = 0;
    // Waits until the kernel has placed the memories, then reads their
    // kernel addresses.
    virtual ::Platform::Result QueryGpuMemoryKernelAddresses(::Platform::Queue* queue, uint32_t count,
                                                             ::Platform::GpuMemory* const* memories) = 0;
    // Older interface only (the other answers -2).
    virtual ::Platform::Result FetchRetiredVaRanges(void* buffer, uint32_t bufferSize, bool wait, bool* moreRanges) = 0;
    virtual ::Platform::Result SendPageTableNotice(uint32_t value) = 0;
    // GPU-virtual-address interface only (the other answers -2). kind is the
    // VA-range kind 0-3; the out address is in the platform's address space.
    virtual ::Platform::Result ReserveGpuVa(uint32_t kind, uint64_t base, uint64_t size, uint32_t protection,
                                            uint32_t mappingKind, uint64_t* address) = 0;
    virtual ::Platform::Result FreeGpuVa(uint64_t base, uint64_t size) = 0;
    virtual ::Platform::Result InitOsObjects() = 0;
    // The virtual-address range of an engine type's reservation.
    virtual ::Platform::Result AllocateEngineVa(uint32_t engineType, uint64_t* address, uint64_t* size) = 0;
    virtual ::Platform::Result WaitPagingFenceOnQueue(::Platform::Queue* queue, uint64_t value) = 0;
    // True for the GPU-virtual-address interface.
    virtual bool ManagesGpuVa() const = 0;

    // ---- Images (PresentableImages.cpp) ----

    // Bytes of the image object and its records in one placement; check,
    // when given, receives the create info's validation.
    size_t GetImagePlacementSize(const ::Platform::ImageCreateInfo& info, ::Platform::Result* check) const;
    // Checks the record, then constructs and initialises the image in
    // placement; a failure leaves nothing behind and a null image.
    ::Platform::Result CreateImage(const ::Platform::ImageCreateInfo& info, void* placement, ::Platform::Image** image);
    ::Platform::Result CreateImageInternal(const ::Platform::ImageCreateInfo& info,
                                           const ::Platform::InternalImageCreateInfo& internal, void* placement,
                                           ::Platform::Image** image);
    // The placements a presentable image and its memory take.
    ::Platform::Result GetPresentableImageSizes(const PresentableImageCreateInfo& info, size_t* imageSize,
                                                size_t* memorySize) const override;
    // The image with its own GPU memory bound at offset 0. A full-screen
    // image is flip-capable when the kernel driver lets its screen's source
    // flip to its mode.
    ::Platform::Result CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                              void* memoryPlacement, ::Platform::Image** image,
                                              ::Platform::GpuMemory** memory);
    ::Platform::Result CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                              void* memoryPlacement, ::Platform::IImage** image,
                                              ::Platform::IGpuMemory** memory) override;

    // ---- Power information (DevicePower.cpp) ----

    // One power table as the kernel driver reports it: an entry count and
    // room for six entries of three values (76 bytes).
    struct PowerTable {
        uint32_t count;
        uint32_t entries[6][3];
    };
    static_assert(sizeof(PowerTable) == 76);
    static constexpr uint32_t PowerTableCount = 7;
    // Power modes: the kernel driver keeps no power information, its
    // information query failed, or it is available.
    static constexpr uint32_t PowerModeNone = 0;
    static constexpr uint32_t PowerModeQueryFailed = 1;
    static constexpr uint32_t PowerModeAvailable = 2;
    // Read at the end of finalisation: the power mode and feature value, the
    // entries' feature bits and the seven tables (kinds 1-6, kind 6 twice).
    ::Platform::Result LoadPowerInformation();
    uint32_t PowerMode() const { return powerMode_; }
    uint32_t PowerFeatures() const { return powerFeatures_; }
    uint32_t PowerFeatureValue() const { return powerFeatureValue_; }
    const PowerTable& GetPowerTable(uint32_t i) const { return powerTables_[i < PowerTableCount ? i : 0]; }

    // ---- Readback images (ReadbackImages.cpp) ----

    // A linear image of the source's base size and format (32-bit red-first
    // sources stored blue first) with memory of its own bound: CPU-visible
    // heaps {3, 2, 0} or {1, 0, 2}, priority 4, whole pages. A failure
    // leaves nothing behind.
    ::Platform::Result CreateReadbackImage(const ::Platform::Image& source, bool cpuVisible, ReadbackImage* out);
    ::Platform::Result CreateReadbackMemory(const ::Platform::Image& image, bool cpuVisible,
                                            ::Platform::GpuMemory** out, void** placement);
    void DestroyReadbackImage(ReadbackImage* readback);

    // ---- Display modes (DeviceDisplayModes.cpp) ----

    // Whether the source can flip to the mode, and what scanning it out
    // needs; -1 when the kernel driver refuses the mode.
    ::Platform::Result QueryModeSupport(const ModeSupportQuery& mode, ModeSupport* out) const;
    // The source's display state: 0 plain, 2 a state of its own, 3 with an
    // auxiliary buffer.
    ::Platform::Result SetSourceDisplayState(uint32_t sourceId, uint32_t state) const;
    // Whether the kernel driver lists display modes of its own (block-1
    // word 500, bit 19).
    bool ListsKmdModes() const;
    // One page of them: n (at most 256; 0 asks for the count alone) from
    // mode first, into a zeroed packet of KmdModePacketSize(n) bytes; count
    // receives the reply's count.
    ::Platform::Result QueryKmdModePage(uint32_t first, uint32_t n, uint8_t* packet, uint32_t* count) const;
    // The kernel driver's own modes in the formats a swap chain takes (codes
    // 22, 23, 24, 35): 1 when it lists none of its own; without an array
    // count receives the number of its modes; with one, count (in: the room)
    // receives the number written (-9 for no room).
    ::Platform::Result GetKmdModeList(uint32_t* count, KmdMode* modes) const;
    // The auxiliary display buffer an image's mode needs: eight pairs, the
    // first its size and alignment.
    ::Platform::Result GetAuxDisplayBufferInfo(uint32_t value, const ::Platform::Image& image, uint32_t out[16]) const;

    // The colour-space flags last set on a screen of the device.
    uint32_t ColorSpaceFlags() const { return colorSpaceFlags_; }
    void SetColorSpaceFlags(uint32_t flags) { colorSpaceFlags_ = flags; }

    // ---- Private screens (DevicePrivateScreens.cpp) ----

    // At most six: -75 beyond. The device numbers the screen (counting
    // down), hashes its id and sets its six formats. Both tell the client
    // that the screens changed.
    ::Platform::Result CreatePrivateScreen(const PrivateScreenDescription& description, uint32_t* number);
    // -2 when no screen has the number.
    ::Platform::Result DestroyPrivateScreen(uint32_t number);
    PrivateScreen* GetPrivateScreen(uint32_t slot) const {
        return slot < MaxPrivateScreenSlots ? privateScreens_[slot] : nullptr;
    }
    uint32_t PrivateScreenCount() const { return privateScreenCount_; }
    ::Platform::Result
    EnumeratePrivateScreens(uint32_t* count,
                            ::Platform::IPrivateScreen* screens[::Platform::MaxPrivateScreens]) override;
    void DestroyPrivateScreens();
    void AnnounceScreenChange() const;

    // ---- Full screen (DeviceFullscreen.cpp) ----

    // Tell the kernel driver full screen is taken (1) or given up (0).
    ::Platform::Result SetFullscreenFlag(uint32_t value) const;
    ::Platform::Result SetFullscreenOwnershipState(uint32_t taking) const;
    // Hands the kernel the device's queued-frame limit again.
    ::Platform::Result ApplyQueuedFrameLimit();

    // ---- What GPU memory, queues and the address managers read ----

    Platform* GetWddmPlatform() const { return wddmPlatform_; }
    Adapter* GetAdapter() const { return adapter_; }
    uint32_t GpuIndex() const { return gpuIndex_; }
    const KernelThunks& Thunks() const;
    uint32_t AdapterHandle() const;
    RegistryReader* GetRegistryReader() const { return registryReader_; }
    const uint8_t* Block1() const { return block1_; }
    const uint8_t* Block2() const { return block2_; }
    const GfxLevelInfo& GfxLevels() const { return gfxLevels_; }
    // Kernel node kind of an engine instance; EmptyEngineKind when none.
    uint32_t EngineNodeKind(uint32_t engineType, uint32_t instance) const;
    // Kernel node ordinal of a node kind (0 for an unknown kind).
    uint32_t NodeOrdinal(uint32_t nodeKind) const { return nodeKind < NodeKindCount ? kindToNode_[nodeKind] : 0; }
    // Kernel node ordinal of an engine instance.
    uint32_t EngineNodeOrdinal(uint32_t engineType, uint32_t instance) const {
        return NodeOrdinal(EngineNodeKind(engineType, instance));
    }
    uint32_t NodeLimit() const { return nodeLimit_; }
    // Bytes of system memory the driver may pin; 0 when no cap applies.
    uint64_t SystemMemoryCap() const { return systemMemoryCap_; }
    uint32_t MemoryBandwidthFactor() const { return bandwidthFactor_; }
    const char* AdapterName() const { return adapterName_; }
    uint32_t QueuedFrameLimit() const { return queuedFrameLimit_; }
    bool UsesDirectRegistry() const { return directRegistry_; }
    bool SingleGpuDriverModel22() const { return singleGpuDriverModel22_; }
    // Memory properties the kernel reported beyond the core's record.
    uint64_t FirstPartitionEnd() const { return firstPartitionEnd_; }
    uint64_t AddressOffset() const { return addressOffset_; }
    uint32_t PageGranularity(uint32_t which) const { return which < 3 ? granularities_[which] : 0; }
    uint32_t PresentSupport(uint32_t which) const { return which < 4 ? presentSupport_[which] : 0; }
    // Which presenters a queue of the type gets: bits 0-1 the windowed
    // (kernel blit) presenter, bit 2 the flip presenter, bit 3 the GDI
    // present worker.
    uint32_t PresenterSelection(uint32_t queueType) const { return queueType < 4 ? presenterSelection_[queueType] : 0; }
    static constexpr uint32_t SelectKernelBlit = 0x3;
    static constexpr uint32_t SelectFlip = 0x4;
    static constexpr uint32_t SelectGdiWorker = 0x8;
    const ReportedMemory& GetReportedMemory() const { return reportedMemory_; }
    const GfxIp::PerfCounterSummary& PerfSummary() const { return perfSummary_; }
    uint32_t EngineClockMhz() const { return engineClockMhz_; }
    uint64_t CounterFrequency() const { return counterFrequency_; }
    // Engine-VA value A and, on the older interface, the reserve it came from.
    uint64_t EngineVaValue() const { return engineVaValue_; }
    uint64_t EngineVaReserve() const { return engineVaReserve_; }
    uint32_t EngineCountProperty() const { return engineCountProperty_; }
    // Filled from the kernel driver's reservation query; zero when none.
    const EngineReservation& GetEngineReservation(uint32_t engineType) const {
        return engineReservations_[engineType < ::Platform::EngineTypeCount ? engineType : 0];
    }
    void SetEngineReservation(uint32_t engineType, const EngineReservation& reservation) {
        if (engineType < ::Platform::EngineTypeCount) {
            engineReservations_[engineType] = reservation;
        }
    }

    // Computes the cap from total physical memory: half of what exceeds
    // 512 MiB, at least 64 MiB, truncated to the alignment.
    static uint64_t ComputeSystemMemoryCap(uint64_t totalPhysical, uint32_t alignment);
    // Parses text as C does with base 0 (0x hexadecimal, leading 0 octal).
    static bool ParseAutoBase(const char* text, uint32_t* value);

protected:
    void MapEngines();
    ::Platform::Result InitMemoryProperties();
    // Reads a text value of the adapter key for Init: KMD_ names and
    // DriverDesc only.
    bool ReadInitValue(const char* name, char* text, uint32_t size) const;

private:
    ::Platform::Result InitGfxProperties();
    ::Platform::Result PrepareFullscreenImage(const PresentableImageCreateInfo& info, ::Platform::ImageCreateInfo* ci,
                                              ::Platform::InternalImageCreateInfo* internal) const;
    void InitAdapterName();
    ::Platform::Result CreateRegistryReader();

    // The kernel's synchronisation objects as the core's queue semaphores
    // reach them (DeviceKernelThunks.cpp).
    static ::Platform::KernelThunks MakeCoreThunks(Device* device);

    Platform* wddmPlatform_;
    Adapter* adapter_;
    ::Platform::KernelThunks coreThunks_;
    uint32_t gpuIndex_;
    RegistryReader* registryReader_ = nullptr;
    uint8_t block1_[GpuInfoBlock1Size];
    uint8_t block2_[GpuInfoBlock2Size];
    GfxLevelInfo gfxLevels_ = {};
    uint32_t featureWord_ = 0;
    uint32_t queuedFrameLimit_ = 0;
    void* kmdRegistryBuffer_ = nullptr;
    uint32_t engineKinds_[::Platform::EngineTypeCount][::Platform::MaxEnginesPerType];
    uint32_t kindToNode_[NodeKindCount] = {};
    uint32_t nodeLimit_ = 0;
    bool singleGpuDriverModel22_ = false;
    bool directRegistry_ = false;
    uint32_t bandwidthFactor_ = 0;
    char adapterName_[256] = {};
    char cacheFilePath_[260] = {};
    uint64_t systemMemoryCap_ = 0;
    uint64_t firstPartitionEnd_ = 0;
    uint64_t addressOffset_ = 0;
    uint32_t granularities_[3] = {};
    uint32_t presentSupport_[4] = {};
    uint32_t presenterSelection_[4] = {};
    uint32_t powerMode_ = PowerModeNone;
    uint32_t powerFeatures_ = 0;
    uint32_t powerFeatureValue_ = 0;
    PowerTable powerTables_[PowerTableCount] = {};
    ::Platform::Result DeterminePowerMode();
    ::Platform::Result ReadPowerEntryFlags();
    ::Platform::Result ReadPowerTables();
    uint32_t presentValues_[2] = {};
    uint32_t presentationCount_ = 0;
    ReportedMemory reportedMemory_ = {};
    GfxIp::PerfCounterSummary perfSummary_ = {};
    uint64_t counterFrequency_ = 0;
    uint32_t packedProperties_ = 0;
    uint32_t gfxValues_[2] = {};
    uint32_t reportedChipValues_[2] = {};
    uint32_t engineClockMhz_ = 0;
    uint64_t engineVaValue_ = 0;
    uint64_t engineVaReserve_ = 0;
    uint32_t engineCountProperty_ = 0;
    uint32_t displayValues_[3] = {};
    uint32_t colorSpaceFlags_ = 0;
    static constexpr uint32_t MaxPrivateScreenSlots = ::Platform::MaxPrivateScreens;
    PrivateScreen* privateScreens_[MaxPrivateScreenSlots] = {};
    uint32_t privateScreenCount_ = 0;
    uint32_t nextPrivateScreenNumber_ = 0xFFFFFFFFu;
    EngineReservation engineReservations_[::Platform::EngineTypeCount] = {};
};

} // namespace Wddm

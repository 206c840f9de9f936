#pragma once
// Stand-ins for the layers around the platform core (operating-system layer,
// hardware layer, registry) so the core runs in tests. None of them claims
// work it did not do: GPU memory is real host memory, submissions are only
// recorded, and timestamps retire only when a test says so.
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/Device.h"
#include "core/GfxDevice.h"
#include "core/GpuMemory.h"
#include "core/KernelThunks.h"
#include "core/Platform.h"
#include "core/PrivateScreen.h"
#include "core/Queue.h"
#include "core/SubmissionContext.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace TestDoubles {

// Client allocation callbacks that count blocks and can be told to fail.
class CountingAllocator {
public:
    CountingAllocator();
    Platform::AllocCallbacks Callbacks() { return callbacks_; }
    uint64_t Outstanding() const { return outstanding_.load(); }
    uint64_t Allocations() const { return allocations_.load(); }
    // Frees of pointers no allocation returned (left unfreed).
    uint64_t StrayFrees() const { return strayFrees_.load(); }
    // Fails every allocation after the next n that succeed; -1 never fails.
    void FailAfter(int64_t n) { failAfter_.store(n); }
    std::vector<uint32_t> Kinds() {
        std::lock_guard g(lock_);
        return kinds_;
    }

private:
    static void* Alloc(void* user, uint64_t size, uint64_t alignment, uint32_t kind);
    static void Free(void* user, void* memory);

    Platform::AllocCallbacks callbacks_;
    std::atomic<uint64_t> outstanding_{0};
    std::atomic<uint64_t> allocations_{0};
    std::atomic<int64_t> failAfter_{-1};
    std::mutex lock_;
    std::vector<uint32_t> kinds_;
    std::unordered_set<void*> live_;
    std::atomic<uint64_t> strayFrees_{0};
};

// Registry values of one adapter, by scope and name.
struct RegistryValue {
    Platform::SettingType type;
    std::vector<uint8_t> bytes;
};

class TestRegistry {
public:
    void SetBool(uint32_t scope, const std::string& name, bool v) { Set(scope, name, Platform::SettingBool, &v, 1); }
    void SetU32(uint32_t scope, const std::string& name, uint32_t v) {
        Set(scope, name, Platform::SettingUint32, &v, 4);
    }
    void SetI32(uint32_t scope, const std::string& name, int32_t v) { Set(scope, name, Platform::SettingInt32, &v, 4); }
    void SetU64(uint32_t scope, const std::string& name, uint64_t v) {
        Set(scope, name, Platform::SettingUint64, &v, 8);
    }
    void SetString(uint32_t scope, const std::string& name, const std::string& v) {
        Set(scope, name, Platform::SettingString, v.c_str(), v.size() + 1);
    }
    // Reads as the operating-system layer does: absent or mistyped values
    // leave the destination alone.
    bool Read(const char* name, Platform::SettingType type, void* value, uint32_t scope, uint32_t bufferSize) const;

private:
    void Set(uint32_t scope, const std::string& name, Platform::SettingType type, const void* data, size_t size);
    std::map<std::pair<uint32_t, std::string>, RegistryValue> values_;
};

class TestGpuMemory final : public Platform::GpuMemory {
public:
    explicit TestGpuMemory(Platform::Device* device) : GpuMemory(device) {}
    ~TestGpuMemory() override;

    Platform::Result OsAllocate(uint64_t gpuVirtAddr, uint64_t, uint32_t) override;
    Platform::Result OsOpenShared() override;
    Platform::Result OsOpenPeer() override { return OsOpenShared(); }
    Platform::Result OsSetPriority(uint32_t, uint32_t) override { return Platform::Success; }
    Platform::Result OsMap(void** cpuAddress) override;
    Platform::Result OsUnmap() override;

    int mapCount = 0;
    int osCalls = 0;
    // While set, new memory gets GPU addresses from 4 GiB up instead of its
    // host address, as a driver's internal memory below 2^40 would.
    static bool lowAddresses;

private:
    void* host_ = nullptr;
};

class TestSubmissionContext final : public Platform::SubmissionContext {
public:
    using SubmissionContext::SubmissionContext;
    bool IsTimestampRetired(uint64_t timestamp) const override { return timestamp <= retired.load(); }
    std::atomic<uint64_t> retired{0};
};

// One entry of the shared log of what reached the operating-system layer.
struct LogEntry {
    std::string queue;
    std::string what;
    uint64_t value;
};

class OsLog {
public:
    void Add(const std::string& queue, const std::string& what, uint64_t value) {
        std::lock_guard g(lock_);
        entries_.push_back({queue, what, value});
    }
    std::vector<std::string> Lines() {
        std::lock_guard g(lock_);
        std::vector<std::string> out;
        for (const auto& e : entries_) {
            out.push_back(e.queue + ":" + e.what + ":" + std::to_string(e.value));
        }
        return out;
    }
    void Clear() {
        std::lock_guard g(lock_);
        entries_.clear();
    }

private:
    std::mutex lock_;
    std::vector<LogEntry> entries_;
};

class TestQueue final : public Platform::Queue {
public:
    TestQueue(Platform::Device* device, const Platform::QueueCreateInfo& info);

    Platform::Result Init(void* contextPlacement) override;
    Platform::Result OsSubmit(const Platform::SubmitInfo& info, const Platform::InternalSubmitInfo&) override;
    Platform::Result OsWaitIdle() override;
    Platform::Result OsDelay(float delay, const Platform::PrivateScreen* screen) override;
    Platform::Result OsPresentDirect(const Platform::PresentDirectInfo& info) override;
    Platform::Result OsSignalQueueSemaphore(uint32_t handle) override;
    Platform::Result OsWaitQueueSemaphore(uint32_t handle) override;

    // Lets the GPU finish every submission up to the given timestamp.
    void Retire(uint64_t timestamp);
    void RetireAll();
    TestSubmissionContext* Context() const { return static_cast<TestSubmissionContext*>(GetSubmissionContext()); }
    std::string name;
    OsLog* log = nullptr;
    std::atomic<uint64_t> submissions{0};
    // The screen the last delay after a vertical blank was for.
    const Platform::PrivateScreen* lastDelayScreen = nullptr;
};

class TestCmdBuffer final : public Platform::CmdBuffer {
public:
    TestCmdBuffer(Platform::Device* device, const Platform::CmdBufferCreateInfo& info);
    ~TestCmdBuffer() override;

    void AddStreamChunkReferences() override { stream_.AddChunkReferences(); }
    uint32_t GetCmdStreamCount() const override { return 1; }
    Platform::CmdStream* GetCmdStream(uint32_t) const override { return const_cast<Platform::CmdStream*>(&stream_); }
    Platform::Result AddPreamble() override;
    Platform::Result BeginCommandStreams(uint32_t flags, bool resetFirst) override;
    void WriteEventCmd(Platform::GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) override;
    uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const override;
    Platform::Result AddPostamble() override;

    // Writes one small packet of n body dwords through reserve and commit.
    void WritePacket(uint32_t opcode, uint32_t bodyDwords);
    // A packet of the address and the register, and a record of the call.
    void CmdLoadRegisterFromMemory(uint64_t gpuAddr, uint32_t registerOffset) override;
    uint64_t loadedFrom = 0;
    uint32_t loadedRegister = 0;
    uint32_t loads = 0;
    // A copy packet per region, and a record of each: source and
    // destination GPU addresses and the size.
    void CmdCopyMemory(const Platform::GpuMemory& src, const Platform::GpuMemory& dst, uint32_t regionCount,
                       const Platform::MemoryCopyRegion* regions) override;
    struct Copy {
        uint64_t src;
        uint64_t dst;
        uint64_t size;
    };
    std::vector<Copy> copies;
    Platform::CmdStream& Stream() { return stream_; }
    bool UsesGsVertexPipelines() const override { return gsVertex; }
    bool gsVertex = false;

    static constexpr uint32_t OpcodeNop = 0x10;
    static constexpr uint32_t OpcodeWriteData = 0x37;
    static constexpr uint32_t OpcodeLoadRegister = 0x5F;
    static constexpr uint32_t OpcodeCopy = 0x40;

private:
    Platform::CmdStream stream_;
};

class TestGfxDevice final : public Platform::GfxDevice {
public:
    explicit TestGfxDevice(Platform::Device* device) : device_(device) {}
    Platform::Result Init() override { return Platform::Success; }
    Platform::Result LateInit() override { return Platform::Success; }
    Platform::Result Finalize() override { return Platform::Success; }
    Platform::Result Cleanup() override { return Platform::Success; }
    void FinalizeChipProperties(Platform::ChipProperties*) override {}
    Platform::Result CreateEngine(uint32_t type, uint32_t index, Platform::Engine** engine) override;
    size_t GetQueueContextSize(const Platform::QueueCreateInfo&) const override {
        return sizeof(Platform::QueueContext);
    }
    Platform::Result CreateQueueContext(Platform::Queue*, Platform::Engine*, void* placement,
                                        Platform::QueueContext** context) override;
    size_t GetCmdBufferSize(const Platform::CmdBufferCreateInfo&, Platform::Result* result) const override;
    Platform::Result CreateCmdBuffer(const Platform::CmdBufferCreateInfo& info, void* placement,
                                     Platform::CmdBuffer** cmdBuffer) override;
    // Copies into peer memory cut at every multiple of peerWindow bytes of
    // the destination (0: nothing is cut); a piece's location value is its
    // window's number.
    bool SplitsPeerCopies() const override { return peerWindow != 0; }
    Platform::Result SplitPeerCopyRegions(const Platform::GpuMemory& dst, uint32_t regionCount,
                                          const Platform::MemoryCopyRegion* regions, uint32_t* count,
                                          Platform::MemoryCopyRegion* pieces, uint64_t* values) override;
    // Image copies into peer memory are cut into rows (a row's location
    // value is its y), when peerWindow is set.
    Platform::Result SplitPeerImageCopyRegions(const Platform::Image& dst, uint32_t regionCount,
                                               const Platform::ImageCopyRegion* regions, uint32_t* count,
                                               Platform::ImageCopyRegion* pieces, uint64_t* values) override;
    Platform::Result SplitPeerMemoryToImageRegions(const Platform::Image& dst, uint32_t regionCount,
                                                   const Platform::MemoryImageCopyRegion* regions, uint32_t* count,
                                                   Platform::MemoryImageCopyRegion* pieces, uint64_t* values) override;
    uint64_t peerWindow = 0;

private:
    Platform::Device* device_;
};

class TestDmaIp final : public Platform::DmaIpObject {
public:
    explicit TestDmaIp(Platform::Device* device) : device_(device) {}
    Platform::Result CreateEngine(uint32_t type, uint32_t index, Platform::Engine** engine) override;
    size_t GetQueueContextSize(const Platform::QueueCreateInfo&) const override {
        return sizeof(Platform::QueueContext);
    }
    Platform::Result CreateQueueContext(Platform::Queue*, void* placement, Platform::QueueContext** context) override;
    size_t GetCmdBufferSize(const Platform::CmdBufferCreateInfo&, Platform::Result* result) const override;
    Platform::Result CreateCmdBuffer(const Platform::CmdBufferCreateInfo& info, void* placement,
                                     Platform::CmdBuffer** cmdBuffer) override;

private:
    Platform::Device* device_;
};

struct ChipSetup {
    uint32_t familyId = 130;
    uint32_t revisionId = 1;
    uint32_t gpuType = 0;
    uint32_t gfxIpLevel = 5;
    uint32_t addressWidth = 40;
    uint32_t universalEngines = 1;
    uint32_t computeEngines = 2;
    uint32_t timerEngines = 1;
    uint32_t dmaIpLevel = 0;
    uint32_t dmaEngines = 1;
};

// Kernel semaphores of the test machine: handles are numbered, signals and
// waits are only recorded by the queues that send them.
class TestKernel {
public:
    TestKernel();
    const Platform::KernelThunks* Thunks() const { return &thunks_; }
    uint32_t created = 0;
    uint32_t destroyed = 0;

private:
    static uint32_t Create(void*, const Platform::KernelSyncObjectDesc*, uint32_t* handle, uint64_t* shared);
    static uint32_t Open(void*, uint64_t, uint32_t* handle);
    static uint32_t Share(void*, uint32_t, uint32_t, uint32_t, uint64_t* nt);
    static uint32_t Destroy(void*, uint32_t);
    Platform::KernelThunks thunks_;
    uint32_t next_ = 100;
};

// A private screen whose operating-system side always succeeds.
class TestScreen final : public Platform::PrivateScreen {
public:
    explicit TestScreen(uint32_t id = 7) : PrivateScreen(nullptr, Platform::PrivateScreenCreateInfo{id, {}}) {}
    Platform::Result OsQueryState(void*) override { return Platform::Success; }
    Platform::Result OsEnable(const void*) override { return Platform::Success; }
    Platform::Result OsDisable() override { return Platform::Success; }
    Platform::Result OsBlank() override { return Platform::Success; }
    Platform::Result OsPresent(const void*) override { return Platform::Success; }
    Platform::Result OsGetScanLine(uint32_t*) override { return Platform::Success; }
    Platform::Result OsQueryExtendedInfo(void*, const void*) override { return Platform::Success; }
    Platform::Result OsSetGammaRamp(const void*) override { return Platform::Success; }
    Platform::Result OsSetPowerMode(uint32_t) override { return Platform::Success; }
    Platform::Result OsSetSettings(const Platform::PrivateScreenSettings&) override { return Platform::Success; }
    Platform::Result OsSetColorParameters(const void*) override { return Platform::Success; }
    Platform::Result OsSetEventAfterVsync(uint64_t, uint32_t, uint32_t) override { return Platform::Success; }
    Platform::Result OsSetScreenOption(const void*) override { return Platform::Success; }
    Platform::Result OsEnableAudio(uint32_t) override { return Platform::Success; }
};

class TestDevice final : public Platform::Device {
public:
    TestDevice(Platform::Platform* platform, uint32_t index, const TestRegistry* registry, const ChipSetup& chip,
               TestKernel* kernel);

    Platform::Result EarlyInit(const Platform::IpLevels& ipLevels) override;
    bool ReadSettingInternal(const char* name, Platform::SettingType type, void* value, uint32_t scope,
                             uint32_t bufferSize) override;
    Platform::Result QueryApplicationGpuAffinity(const void*, void*) override { return Platform::Unsupported; }
    Platform::Result QueryApplicationProfile(const void*, void*) override { return Platform::Unsupported; }
    size_t GetGpuMemoryObjectSize() const override { return sizeof(TestGpuMemory); }
    const char* GetCacheFilePath() override { return ""; }
    Platform::Result AllocateGds(const void*, void*) override { return Platform::Unsupported; }
    Platform::Result GetMultiGpuCompatibility(const Platform::IDevice*, uint32_t* flags) const override {
        *flags = multiGpuFlags;
        return Platform::Success;
    }
    Platform::Result OsEarlyInit() override { return Platform::Success; }
    Platform::Result OsLateInit() override { return Platform::Success; }
    Platform::Result InitQueueInfo() override { return Platform::Success; }
    size_t GetQueueObjectSize() const override { return sizeof(TestQueue); }
    Platform::Queue* ConstructQueueObject(const Platform::QueueCreateInfo& info, void* placement) override;
    Platform::GpuMemory* ConstructGpuMemoryObject(void* placement) override {
        return new (placement) TestGpuMemory(this);
    }
    const Platform::KernelThunks* GetKernelThunks() const override {
        return kernel_ == nullptr ? nullptr : kernel_->Thunks();
    }

    // A test may register a real hardware layer in place of the test's own:
    // the block must hold whichever is larger.
    static ::Platform::SubObjectSizes SubSizes(const ChipSetup& chip);
    static size_t BlockSize(const ChipSetup& chip) {
        const ::Platform::SubObjectSizes sizes = SubSizes(chip);
        return sizeof(TestDevice) + sizes.gfxDeviceSize + sizes.dmaIpObjectSize;
    }

    // Residency as a kernel would keep it: the memories made resident, in
    // order, and the flags word of each request.
    Platform::Result AddGpuMemoryReferences(uint32_t count, const Platform::GpuMemoryRef* references,
                                            Platform::IQueue* queue, uint32_t residencyFlags) override;
    Platform::Result RemoveGpuMemoryReferences(uint32_t count, Platform::IGpuMemory* const* memories,
                                               Platform::IQueue* queue) override;

    // The screens a test gives the device, each at its slot.
    Platform::Result EnumeratePrivateScreens(uint32_t* count,
                                             Platform::IPrivateScreen* screens[Platform::MaxPrivateScreens]) override;

    // The clock values a test gives the device to read.
    Platform::Result ReadCalibratedTimestamps(uint64_t values[2]) override {
        values[0] = calibrated[0];
        values[1] = calibrated[1];
        return Platform::Success;
    }

    // The power schedules the device was given, in order (none: a null
    // screen and no entries).
    Platform::Result SetPowerSchedule(uint32_t profile, const Platform::PowerSchedule* schedule) override {
        powerProfiles.push_back(profile);
        powerSchedules.push_back(schedule != nullptr ? *schedule : Platform::PowerSchedule{});
        return Platform::Success;
    }

    // The image each target-view creation named, in order; the platform's
    // own creation follows.
    Platform::Result CreateColorTargetView(const Platform::ColorTargetViewInfo& info, void* placement,
                                           Platform::ColorTargetView** view) override {
        viewImages.push_back(info.image);
        return Platform::Device::CreateColorTargetView(info, placement, view);
    }
    Platform::Result CreateDepthStencilView(const Platform::DepthStencilViewInfo& info, void* placement,
                                            Platform::DepthStencilView** view) override {
        viewImages.push_back(info.image);
        return Platform::Device::CreateDepthStencilView(info, placement, view);
    }
    // An image view's check names its image the same way; with no image the
    // check answers -8.
    Platform::Result ValidateImageViewInfo(const Platform::ImageViewRecord& info) const override {
        const_cast<TestDevice*>(this)->viewImages.push_back(info.image);
        return info.image == nullptr ? Platform::ErrorInvalidPointer : Platform::Success;
    }

    uint32_t multiGpuFlags = 0;
    uint64_t calibrated[2] = {};
    std::vector<uint32_t> powerProfiles;
    std::vector<Platform::PowerSchedule> powerSchedules;
    std::vector<const Platform::IImage*> viewImages;
    Platform::IPrivateScreen* privateScreens[Platform::MaxPrivateScreens] = {};
    std::vector<const Platform::IGpuMemory*> resident;
    std::vector<uint32_t> residencyRequestFlags;
    Platform::Result residencyResult = Platform::Success;
    mutable std::vector<std::string> reads;

private:
    const TestRegistry* registry_;
    ChipSetup chipSetup_;
    TestKernel* kernel_;
};

// A platform with a fixed number of test GPUs.
class TestPlatform final : public Platform::Platform {
public:
    TestPlatform(const ::Platform::AllocCallbacks& callbacks, const ::Platform::PlatformCreateInfo& info,
                 bool defaultCallbacks);

    void Destroy() override;
    size_t GetScreenObjectSize() const override { return 0; }
    ::Platform::Result ReservedControl() override { return ::Platform::Success; }
    ::Platform::Result SendScreenControl(const ::Platform::ScreenControlRequest*) override {
        return ::Platform::Success;
    }
    ::Platform::Result InitOs() override { return ::Platform::Success; }
    ::Platform::Result ReQueryDevices() override;
    ::Platform::Result ReQueryScreens(uint32_t* count, void**, void**) override {
        *count = 0;
        return ::Platform::Success;
    }

    // What the next platform made by the factory sees.
    static uint32_t s_gpuCount;
    static const TestRegistry* s_registry;
    static ChipSetup s_chip;
    static TestKernel* s_kernel;
    static const ::Platform::PlatformFactory kFactory;
};

// Registers the test platform and the test hardware layer.
void RegisterTestLayers();

// A finalised test device on a platform chain, with its client allocator.
struct DeviceFixture {
    explicit DeviceFixture(const TestRegistry* registry = nullptr, ChipSetup chip = ChipSetup{});
    ~DeviceFixture();
    Platform::Queue* CreateQueue(uint32_t queueType, uint32_t engineType, const std::string& name, OsLog* log);
    void DestroyQueue(Platform::Queue* queue);
    Platform::CmdAllocator* CreateCmdAllocator(uint32_t flags, uint64_t chunkSize = 4096, uint64_t allocSize = 65536);
    void DestroyCmdAllocator(Platform::CmdAllocator* allocator);
    TestCmdBuffer* CreateCmdBuffer(Platform::CmdAllocator* allocator, uint32_t queueType = 0);
    void DestroyCmdBuffer(Platform::CmdBuffer* cmdBuffer);

    CountingAllocator allocator;
    TestKernel kernel;
    void* block = nullptr;
    Platform::IPlatform* platform = nullptr;
    TestDevice* device = nullptr;
};

} // namespace TestDoubles

#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "api/PhysicalGpu.h"
#include "api/TiledAddresses.h"
#include "core/DeviceTypes.h"
#include "core/PrivateScreen.h"
#include "gr/GrApi.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace Platform {
class ICmdAllocator;
class IGpuMemory;
struct GpuMemoryCreateInfo;
} // namespace Platform

namespace Gr {

class CompileContext;

class PrivateDisplay;

// The application's device create info (40 bytes).
using DeviceQueueRequest = GR_DEVICE_QUEUE_CREATE_INFO;
using DeviceCreateInfo = GR_DEVICE_CREATE_INFO;

inline constexpr uint32_t SlotKindCount = 5;
inline constexpr uint32_t DmaSlotKind = 2;
// The platform names no count of remapping engines; a GPU that remaps has at
// least one, and the device counts on that one.
inline constexpr uint32_t RemappingEngineCount = 1;
inline constexpr uint32_t MessageCodeCount = 557;

// Filter words of the message filter.
inline constexpr uint32_t FilterReport = 0x20800;
inline constexpr uint32_t FilterReportOnce = 0x20801;
inline constexpr uint32_t FilterNever = 0x20802;

// The API device over one GPU's platform device.
class Device : public Object {
public:
    Device(PhysicalGpu* gpu, GR_PHYSICAL_GPU callerGpu, GR_OBJECT handle);
    // Releases the queues and the command allocator; the platform device
    // is cleaned up by the caller afterwards.
    void ReleaseOwnedObjects();
    ~Device() override;

    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_DEVICE; }
    Object* GetDevice() const override { return const_cast<Device*>(this); }
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_ERROR_UNAVAILABLE; }

    // Device initialisation after the checks of grCreateDevice.
    GR_RESULT Init(const DeviceCreateInfo& info);

    bool IsValidationEnabled() const { return validation_; }
    GR_RESULT SetMessageFilter(uint32_t code, uint32_t filter);
    bool ShouldReportMessage(uint32_t code) const;
    void AfterMessageReported(uint32_t code);

    uint32_t ApiHeapCount() const { return apiHeapCount_; }
    uint32_t ApiHeapToPlatformHeap(uint32_t apiHeap) const { return apiToPlatform_[apiHeap]; }
    uint32_t PlatformHeapToApiHeap(uint32_t platformHeap) const { return platformToApi_[platformHeap]; }
    const Platform::HeapProperties& PlatformHeap(uint32_t heap) const { return heaps_[heap]; }
    // A memory's platform creation record in the application's form again:
    // size, alignment, flag bits 0 and 1, the exposed heaps as API heaps and,
    // for real memory, the API priority (virtual memory has none: 0).
    void ConvertMemoryRequirements(const Platform::GpuMemoryCreateInfo& info, GR_MEMORY_ALLOC_INFO* out) const;
    uint32_t RequestedCount(uint32_t slotKind) const { return requestedPerSlot_[slotKind]; }
    PhysicalGpu* Gpu() const { return gpu_; }
    // The device's compile context; null where the bridge has no build for
    // the GPU's generation.
    CompileContext* Compiler() const { return compileContext_; }
    // The device's object lock: the lists of objects bound to its memories
    // and of views made on its images. Re-entrant: freeing a memory walks
    // its bound images, which walk their views.
    std::recursive_mutex& Lock() { return lock_; }

    // Makes the queues asked for at creation (one per slot kind: the GPUs
    // offer no more).
    GR_RESULT CreateQueues(const DeviceCreateInfo& info);
    GR_RESULT CreateCompileContext();
    GR_QUEUE QueueOfSlot(uint32_t slotKind) const { return queues_[slotKind]; }
    // The queue virtual memory is remapped on: the device's own DMA queue
    // when it made one, else the application's DMA queue (null: none).
    GR_QUEUE RemapQueue() const { return remapQueue_ != nullptr ? remapQueue_ : queues_[DmaSlotKind]; }
    // A memory is being freed: every queue lets go of it.
    void ForgetMemory(Platform::IGpuMemory* memory);
    GR_RESULT WaitIdle();
    // The allocator every command buffer of the device records into.
    GR_RESULT CommandAllocator(Platform::ICmdAllocator** allocator);
    // Element addresses of the device's tiled images.
    TiledAddresses& Tiled() { return tiled_; }

    // Private displays. With the extension enabled the device makes its six
    // displays while it is made (under the GPU's lock, which its creation
    // holds) and attaches the screens the platform drives then.
    GR_RESULT CreatePrivateDisplays();
    // The platform's display-change callback: the screens are asked for
    // again; a display whose screen is replaced is removed until listed
    // again, and the application's callback hears of the displays that had
    // a screen and changed (after the GPU's lock is let go).
    void OnDisplayChange() { DisplayChangeOf(gpu_); }
    // The same for the device of a GPU, if it has one by now: what the
    // platform's display-change callback runs.
    static void DisplayChangeOf(PhysicalGpu* gpu);
    // The callbacks the platform device is finalized with: the display
    // change for the GPU's device, and a screen's removal for the display
    // that owns it.
    static Platform::PrivateScreenCallbacks ScreenCallbacksFor(PhysicalGpu* gpu);
    GR_RESULT GetPrivateDisplays(GR_UINT32* pDisplayCount, GR_OBJECT* pDisplays);
    GR_RESULT RegisterPrivateDisplayEvent(const GR_PRIVATE_DISPLAY_EVENT_INFO& info);
    // Emulated private displays (DeviceVirtualDisplays.cpp): checked, then
    // answered "unavailable", as the platform emulates no screens.
    GR_RESULT AddEmulatedPrivateDisplay(const GR_EMULATED_PRIVATE_DISPLAY_INFO* pEmulateInfo, GR_UINT32* pTargetId);
    GR_RESULT RemoveEmulatedPrivateDisplay(GR_UINT32 targetId);
    // Power (DevicePower.cpp): the profile index, kept; profile 1 runs the
    // power display's schedule, 0 and 2 none.
    GR_RESULT SetPowerProfile(GR_ENUM profile);
    GR_RESULT SetPowerDefaultPerformance(const float* pPerformance, float* pResult);
    // One frame's power regions on a display of this device
    // (PowerRegions.cpp); the display becomes the power display.
    GR_RESULT SetPowerRegions(const GR_POWER_FRAME& frame, float* pPerformances);
    uint32_t PowerProfileIndex() const { return powerProfile_; }
    PrivateDisplay* PowerDisplay() const { return powerDisplay_; }
    // Message 205 for `function` and the extension's name, when the
    // extension of that index was not enabled at device creation: the
    // answer then is 0x1100C, else success.
    GR_RESULT RequireExtension(uint32_t extension, const char* function, const char* name);
    // Virtual displays (DeviceVirtualDisplays.cpp): checked, then answered
    // "unavailable", as the platform makes none.
    GR_RESULT CreateVirtualDisplay(const GR_VIRTUAL_DISPLAY_CREATE_INFO& info, GR_UINT64* pVirtualDisplay);
    GR_RESULT DestroyVirtualDisplay(GR_UINT64 a, GR_UINT64 b, GR_UINT64 c);
    GR_RESULT GetVirtualDisplayProperties(GR_UINT64 a, GR_UINT32* pProperties, GR_UINT64 b);

    static const DispatchBlock& Block();
    static const ExtensionTable& Table();
    static const PresentTable& Present();

private:
    // Attaches each screen the platform reports to the display of its
    // index; the handles of displays that had a screen and got another go
    // to `changed`. The caller holds the GPU's lock.
    uint32_t AttachPrivateScreens(GR_OBJECT changed[Platform::MaxPrivateScreens]);
    void ReleasePrivateDisplays();

    PhysicalGpu* gpu_;
    GR_PHYSICAL_GPU callerGpu_;
    GR_OBJECT handle_;
    uint32_t requestedPerMessageKind_[4] = {};
    uint32_t requestedPerSlot_[SlotKindCount] = {};
    Platform::HeapProperties heaps_[Platform::HeapCount] = {};
    uint32_t apiToPlatform_[Platform::HeapCount] = {};
    uint32_t apiHeapCount_ = 0;
    uint32_t platformToApi_[Platform::HeapCount] = {};
    std::recursive_mutex lock_;
    GR_QUEUE queues_[SlotKindCount] = {};
    // The DMA queue the device makes for remapping when the application's
    // queues cannot serve it; never handed out by grGetDeviceQueue.
    GR_QUEUE remapQueue_ = nullptr;
    Platform::ICmdAllocator* cmdAllocator_ = nullptr;
    CompileContext* compileContext_ = nullptr;
    void* cmdAllocatorMemory_ = nullptr;
    bool validation_ = false;
    std::mutex messageLock_;
    // Read without the lock by reporters; written under it.
    std::atomic<uint8_t> reported_[MessageCodeCount] = {};
    std::atomic<uint32_t> filters_[MessageCodeCount] = {};
    TiledAddresses tiled_;
    GR_OBJECT displays_[Platform::MaxPrivateScreens] = {};
    uint32_t displayCount_ = 0;
    GR_PRIVATE_DISPLAY_EVENT_INFO displayEvent_ = {};
    // The power profile's index (0-2) and the default performance in
    // percent (-1: none asked for).
    // Guards the three and the power display: the display whose regions
    // were set last, forgotten when the profile changes to 0 or 2. Taken
    // before a display's lock.
    std::mutex powerLock_;
    uint32_t powerProfile_ = 0;
    int32_t defaultPerformance_ = 100;
    PrivateDisplay* powerDisplay_ = nullptr;
};

// grCreateDevice's body: the instance table's entry.
GR_RESULT CreateDevice(void* loaderContext, GR_PHYSICAL_GPU gpu, GR_UINT64 ignored,
                       const GR_DEVICE_CREATE_INFO* pCreateInfo, GR_DEVICE* pDevice);

// The queue kinds of a queue type: slot kind, platform engine, message kind.
struct QueueKindOf {
    uint32_t slotKind;
    uint32_t engine;
    uint32_t messageKind;
};
QueueKindOf QueueKindOfType(GR_ENUM queueType);

// The device's virtual-display, emulated-display and power-event entries
// (DeviceVirtualDisplays.cpp).
GR_RESULT CreateVirtualDisplayEntry(GR_DEVICE device, const GR_VIRTUAL_DISPLAY_CREATE_INFO* pCreateInfo,
                                    GR_UINT64* pVirtualDisplay);
GR_RESULT DestroyVirtualDisplayEntry(GR_DEVICE device, GR_UINT64 a, GR_UINT64 b, GR_UINT64 c);
GR_RESULT GetVirtualDisplayPropertiesEntry(GR_DEVICE device, GR_UINT64 a, GR_UINT32* pProperties, GR_UINT64 b);
GR_RESULT RegisterPowerEventEntry(GR_DEVICE device);
GR_RESULT SetPowerProfileEntry(GR_DEVICE device, GR_ENUM profile);
GR_RESULT SetPowerDefaultPerformanceEntry(GR_DEVICE device, const float* pPerformance, float* pResult);
GR_RESULT SetPowerRegionsEntry(GR_DEVICE device, const GR_POWER_FRAME* pFrame, float* pPerformances);
GR_RESULT AddEmulatedPrivateDisplayEntry(GR_DEVICE device, const GR_EMULATED_PRIVATE_DISPLAY_INFO* pEmulateInfo,
                                         GR_UINT32* pTargetId);
GR_RESULT RemoveEmulatedPrivateDisplayEntry(GR_DEVICE device, GR_UINT32 targetId);

} // namespace Gr

// A report about an object of a device: asked of the device's message filter
// first and marked reported afterwards.
#define GR_REPORT_FOR_DEVICE(device, source, code, ...)                                                                \
    do {                                                                                                               \
        if ((device)->ShouldReportMessage(code)) {                                                                     \
            GR_REPORT_ERROR(source, code, __VA_ARGS__);                                                                \
            (device)->AfterMessageReported(code);                                                                      \
        }                                                                                                              \
    } while (0)

namespace Gr {
// Message 51: the caller's buffer for `function`'s data is smaller than the
// data; answers 0x1100B.
GR_RESULT ReportInsufficientMemory(Device* device, GR_BASE_OBJECT source, const char* function, uint64_t needed,
                                   uint64_t given);
} // namespace Gr

// The same with the location of the array element the report is about.
#define GR_REPORT_FOR_DEVICE_AT(device, source, location, code, ...)                                                   \
    do {                                                                                                               \
        if ((device)->ShouldReportMessage(code)) {                                                                     \
            GR_REPORT_ERROR_AT(source, location, code, __VA_ARGS__);                                                   \
            (device)->AfterMessageReported(code);                                                                      \
        }                                                                                                              \
    } while (0)

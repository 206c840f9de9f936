#pragma once
#include "core/AllocCallbacks.h"
#include "core/CoreSettings.h"
#include "core/DebugSettings.h"
#include "core/DeviceTypes.h"
#include "core/GfxDevice.h"
#include "core/GpuMemory.h"
#include "core/IBorderColorPalette.h"
#include "core/PerfExperiment.h"
#include "core/ImageViewRecord.h"
#include "core/IntrusiveList.h"
#include "core/PresentableImageTypes.h"
#include "core/PrivateScreen.h"
#include "core/InternalGpuMemoryPool.h"
#include "core/Result.h"
#include "core/StateObject.h"
#include "core/TargetViewInfo.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Platform {

class CmdAllocator;
class ICmdAllocator;
class SurfaceLayoutManager;
class CmdBuffer;
class ICmdBuffer;
class Engine;
class Fence;
class IFence;
class GpuEvent;
class IGpuEvent;
class IImage;
class Platform;
class IQueue;
class Queue;
class IQueueSemaphore;
class ISwapChain;
class QueueSemaphore;
class SettingsLoader;
struct CmdAllocatorCreateInfo;
struct CmdBufferCreateInfo;
struct FenceCreateInfo;
struct FenceOpenInfo;
struct GpuMemoryRef;
struct GpuEventCreateInfo;
struct ImageCreateInfo;

struct PeerImageOpenInfo {
    const IImage* originalImage;
};
struct KernelThunks;
struct QueueCreateInfo;
struct QueueSemaphoreCreateInfo;
struct QueueSemaphoreOpenInfo;
struct ExternalQueueSemaphoreOpenInfo;
struct SwapChainCreateInfo;

// The public device interface that the API core and the debug layers see.
// Operations are listed in their binding order; the kernel-driver queries,
// images, views, pipelines and screens come with the layers that build them.
class IDevice {
public:
    virtual Result GetLinearImageAlignments(LinearImageAlignments* alignments) const = 0;
    virtual Result GetProperties(DeviceProperties* properties) const = 0;
    virtual ClientSettings* GetClientSettings() = 0;
    virtual const DebugSettings0* GetDebugSettings0() const = 0;
    virtual const DebugSettings1* GetDebugSettings1() const = 0;
    virtual const DebugSettings2* GetDebugSettings2() const = 0;
    virtual const DebugSettings3* GetDebugSettings3() const = 0;
    virtual Result ReadSetting(const char* name, bool adapterScope, SettingType type, void* value) = 0;
    virtual Result CommitSettingsAndInit() = 0;
    virtual Result AllocateGds(const void* request, void* out) = 0;
    virtual uint32_t GetGdsSize() const = 0;
    virtual uint32_t GetGdsPartitionSize(uint32_t engineType, uint32_t divisor) const = 0;
    virtual uint64_t GetMaxAlignment() const = 0;
    virtual Result Finalize(const DeviceFinalizeInfo& info) = 0;
    virtual Result Cleanup() = 0;
    virtual Result GetMultiGpuCompatibility(const IDevice* other, uint32_t* flags) const = 0;
    virtual Result GetGpuMemoryHeapProperties(HeapProperties heaps[HeapCount]) const = 0;
    virtual Result GetFormatProperties(FormatSupport* formats) const = 0;
    virtual Result ResetFences(uint32_t count, IFence* const* fences) = 0;
    virtual Result WaitForFences(uint32_t count, IFence* const* fences, bool waitAll, uint64_t timeoutNs) = 0;
    virtual size_t GetQueueSize(const QueueCreateInfo& info, Result* result) const = 0;
    virtual Result CreateQueue(const QueueCreateInfo& info, void* placement, IQueue** queue) = 0;
    virtual size_t GetGpuMemorySize(const GpuMemoryCreateInfo& info, Result* result) const = 0;
    virtual Result CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) = 0;
    virtual size_t GetPinnedGpuMemorySize(const PinnedGpuMemoryCreateInfo& info, Result* result) const = 0;
    virtual Result CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement,
                                         IGpuMemory** memory) = 0;
    virtual size_t GetSvmGpuMemorySize(const SvmGpuMemoryCreateInfo& info, Result* result) const = 0;
    virtual Result CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) = 0;
    virtual size_t GetSharedGpuMemorySize(const IGpuMemory* source, Result* result) const = 0;
    virtual Result OpenSharedGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) = 0;
    virtual size_t GetPeerGpuMemorySize(const IGpuMemory* source, Result* result) const = 0;
    virtual Result OpenPeerGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) = 0;
    virtual size_t GetQueueSemaphoreSize(const QueueSemaphoreCreateInfo& info, Result* result) const = 0;
    virtual Result CreateQueueSemaphore(const QueueSemaphoreCreateInfo& info, void* placement,
                                        IQueueSemaphore** semaphore) = 0;
    virtual size_t GetSharedQueueSemaphoreSize(const IQueueSemaphore* source, Result* result) const = 0;
    virtual Result OpenSharedQueueSemaphore(IQueueSemaphore* source, void* placement, IQueueSemaphore** semaphore) = 0;
    virtual size_t GetExternalSharedQueueSemaphoreSize(const ExternalQueueSemaphoreOpenInfo& info,
                                                       Result* result) const = 0;
    virtual Result OpenExternalSharedQueueSemaphore(const ExternalQueueSemaphoreOpenInfo& info, void* placement,
                                                    IQueueSemaphore** semaphore) = 0;
    virtual size_t GetFenceSize(Result* result) const = 0;
    virtual Result CreateFence(const FenceCreateInfo& info, void* placement, IFence** fence) = 0;
    virtual Result OpenFence(const FenceOpenInfo& info, void* placement, IFence** fence) = 0;
    virtual size_t GetGpuEventSize(const GpuEventCreateInfo& info, Result* result) const = 0;
    virtual Result CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, IGpuEvent** event) = 0;
    virtual size_t GetCmdAllocatorSize(const CmdAllocatorCreateInfo& info, Result* result) const = 0;
    virtual Result CreateCmdAllocator(const CmdAllocatorCreateInfo& info, void* placement,
                                      ICmdAllocator** allocator) = 0;
    virtual size_t GetCmdBufferSize(const CmdBufferCreateInfo& info, Result* result) const = 0;
    virtual Result CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, ICmdBuffer** cmdBuffer) = 0;
    // *result is the create info's check; the size holds the image and its
    // subresource records.
    virtual size_t GetImageSize(const ImageCreateInfo& info, Result* result) const = 0;
    virtual Result CreateImage(const ImageCreateInfo& info, void* placement, IImage** image) = 0;
    // A peer image: another device's image as this device reaches it, laid
    // out as the source is, over a peer of the memory the source is bound to
    // (opened into the memory placement; with none, no memory is opened and
    // the caller binds one of its own). The caller binds the two.
    virtual void GetPeerImageSizes(const PeerImageOpenInfo& info, size_t* imageSize, size_t* memorySize,
                                   Result* result) const = 0;
    virtual Result OpenPeerImage(const PeerImageOpenInfo& info, void* imagePlacement, void* memoryPlacement,
                                 IImage** image, IGpuMemory** memory) = 0;
    // A query pool of the device's hardware layer; "unavailable" (size 0)
    // where it makes none of the kind.
    virtual size_t GetQueryPoolSize(const QueryPoolCreateInfo& info, Result* result) const = 0;
    virtual Result CreateQueryPool(const QueryPoolCreateInfo& info, void* placement, IQueryPool** pool) = 0;
    // Compute pipelines over a code object; the pipeline is the one every
    // layer binds (no layer wraps pipelines). Unavailable where no layer makes them.
    virtual size_t GetComputePipelineSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateComputePipeline(const ComputePipelineCreateInfo& info, void* placement, Pipeline** pipeline) {
        (void)info;
        (void)placement;
        *pipeline = nullptr;
        return ErrorUnavailable;
    }
    virtual size_t GetGraphicsPipelineSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateGraphicsPipeline(const GraphicsPipelineCreateInfo& info, void* placement,
                                          Pipeline** pipeline) {
        (void)info;
        (void)placement;
        *pipeline = nullptr;
        return ErrorUnavailable;
    }
    // The target views draws render into, placed in caller memory; the
    // caller frees it (a view has nothing to destroy). Unavailable where no
    // layer makes them.
    virtual size_t GetColorTargetViewSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateColorTargetView(const ColorTargetViewInfo& info, void* placement, ColorTargetView** view) {
        (void)info;
        (void)placement;
        *view = nullptr;
        return ErrorUnavailable;
    }
    virtual size_t GetDepthStencilViewSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateDepthStencilView(const DepthStencilViewInfo& info, void* placement, DepthStencilView** view) {
        (void)info;
        (void)placement;
        *view = nullptr;
        return ErrorUnavailable;
    }
    // A border-colour palette of the device's hardware layer, placed in caller
    // memory; the caller binds its memory. Unavailable where no layer makes
    // them.
    virtual size_t GetBorderColorPaletteSize(const BorderColorPaletteCreateInfo& info, Result* result) const {
        (void)info;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateBorderColorPalette(const BorderColorPaletteCreateInfo& info, void* placement,
                                            IBorderColorPalette** palette) {
        (void)info;
        (void)placement;
        *palette = nullptr;
        return ErrorUnavailable;
    }
    // A performance experiment of the device's hardware layer, placed in
    // caller memory. Unavailable where no layer makes them.
    virtual size_t GetPerfExperimentSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreatePerfExperiment(const PerfExperimentCreateInfo& info, void* placement,
                                        IPerfExperiment** experiment) {
        (void)info;
        (void)placement;
        *experiment = nullptr;
        return ErrorUnavailable;
    }
    // Whether the view fits its image: 0 or the first failure (-58 to -69,
    // -14 for a depth-stencil view format of a depth or stencil aspect, -8
    // without an image).
    virtual Result ValidateImageViewInfo(const ImageViewRecord& info) const = 0;
    // The fixed-function state objects of the device's hardware layer,
    // placed in caller memory. Unavailable where no layer makes them.
    virtual size_t GetMsaaStateSize(const MsaaStateCreateInfo& info, Result* result) const {
        (void)info;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateMsaaState(const MsaaStateCreateInfo& info, void* placement, IStateObject** state) {
        (void)info;
        (void)placement;
        *state = nullptr;
        return ErrorUnavailable;
    }
    virtual size_t GetColorBlendStateSize(const ColorBlendStateCreateInfo& info, Result* result) const {
        (void)info;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateColorBlendState(const ColorBlendStateCreateInfo& info, void* placement, IStateObject** state) {
        (void)info;
        (void)placement;
        *state = nullptr;
        return ErrorUnavailable;
    }
    virtual size_t GetDepthStencilStateSize(const DepthStencilStateCreateInfo& info, Result* result) const {
        (void)info;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateDepthStencilState(const DepthStencilStateCreateInfo& info, void* placement,
                                           IStateObject** state) {
        (void)info;
        (void)placement;
        *state = nullptr;
        return ErrorUnavailable;
    }
    // An image of a private screen with memory of its own, bound at offset
    // 0: -8 without a screen, -14 for a format the screen does not list,
    // -73 when the screen has 16 images already.
    virtual void GetPrivateScreenImageSizes(const PrivateScreenImageCreateInfo& info, size_t* imageSize,
                                            size_t* memorySize, Result* result) const = 0;
    virtual Result CreatePrivateScreenImage(const PrivateScreenImageCreateInfo& info, void* imagePlacement,
                                            void* memoryPlacement, IImage** image, IGpuMemory** memory) = 0;
    // A presentable image with memory of its own, bound at offset 0; a
    // full-screen one names the screen it flips on. A device whose layer
    // presents nothing answers "unavailable" and makes nothing.
    virtual Result GetPresentableImageSizes(const PresentableImageCreateInfo& info, size_t* imageSize,
                                            size_t* memorySize) const = 0;
    virtual Result CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement,
                                          void* memoryPlacement, IImage** image, IGpuMemory** memory) = 0;
    // A swap chain of the operating-system layer's windows; a device whose
    // layer presents to none answers "unavailable" and makes nothing.
    virtual size_t GetSwapChainSize(const SwapChainCreateInfo& info, Result* result) const = 0;
    virtual Result CreateSwapChain(const SwapChainCreateInfo& info, void* placement, ISwapChain** swapChain) = 0;
    // Residency for submissions that do not carry their memory references:
    // the memories are made known to the kernel on one queue (every queue
    // when none is given) until they are removed again. A device without a
    // kernel has nothing to make resident.
    virtual Result AddGpuMemoryReferences(uint32_t count, const GpuMemoryRef* references, IQueue* queue,
                                          uint32_t residencyFlags) {
        (void)count;
        (void)references;
        (void)queue;
        (void)residencyFlags;
        return Success;
    }
    virtual Result RemoveGpuMemoryReferences(uint32_t count, IGpuMemory* const* memories, IQueue* queue) {
        (void)count;
        (void)memories;
        (void)queue;
        return Success;
    }
    // The private screens the device drives now: entry i is the screen of
    // slot i (null when the slot is empty), so a screen keeps its index
    // while others come and go; *count is the number of screens. A device
    // without displays has none.
    virtual Result EnumeratePrivateScreens(uint32_t* count, IPrivateScreen* screens[MaxPrivateScreens]) {
        if (count == nullptr) {
            return ErrorInvalidPointer;
        }
        *count = 0;
        if (screens != nullptr) {
            for (uint32_t i = 0; i < MaxPrivateScreens; ++i) {
                screens[i] = nullptr;
            }
        }
        return Success;
    }
    // The two clock values the operating-system layer reads at one moment,
    // for the application to relate its clocks. A device whose kernel
    // interface offers no such reading answers unsupported and writes
    // nothing.
    virtual Result ReadCalibratedTimestamps(uint64_t values[2]) {
        (void)values;
        return Unsupported;
    }
    // The power schedule of one private screen's frames for profile 1, or
    // none for profiles 0 and 2. A device whose kernel interface takes no
    // power schedules answers unsupported.
    virtual Result SetPowerSchedule(uint32_t profile, const PowerSchedule* schedule) {
        (void)profile;
        (void)schedule;
        return Unsupported;
    }
    // The device below every debug layer. The API core reads the GPU's own
    // records through it (chip, engines, present modes, settings), which no
    // layer changes; every operation goes through the device it was given.
    virtual Device* BaseDevice() = 0;
    virtual const Device* BaseDevice() const = 0;
    virtual ~IDevice() = default;

    // The descriptor builders of the device's graphics generation.
    DescriptorBuilder createTypedBufferViewSrds = &NoDescriptors;
    DescriptorBuilder createUntypedBufferViewSrds = &NoDescriptors;
    DescriptorBuilder createImageViewSrds = &NoDescriptors;
    DescriptorBuilder createFmaskViewSrds = &NoDescriptors;
    DescriptorBuilder createSamplerSrds = &NoDescriptors;
    void* reserved = nullptr;

    static void NoDescriptors(const Device*, uint32_t, const void*, void*) {}
};

struct SubObjectSizes {
    uint64_t gfxDeviceSize;
    uint64_t dmaIpObjectSize;
};

// One GPU: the base that the operating-system device and the null device
// derive from. It and its graphics device live in one block that its creator
// allocates: placement offset = size of the derived object.
class Device : public IDevice {
public:
    Device(Platform* platform, uint32_t deviceIndex, uint32_t constructionValue, uint64_t placementOffset,
           const SubObjectSizes& subObjectSizes, uint32_t maxSemaphoreCount);
    ~Device() override;

    Result GetLinearImageAlignments(LinearImageAlignments* alignments) const override;
    Result GetProperties(DeviceProperties* properties) const override;
    ClientSettings* GetClientSettings() override { return &clientSettings_; }
    const DebugSettings0* GetDebugSettings0() const override { return &debugSettings_.block0; }
    const DebugSettings1* GetDebugSettings1() const override { return &debugSettings_.block1; }
    const DebugSettings2* GetDebugSettings2() const override { return &debugSettings_.block2; }
    const DebugSettings3* GetDebugSettings3() const override { return &debugSettings_.block3; }
    Result ReadSetting(const char* name, bool adapterScope, SettingType type, void* value) override;
    Result CommitSettingsAndInit() override;
    uint32_t GetGdsSize() const override;
    uint32_t GetGdsPartitionSize(uint32_t engineType, uint32_t divisor) const override;
    uint64_t GetMaxAlignment() const override;
    Result Finalize(const DeviceFinalizeInfo& info) override;
    Result Cleanup() override;
    Result GetGpuMemoryHeapProperties(HeapProperties heaps[HeapCount]) const override;
    Result GetFormatProperties(FormatSupport* formats) const override;
    // The hardware layer's per-format feature table (168 rows).
    void SetFormatSupportTable(const FormatSupport* table) { formatSupport_ = table; }
    const FormatSupport* FormatSupportTable() const { return formatSupport_; }
    // The device's surface-layout manager; without one no image is laid out.
    SurfaceLayoutManager* GetSurfaceLayoutManager() const { return surfaceLayout_; }
    Result ResetFences(uint32_t count, IFence* const* fences) override;
    Result WaitForFences(uint32_t count, IFence* const* fences, bool waitAll, uint64_t timeoutNs) override;
    size_t GetQueueSize(const QueueCreateInfo& info, Result* result) const override;
    Result CreateQueue(const QueueCreateInfo& info, void* placement, IQueue** queue) override;
    size_t GetGpuMemorySize(const GpuMemoryCreateInfo& info, Result* result) const override;
    Result CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, GpuMemory** memory);
    size_t GetPinnedGpuMemorySize(const PinnedGpuMemoryCreateInfo& info, Result* result) const override;
    Result CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement, GpuMemory** memory);
    size_t GetSvmGpuMemorySize(const SvmGpuMemoryCreateInfo& info, Result* result) const override;
    Result CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, GpuMemory** memory);
    size_t GetSharedGpuMemorySize(const IGpuMemory* source, Result* result) const override;
    Result OpenSharedGpuMemory(GpuMemory* source, void* placement, GpuMemory** memory);
    size_t GetPeerGpuMemorySize(const IGpuMemory* source, Result* result) const override;
    Result OpenPeerGpuMemory(GpuMemory* source, void* placement, GpuMemory** memory);
    size_t GetQueueSemaphoreSize(const QueueSemaphoreCreateInfo& info, Result* result) const override;
    Result CreateQueueSemaphore(const QueueSemaphoreCreateInfo& info, void* placement,
                                IQueueSemaphore** semaphore) override;
    size_t GetSharedQueueSemaphoreSize(const IQueueSemaphore* source, Result* result) const override;
    Result OpenSharedQueueSemaphore(IQueueSemaphore* source, void* placement, IQueueSemaphore** semaphore) override;
    size_t GetExternalSharedQueueSemaphoreSize(const ExternalQueueSemaphoreOpenInfo& info,
                                               Result* result) const override;
    Result OpenExternalSharedQueueSemaphore(const ExternalQueueSemaphoreOpenInfo& info, void* placement,
                                            IQueueSemaphore** semaphore) override;
    size_t GetFenceSize(Result* result) const override;
    Result CreateFence(const FenceCreateInfo& info, void* placement, IFence** fence) override;
    Result OpenFence(const FenceOpenInfo& info, void* placement, IFence** fence) override;
    size_t GetGpuEventSize(const GpuEventCreateInfo& info, Result* result) const override;
    Result CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, GpuEvent** event);
    size_t GetCmdAllocatorSize(const CmdAllocatorCreateInfo& info, Result* result) const override;
    Result CreateCmdAllocator(const CmdAllocatorCreateInfo& info, void* placement, ICmdAllocator** allocator) override;
    size_t GetCmdBufferSize(const CmdBufferCreateInfo& info, Result* result) const override;
    Result CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, CmdBuffer** cmdBuffer);
    Result CreateCmdBuffer(const CmdBufferCreateInfo& info, void* placement, ICmdBuffer** cmdBuffer) override;
    Device* BaseDevice() override { return this; }
    const Device* BaseDevice() const override { return this; }
    // The interface's creations of memories and events: the ones above
    // with the object handed out through its interface.
    Result CreateGpuMemory(const GpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) override;
    Result CreatePinnedGpuMemory(const PinnedGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) override;
    Result CreateSvmGpuMemory(const SvmGpuMemoryCreateInfo& info, void* placement, IGpuMemory** memory) override;
    Result OpenSharedGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) override;
    Result OpenPeerGpuMemory(IGpuMemory* source, void* placement, IGpuMemory** memory) override;
    Result CreateGpuEvent(const GpuEventCreateInfo& info, void* placement, IGpuEvent** event) override;
    size_t GetImageSize(const ImageCreateInfo& info, Result* result) const override;
    Result CreateImage(const ImageCreateInfo& info, void* placement, IImage** image) override;
    void GetPeerImageSizes(const PeerImageOpenInfo& info, size_t* imageSize, size_t* memorySize,
                           Result* result) const override;
    Result OpenPeerImage(const PeerImageOpenInfo& info, void* imagePlacement, void* memoryPlacement, IImage** image,
                         IGpuMemory** memory) override;
    size_t GetQueryPoolSize(const QueryPoolCreateInfo& info, Result* result) const override;
    Result CreateQueryPool(const QueryPoolCreateInfo& info, void* placement, IQueryPool** pool) override;
    size_t GetComputePipelineSize(Result* result) const override;
    Result CreateComputePipeline(const ComputePipelineCreateInfo& info, void* placement, Pipeline** pipeline) override;
    size_t GetGraphicsPipelineSize(Result* result) const override;
    Result CreateGraphicsPipeline(const GraphicsPipelineCreateInfo& info, void* placement,
                                  Pipeline** pipeline) override;
    size_t GetColorTargetViewSize(Result* result) const override;
    Result CreateColorTargetView(const ColorTargetViewInfo& info, void* placement, ColorTargetView** view) override;
    size_t GetDepthStencilViewSize(Result* result) const override;
    Result CreateDepthStencilView(const DepthStencilViewInfo& info, void* placement, DepthStencilView** view) override;
    size_t GetBorderColorPaletteSize(const BorderColorPaletteCreateInfo& info, Result* result) const override;
    Result CreateBorderColorPalette(const BorderColorPaletteCreateInfo& info, void* placement,
                                    IBorderColorPalette** palette) override;
    size_t GetPerfExperimentSize(Result* result) const override;
    Result CreatePerfExperiment(const PerfExperimentCreateInfo& info, void* placement,
                                IPerfExperiment** experiment) override;
    Result ValidateImageViewInfo(const ImageViewRecord& info) const override;
    size_t GetMsaaStateSize(const MsaaStateCreateInfo& info, Result* result) const override;
    Result CreateMsaaState(const MsaaStateCreateInfo& info, void* placement, IStateObject** state) override;
    size_t GetColorBlendStateSize(const ColorBlendStateCreateInfo& info, Result* result) const override;
    Result CreateColorBlendState(const ColorBlendStateCreateInfo& info, void* placement, IStateObject** state) override;
    size_t GetDepthStencilStateSize(const DepthStencilStateCreateInfo& info, Result* result) const override;
    Result CreateDepthStencilState(const DepthStencilStateCreateInfo& info, void* placement,
                                   IStateObject** state) override;
    void GetPrivateScreenImageSizes(const PrivateScreenImageCreateInfo& info, size_t* imageSize, size_t* memorySize,
                                    Result* result) const override;
    Result CreatePrivateScreenImage(const PrivateScreenImageCreateInfo& info, void* imagePlacement,
                                    void* memoryPlacement, IImage** image, IGpuMemory** memory) override;
    Result GetPresentableImageSizes(const PresentableImageCreateInfo& info, size_t* imageSize,
                                    size_t* memorySize) const override;
    Result CreatePresentableImage(const PresentableImageCreateInfo& info, void* imagePlacement, void* memoryPlacement,
                                  IImage** image, IGpuMemory** memory) override;
    size_t GetSwapChainSize(const SwapChainCreateInfo& info, Result* result) const override;
    Result CreateSwapChain(const SwapChainCreateInfo& info, void* placement, ISwapChain** swapChain) override;

    // Internal operations, in binding order.
    virtual Result EarlyInit(const IpLevels& ipLevels);
    virtual Result LateInit();
    virtual bool ReadSettingInternal(const char* name, SettingType type, void* value, uint32_t scope,
                                     uint32_t bufferSize) = 0;
    virtual Result QueryApplicationGpuAffinity(const void* query, void* out) = 0;
    virtual Result QueryApplicationProfile(const void* query, void* out) = 0;
    virtual size_t GetGpuMemoryObjectSize() const = 0;
    virtual Result AddQueue(Queue* queue);
    virtual void OverrideDefaultSettings(CoreSettings* settings) { (void)settings; }
    virtual bool HasKernelValueTriple() const { return false; }
    // The folder the device keeps its cache files in.
    virtual const char* GetCacheFilePath() = 0;
    virtual bool IsNullDevice() const { return false; }
    virtual Result OsEarlyInit() = 0;
    virtual Result OsLateInit() = 0;
    virtual Result InitQueueInfo() = 0;
    virtual size_t GetQueueObjectSize() const = 0;
    virtual Queue* ConstructQueueObject(const QueueCreateInfo& info, void* placement) = 0;
    virtual GpuMemory* ConstructGpuMemoryObject(void* placement) = 0;
    // The kernel thunks of the operating-system layer; null without one.
    virtual const KernelThunks* GetKernelThunks() const { return nullptr; }
    virtual uint32_t KernelDeviceHandle() const { return 0; }

    // Waits for every queue of the device to go idle.
    Result WaitIdle();
    void RemoveQueue(Queue* queue);
    // Calls f(queue) for every queue of the device under the queue-list lock.
    template <typename F> void ForEachQueue(F&& f) {
        std::lock_guard guard(lock_);
        queues_.ForEach([&f](ListNode<Queue>* node) { f(node->data); });
    }

    Platform* GetPlatform() const { return platform_; }
    const AllocCallbacks& GetAllocCallbacks() const;
    uint32_t Index() const { return deviceIndex_; }
    const CoreSettings& GetCoreSettings() const;
    CoreSettings& GetCoreSettings();
    SettingsLoader* GetSettingsLoader() const { return settingsLoader_; }
    // The client's private-screen callbacks of the last finalize; none
    // after a cleanup, so a screen that goes with the device tells nobody.
    const PrivateScreenCallbacks& ScreenCallbacks() const { return finalizeInfo_.screenCallbacks; }
    void ForgetScreenCallbacks() { finalizeInfo_.screenCallbacks = {}; }
    uint32_t* GetClientSettingsWords() { return clientSettings_.words; }
    const ChipProperties& GetChipProperties() const { return chip_; }
    ChipProperties& ChipProps() { return chip_; }
    const MemoryProperties& GetMemoryProperties() const { return memory_; }
    MemoryProperties& MemoryProps() { return memory_; }
    const EngineInfo& GetEngineInfo(uint32_t type) const { return engines_[type]; }
    EngineInfo& EngineProps(uint32_t type) { return engines_[type]; }
    const HeapProperties& GetHeap(uint32_t heap) const { return heaps_[heap]; }
    const LargePageSettings& GetLargePageSettings() const { return largePages_; }
    LargePageSettings& LargePages() { return largePages_; }
    InternalGpuMemoryPool& InternalMemory() { return internalMemory_; }
    GfxDevice* GetGfxDevice() const { return gfxDevice_; }
    // The share of an image's storage its object takes, and the image made
    // there (of the graphics device's class where there is one).
    size_t ImageObjectShare() const;
    Image* ConstructImage(const ImageCreateInfo& info, void* placement);
    DmaIpObject* GetDmaIpObject() const { return dmaIpObject_; }
    Engine* GetEngine(uint32_t type, uint32_t index) const { return engineObjects_[type][index]; }
    CmdAllocator* InternalCmdAllocator(uint32_t which) const { return internalCmdAllocators_[which]; }
    GpuMemory* ScratchMemory() const { return scratchMemory_; }
    uint64_t ScratchOffset() const { return scratchOffset_; }
    GpuMemory* DescriptorMemory() const { return descriptorMemory_; }
    uint32_t MaxQueueSemaphoreCount() const { return maxSemaphoreCount_; }
    uint32_t LastFinalizeValue() const { return lastFinalizeValue_; }
    bool IsFinalized() const { return finalized_; }
    uint32_t DeviceFlags() const { return deviceFlags_; }
    void SetDeviceFlags(uint32_t flags) { deviceFlags_ = flags; }
    uint32_t PinnedHeapMask() const { return pinnedHeapMask_; }
    void SetPinnedHeapMask(uint32_t mask) { pinnedHeapMask_ = mask; }
    bool AdapterFlag() const { return adapterFlag_; }
    void SetAdapterFlag(bool flag) { adapterFlag_ = flag; }
    uint32_t PresentModes(uint32_t queueType) const { return presentModes_[queueType]; }
    void SetPresentModes(uint32_t queueType, uint32_t modes) { presentModes_[queueType] = modes; }
    uint64_t PresentCount() const { return presentCount_.load(); }
    void CountPresent() { presentCount_.fetch_add(1); }
    // The name the properties report, cut to 255 characters.
    void SetName(const char* name);
    bool GdsHalfSize() const { return gdsHalfSize_; }
    void SetGdsHalfSize(bool half) { gdsHalfSize_ = half; }
    uint32_t QueueCount();

    // Memory defaults, heap setup and the virtual-address layout that derived
    // devices run in early initialisation before the base part.
    void InitMemoryDefaults();
    Result ComputeVaLayout(uint32_t requiredAddressWidth);
    void InitHeaps();
    Result InitSettingsPhaseOne();
    void InitClientSettings();

    static constexpr uint32_t DeviceFlagBit3 = 1u << 3;

protected:
    void SetFinalized() { finalized_ = true; }
    void SetHeapRatings();

    // Places the graphics IP device of the chip's graphics level (and runs its
    // early initialisation), the DMA device of its DMA level and the
    // descriptor writers; the chip and engine records must be filled.
    Result CreateGfxIpDevices(const IpLevels& ipLevels);
    // The surface-layout manager of the device's levels, with its library.
    Result CreateSurfaceLayoutManager(const IpLevels& ipLevels);

private:
    // The three state kinds' size queries and creations.
    size_t StateObjectSize(StateKind kind, Result* result) const;
    Result MakeStateObject(StateKind kind, const void* info, void* placement, IStateObject** state);
    Result CreateInternalCmdAllocator(uint32_t flags, CmdAllocator** allocator);
    void CreateDescriptorMemory();
    Result CreateScratchMemory();
    Result CreateEngines();
    void DestroyEngines();

    Platform* platform_;
    InternalGpuMemoryPool internalMemory_;
    uint32_t constructionValue_;
    DeviceFinalizeInfo finalizeInfo_ = {};
    GfxDevice* gfxDevice_ = nullptr;
    DmaIpObject* dmaIpObject_ = nullptr;
    ChipProperties chip_ = {};
    MemoryProperties memory_ = {};
    EngineInfo engines_[EngineTypeCount] = {};
    HeapProperties heaps_[HeapCount] = {};
    const FormatSupport* formatSupport_ = nullptr;
    SurfaceLayoutManager* surfaceLayout_ = nullptr;
    LargePageSettings largePages_ = {};
    Engine* engineObjects_[EngineTypeCount][MaxEnginesPerType] = {};
    uint32_t engineFlags_ = 0;
    GpuMemory* descriptorMemory_ = nullptr;
    uint64_t descriptorOffset_ = 0;
    GpuMemory* scratchMemory_ = nullptr;
    uint64_t scratchOffset_ = 0;
    bool gdsHalfSize_ = false;
    char name_[256] = {};
    bool narrowAddressSpace_ = false;
    IntrusiveList<Queue> queues_;
    std::recursive_mutex lock_;
    ClientSettings clientSettings_ = {};
    DebugSettingsBlocks debugSettings_ = {};
    SettingsLoader* settingsLoader_ = nullptr;
    CmdAllocator* internalCmdAllocators_[2] = {};
    uint32_t deviceIndex_;
    uint64_t placementOffset_;
    SubObjectSizes subObjectSizes_;
    uint32_t maxSemaphoreCount_;
    uint32_t lastFinalizeValue_ = 0;
    bool finalized_ = false;
    uint32_t deviceFlags_ = 0;
    uint32_t pinnedHeapMask_ = 0xF;
    bool adapterFlag_ = false;
    uint32_t presentModes_[4] = {};
    std::atomic<uint64_t> presentCount_{0};
};

} // namespace Platform

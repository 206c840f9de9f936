#pragma once
// The decorator of a device: every device operation goes to the device
// below. Queues and fences it makes are wrapped in their decorators, placed
// in the caller's storage in front of the object below; the arguments that
// name them are replaced by the objects below before they are passed on.
// Memories, events and images are wrapped the same way. Command buffers pass
// through as the layer below made them; the memories, events and images
// they are given are the ones below every layer.
#include "core/Device.h"
#include "layers/decorators/PrivateDisplayDecorator.h"

namespace Layers {

class PlatformDecorator;
class PrivateDisplayDecorator;

class DeviceDecorator : public Platform::IDevice {
public:
    DeviceDecorator(PlatformDecorator* platform, Platform::IDevice* next);
    // Lets go of the cached private-display decorators.
    ~DeviceDecorator() override;

    // The device below a decorated one; null stays null.
    static const Platform::IDevice* NextOf(const Platform::IDevice* device) {
        return device == nullptr ? nullptr : static_cast<const DeviceDecorator*>(device)->next_;
    }

    Platform::Result GetLinearImageAlignments(Platform::LinearImageAlignments* alignments) const override;
    Platform::Result GetProperties(Platform::DeviceProperties* properties) const override;
    Platform::ClientSettings* GetClientSettings() override;
    const Platform::DebugSettings0* GetDebugSettings0() const override;
    const Platform::DebugSettings1* GetDebugSettings1() const override;
    const Platform::DebugSettings2* GetDebugSettings2() const override;
    const Platform::DebugSettings3* GetDebugSettings3() const override;
    Platform::Result ReadSetting(const char* name, bool adapterScope, Platform::SettingType type, void* value) override;
    Platform::Result CommitSettingsAndInit() override;
    Platform::Result AllocateGds(const void* request, void* out) override;
    uint32_t GetGdsSize() const override;
    uint32_t GetGdsPartitionSize(uint32_t engineType, uint32_t divisor) const override;
    uint64_t GetMaxAlignment() const override;
    Platform::Result Finalize(const Platform::DeviceFinalizeInfo& info) override;
    Platform::Result Cleanup() override;
    Platform::Result GetMultiGpuCompatibility(const Platform::IDevice* other, uint32_t* flags) const override;
    Platform::Result GetGpuMemoryHeapProperties(Platform::HeapProperties heaps[Platform::HeapCount]) const override;
    Platform::Result GetFormatProperties(Platform::FormatSupport* formats) const override;
    Platform::Result ResetFences(uint32_t count, Platform::IFence* const* fences) override;
    Platform::Result WaitForFences(uint32_t count, Platform::IFence* const* fences, bool waitAll,
                                   uint64_t timeoutNs) override;
    size_t GetQueueSize(const Platform::QueueCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateQueue(const Platform::QueueCreateInfo& info, void* placement,
                                 Platform::IQueue** queue) override;
    size_t GetGpuMemorySize(const Platform::GpuMemoryCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateGpuMemory(const Platform::GpuMemoryCreateInfo& info, void* placement,
                                     Platform::IGpuMemory** memory) override;
    size_t GetPinnedGpuMemorySize(const Platform::PinnedGpuMemoryCreateInfo& info,
                                  Platform::Result* result) const override;
    Platform::Result CreatePinnedGpuMemory(const Platform::PinnedGpuMemoryCreateInfo& info, void* placement,
                                           Platform::IGpuMemory** memory) override;
    size_t GetSvmGpuMemorySize(const Platform::SvmGpuMemoryCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateSvmGpuMemory(const Platform::SvmGpuMemoryCreateInfo& info, void* placement,
                                        Platform::IGpuMemory** memory) override;
    size_t GetSharedGpuMemorySize(const Platform::IGpuMemory* source, Platform::Result* result) const override;
    Platform::Result OpenSharedGpuMemory(Platform::IGpuMemory* source, void* placement,
                                         Platform::IGpuMemory** memory) override;
    size_t GetPeerGpuMemorySize(const Platform::IGpuMemory* source, Platform::Result* result) const override;
    Platform::Result OpenPeerGpuMemory(Platform::IGpuMemory* source, void* placement,
                                       Platform::IGpuMemory** memory) override;
    size_t GetQueueSemaphoreSize(const Platform::QueueSemaphoreCreateInfo& info,
                                 Platform::Result* result) const override;
    Platform::Result CreateQueueSemaphore(const Platform::QueueSemaphoreCreateInfo& info, void* placement,
                                          Platform::IQueueSemaphore** semaphore) override;
    size_t GetSharedQueueSemaphoreSize(const Platform::IQueueSemaphore* source,
                                       Platform::Result* result) const override;
    Platform::Result OpenSharedQueueSemaphore(Platform::IQueueSemaphore* source, void* placement,
                                              Platform::IQueueSemaphore** semaphore) override;
    size_t GetExternalSharedQueueSemaphoreSize(const Platform::ExternalQueueSemaphoreOpenInfo& info,
                                               Platform::Result* result) const override;
    Platform::Result OpenExternalSharedQueueSemaphore(const Platform::ExternalQueueSemaphoreOpenInfo& info,
                                                      void* placement, Platform::IQueueSemaphore** semaphore) override;
    size_t GetFenceSize(Platform::Result* result) const override;
    Platform::Result CreateFence(const Platform::FenceCreateInfo& info, void* placement,
                                 Platform::IFence** fence) override;
    Platform::Result OpenFence(const Platform::FenceOpenInfo& info, void* placement, Platform::IFence** fence) override;
    size_t GetGpuEventSize(const Platform::GpuEventCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateGpuEvent(const Platform::GpuEventCreateInfo& info, void* placement,
                                    Platform::IGpuEvent** event) override;
    size_t GetCmdAllocatorSize(const Platform::CmdAllocatorCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateCmdAllocator(const Platform::CmdAllocatorCreateInfo& info, void* placement,
                                        Platform::ICmdAllocator** allocator) override;
    size_t GetCmdBufferSize(const Platform::CmdBufferCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateCmdBuffer(const Platform::CmdBufferCreateInfo& info, void* placement,
                                     Platform::ICmdBuffer** cmdBuffer) override;
    size_t GetImageSize(const Platform::ImageCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateImage(const Platform::ImageCreateInfo& info, void* placement,
                                 Platform::IImage** image) override;
    void GetPeerImageSizes(const Platform::PeerImageOpenInfo& info, size_t* imageSize, size_t* memorySize,
                           Platform::Result* result) const override;
    Platform::Result OpenPeerImage(const Platform::PeerImageOpenInfo& info, void* imagePlacement, void* memoryPlacement,
                                   Platform::IImage** image, Platform::IGpuMemory** memory) override;
    size_t GetQueryPoolSize(const Platform::QueryPoolCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateQueryPool(const Platform::QueryPoolCreateInfo& info, void* placement,
                                     Platform::IQueryPool** pool) override;
    size_t GetBorderColorPaletteSize(const Platform::BorderColorPaletteCreateInfo& info,
                                     Platform::Result* result) const override;
    Platform::Result CreateBorderColorPalette(const Platform::BorderColorPaletteCreateInfo& info, void* placement,
                                              Platform::IBorderColorPalette** palette) override;
    Platform::Result ValidateImageViewInfo(const Platform::ImageViewRecord& info) const override;
    size_t GetMsaaStateSize(const Platform::MsaaStateCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateMsaaState(const Platform::MsaaStateCreateInfo& info, void* placement,
                                     Platform::IStateObject** state) override;
    size_t GetColorBlendStateSize(const Platform::ColorBlendStateCreateInfo& info,
                                  Platform::Result* result) const override;
    Platform::Result CreateColorBlendState(const Platform::ColorBlendStateCreateInfo& info, void* placement,
                                           Platform::IStateObject** state) override;
    size_t GetDepthStencilStateSize(const Platform::DepthStencilStateCreateInfo& info,
                                    Platform::Result* result) const override;
    Platform::Result CreateDepthStencilState(const Platform::DepthStencilStateCreateInfo& info, void* placement,
                                             Platform::IStateObject** state) override;
    size_t GetPerfExperimentSize(Platform::Result* result) const override;
    Platform::Result CreatePerfExperiment(const Platform::PerfExperimentCreateInfo& info, void* placement,
                                          Platform::IPerfExperiment** experiment) override;
    // Pipelines are not wrapped: binds hand the same pipeline down.
    size_t GetComputePipelineSize(Platform::Result* result) const override {
        return next_->GetComputePipelineSize(result);
    }
    Platform::Result CreateComputePipeline(const Platform::ComputePipelineCreateInfo& info, void* placement,
                                           Platform::Pipeline** pipeline) override {
        return next_->CreateComputePipeline(info, placement, pipeline);
    }
    size_t GetGraphicsPipelineSize(Platform::Result* result) const override {
        return next_->GetGraphicsPipelineSize(result);
    }
    Platform::Result CreateGraphicsPipeline(const Platform::GraphicsPipelineCreateInfo& info, void* placement,
                                            Platform::Pipeline** pipeline) override {
        return next_->CreateGraphicsPipeline(info, placement, pipeline);
    }
    // Target views are not wrapped either (they have no operations, and
    // target binds hand the same view down); the image of the record goes
    // down as the one below.
    size_t GetColorTargetViewSize(Platform::Result* result) const override {
        return next_->GetColorTargetViewSize(result);
    }
    Platform::Result CreateColorTargetView(const Platform::ColorTargetViewInfo& info, void* placement,
                                           Platform::ColorTargetView** view) override;
    size_t GetDepthStencilViewSize(Platform::Result* result) const override {
        return next_->GetDepthStencilViewSize(result);
    }
    Platform::Result CreateDepthStencilView(const Platform::DepthStencilViewInfo& info, void* placement,
                                            Platform::DepthStencilView** view) override;
    // The screen goes down as the one below; both objects are wrapped.
    void GetPrivateScreenImageSizes(const Platform::PrivateScreenImageCreateInfo& info, size_t* imageSize,
                                    size_t* memorySize, Platform::Result* result) const override;
    Platform::Result CreatePrivateScreenImage(const Platform::PrivateScreenImageCreateInfo& info, void* imagePlacement,
                                              void* memoryPlacement, Platform::IImage** image,
                                              Platform::IGpuMemory** memory) override;
    Platform::Result GetPresentableImageSizes(const Platform::PresentableImageCreateInfo& info, size_t* imageSize,
                                              size_t* memorySize) const override;
    Platform::Result CreatePresentableImage(const Platform::PresentableImageCreateInfo& info, void* imagePlacement,
                                            void* memoryPlacement, Platform::IImage** image,
                                            Platform::IGpuMemory** memory) override;
    size_t GetSwapChainSize(const Platform::SwapChainCreateInfo& info, Platform::Result* result) const override;
    Platform::Result CreateSwapChain(const Platform::SwapChainCreateInfo& info, void* placement,
                                     Platform::ISwapChain** swapChain) override;
    Platform::Result AddGpuMemoryReferences(uint32_t count, const Platform::GpuMemoryRef* references,
                                            Platform::IQueue* queue, uint32_t residencyFlags) override;
    Platform::Result RemoveGpuMemoryReferences(uint32_t count, Platform::IGpuMemory* const* memories,
                                               Platform::IQueue* queue) override;
    // Each screen below gets the decorator of the cache that wraps it, or a
    // new one in the first free entry; the decorators of screens the layer
    // below no longer reports are let go first. -4 when no decorator can
    // be had (the entries from there on are null; no cached one is
    // overwritten).
    Platform::Result EnumeratePrivateScreens(uint32_t* count,
                                             Platform::IPrivateScreen* screens[Platform::MaxPrivateScreens]) override;
    Platform::Result ReadCalibratedTimestamps(uint64_t values[2]) override {
        return next_->ReadCalibratedTimestamps(values);
    }
    // A schedule goes down as a copy naming the screen below; none stays
    // none.
    Platform::Result SetPowerSchedule(uint32_t profile, const Platform::PowerSchedule* schedule) override {
        if (schedule == nullptr) {
            return next_->SetPowerSchedule(profile, nullptr);
        }
        Platform::PowerSchedule below = *schedule;
        below.screen = PrivateDisplayDecorator::NextOf(schedule->screen);
        return next_->SetPowerSchedule(profile, &below);
    }
    Platform::Device* BaseDevice() override { return next_->BaseDevice(); }
    const Platform::Device* BaseDevice() const override { return next_->BaseDevice(); }

    Platform::IDevice* GetNext() const { return next_; }
    PlatformDecorator* GetPlatform() const { return platform_; }
    // What the last finalize asked for, as the caller gave it.
    const Platform::DeviceFinalizeInfo& FinalizeInfo() const { return finalizeInfo_; }

    // Fence lists longer than this are translated through a block of the
    // platform's callbacks.
    static constexpr uint32_t InlineFences = 16;
    // Residency lists translated on the stack.
    static constexpr uint32_t InlineResidencyEntries = 128;
    static constexpr uint32_t PrivateDisplayCacheSize = Platform::MaxPrivateScreens;
    PrivateDisplayDecorator* CachedPrivateDisplay(uint32_t index) const { return privateDisplays_[index]; }

private:
    // The wrap rule of creations that make an image with its memory: only
    // when both were made below do both get decorators (the memory only
    // where its storage was given) and the caller's out-pointers written.
    Platform::Result WrapImageAndMemory(Platform::Result result, Platform::IImage* imageBelow,
                                        Platform::IGpuMemory* memoryBelow, void* imagePlacement, void* memoryPlacement,
                                        Platform::IImage** image, Platform::IGpuMemory** memory);

    // A new image with new memory made below in the caller's storage past
    // this layer's decorators, then wrapped; without all four the call goes
    // below as it came. `make` takes the two placements and out-pointers.
    template <typename Make>
    Platform::Result MakeImageAndMemory(void* imagePlacement, void* memoryPlacement, Platform::IImage** image,
                                        Platform::IGpuMemory** memory, Make&& make);

    // The fence list with each fence replaced by the one below; -4 when the
    // list does not fit inline and no block can be had.
    template <typename F> Platform::Result WithFencesBelow(uint32_t count, Platform::IFence* const* fences, F&& call);

    // The screen-removed callback the layer below gets: the client's hears
    // of the removal with the decorator's owner, then the decorator goes.
    static void OnScreenRemoved(void* owner);
    // Lets go of the decorators whose screens are not among `live`.
    void ReleaseGoneDisplays(Platform::IPrivateScreen* const live[Platform::MaxPrivateScreens]);

    Platform::DeviceFinalizeInfo finalizeInfo_ = {};
    Platform::IDevice* next_;
    PlatformDecorator* platform_;
    PrivateDisplayDecorator* privateDisplays_[PrivateDisplayCacheSize] = {};
};

} // namespace Layers

#pragma once
// The generation-independent base of the two graphics IP devices: what both
// generations share (the platform device, the blit manager, internal
// objects, the scratch memory) and the factories whose classes come from the
// hardware layer of the generation (HwLayer.h).
#include "core/GfxDevice.h"
#include "core/IBorderColorPalette.h"
#include "gfxip/BlitForwarding.h"
#include "core/Result.h"
#include "gfxip/HwLayer.h"
#include "gfxip/ImageRegionSplitting.h"

#include <cstddef>
#include <cstdint>
#include <mutex>

namespace Platform {
class Device;
class GpuMemory;
struct GpuMemoryCreateInfo;
} // namespace Platform

namespace GfxIp {

using ::Platform::Result;

class BlitManager;

// An object the device or its blit manager creates for its own use and
// destroys at clean-up; the hardware layer's state objects and pipelines
// derive from it.
class InternalObject {
public:
    virtual void Release(uint32_t a, uint32_t b) { (void)a, (void)b; }
    virtual ~InternalObject() = default;
};

// Runs the object's destructor and gives its memory back: the allocation
// starts at the whole object, which for a class with another first base is
// not where this base lies.
void FreeInternalObject(const ::Platform::AllocCallbacks& callbacks, InternalObject* object);

// Query pool create record.
struct QueryPoolCreateInfo {
    uint32_t queryType; // 0 occlusion, 1 pipeline statistics, 2
    uint32_t slotCount;
    uint32_t enabledCounters;
};

// What a query pool of a type keeps: slot size, alignment of its GPU memory
// and the availability word per slot; the GPU memory holds every slot's
// result first, then the availability words.
struct QueryPoolLayout {
    uint32_t slotSize;
    uint32_t alignment;
    uint32_t availabilitySize;
    uint64_t gpuMemorySize;
    bool allBackendsEnabled; // occlusion
    uint32_t enabledCounterCount; // pipeline statistics, bits 0-10
};

using BorderColorPaletteCreateInfo = ::Platform::BorderColorPaletteCreateInfo;

struct IndirectCmdGeneratorCreateInfo {
    uint32_t kind;
    uint32_t stride;
    uint32_t parameterCount;
};

class Device : public ::Platform::GfxDevice {
public:
    static constexpr uint32_t InternalObjectCount = 4;

    struct ScratchEntry {
        ::Platform::GpuMemory* memory;
        uint64_t offset;
    };

    // The value of count() before a generation sets it.
    static constexpr int32_t CountUnset = -1;

    Device(::Platform::Device* device, ::Platform::GfxIpFamily family, BlitManager* blitManager, uint32_t chipValue);
    ~Device() override = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The core's view of a graphics device.
    Result Init() final { return EarlyInit(); }
    // Committing the settings needs nothing of this layer: its late
    // initialisation places internal memory, which the device can only do
    // once it finalises (before it creates its engines).
    Result LateInit() final { return ::Platform::Success; }
    Result Finalize() final { return LateInitOnFinalize(); }
    Result Cleanup() override { return DestroyInternalObjects(); }
    void FinalizeChipProperties(::Platform::ChipProperties* chip) override;
    Result CreateQueueContext(::Platform::Queue* queue, ::Platform::Engine* engine, void* placement,
                              ::Platform::QueueContext** context) override;
    size_t GetCmdBufferSize(const ::Platform::CmdBufferCreateInfo& createInfo, Result* result) const override;
    Result CreateCmdBuffer(const ::Platform::CmdBufferCreateInfo& createInfo, void* placement,
                           ::Platform::CmdBuffer** cmdBuffer) override;
    size_t GetQueueContextSize(const ::Platform::QueueCreateInfo& createInfo) const override;

    // The generation's operations, in their binding order.
    virtual Result EarlyInit() = 0;
    virtual Result ResetEngineSharedState() { return ::Platform::Success; }
    // The generation's late initialisation: blit manager, occlusion reset
    // image, scratch memory.
    virtual Result LateInitOnFinalize() { return ::Platform::Success; }
    virtual Result DestroyInternalObjects();
    virtual void SetBindPointPairA(uint32_t kind, uint64_t value1, uint64_t value2);
    virtual void SetBindPointPairB(uint32_t kind, uint64_t value1, uint64_t value2);
    virtual const uint64_t* GetBindPointPairA(uint32_t kind) const;
    virtual const uint64_t* GetBindPointPairB(uint32_t kind) const;
    size_t GetComputePipelineSize(Result* result) const;
    Result CreateComputePipeline(const void* createInfo, void* placement, bool internal, void** pipeline);
    size_t GetGraphicsPipelineSize(Result* result) const;
    Result CreateGraphicsPipeline(const void* createInfo, const void* internalInfo, void* placement, bool internal,
                                  void** pipeline);
    virtual bool NeedsViewWorkaround(const void* request) const { return (void)request, false; }
    size_t GetColorBlendStateSize(Result* result) const;
    Result CreateColorBlendState(const void* createInfo, void* placement, void** state);
    size_t GetDepthStencilStateSize(Result* result) const;
    Result CreateDepthStencilState(const void* createInfo, void* placement, void** state);
    size_t GetMsaaStateSize(Result* result) const;
    Result CreateMsaaState(const void* createInfo, void* placement, void** state);
    size_t GetImageSize() const;
    Result CreateImage(void* platformImage, const void* createInfo, void* placement, void** image);
    size_t GetBorderColorPaletteSize(const BorderColorPaletteCreateInfo& createInfo, Result* result) const;
    Result CreateBorderColorPalette(const BorderColorPaletteCreateInfo& createInfo, void* placement, void** palette);
    size_t GetQueryPoolSize(const QueryPoolCreateInfo& createInfo, Result* result) const;
    Result CreateQueryPool(const QueryPoolCreateInfo& createInfo, void* placement, void** pool);
    // The platform device's pools (DeviceQueryPools.cpp): the pools above,
    // -9 for a type above 2 or no slots, "unavailable" where the hardware
    // layer makes none of the type.
    size_t GetComputePipelineObjectSize(Result* result) const override { return GetComputePipelineSize(result); }
    Result CreateComputePipelineObject(const ::Platform::ComputePipelineCreateInfo& createInfo, void* placement,
                                       ::Platform::Pipeline** pipeline) override;
    size_t GetGraphicsPipelineObjectSize(Result* result) const override { return GetGraphicsPipelineSize(result); }
    Result CreateGraphicsPipelineObject(const ::Platform::GraphicsPipelineCreateInfo& createInfo, void* placement,
                                        ::Platform::Pipeline** pipeline) override;
    size_t GetQueryPoolObjectSize(const ::Platform::QueryPoolCreateInfo& createInfo, Result* result) const override;
    Result CreateQueryPoolObject(const ::Platform::QueryPoolCreateInfo& createInfo, void* placement,
                                 ::Platform::QueryPool** pool) override;
    size_t GetIndirectCmdGeneratorSize(const IndirectCmdGeneratorCreateInfo& createInfo, Result* result) const;
    Result CreateIndirectCmdGenerator(const IndirectCmdGeneratorCreateInfo& createInfo, void* placement,
                                      void** generator);
    // Images callers make are of the class the hardware views and the blit
    // manager read.
    size_t ImageObjectShare() const override;
    ::Platform::Image* ConstructImageObject(::Platform::Device* device, const ::Platform::ImageCreateInfo& createInfo,
                                            const ::Platform::InternalImageCreateInfo& internalInfo,
                                            void* placement) override;
    // The target views of application images: the platform record carries
    // the caller's image, the hardware views read its view interface.
    size_t GetBorderColorPaletteObjectSize(const BorderColorPaletteCreateInfo& createInfo,
                                           Result* result) const override;
    Result CreateBorderColorPaletteObject(const BorderColorPaletteCreateInfo& createInfo, void* placement,
                                          ::Platform::BorderColorPalette** palette) override;
    size_t GetStateObjectSize(::Platform::StateKind kind, Result* result) const override;
    Result CreateStateObject(::Platform::StateKind kind, const void* createInfo, void* placement,
                             ::Platform::StateObject** state) override;
    size_t GetPerfExperimentObjectSize(Result* result) const override;
    Result CreatePerfExperimentObject(const ::Platform::PerfExperimentCreateInfo& createInfo, void* placement,
                                      ::Platform::PerfExperiment** experiment) override;
    size_t GetColorTargetViewObjectSize(Result* result) const override;
    Result CreateColorTargetViewObject(const ::Platform::ColorTargetViewInfo& createInfo, void* placement,
                                       ::Platform::ColorTargetView** view) override;
    size_t GetDepthStencilViewObjectSize(Result* result) const override;
    Result CreateDepthStencilViewObject(const ::Platform::DepthStencilViewInfo& createInfo, void* placement,
                                        ::Platform::DepthStencilView** view) override;
    size_t GetColorTargetViewSize(Result* result) const;
    virtual Result CreateColorTargetView(const void* createInfo, const void* internalInfo, void* placement,
                                         void** view);
    size_t GetDepthStencilViewSize(Result* result) const;
    virtual Result CreateDepthStencilView(const void* createInfo, const void* internalInfo, void* placement,
                                          void** view);
    size_t GetPerfExperimentSize(Result* result) const;
    virtual Result CreatePerfExperiment(const void* createInfo, void* placement, void** experiment);
    size_t GetQueueHardwareContextSize() const { return SizeOf(HwObject::QueueHardwareContext); }
    Result CreateQueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo, void* placement, void** context);
    // From the device's allocation callbacks, for a queue to own.
    Result CreateQueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo,
                                      ::Platform::QueueHardwareContext** context) override;
    void DestroyQueueHardwareContext(::Platform::QueueHardwareContext* context) override;
    virtual uint32_t GetReservedUnitCount() const { return 0; }
    virtual Result SetEngineSharedTable(const void* table);
    uint32_t GetFormatFeatures(uint32_t format, uint32_t imageType, uint32_t tiling) const;
    // How views of other formats may see an image of imageFormat: 0 when one
    // side is float and the other not, 1 when layouts or integer classes
    // differ, 2 when every view format is compatible; a count of -1 gives 0.
    static uint32_t ClassifyViewFormats(uint32_t imageFormat, int32_t count, const uint32_t* viewFormats);
    // A macro-pixel packed image viewed as 32-bit words of half the width.
    virtual bool GetPackedPixelViewFormat(uint32_t imageType, uint32_t arraySize, uint32_t* format,
                                          uint32_t* widthDivisor) const {
        (void)imageType, (void)arraySize, (void)format, (void)widthDivisor;
        return false;
    }
    // Copies into memory reached through the transfer window, split into
    // window-sized pieces; the base generation splits nothing (count 0).
    virtual Result SplitMemoryCopyRegions(const ::Platform::GpuMemory* dstMemory, uint32_t regionCount,
                                          const MemoryCopyRegion* regions, SplitOutput<MemoryCopyRegion> out);
    // The DMA engine's peer copies are cut as the blits' are, wherever the
    // kernel driver reports a transfer window.
    bool SplitsPeerCopies() const override { return transferWindowSize_ != 0; }
    Result SplitPeerCopyRegions(const ::Platform::GpuMemory& dst, uint32_t regionCount, const MemoryCopyRegion* regions,
                                uint32_t* count, MemoryCopyRegion* pieces, uint64_t* values) override {
        return SplitMemoryCopyRegions(&dst, regionCount, regions, SplitOutput<MemoryCopyRegion>{count, pieces, values});
    }
    Result SplitPeerImageCopyRegions(const ::Platform::Image& dst, uint32_t regionCount, const ImageCopyRegion* regions,
                                     uint32_t* count, ImageCopyRegion* pieces, uint64_t* values) override;
    Result SplitPeerMemoryToImageRegions(const ::Platform::Image& dst, uint32_t regionCount,
                                         const MemoryImageCopyRegion* regions, uint32_t* count,
                                         MemoryImageCopyRegion* pieces, uint64_t* values) override;
    Result SplitPeerImageToMemoryRegions(const ::Platform::Image& src, const ::Platform::GpuMemory& dst,
                                         uint32_t regionCount, const MemoryImageCopyRegion* regions, uint32_t* count,
                                         MemoryImageCopyRegion* pieces, uint64_t* values) override;
    virtual Result SplitImageCopyRegions(const ImageLayoutSource& dstImage, uint32_t regionCount,
                                         const ImageCopyRegion* regions, SplitOutput<ImageCopyRegion> out);
    virtual Result SplitImageToMemoryRegions(const ImageLayoutSource& srcImage, const ::Platform::GpuMemory* dstMemory,
                                             uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                             SplitOutput<MemoryImageCopyRegion> out);
    virtual Result SplitMemoryToImageRegions(const ImageLayoutSource& dstImage, uint32_t regionCount,
                                             const MemoryImageCopyRegion* regions,
                                             SplitOutput<MemoryImageCopyRegion> out);
    virtual bool SupportsFirmwareFeature() const { return true; }
    // The transfer window's size in bytes as the kernel driver reports it
    // (0: no window); the operating-system layer sets it.
    void SetTransferWindowSize(uint64_t size) { transferWindowSize_ = size; }
    uint64_t TransferWindowSize() const { return transferWindowSize_; }

    // The layout a query pool of a valid create record gets.
    QueryPoolLayout LayoutOfQueryPool(const QueryPoolCreateInfo& createInfo) const;

    // Creation helpers of the internal objects.
    Result AllocateScratchMemory(uint64_t size);
    Result CreateInternalGraphicsPipeline(const void* createInfo, const void* internalInfo, void** pipeline);
    Result CreateDepthStencilStateObject(const void* createInfo, void** state);

    ::Platform::Device* GetPlatformDevice() const { return device_; }
    ::Platform::GfxIpFamily Family() const { return family_; }
    BlitManager* GetBlitManager() const { return blitManager_; }
    const ::Platform::ResourceProcessing* GetResourceProcessing() const override {
        return blitManager_ != nullptr ? &blitForwarding_ : nullptr;
    }
    InternalObject*& InternalObjectSlot(uint32_t i) { return internalObjects_[i]; }
    const ScratchEntry& Scratch(uint32_t i) const { return scratch_[i]; }
    uint32_t ChipValue() const { return chipValue_; }
    bool Flag() const { return flag_; }
    int32_t CountValue() const { return countValue_; }
    uint32_t MaskValue() const { return maskValue_; }
    uint16_t SmallValue16() const { return smallValue16_; }
    uint8_t SmallValue8() const { return smallValue8_; }
    uint32_t SharedVersion() const { return sharedVersion_; }
    const HwSettings& Settings() const { return SettingsOf(family_, device_); }
    ::Platform::GpuMemory* OcclusionResetMemory() const { return occlusionResetMemory_; }
    uint64_t OcclusionResetOffset() const { return occlusionResetOffset_; }
    ::Platform::GpuMemory* OcclusionScratchMemory() const { return occlusionScratchMemory_; }

    // The engine-shared state as an engine applies it: header count and table,
    // copied under the lock; returns the version copied.
    uint32_t CopySharedState(uint64_t* count, void* table) const;

protected:
    void SetBlitManager(BlitManager* blitManager) { blitManager_ = blitManager; }
    void SetFlag(bool flag) { flag_ = flag; }
    void SetCountValue(int32_t value) { countValue_ = value; }
    void SetMaskValue(uint32_t value) { maskValue_ = value; }
    void SetSmallValue16(uint16_t value) { smallValue16_ = value; }
    void SetSmallValue8(uint8_t value) { smallValue8_ = value; }
    // Whether a universal command buffer may run on this engine type.
    virtual bool AcceptsUniversalEngine(uint32_t engineType) const { return (void)engineType, true; }
    const HwObjectFactory* Factory(HwObject kind) const;
    size_t SizeOf(HwObject kind) const;
    // Places the layer's object of that kind; -2 when the layer has none.
    Result Construct(HwObject kind, void* placement, const void* createInfo, const void* extra, void** object);
    // Allocates and initialises an engine of the layer's class.
    Result ConstructEngine(HwObject kind, uint32_t engineType, uint32_t index, ::Platform::Engine** engine);
    // Occlusion reset image: 16 entries of two words, bit 63 of both set for
    // each disabled render backend below the total, written 256 times into
    // internal memory of 4,096 bytes per render backend.
    Result CreateOcclusionResetImage(uint32_t enabledRbs, uint32_t totalRbs, uint32_t disableMask, uint64_t alignment,
                                     ::Platform::GpuMemory** memory, uint64_t* offset);
    Result AllocateInternal(uint64_t size, uint64_t alignment, ::Platform::GpuMemory** memory, uint64_t* offset);
    Result FreeInternal(::Platform::GpuMemory** memory, uint64_t offset);
    // What both generations' devices set up alike once the chip is known and
    // at finalisation, and free alike at clean-up. The query scratch slot is
    // made only when its size is not 0.
    struct InternalMemorySetup {
        uint32_t enabledRbs;
        uint32_t totalRbs;
        uint32_t rbDisableMask;
        uint64_t resetAlignment;
        uint64_t queryScratchSize;
        uint64_t queryScratchAlignment;
        uint64_t scratchSize;
    };
    // The blit manager's descriptor slot: the chip's largest descriptor.
    void SetDescriptorSlotFromChip(BlitManager& blitManager) const;
    Result LateInitInternalMemory(BlitManager& blitManager, const InternalMemorySetup& setup);
    Result DestroyInternalMemory(BlitManager& blitManager);
    // The scratch size S = 4 x (A x U + 16 x B) + 4 x E x F (see LateInit).
    uint64_t ScratchSize(bool rounded, uint32_t reservedEntries) const;
    void ZeroSharedState();
    void BumpSharedVersion();

    uint64_t sharedCount_ = 0;
    uint32_t sharedVersion_ = 0;
    uint8_t sharedTable_[4096] = {};
    uint64_t pairs_[2][2][2] = {}; // [A/B][kind][value]

private:
    ::Platform::Device* device_;
    ::Platform::GfxIpFamily family_;
    BlitManager* blitManager_;
    BlitForwarding blitForwarding_{&blitManager_};
    InternalObject* internalObjects_[InternalObjectCount] = {};
    uint32_t chipValue_;
    bool flag_ = false;
    int32_t countValue_ = CountUnset;
    uint32_t maskValue_ = 15;
    uint16_t smallValue16_ = 0;
    uint8_t smallValue8_ = 0;
    ScratchEntry scratch_[2] = {};
    uint64_t transferWindowSize_ = 0;
    ::Platform::GpuMemory* occlusionResetMemory_ = nullptr;
    uint64_t occlusionResetOffset_ = 0;
    ::Platform::GpuMemory* occlusionScratchMemory_ = nullptr;
    uint64_t occlusionScratchOffset_ = 0;
    // Guards the engine-shared state: the table, its count and version.
    mutable std::mutex sharedLock_;

protected:
    std::mutex& SharedLock() const { return sharedLock_; }
};

} // namespace GfxIp

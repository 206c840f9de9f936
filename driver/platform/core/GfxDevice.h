#pragma once
#include "core/DeviceTypes.h"
#include "core/IQueryPool.h"
#include "core/ImageCopyRegion.h"
#include "core/MemoryCopyRegion.h"
#include "core/Result.h"
#include "core/StateObject.h"
#include "core/TargetViewInfo.h"

#include <cstddef>
#include <cstdint>

namespace Platform {

class BorderColorPalette;
class PerfExperiment;
struct PerfExperimentCreateInfo;
class CmdBuffer;
class Device;
class Engine;
class GpuMemory;
class Image;
class Queue;
class Pipeline;
class QueryPool;
class QueueContext;
class QueueHardwareContext;
class ResourceProcessing;
struct BorderColorPaletteCreateInfo;
struct CmdBufferCreateInfo;
struct ComputePipelineCreateInfo;
struct GraphicsPipelineCreateInfo;
struct ImageCreateInfo;
struct InternalImageCreateInfo;
struct QueueCreateInfo;

struct LinearImageAlignments {
    uint16_t maxElementSize;
    uint16_t baseAddress;
    uint16_t rowPitch;
    uint16_t depthPitch;
};

// The per-generation graphics device that a hardware layer places behind the
// device object. Only the operations the core calls are listed.
class GfxDevice {
public:
    virtual Result Init() = 0;
    virtual Result LateInit() = 0;
    virtual Result Finalize() = 0;
    virtual Result Cleanup() = 0;
    virtual void FinalizeChipProperties(ChipProperties* chip) = 0;
    virtual Result GetLinearImageAlignments(LinearImageAlignments* alignments) const;
    // How the hardware keeps compression metadata of images of the format
    // (0-2, each enabled by its own image-compression setting bit); -1 when
    // it keeps none.
    virtual int32_t GetMetadataSupport(uint32_t format) const {
        (void)format;
        return -1;
    }
    virtual Result CreateEngine(uint32_t engineType, uint32_t index, Engine** engine) = 0;
    virtual size_t GetQueueContextSize(const QueueCreateInfo& createInfo) const = 0;
    virtual Result CreateQueueContext(Queue* queue, Engine* engine, void* placement, QueueContext** context) = 0;
    virtual size_t GetCmdBufferSize(const CmdBufferCreateInfo& createInfo, Result* result) const = 0;
    virtual Result CreateCmdBuffer(const CmdBufferCreateInfo& createInfo, void* placement, CmdBuffer** cmdBuffer) = 0;
    virtual uint32_t GetGdsSize() const { return 0; }
    // The query pools of the layer (IDevice::CreateQueryPool); a layer that
    // makes none answers "unavailable" with size 0.
    virtual size_t GetQueryPoolObjectSize(const QueryPoolCreateInfo& createInfo, Result* result) const {
        (void)createInfo;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateQueryPoolObject(const QueryPoolCreateInfo& createInfo, void* placement, QueryPool** pool) {
        (void)createInfo;
        (void)placement;
        *pool = nullptr;
        return ErrorUnavailable;
    }
    // Border-colour palettes callers make (IDevice::CreateBorderColorPalette);
    // a layer that makes none answers "unavailable".
    virtual size_t GetBorderColorPaletteObjectSize(const BorderColorPaletteCreateInfo& createInfo,
                                                   Result* result) const {
        (void)createInfo;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateBorderColorPaletteObject(const BorderColorPaletteCreateInfo& createInfo, void* placement,
                                                  BorderColorPalette** palette) {
        (void)createInfo;
        (void)placement;
        *palette = nullptr;
        return ErrorUnavailable;
    }
    // The state objects callers make (IDevice::CreateMsaaState and the
    // others; createInfo is the kind's record); a layer that makes none
    // answers "unavailable".
    virtual size_t GetStateObjectSize(StateKind kind, Result* result) const {
        (void)kind;
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateStateObject(StateKind kind, const void* createInfo, void* placement, StateObject** state) {
        (void)kind;
        (void)createInfo;
        (void)placement;
        *state = nullptr;
        return ErrorUnavailable;
    }
    // Performance experiments callers make (IDevice::CreatePerfExperiment);
    // a layer that makes none answers "unavailable".
    virtual size_t GetPerfExperimentObjectSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreatePerfExperimentObject(const PerfExperimentCreateInfo& createInfo, void* placement,
                                              PerfExperiment** experiment) {
        (void)createInfo;
        (void)placement;
        *experiment = nullptr;
        return ErrorUnavailable;
    }
    // Compute pipelines of application code objects (IDevice::
    // CreateComputePipeline); a layer that makes none answers "unavailable".
    virtual size_t GetComputePipelineObjectSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateComputePipelineObject(const ComputePipelineCreateInfo& createInfo, void* placement,
                                               Pipeline** pipeline) {
        (void)createInfo;
        (void)placement;
        *pipeline = nullptr;
        return ErrorUnavailable;
    }
    // Graphics pipelines of application code objects, the same way.
    virtual size_t GetGraphicsPipelineObjectSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateGraphicsPipelineObject(const GraphicsPipelineCreateInfo& createInfo, void* placement,
                                                Pipeline** pipeline) {
        (void)createInfo;
        (void)placement;
        *pipeline = nullptr;
        return ErrorUnavailable;
    }
    // The images the device makes for callers (IDevice::CreateImage and
    // peer opens): the layer's own image class, which its views and blits
    // read, or the core image. The image's records follow it at placement +
    // ImageObjectShare().
    virtual size_t ImageObjectShare() const;
    virtual Image* ConstructImageObject(Device* device, const ImageCreateInfo& createInfo,
                                        const InternalImageCreateInfo& internalInfo, void* placement);
    // Target views of application images (IDevice::CreateColorTargetView
    // and CreateDepthStencilView), the same way.
    virtual size_t GetColorTargetViewObjectSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateColorTargetViewObject(const ColorTargetViewInfo& createInfo, void* placement,
                                               ColorTargetView** view) {
        (void)createInfo;
        (void)placement;
        *view = nullptr;
        return ErrorUnavailable;
    }
    virtual size_t GetDepthStencilViewObjectSize(Result* result) const {
        *result = ErrorUnavailable;
        return 0;
    }
    virtual Result CreateDepthStencilViewObject(const DepthStencilViewInfo& createInfo, void* placement,
                                                DepthStencilView** view) {
        (void)createInfo;
        (void)placement;
        *view = nullptr;
        return ErrorUnavailable;
    }
    // The copies and fills the graphics-engine command buffers forward; null
    // when the layer records none.
    virtual const ResourceProcessing* GetResourceProcessing() const { return nullptr; }
    // Whether copies into peer memory must be cut into the pieces the copy
    // engines reach (a property of the adapter).
    virtual bool SplitsPeerCopies() const { return false; }
    // Cuts copies into dst into such pieces, each with the location value
    // the queue opens before it. With null outputs only the count is
    // written; with outputs of at least that many entries they are filled.
    virtual Result SplitPeerCopyRegions(const GpuMemory& dst, uint32_t regionCount, const MemoryCopyRegion* regions,
                                        uint32_t* count, MemoryCopyRegion* pieces, uint64_t* values) {
        (void)dst, (void)regionCount, (void)regions, (void)pieces, (void)values;
        *count = 0;
        return ErrorUnavailable;
    }
    // The same for copies into an image bound to peer memory, and from an
    // image into peer memory.
    virtual Result SplitPeerImageCopyRegions(const Image& dst, uint32_t regionCount, const ImageCopyRegion* regions,
                                             uint32_t* count, ImageCopyRegion* pieces, uint64_t* values) {
        (void)dst, (void)regionCount, (void)regions, (void)pieces, (void)values;
        *count = 0;
        return ErrorUnavailable;
    }
    virtual Result SplitPeerMemoryToImageRegions(const Image& dst, uint32_t regionCount,
                                                 const MemoryImageCopyRegion* regions, uint32_t* count,
                                                 MemoryImageCopyRegion* pieces, uint64_t* values) {
        (void)dst, (void)regionCount, (void)regions, (void)pieces, (void)values;
        *count = 0;
        return ErrorUnavailable;
    }
    virtual Result SplitPeerImageToMemoryRegions(const Image& src, const GpuMemory& dst, uint32_t regionCount,
                                                 const MemoryImageCopyRegion* regions, uint32_t* count,
                                                 MemoryImageCopyRegion* pieces, uint64_t* values) {
        (void)src, (void)dst, (void)regionCount, (void)regions, (void)pieces, (void)values;
        *count = 0;
        return ErrorUnavailable;
    }
    // A queue's hardware context, which closes the chunks the queue hands to
    // its engine; the caller gives it back with DestroyQueueHardwareContext.
    // -2 from a generation that closes no chunks of its own.
    virtual Result CreateQueueHardwareContext(const QueueCreateInfo& createInfo, QueueHardwareContext** context) {
        (void)createInfo;
        *context = nullptr;
        return ErrorUnavailable;
    }
    virtual void DestroyQueueHardwareContext(QueueHardwareContext* context) { (void)context; }
    virtual ~GfxDevice() = default;

    // The command buffer a queue submits ahead of full-screen presents, built
    // once per queue type (universal, compute): it loads the layer's register
    // from a word of internal memory holding 0. Without a register (the
    // default) the answer is 0 and no command buffer; other queue types are
    // refused with -17.
    Result GetPrePresentCmdBuffer(Device* device, uint32_t queueType, uint32_t engineType, CmdBuffer** out);
    void SetPrePresentRegister(uint32_t registerOffset) { prePresentRegister_ = registerOffset; }
    // Destroys those command buffers and frees their word; the device does
    // so before its internal command allocators go.
    void DestroyPrePresentCmdBuffers(Device* device);

private:
    GpuMemory* prePresentMemory_ = nullptr;
    uint64_t prePresentOffset_ = 0;
    CmdBuffer* prePresent_[2] = {};
    uint32_t prePresentRegister_ = 0;
};

// The DMA engine's IP object that the DMA hardware layer places behind the
// graphics device; one per DMA IP level.
class DmaIpObject {
public:
    virtual Result CreateEngine(uint32_t engineType, uint32_t index, Engine** engine) = 0;
    virtual size_t GetQueueContextSize(const QueueCreateInfo& createInfo) const = 0;
    virtual Result CreateQueueContext(Queue* queue, void* placement, QueueContext** context) = 0;
    virtual size_t GetCmdBufferSize(const CmdBufferCreateInfo& createInfo, Result* result) const = 0;
    virtual Result CreateCmdBuffer(const CmdBufferCreateInfo& createInfo, void* placement, CmdBuffer** cmdBuffer) = 0;
    virtual ~DmaIpObject() = default;
};

struct DmaIpFactory {
    size_t objectSize;
    DmaIpObject* (*construct)(void* placement, Device* device);
};

// Registers the DMA layer for one DMA IP level (1-4).
void RegisterDmaIpFactory(uint32_t dmaIpLevel, const DmaIpFactory* factory);
const DmaIpFactory* DmaIpFactoryForLevel(uint32_t dmaIpLevel);

using DescriptorBuilder = void (*)(const Device* device, uint32_t count, const void* descs, void* out);

// What a hardware layer registers for its graphics IP levels: the graphics
// device it places behind the device object and its settings loader.
struct GfxIpFactory {
    size_t gfxDeviceSize;
    GfxDevice* (*constructGfxDevice)(void* placement, Device* device);
    size_t settingsLoaderSize;
    class SettingsLoader* (*constructSettingsLoader)(void* placement, Device* device);
    DescriptorBuilder builders[5];
};

enum GfxIpFamily : uint32_t {
    GfxIpFamilyOlder = 0, // graphics IP levels 1-4
    GfxIpFamilyNewest = 1, // graphics IP level 5
};

void RegisterGfxIpFactory(GfxIpFamily family, const GfxIpFactory* factory);
const GfxIpFactory* GfxIpFactoryForLevel(uint32_t gfxIpLevel);

} // namespace Platform

#pragma once
// The resource processing manager both generations embed in their graphics
// IP device: it owns the internal pipelines and state objects and records
// copies, fills and clears as dispatches of them into the calling command
// buffer, saving and restoring the client's bound state around its work.
#include "core/ColorSpaceCopy.h"
#include "core/Formats.h"
#include "core/Result.h"
#include "core/ScaledCopyInfo.h"
#include "core/TypedBufferCopyRegion.h"
#include "gfxip/BlitCmdBuffer.h"
#include "gfxip/BlitGraphicsCmdBuffer.h"
#include "gfxip/BlitImage.h"
#include "gfxip/BlitRecords.h"
#include "gfxip/CopyRegionSplitting.h"
#include "gfxip/InternalPipelineSlots.h"
#include "gfxip/InternalPipelines.h"
#include "gfxip/TargetViewCreateInfo.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace GfxIp {

class Device;
class InternalObject;

// The blits read only the source format: both sides move its elements.
using TypedBufferCopyRegion = ::Platform::TypedBufferCopyRegion;

using BufferRange = ::Platform::BufferRange;

// The raw format a copy moves a format's elements as, and how many of its
// elements make one element of the format (3 for 96-bit formats).
struct RawCopyFormat {
    ::Platform::SwizzledFormat format;
    uint32_t multiplier;
};
RawCopyFormat GetRawCopyFormat(uint32_t format);

namespace CopyFlag {
inline constexpr uint32_t FormatConversion = 1u << 0; // also gamma-correct copies
inline constexpr uint32_t KeepNumericFormat = 1u << 1;
} // namespace CopyFlag

// The formats the two sides of an image copy region are viewed in.
struct CopyFormats {
    ::Platform::SwizzledFormat src;
    ::Platform::SwizzledFormat dst;
    uint32_t texelScale; // 3 when a 96-bit format moves as three 32-bit elements
};

// A scaled copy as the blit manager reads it: its images through their
// blit views.
using ScaledCopyInfo = ::Platform::ScaledCopyRecord<BlitImage>;
using ScaledCopyRegion = ::Platform::ScaledCopyRegion;

namespace ScaledCopyOption {
// Copy sRGB data as its plain numbers, without gamma conversion.
inline constexpr uint32_t SrgbAsUnorm = 1u << 0;
} // namespace ScaledCopyOption

class BlitManager {
public:
    static constexpr uint32_t DepthStencilStateCount = 9;
    static constexpr uint32_t MsaaSampleRows = 5; // 1, 2, 4, 8, 16 samples
    static constexpr uint32_t MsaaFragmentColumns = 4; // 1, 2, 4, 8 fragments

    explicit BlitManager(Device* device) : device_(device) {}
    virtual ~BlitManager();
    BlitManager(const BlitManager&) = delete;
    BlitManager& operator=(const BlitManager&) = delete;

    // Creates the internal pipelines and the common state objects; with the
    // client's internal-pipelines-off setting, or without a hardware layer
    // to build them, nothing.
    ::Platform::Result Init();
    virtual ::Platform::Result LateInit() { return Init(); }
    ::Platform::Result CreateCommonStateObjects();
    // Frees what Init made; safe to call twice.
    virtual void DestroyInternalObjects();

    // Memory and buffer operations.
    void CmdCopyMemory(BlitCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src, const ::Platform::GpuMemory& dst,
                       uint32_t regionCount, const MemoryCopyRegion* regions) const;
    virtual void CmdFillMemory(BlitCmdBuffer* cmdBuffer, bool saveRestore, const ::Platform::GpuMemory& dst,
                               uint64_t offset, uint64_t size, uint32_t value) const;
    void CmdCopyTypedBuffer(BlitCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src,
                            const ::Platform::GpuMemory& dst, uint32_t regionCount,
                            const TypedBufferCopyRegion* regions) const;
    void CmdClearColorBuffer(BlitCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory, const ClearColor& color,
                             const ::Platform::SwizzledFormat& format, uint32_t bufferOffset, uint32_t bufferExtent,
                             uint32_t rangeCount, const BufferRange* ranges) const;

    // Copies between images and memory; copy flag bit 0 lets the image view
    // use the padded extent.
    void CmdCopyMemoryToImage(BlitCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& src, const BlitImage& dst,
                              ImageLayout dstLayout, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                              uint32_t flags) const;
    void CmdCopyImageToMemory(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                              const ::Platform::GpuMemory& dst, uint32_t regionCount,
                              const MemoryImageCopyRegion* regions, uint32_t flags) const;
    // Copies between two images by compute dispatch (CopyFlag bits).
    void CmdCopyImage(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout, const BlitImage& dst,
                      ImageLayout dstLayout, uint32_t regionCount, const ImageCopyRegion* regions,
                      uint32_t flags) const;
    // Stretches, mirrors and rotates regions of one image onto another
    // through a sampler (ScaledCopyOption bits). A rotation past the four
    // quarter turns, or a key flag without key values, records nothing and
    // sets -9.
    virtual void CmdScaledCopyImage(BlitCmdBuffer* cmdBuffer, const ScaledCopyInfo& copy, uint32_t flags) const;
    // Copies between an RGB and a YUV image through the caller's matrix;
    // when both sides or neither are YUV nothing is recorded.
    void CmdColorSpaceConversionCopy(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                     const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                                     const ::Platform::ColorSpaceConversionRegion* regions, uint32_t filter,
                                     const ::Platform::ColorSpaceConversionTable& table) const;
    // Packs the source's values into a colour target for a packed-pixel
    // display; a type past the table records nothing and sets -9.
    void CmdCopyImageToPackedPixelImage(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst,
                                        const ImageCopyRegion& region, uint32_t packedPixelType) const;
    CopyFormats SelectCopyFormats(const BlitImage& src, ImageLayout srcLayout, const BlitImage& dst,
                                  ImageLayout dstLayout, const ImageCopyRegion& region, uint32_t flags) const;
    // Whether image views select the mip level (true) or the shader does.
    virtual bool UseDescriptorMipSelection(bool blockCompressed) const { return (void)blockCompressed, true; }
    // Metadata fix-up after a copy through the optimised fragment-mask
    // pipeline; the generation layers keep the metadata.
    virtual void FixUpAfterOptimizedMsaaCopy(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst,
                                             uint32_t regionCount, const ImageCopyRegion* regions,
                                             uint32_t flags) const {
        (void)cmdBuffer, (void)src, (void)dst, (void)regionCount, (void)regions, (void)flags;
    }

    // Colour clears: through metadata where the image allows, else by draw
    // (graphics-capable command buffers) or by dispatch.
    void CmdClearColorImage(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout layout,
                            const ClearColor& color, uint32_t rangeCount, const SubresRange* ranges, uint32_t boxCount,
                            const ClearBox* boxes, uint32_t flags) const;
    // Clears what an image view descriptor covers (the layout is not used).
    virtual void CmdClearImageView(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout layout,
                                   const ClearColor& color, const void* descriptor, uint32_t rectCount,
                                   const ClearRect* rects) const;
    void CmdClearBoundColorTargets(BlitCmdBuffer* cmdBuffer, uint32_t targetCount, const BoundColorTarget* targets,
                                   uint32_t regionCount, const BoundClearRegion* regions) const;
    void ClearColorByDispatch(BlitCmdBuffer* cmdBuffer, const BlitImage& image,
                              const ::Platform::SwizzledFormat& format, const ClearColor& color,
                              const SubresRange& range, uint32_t boxCount, const ClearBox* boxes) const;

    // Depth-stencil clears and the metadata draw passes.
    void CmdClearDepthStencil(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout depthLayout,
                              ImageLayout stencilLayout, float depth, uint8_t stencil, uint32_t rangeCount,
                              const SubresRange* ranges, uint32_t rectCount, const ClearRect* rects,
                              uint32_t flags) const;
    void CmdClearBoundDepthStencilTargets(BlitCmdBuffer* cmdBuffer, float depth, uint8_t stencil, uint32_t samples,
                                          uint32_t fragments, uint32_t flags, uint32_t regionCount,
                                          const BoundClearRegion* regions) const;
    virtual void DepthExpandPass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, const InternalObject* msaaState,
                                 const ::Platform::MsaaQuadSamplePattern* pattern, const SubresRange& range) const;
    void DepthResummarizePass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout layout,
                              const InternalObject* msaaState, const ::Platform::MsaaQuadSamplePattern* pattern,
                              const SubresRange& range) const;
    void ColorMetadataDrawPass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, const InternalObject* msaaState,
                               const ::Platform::MsaaQuadSamplePattern* pattern, uint32_t pipelineIndex,
                               const SubresRange& range, const ::Platform::GpuMemory* predicate,
                               uint64_t predicateOffset) const;

    // Resolves of a multisampled source into a single-sampled destination.
    void CmdResolveImage(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout, const BlitImage& dst,
                         ImageLayout dstLayout, ResolveMode mode, uint32_t regionCount, const ResolveRegion* regions,
                         uint32_t flags) const;
    // The compute resolve pipeline of a source, mode and flags, if any.
    static bool ResolvePipeline(const BlitImageInfo& src, ResolveMode mode, uint32_t flags,
                                ComputePipelineIndex* index);

    // What the generation layers decide; the base has no metadata, no
    // descriptors of its own and no colour export variants.
    virtual const InternalPipeline* GetColorPipeline(uint32_t family, uint32_t slot,
                                                     const ::Platform::SwizzledFormat& format) const {
        (void)family, (void)slot, (void)format;
        return nullptr;
    }
    virtual void FastClearColor(BlitCmdBuffer* cmdBuffer, const BlitImage& image, const uint32_t color[4],
                                const SubresRange& range) const {
        (void)image, (void)color, (void)range;
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
    }
    // Clears a run of ranges, fast or slowly as the image answered.
    virtual void FastClearDepthStencil(BlitCmdBuffer* cmdBuffer, const BlitImage& image, ImageLayout depthLayout,
                                       ImageLayout stencilLayout, float depth, uint8_t stencil, uint32_t rangeCount,
                                       const SubresRange* ranges, bool fast, bool barriers, uint32_t boxCount,
                                       const ClearBox* boxes) const {
        (void)image, (void)depthLayout, (void)stencilLayout, (void)depth, (void)stencil, (void)rangeCount, (void)ranges,
            (void)fast, (void)barriers, (void)boxCount, (void)boxes;
        cmdBuffer->SetRecordedStatus(::Platform::ErrorUnavailable);
    }
    virtual uint32_t GetTargetFlushMask(BlitCmdBuffer* cmdBuffer, const InternalPipeline* pipeline,
                                        const BlitImage& image, uint32_t bitsPerElement) const {
        (void)cmdBuffer, (void)pipeline, (void)image, (void)bitsPerElement;
        return 0;
    }
    virtual void FlushAfterDraw(BlitCmdBuffer* cmdBuffer, uint32_t flushMask) const {
        (void)cmdBuffer, (void)flushMask;
    }
    // The format and subresource range an image view descriptor describes.
    virtual bool DecodeImageViewDescriptor(const void* descriptor, ::Platform::SwizzledFormat* format,
                                           SubresRange* range) const {
        (void)descriptor, (void)format, (void)range;
        return false;
    }
    virtual bool CanResolveFixedFunction(const BlitImage& src, const BlitImage& dst, ResolveMode mode,
                                         uint32_t regionCount, const ResolveRegion* regions) const {
        (void)src, (void)dst, (void)mode, (void)regionCount, (void)regions;
        return false;
    }
    virtual bool CanResolveDepthStencilByDraw(const BlitImage& src, const BlitImage& dst, uint32_t regionCount,
                                              const ResolveRegion* regions) const {
        (void)src, (void)dst, (void)regionCount, (void)regions;
        return false;
    }
    virtual void FixUpAfterDepthStencilResolve(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst,
                                               uint32_t regionCount, const ResolveRegion* regions) const {
        (void)cmdBuffer, (void)src, (void)dst, (void)regionCount, (void)regions;
    }
    virtual void FixUpDestinationMetadata(BlitCmdBuffer* cmdBuffer, const BlitImage& image,
                                          const SubresRange& range) const {
        (void)cmdBuffer, (void)image, (void)range;
    }

    // Clears ranges of a buffer seen through a buffer view descriptor.
    virtual void CmdClearBufferView(BlitCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory,
                                    const ClearColor& color, const void* descriptor, uint32_t rangeCount,
                                    const BufferRange* ranges) const;
    // The view a buffer descriptor of the generation describes; the
    // generation layers decode their own descriptors.
    virtual bool DecodeBufferViewDescriptor(const void* descriptor, uint64_t* address, uint64_t* range,
                                            ::Platform::SwizzledFormat* format) const {
        (void)descriptor, (void)address, (void)range, (void)format;
        return false;
    }

    Device* GetDevice() const { return device_; }
    // Dwords of the largest descriptor, the unit of the blit manager's
    // descriptor tables.
    uint32_t DescriptorSlotDwords() const { return descriptorSlotDwords_; }
    void SetDescriptorSlotDwords(uint32_t dwords) { descriptorSlotDwords_ = dwords; }
    const void* RegisterInfo() const { return registerInfo_; }
    void SetRegisterInfo(const void* info) { registerInfo_ = info; }
    const InternalPipeline* ComputePipeline(ComputePipelineIndex index) const {
        return computePipelines_[static_cast<uint32_t>(index)];
    }
    const InternalPipeline* GraphicsPipeline(uint32_t index) const { return graphicsPipelines_[index]; }
    const InternalObject* DepthStencilState(uint32_t number) const { return depthStencilStates_[number - 1]; }
    const InternalObject* BlendState() const { return blendState_; }
    const InternalObject* MsaaState(uint32_t samples, uint32_t fragments) const;
    uint32_t LiveInternalObjects() const;

private:
    // The pipeline of an index, or null after marking the command buffer
    // "unavailable": an operation never binds an empty slot.
    const InternalPipeline* Pipeline(BlitCmdBuffer* cmdBuffer, ComputePipelineIndex index) const;
    // Writes a raw (untyped) or typed buffer view through the device's writers.
    void WriteBufferView(uint32_t* out, uint64_t address, uint64_t range, uint64_t stride,
                         const ::Platform::SwizzledFormat& format, bool typed) const;
    // Binds the conversion pipeline, hands each region that writes anything
    // to perRegion (with its rectangles and the pipeline's group size), then
    // restores the compute state.
    template <typename PerRegion>
    void ConvertRegions(BlitCmdBuffer* cmdBuffer, ComputePipelineIndex index, const BlitImage& src,
                        uint32_t regionCount, const ::Platform::ColorSpaceConversionRegion* regions,
                        PerRegion perRegion) const;
    void ConvertYuvToRgb(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst, uint32_t regionCount,
                         const ::Platform::ColorSpaceConversionRegion* regions, const void* sampler,
                         const ::Platform::ColorSpaceConversionTable& table) const;
    void ConvertRgbToYuv(BlitCmdBuffer* cmdBuffer, const BlitImage& src, const BlitImage& dst, uint32_t regionCount,
                         const ::Platform::ColorSpaceConversionRegion* regions, const void* sampler,
                         const ::Platform::ColorSpaceConversionTable& table) const;
    void CopyImageByDispatch(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                             const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                             const ImageCopyRegion* regions, uint32_t flags) const;
    void CopyImageByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& src,
                         ImageLayout srcLayout, const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                         const ImageCopyRegion* regions, uint32_t flags) const;
    void CopyDepthStencilByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& src,
                                const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                                const ImageCopyRegion* regions) const;
    void ClearColorByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& image,
                          ImageLayout layout, const ClearColor& color, const SubresRange& range, uint32_t boxCount,
                          const ClearBox* boxes) const;
    void DepthPass(BlitCmdBuffer* cmdBuffer, const BlitImage& image, bool expand, ImageLayout layout,
                   const InternalObject* msaaState, const ::Platform::MsaaQuadSamplePattern* pattern,
                   const SubresRange& range) const;
    void ResolveImageByDispatch(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                                const BlitImage& dst, ResolveMode mode, uint32_t regionCount,
                                const ResolveRegion* regions, uint32_t flags) const;
    void PrepareResolveSource(BlitCmdBuffer* cmdBuffer, const BlitImage& src, ImageLayout srcLayout,
                              uint32_t regionCount, const ResolveRegion* regions, uint32_t flags) const;
    void ResolveImageByFixedFunction(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& src,
                                     const BlitImage& dst, uint32_t regionCount, const ResolveRegion* regions) const;
    void ResolveDepthStencilToColorByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                          const BlitImage& src, const BlitImage& dst, uint32_t regionCount,
                                          const ResolveRegion* regions) const;
    void ResolveDepthStencilByDraw(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, const BlitImage& src,
                                   const BlitImage& dst, ImageLayout dstLayout, uint32_t regionCount,
                                   const ResolveRegion* regions) const;

protected:
    // Items of the common draw state an operation binds besides depth bias,
    // topology and point size, which every draw sets.
    enum DrawStateItem : uint32_t {
        DrawBlend = 1u << 0,
        DrawStencilMasks = 1u << 1,
        DrawTriangleRaster = 1u << 2,
        DrawUserData = 1u << 3,
    };
    void BindDrawState(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics, uint32_t items) const;
    // A graphics pipeline of an index, or null after marking the command
    // buffer "unavailable".
    const InternalPipeline* DrawPipeline(BlitCmdBuffer* cmdBuffer, uint32_t index) const;
    const InternalPipeline* ColorPipeline(BlitCmdBuffer* cmdBuffer, uint32_t family, uint32_t slot,
                                          const ::Platform::SwizzledFormat& format) const;
    // A view placed in the command buffer's linear allocator; null after
    // marking the status (-4 when it cannot be placed).
    void* PlaceColorView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                         const ColorTargetViewCreateInfo& info, uint32_t internalFlags) const;
    void* PlaceDepthStencilView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                                const DepthStencilViewCreateInfo& info,
                                const DepthStencilViewInternalInfo& internal) const;

private:
    // Draws one rectangle into a temporary target view placed for the draw
    // and rewound after it; a view that cannot be placed skips the draw.
    void DrawIntoColorView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                           const ColorTargetViewCreateInfo& info, uint32_t internalFlags, ImageLayout layout) const;
    void DrawIntoDepthView(BlitCmdBuffer* cmdBuffer, BlitGraphicsCmdBuffer* graphics,
                           const DepthStencilViewCreateInfo& info, const DepthStencilViewInternalInfo& internal,
                           ImageLayout layout) const;
    // Saves the compute state, binds the pipeline and reads its group size.
    void BeginDispatches(BlitCmdBuffer* cmdBuffer, const InternalPipeline* pipeline, uint32_t groupSize[3]) const;
    void CopyImageMemoryByDispatch(BlitCmdBuffer* cmdBuffer, ComputePipelineIndex index,
                                   const ::Platform::GpuMemory& memory, const BlitImage& image, ImageLayout layout,
                                   bool imageIsDst, uint32_t regionCount, const MemoryImageCopyRegion* regions,
                                   uint32_t flags) const;
    void WriteImageView(uint32_t* out, const BlitImage& image, uint32_t viewType,
                        const ::Platform::SwizzledFormat& format, const Subresource& subresource, uint32_t mipCount,
                        uint32_t sliceCount, uint32_t flags) const;
    // The feature word of a format for a tiling; 0 where the device's table
    // holds none.
    uint32_t FeatureWord(uint32_t format, uint32_t tiling) const;
    template <typename Make>::Platform::Result CreateState(Make&& make, InternalObject** out);
    void DestroyObject(InternalObject** object);

    InternalObject* blendState_ = nullptr;
    InternalObject* depthStencilStates_[DepthStencilStateCount] = {};
    InternalObject* msaaStates_[MsaaSampleRows][MsaaFragmentColumns] = {};
    Device* device_;
    const void* registerInfo_ = nullptr;
    uint32_t descriptorSlotDwords_ = 0;
    InternalPipeline* computePipelines_[ComputePipelineCount] = {};
    InternalPipeline* graphicsPipelines_[GraphicsPipelineCount] = {};
};

// Work groups of a dispatch: the ceiling of the work over the group size.
inline uint32_t GroupsFor(uint64_t work, uint64_t groupSize) {
    return static_cast<uint32_t>(groupSize == 0 ? 0 : (work + groupSize - 1) / groupSize);
}

} // namespace GfxIp

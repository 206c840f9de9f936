#pragma once
// The base of both generations' universal command buffers: the graphics
// bind point's state with its dirty and leak words, the draw engine's and
// the constant engine's streams, saving and restoring the graphics state
// around the driver's own work, and what a nested command buffer hands back
// to the one that executes it.
#include "core/BindTargetParams.h"
#include "core/DynamicStateParams.h"
#include "core/GfxCmdBuffer.h"

namespace Platform {

struct StreamOutTarget {
    uint64_t gpuAddr;
    uint64_t size;
};

// An 8-byte record with the mask of its valid bytes behind it.
struct MaskedBytes {
    uint8_t values[8];
    uint8_t validMask;
};

// What a caller tells a nested command buffer of the targets it runs with.
struct InheritedGraphicsState {
    uint32_t colorTargetCount;
    uint32_t colorTargetFormats[MaxColorTargets];
    uint32_t depthTargetFormat;
    uint32_t flags;
};

// Dirty-word (and leak-word) bits: which groups were set.
enum GraphicsDirty : uint32_t {
    DirtyColorBlendState = 1u << 0,
    DirtyDepthStencilState = 1u << 1,
    DirtyMsaaState = 1u << 2,
    DirtyQuadSamplePattern = 1u << 3,
    DirtyViewports = 1u << 4,
    DirtyScissorRects = 1u << 5,
    DirtyInputAssembly = 1u << 6,
    DirtyTriangleRaster = 1u << 7,
    DirtyQueryKind0 = 1u << 8,
    DirtyColorTargets = 1u << 9,
    DirtyDepthTarget = 1u << 10,
    DirtyStreamOut = 1u << 16,
    DirtyIndexData = 1u << 17,
    DirtyBlendConst = 1u << 18,
    DirtyDepthBias = 1u << 19,
    DirtyDepthBounds = 1u << 20,
    DirtyPointLineRaster = 1u << 21,
    DirtyStencilRefMasks = 1u << 22,
    DirtyGlobalScissor = 1u << 23,
};

struct GraphicsState {
    // Pipeline, palette, their flags, bind values and user data, laid out as
    // the compute block so both are handled alike.
    ComputeState bind;
    BindTargetParams targets;
    uint32_t resetWord;
    StreamOutTarget streamOut[4];
    const void* colorBlendState;
    const void* depthStencilState;
    const void* msaaState;
    uint64_t indexGpuAddr;
    uint32_t indexCount;
    uint32_t indexType;
    InputAssemblyStateParams inputAssembly;
    float blendConst[4];
    DepthBiasParams depthBias;
    float depthBounds[2];
    PointLineRasterStateParams pointLineRaster;
    MaskedBytes stencilRefMasks;
    TriangleRasterStateParams triangleRaster;
    ViewportParams viewports;
    ScissorRectParams scissorRects;
    GlobalScissorParams globalScissor;
    uint32_t viewInstanceMask;
    // Bits 0 and 1, taken over from a nested command buffer's pipeline.
    uint32_t inheritableFlags;
    InheritedGraphicsState inherited;
    uint32_t dirty;
    uint32_t leak;
};

struct TargetFormatRecord {
    uint32_t a;
    uint32_t b;
};

class UniversalCmdBuffer : public GfxCmdBuffer {
public:
    // zeroTargetFormats: the target-format records reset to {0, 0} instead
    // of {1, 1}.
    UniversalCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, PrefetchControl* prefetch,
                       GfxCmdStream* mainStream, GfxCmdStream* constantEngineStream, bool zeroTargetFormats);

    // The build info's inheritedState, when given, is an
    // InheritedGraphicsState.
    Result Begin(const CmdBufferBuildInfo& info) override;
    // Ends the draw engine's stream, then the constant engine's; the leak
    // word takes the dirty word only when both ended.
    Result End() override;
    Result Reset(CmdAllocator* allocator, bool returnMemory) override;
    void CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline) override;
    void CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) override;
    virtual void CmdSetViewInstanceMask(uint32_t mask) { graphicsState_.viewInstanceMask = mask; }
    void AddStreamChunkReferences() override;
    uint32_t GetCmdStreamCount() const override { return 2; }
    // 0 the constant engine's stream, 1 the draw engine's, else null.
    CmdStream* GetCmdStream(uint32_t index) const override;
    void AddMemoryLocation(uint64_t value) override;
    Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void ResetState() override;
    uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const override;
    bool IsQueryKindSupported(uint32_t) const override { return true; }
    // Counts the kind's active queries; the first occlusion query starts the
    // kind and the last one's end stops it. An end without a begin counts
    // nothing.
    void AddQuery(uint32_t kind, uint32_t flags) override;
    void RemoveQuery(uint32_t kind) override;
    // The draw engine's stream when the mask shares a bit with the
    // supported engines, else null.
    CmdStream* GetCmdStreamByEngine(uint32_t engineMask) const override;
    void CmdSaveGraphicsState() override;
    void CmdRestoreGraphicsState() override;
    ComputeState* GetPipelineState(uint32_t bindPoint) override;
    // Rebinds the pipeline and palette that differ and rewrites every user
    // data entry; the hardware layers rebind the rest of their state.
    virtual void SetGraphicsState(const GraphicsState& state);

    // The graphics user-data setter ResetState installs.
    static void WriteGraphicsUserData(CmdBuffer* cmdBuffer, uint32_t first, uint32_t count, const uint32_t* values);
    // Copies the whole record when the source's mask is 0xFF, else only the
    // bytes its mask names, ORing the mask in.
    static void MergeMaskedState(const MaskedBytes& source, MaskedBytes* destination);
    // What a nested universal command buffer leaves behind becomes this
    // one's: bindings, state objects, the groups its leak word names, the
    // view-instance mask and the target formats.
    void InheritNestedState(const UniversalCmdBuffer& nested);

    const GraphicsState& GetGraphicsState() const { return graphicsState_; }
    GraphicsState& MutableGraphicsState() { return graphicsState_; }
    const GraphicsState& SavedGraphicsState() const { return savedGraphicsState_; }
    const TargetFormatRecord& TargetFormat(uint32_t i) const { return targetFormats_[i]; }
    GfxCmdStream* DrawStream() const { return mainStream_; }
    GfxCmdStream* ConstantEngineStream() const { return ceStream_; }

protected:
    GraphicsState graphicsState_ = {};
    GraphicsState savedGraphicsState_ = {};

private:
    void ResetTargetFormats();

    TargetFormatRecord targetFormats_[MaxColorTargets] = {};
    GfxCmdStream* mainStream_;
    GfxCmdStream* ceStream_;
    bool zeroTargetFormats_;
};

} // namespace Platform

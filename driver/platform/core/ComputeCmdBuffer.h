#pragma once
// The base of both generations' compute command buffers: one command stream
// on the compute engine, only compute pipelines, only the second query kind.
#include "core/GfxCmdBuffer.h"

namespace Platform {

class ComputeCmdBuffer : public GfxCmdBuffer {
public:
    ComputeCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, PrefetchControl* prefetch,
                     GfxCmdStream* stream);

    // A failed recording leaves the stream open.
    Result End() override;
    Result Reset(CmdAllocator* allocator, bool returnMemory) override;
    // The bind point is not looked at: a compute command buffer has one.
    void CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline) override;
    void AddStreamChunkReferences() override;
    uint32_t GetCmdStreamCount() const override { return 1; }
    // Every index names the one stream.
    CmdStream* GetCmdStream(uint32_t index) const override;
    void AddMemoryLocation(uint64_t value) override;
    Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void ResetState() override;
    uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const override;
    bool IsQueryKindSupported(uint32_t kind) const override { return kind == 1; }
    void CmdSaveGraphicsState() override {}
    void CmdRestoreGraphicsState() override {}
    CmdStream* GetCmdStreamByEngine(uint32_t engineMask) const override;
    ComputeState* GetPipelineState(uint32_t) override { return &computeState_; }

    GfxCmdStream* Stream() const { return stream_; }

private:
    GfxCmdStream* stream_;
};

} // namespace Platform

#include "core/ComputeCmdBuffer.h"

#include "core/GfxCmdStream.h"

namespace Platform {

namespace {
void NoGraphicsUserData(CmdBuffer*, uint32_t, uint32_t, const uint32_t*) {}
} // namespace

ComputeCmdBuffer::ComputeCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, PrefetchControl* prefetch,
                                   GfxCmdStream* stream)
    : GfxCmdBuffer(device, createInfo, prefetch, stream), stream_(stream) {
    funcTable.setUserData[0] = &WriteComputeUserData;
    funcTable.setUserData[1] = &NoGraphicsUserData;
}

Result ComputeCmdBuffer::End() {
    const Result result = GfxCmdBuffer::End();
    return result == Success ? stream_->End() : result;
}

Result ComputeCmdBuffer::Reset(CmdAllocator* allocator, bool returnMemory) {
    const Result result = GfxCmdBuffer::Reset(allocator, returnMemory);
    stream_->Reset(allocator, returnMemory);
    return result;
}

void ComputeCmdBuffer::CmdBindPipeline(uint32_t, const Pipeline* pipeline) {
    computeState_.pipeline = pipeline;
    computeState_.pipelineStateFlags |= 1u << 0;
}

void ComputeCmdBuffer::AddStreamChunkReferences() { stream_->AddChunkReferences(); }

CmdStream* ComputeCmdBuffer::GetCmdStream(uint32_t) const { return stream_; }

void ComputeCmdBuffer::AddMemoryLocation(uint64_t value) { RecordMemoryLocation(stream_, value); }

Result ComputeCmdBuffer::BeginCommandStreams(uint32_t streamFlags, bool resetFirst) {
    if (resetFirst) {
        GfxCmdBuffer::BeginCommandStreams(streamFlags, true);
        stream_->Reset(nullptr, true);
    }
    return stream_->Begin(streamFlags, LinearAllocator());
}

void ComputeCmdBuffer::ResetState() {
    GfxCmdBuffer::ResetState();
    computeState_ = {};
    savedComputeState_ = {};
}

uint32_t* ComputeCmdBuffer::WriteNops(uint32_t* writePtr, uint32_t dwords) const {
    return writePtr + stream_->WriteNop(dwords, writePtr);
}

CmdStream* ComputeCmdBuffer::GetCmdStreamByEngine(uint32_t engineMask) const {
    return (engineMask & SupportedEngineMask()) != 0 ? stream_ : nullptr;
}

} // namespace Platform

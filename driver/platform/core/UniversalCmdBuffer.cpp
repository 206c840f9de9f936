#include "core/UniversalCmdBuffer.h"

#include "core/GfxCmdStream.h"

#include <cstring>

namespace Platform {

UniversalCmdBuffer::UniversalCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, PrefetchControl* prefetch,
                                       GfxCmdStream* mainStream, GfxCmdStream* constantEngineStream,
                                       bool zeroTargetFormats)
    : GfxCmdBuffer(device, createInfo, prefetch, mainStream), mainStream_(mainStream), ceStream_(constantEngineStream),
      zeroTargetFormats_(zeroTargetFormats) {
    funcTable.setUserData[0] = &WriteComputeUserData;
    funcTable.setUserData[1] = &WriteGraphicsUserData;
    ResetTargetFormats();
}

void UniversalCmdBuffer::ResetTargetFormats() {
    const uint32_t v = zeroTargetFormats_ ? 0 : 1;
    for (TargetFormatRecord& r : targetFormats_) {
        r = {v, v};
    }
}

Result UniversalCmdBuffer::Begin(const CmdBufferBuildInfo& info) {
    const Result result = GfxCmdBuffer::Begin(info);
    if (info.inheritedState != nullptr) {
        std::memcpy(&graphicsState_.inherited, info.inheritedState, sizeof graphicsState_.inherited);
    }
    return result;
}

Result UniversalCmdBuffer::End() {
    Result result = GfxCmdBuffer::End();
    if (result == Success) {
        result = mainStream_->End();
    }
    if (result == Success) {
        result = ceStream_->End();
    }
    if (result == Success) {
        graphicsState_.leak |= graphicsState_.dirty;
    }
    return result;
}

Result UniversalCmdBuffer::Reset(CmdAllocator* allocator, bool returnMemory) {
    const Result result = GfxCmdBuffer::Reset(allocator, returnMemory);
    if (result == Success) {
        mainStream_->Reset(allocator, returnMemory);
        ceStream_->Reset(allocator, returnMemory);
    }
    ResetTargetFormats();
    return result;
}

void UniversalCmdBuffer::CmdBindPipeline(uint32_t bindPoint, const Pipeline* pipeline) {
    ComputeState* block = GetPipelineState(bindPoint);
    block->pipeline = pipeline;
    block->pipelineStateFlags |= 1u << 0;
}

void UniversalCmdBuffer::CmdBindIndexData(uint64_t gpuAddr, uint32_t indexCount, uint32_t indexType) {
    graphicsState_.indexGpuAddr = gpuAddr;
    graphicsState_.indexCount = indexCount;
    graphicsState_.indexType = indexType;
    graphicsState_.dirty |= DirtyIndexData;
}

void UniversalCmdBuffer::AddStreamChunkReferences() {
    mainStream_->AddChunkReferences();
    ceStream_->AddChunkReferences();
}

CmdStream* UniversalCmdBuffer::GetCmdStream(uint32_t index) const {
    return index == 0 ? ceStream_ : (index == 1 ? mainStream_ : nullptr);
}

CmdStream* UniversalCmdBuffer::GetCmdStreamByEngine(uint32_t engineMask) const {
    return (engineMask & SupportedEngineMask()) != 0 ? mainStream_ : nullptr;
}

void UniversalCmdBuffer::AddMemoryLocation(uint64_t value) { RecordMemoryLocation(mainStream_, value); }

Result UniversalCmdBuffer::BeginCommandStreams(uint32_t streamFlags, bool resetFirst) {
    if (resetFirst) {
        GfxCmdBuffer::BeginCommandStreams(streamFlags, true);
        mainStream_->Reset(nullptr, true);
        ceStream_->Reset(nullptr, true);
    }
    Result result = mainStream_->Begin(streamFlags, LinearAllocator());
    if (result == Success) {
        result = ceStream_->Begin(streamFlags, LinearAllocator());
    }
    return result;
}

void UniversalCmdBuffer::ResetState() {
    GfxCmdBuffer::ResetState();
    computeState_ = {};
    graphicsState_ = {};
    funcTable.setUserData[1] = &WriteGraphicsUserData;
    graphicsState_.resetWord = 0xFF;
}

uint32_t* UniversalCmdBuffer::WriteNops(uint32_t* writePtr, uint32_t dwords) const {
    return writePtr + mainStream_->WriteNop(dwords, writePtr);
}

void UniversalCmdBuffer::AddQuery(uint32_t kind, uint32_t) {
    if (kind >= QueryKindCount) {
        return;
    }
    if (++QueryKindCounter(kind) == 1 && kind == 0) {
        StartQueryKind(0);
    }
}

void UniversalCmdBuffer::RemoveQuery(uint32_t kind) {
    if (kind >= QueryKindCount || QueryKindCounter(kind) == 0) {
        return;
    }
    if (--QueryKindCounter(kind) == 0 && kind == 0) {
        StopQueryKind(0);
    }
}

ComputeState* UniversalCmdBuffer::GetPipelineState(uint32_t bindPoint) {
    return bindPoint == 0 ? &computeState_ : &graphicsState_.bind;
}

void UniversalCmdBuffer::WriteGraphicsUserData(CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                               const uint32_t* values) {
    MarkUserDataWritten(&static_cast<UniversalCmdBuffer*>(cmdBuffer)->graphicsState_.bind, first, count, values);
}

void UniversalCmdBuffer::CmdSaveGraphicsState() {
    savedGraphicsState_ = graphicsState_;
    for (uint32_t kind = 0; kind < QueryKindCount; ++kind) {
        if (QueryKindCounter(kind) != 0) {
            StopQueryKind(kind);
        }
    }
    PausePerfExperiment();
}

void UniversalCmdBuffer::CmdRestoreGraphicsState() {
    SetGraphicsState(savedGraphicsState_);
    for (uint32_t kind = 0; kind < QueryKindCount; ++kind) {
        if (QueryKindCounter(kind) != 0) {
            StartQueryKind(kind);
        }
    }
    SetPendingWork(PendingGraphicsWork | PendingGraphicsCaches);
    ResumePerfExperiment();
}

void UniversalCmdBuffer::SetGraphicsState(const GraphicsState& state) {
    if (state.bind.pipeline != graphicsState_.bind.pipeline) {
        CmdBindPipeline(1, state.bind.pipeline);
        graphicsState_.bind.bindValue64 = state.bind.bindValue64;
        graphicsState_.bind.bindValue32 = state.bind.bindValue32;
    }
    if (state.bind.palette != graphicsState_.bind.palette) {
        CmdBindBorderColorPalette(1, state.bind.palette);
    }
    funcTable.setUserData[1](this, 0, UserDataEntryCount(), state.bind.userData);
}

void UniversalCmdBuffer::MergeMaskedState(const MaskedBytes& source, MaskedBytes* destination) {
    if (source.validMask == 0xFF) {
        *destination = source;
        return;
    }
    for (uint32_t i = 0; i < 8; ++i) {
        if ((source.validMask & (1u << i)) != 0) {
            destination->values[i] = source.values[i];
        }
    }
    destination->validMask |= source.validMask;
}

void UniversalCmdBuffer::InheritNestedState(const UniversalCmdBuffer& nested) {
    const GraphicsState& n = nested.graphicsState_;
    GraphicsState& g = graphicsState_;
    InheritPipelineState(nested.computeState_, &computeState_, UserDataEntryCount());
    InheritPipelineState(n.bind, &g.bind, UserDataEntryCount());
    if (n.colorBlendState != nullptr) {
        g.colorBlendState = n.colorBlendState;
    }
    if (n.depthStencilState != nullptr) {
        g.depthStencilState = n.depthStencilState;
    }
    if (n.msaaState != nullptr) {
        g.msaaState = n.msaaState;
    }
    if (n.bind.pipeline != nullptr) {
        g.inheritableFlags = (g.inheritableFlags & ~1u) | (n.inheritableFlags & 1u);
        g.inheritableFlags |= n.inheritableFlags & 2u;
    }
    const uint32_t leak = n.leak;
    if ((leak & DirtyColorTargets) != 0) {
        g.targets.colorTargetCount = n.targets.colorTargetCount;
        std::memcpy(g.targets.colorTargets, n.targets.colorTargets, sizeof g.targets.colorTargets);
    }
    if ((leak & DirtyDepthTarget) != 0) {
        g.targets.depthTarget = n.targets.depthTarget;
    }
    if ((leak & DirtyStreamOut) != 0) {
        std::memcpy(g.streamOut, n.streamOut, sizeof g.streamOut);
    }
    if ((leak & DirtyIndexData) != 0) {
        g.indexGpuAddr = n.indexGpuAddr;
        g.indexCount = n.indexCount;
        g.indexType = n.indexType;
    }
    if ((leak & DirtyInputAssembly) != 0) {
        g.inputAssembly = n.inputAssembly;
    }
    if ((leak & DirtyBlendConst) != 0) {
        std::memcpy(g.blendConst, n.blendConst, sizeof g.blendConst);
    }
    if ((leak & DirtyDepthBias) != 0) {
        g.depthBias = n.depthBias;
    }
    if ((leak & DirtyDepthBounds) != 0) {
        std::memcpy(g.depthBounds, n.depthBounds, sizeof g.depthBounds);
    }
    if ((leak & DirtyPointLineRaster) != 0) {
        g.pointLineRaster = n.pointLineRaster;
    }
    if ((leak & DirtyStencilRefMasks) != 0) {
        g.stencilRefMasks = n.stencilRefMasks;
    }
    if ((leak & DirtyTriangleRaster) != 0) {
        g.triangleRaster = n.triangleRaster;
    }
    if ((leak & DirtyViewports) != 0) {
        g.viewports = n.viewports;
    }
    if ((leak & DirtyScissorRects) != 0) {
        g.scissorRects = n.scissorRects;
    }
    if ((leak & DirtyGlobalScissor) != 0) {
        g.globalScissor = n.globalScissor;
    }
    g.viewInstanceMask = n.viewInstanceMask;
    g.dirty |= leak;
    std::memcpy(targetFormats_, nested.targetFormats_, sizeof targetFormats_);
}

} // namespace Platform

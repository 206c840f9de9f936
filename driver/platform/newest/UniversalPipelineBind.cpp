// Pipeline binds of the universal command buffer: the pipeline's register
// images, the context image only when another context image is in the
// registers, the graphics user-data writer of the pipeline's stages, and the
// user data written again for stages whose register mapping changed.
#include "core/Pm4Packet.h"
#include "newest/ComputePipeline.h"
#include "newest/GraphicsPipeline.h"
#include "newest/Packets.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace Ardo4 {

using Platform::Type3Header;

namespace {

constexpr uint32_t kRegA1B1 = 0xA1B1;
constexpr uint32_t kRegA1B6 = 0xA1B6;
// cachedSettings bit 22: the two registers keep the larger of their fields.
constexpr uint32_t kCachedKeepLargerFields = 1u << 22;
// cachedSettings bit 21: a new pixel shader is announced to the engine.
constexpr uint32_t kCachedPixelShaderEvent = 1u << 21;
constexpr uint32_t kEventGsEnter = 0x24;
constexpr uint32_t kEventGsVertex = 0x40F;
constexpr uint32_t kEventPixelShader = 0x0E;
constexpr uint32_t OpEventWrite = 0x46;
// 0xA1B6 bit 7: the pipeline's vertex work needs no announcement.
constexpr uint32_t kA1B6QuietGsVertex = 1u << 7;
constexpr uint16_t kNoSpill = 0xFFFF;

uint32_t LargerField(uint32_t value, uint32_t shadow, uint32_t mask) {
    return (value & ~mask) | std::max(value & mask, shadow & mask);
}

uint32_t* WriteEvent(uint32_t event, uint32_t* p) {
    p[0] = Type3Header(OpEventWrite, 1);
    p[1] = event;
    return p + 2;
}

bool SamePixelShader(const GraphicsPipeline& a, const GraphicsPipeline& b) {
    const ::Platform::ShaderHash& x = a.GetInfo().shaderHashes[::Platform::ApiStagePs];
    const ::Platform::ShaderHash& y = b.GetInfo().shaderHashes[::Platform::ApiStagePs];
    return x.lower == y.lower && x.upper == y.upper;
}

} // namespace

void UniversalCmdBuffer::CmdBindPipeline(uint32_t bindPoint, const ::Platform::Pipeline* pipeline) {
    switch (bindPoint) {
    case 0:
        BindComputePipeline(pipeline != nullptr ? static_cast<const ComputePipeline*>(
                                                      static_cast<const ::Platform::ComputePipeline*>(pipeline))
                                                : nullptr);
        return;
    case 1:
        BindGraphicsPipeline(pipeline != nullptr ? static_cast<const GraphicsPipeline*>(
                                                       static_cast<const ::Platform::GraphicsPipeline*>(pipeline))
                                                 : nullptr);
        return;
    default:
        // No engine state answers another bind point.
        SetRecordingError(::Platform::ErrorInvalidValue);
        return;
    }
}

void UniversalCmdBuffer::BindComputePipeline(const ComputePipeline* pipeline) {
    computePipeline_ = pipeline;
    pipelineDirty_ |= PipelineDirtyCompute;
    if (pipeline == nullptr) {
        return;
    }
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(pipeline->WriteCommands(deCmdStream_, ComputeDynamicInfo{}, p));
}

void UniversalCmdBuffer::BindGraphicsPipeline(const GraphicsPipeline* pipeline) {
    const GraphicsPipeline* previous = graphicsPipeline_;
    graphicsPipeline_ = pipeline;
    pipelineDirty_ |= PipelineDirtyGraphics;
    if (pipeline == nullptr) {
        // Values set now are kept for the next pipeline.
        graphicsLayout_ = nullptr;
        funcTable.setUserData[1] = &StoreGraphicsUserData;
        return;
    }
    // No limits are asked at bind: every stage may fill the machine.
    static constexpr StageLimits kNoLimits[5] = {};
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(pipeline->WriteShCommands(deCmdStream_, kNoLimits, p));
    if (pipeline->VertexOnGs()) {
        // The engine learns that vertex work moves onto the geometry stage,
        // from tessellation without one or from the vertex stage.
        p = deCmdStream_.ReserveCommands();
        const uint32_t before = previous != nullptr ? previous->Flags() : 0;
        const bool tessWithoutGs = (before & ::Platform::GraphicsPipeline::HasTess) != 0 &&
                                   (before & ::Platform::GraphicsPipeline::HasGs) == 0;
        if (gsEnterEvent_ && (previous == nullptr || tessWithoutGs)) {
            p = WriteEvent(kEventGsEnter, p);
        }
        if (gsVertexEvent_ && (pipeline->ValueA1B6() & kA1B6QuietGsVertex) == 0 &&
            (previous == nullptr || !previous->VertexOnGs())) {
            p = WriteEvent(kEventGsVertex, p);
        }
        deCmdStream_.CommitCommands(p);
        // Kept for the life of the object: the queue asks it of every
        // submission.
        pipelineFlags_ |= 1u;
    }
    if (previous == nullptr || previous->ContextHash() != pipeline->ContextHash()) {
        p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(pipeline->WriteContextCommands(deCmdStream_, p));
    }
    if ((cachedSettings_ & kCachedPixelShaderEvent) != 0 &&
        (previous == nullptr || !SamePixelShader(*previous, *pipeline))) {
        p = deCmdStream_.ReserveCommands();
        deCmdStream_.CommitCommands(WriteEvent(kEventPixelShader, p));
    }

    uint32_t a1b1 = pipeline->ValueA1B1();
    uint32_t a1b6 = pipeline->ValueA1B6();
    if ((cachedSettings_ & kCachedKeepLargerFields) != 0) {
        a1b1 = LargerField(a1b1, shadowA1B1_, 0x3Eu);
        a1b6 = LargerField(a1b6, shadowA1B6_, 0x3Fu);
    }
    // Written unfiltered, so the engine holds exactly what the shadows say.
    p = deCmdStream_.ReserveCommands();
    for (const auto& [reg, value, shadow] :
         {std::tuple{kRegA1B1, a1b1, &shadowA1B1_}, std::tuple{kRegA1B6, a1b6, &shadowA1B6_}}) {
        if (previous == nullptr || value != *shadow) {
            p[0] = Type3Header(OpSetContextReg, 2);
            p[1] = reg - ::Platform::ContextRegBase;
            p[2] = value;
            p += 3;
            deCmdStream_.MarkContextWritten();
        }
        *shadow = value;
    }
    deCmdStream_.CommitCommands(p);

    const GraphicsUserDataLayout& layout = pipeline->UserData();
    const uint32_t flags = pipeline->Flags();
    const uint32_t stages =
        UserDataStagesOf((flags & ::Platform::GraphicsPipeline::HasGs) != 0,
                         (flags & ::Platform::GraphicsPipeline::HasTess) != 0, pipeline->VertexOnGs());
    // Spilled entries go through the constant-engine tables, which a
    // device's command buffer does not lay out yet.
    funcTable.setUserData[1] = layout.spillThreshold == kNoSpill ? &WriteGraphicsUserData : &UnavailableUserData;
    graphicsStages_ = stages;

    // Stages whose register mapping differs from the bound one's get the
    // current values again.
    const uint32_t count = std::min<uint32_t>(layout.userDataLimit, 16);
    if (count != 0) {
        p = deCmdStream_.ReserveCommands();
        for (uint32_t s = 0; s < 4; ++s) {
            if ((stages & (1u << s)) != 0 &&
                (graphicsLayout_ == nullptr || graphicsLayout_->stage[s].hash != layout.stage[s].hash)) {
                p = WriteUserDataRegisters(deCmdStream_, layout, 1u << s, 0, count, graphicsUserData_.values, p);
            }
        }
        deCmdStream_.CommitCommands(p);
    }
    graphicsLayout_ = &layout;

    // Draws on the GS stage fetch indices their own way: the index type is
    // validated again when that changes.
    const uint32_t onGs = pipeline->VertexOnGs() ? 1u : 0u;
    if (((indexTypeWord_ >> 8) & 1u) != onGs) {
        drawDirty_ |= DrawDirtyIndexType;
        indexTypeWord_ = (indexTypeWord_ & ~0x100u) | onGs << 8;
    }
}

void UniversalCmdBuffer::StoreGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                               const uint32_t* values) {
    auto* self = static_cast<UniversalCmdBuffer*>(cmdBuffer);
    if (!self->UserDataFits(first, count)) {
        return;
    }
    StoreUserData(&self->graphicsUserData_, first, count, values);
}

void UniversalCmdBuffer::WriteGraphicsUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                               const uint32_t* values) {
    auto* self = static_cast<UniversalCmdBuffer*>(cmdBuffer);
    if (!self->UserDataFits(first, count)) {
        return;
    }
    uint32_t changedFirst = first;
    uint32_t changedCount = count;
    const uint32_t* changed = values;
    if (TrimUnchangedUserData(self->graphicsUserData_, &changedFirst, &changedCount, &changed)) {
        CmdStream& stream = self->deCmdStream_;
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(WriteUserDataRegisters(stream, *self->graphicsLayout_, self->graphicsStages_,
                                                     changedFirst, changedCount, changed, p));
    }
    StoreUserData(&self->graphicsUserData_, first, count, values);
}

void UniversalCmdBuffer::WriteComputeUserData(::Platform::CmdBuffer* cmdBuffer, uint32_t first, uint32_t count,
                                              const uint32_t* values) {
    auto* self = static_cast<UniversalCmdBuffer*>(cmdBuffer);
    if (count == 0 || !self->UserDataFits(first, count)) {
        return;
    }
    StoreUserData(&self->computeUserData_, first, count, values);
    // The first twelve entries have registers; the rest reach the shader
    // through the spill table.
    if (first < ComputeUserDataRegisters) {
        const uint32_t last = std::min(first + count - 1, ComputeUserDataRegisters - 1);
        CmdStream& stream = self->deCmdStream_;
        uint32_t* p = stream.ReserveCommands();
        stream.CommitCommands(stream.WriteSetShRegs(RegComputeUserData0 + first, RegComputeUserData0 + last,
                                                    ShaderTypeCompute, values, p));
    }
    const ComputePipeline* pipeline = self->computePipeline_;
    if (pipeline != nullptr) {
        const ComputeUserDataLayout& layout = pipeline->UserData();
        // Spilled entries go through the constant-engine tables, which a
        // device's command buffer does not lay out yet.
        if (layout.spillThreshold != kNoSpill && first + count > layout.spillThreshold &&
            first < layout.userDataLimit) {
            self->SetRecordingError(::Platform::ErrorUnavailable);
        }
    }
}

bool UniversalCmdBuffer::UserDataFits(uint32_t first, uint32_t count) {
    // Entries past the shadow have nowhere to go: the recording fails
    // rather than write past it.
    if (first > UserDataShadow::EntryCount || count > UserDataShadow::EntryCount - first) {
        SetRecordingError(::Platform::ErrorInvalidValue);
        return false;
    }
    return true;
}

} // namespace Ardo4

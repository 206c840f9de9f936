// The blit manager's draws on the universal command buffer: its state
// objects bind as this layer's, and the graphics state it changes comes
// back afterwards through the same operations, only where it differs.
#include "core/ColorExport.h"
#include "core/Formats.h"
#include "core/Pm4Packet.h"
#include "newest/ColorBlendState.h"
#include "newest/DepthStencilState.h"
#include "newest/GraphicsPipeline.h"
#include "newest/MsaaState.h"
#include "newest/UniversalCmdBuffer.h"

#include <cstring>

namespace Ardo4 {

namespace {

// For records without padding: every byte is a field.
template <typename T> bool Differs(const T& a, const T& b) { return std::memcmp(&a, &b, sizeof(T)) != 0; }

// Compares field by field, so padding bytes cannot count as a change. Views are compared by
// address: two view objects over one image still differ.
bool TargetsDiffer(const ::Platform::BindTargetParams& a, const ::Platform::BindTargetParams& b) {
    if (a.colorTargetCount != b.colorTargetCount || a.depthTarget.view != b.depthTarget.view ||
        a.depthTarget.depthLayout != b.depthTarget.depthLayout ||
        a.depthTarget.stencilLayout != b.depthTarget.stencilLayout) {
        return true;
    }
    // Goes through every slot, past colorTargetCount as well. A leftover view in an unused slot
    // therefore reports a difference, which costs an extra bind and loses nothing.
    for (uint32_t i = 0; i < ::Platform::MaxColorTargets; ++i) {
        if (a.colorTargets[i].view != b.colorTargets[i].view || a.colorTargets[i].layout != b.colorTargets[i].layout) {
            return true;
        }
    }
    return false;
}

bool InputAssemblyDiffers(const ::Platform::InputAssemblyStateParams& a,
                          const ::Platform::InputAssemblyStateParams& b) {
    return a.topology != b.topology || a.primitiveRestartIndex != b.primitiveRestartIndex ||
           a.primitiveRestartEnable != b.primitiveRestartEnable;
}

} // namespace

// Makes the base's record match what this layer has bound now. Targets are not copied here, so
// g.targets keeps what was last written to it elsewhere. State added to this class for blits to
// change belongs both here and in SetGraphicsState, or the blit's value would outlast the restore.
void UniversalCmdBuffer::SyncGraphicsState() {
    ::Platform::GraphicsState& g = graphicsState_;
    g.colorBlendState = colorBlendState_;
    g.depthStencilState = depthStencilState_;
    g.msaaState = msaaState_;
    g.inputAssembly = inputAssembly_;
    std::memcpy(g.blendConst, blendConst_, sizeof g.blendConst);
    g.depthBias = depthBias_;
    std::memcpy(g.depthBounds, depthBounds_, sizeof g.depthBounds);
    g.pointLineRaster = {pointLineRaster_[0], pointLineRaster_[1], pointLineRaster_[2], pointLineRaster_[3]};
    std::memcpy(g.stencilRefMasks.values, stencilRefMasks_, sizeof g.stencilRefMasks.values);
    g.stencilRefMasks.validMask = 0xFF;
    g.triangleRaster = triangleRaster_;
    g.viewports = viewports_;
    g.scissorRects = scissors_;
    g.globalScissor = globalScissor_;
}

void UniversalCmdBuffer::CmdSaveGraphicsState() {
    // Has to come before the base's save, which would otherwise store values from an earlier sync.
    SyncGraphicsState();
    ::Platform::UniversalCmdBuffer::CmdSaveGraphicsState();
}

void UniversalCmdBuffer::CmdRestoreGraphicsState() { ::Platform::UniversalCmdBuffer::CmdRestoreGraphicsState(); }

// Compares the wanted state with the current one group by group and sends the differences through
// the ordinary Cmd calls, which keeps this class's members and the command stream in step. The
// argument must not be graphicsState_ itself: the sync below overwrites that record before the
// comparison.
void UniversalCmdBuffer::SetGraphicsState(const ::Platform::GraphicsState& state) {
    ::Platform::UniversalCmdBuffer::SetGraphicsState(state);
    SyncGraphicsState();
    const ::Platform::GraphicsState& now = graphicsState_;
    if (TargetsDiffer(state.targets, now.targets)) {
        CmdBindTargets(state.targets);
    }
    if (InputAssemblyDiffers(state.inputAssembly, now.inputAssembly)) {
        CmdSetInputAssemblyState(state.inputAssembly);
    }
    if (state.colorBlendState != now.colorBlendState) {
        CmdBindColorBlendState(static_cast<const ColorBlendState*>(state.colorBlendState));
    }
    // Differs looks at bits, not numbers: 0.0 and -0.0 count as a change and cause one redundant
    // write, while an unchanged NaN does not.
    if (Differs(state.blendConst, now.blendConst)) {
        CmdSetBlendConst(state.blendConst);
    }
    if (Differs(state.stencilRefMasks.values, now.stencilRefMasks.values)) {
        ::Platform::StencilRefMaskParams masks = {};
        std::memcpy(masks.values, state.stencilRefMasks.values, sizeof masks.values);
        // The whole set of eight bytes is asked for; a smaller mask would leave some of the blit's
        // values in place.
        masks.updateMask = 0xFF;
        CmdSetStencilRefMasks(masks);
    }
    if (state.depthStencilState != now.depthStencilState) {
        CmdBindDepthStencilState(static_cast<const DepthStencilState*>(state.depthStencilState));
    }
    if (Differs(state.depthBounds, now.depthBounds)) {
        CmdSetDepthBounds(state.depthBounds[0], state.depthBounds[1]);
    }
    if (state.msaaState != now.msaaState) {
        CmdBindMsaaState(static_cast<const MsaaState*>(state.msaaState));
    }
    if (Differs(state.triangleRaster, now.triangleRaster)) {
        CmdSetTriangleRasterState(state.triangleRaster);
    }
    if (Differs(state.pointLineRaster, now.pointLineRaster)) {
        CmdSetPointLineRasterState(state.pointLineRaster);
    }
    if (Differs(state.depthBias, now.depthBias)) {
        CmdSetDepthBiasState(state.depthBias);
    }
    if (Differs(state.viewports, now.viewports)) {
        CmdSetViewports(state.viewports);
    }
    if (Differs(state.scissorRects, now.scissorRects)) {
        CmdSetScissorRects(state.scissorRects);
    }
    if (Differs(state.globalScissor, now.globalScissor)) {
        CmdSetGlobalScissor(state.globalScissor);
    }
}

// The cast is unchecked: the object must be an MsaaState of this layer or null, and null stays
// null and unbinds. The two overloads below rely on the same rule for their types.
void UniversalCmdBuffer::CmdBindMsaaState(const GfxIp::InternalObject* state) {
    CmdBindMsaaState(static_cast<const MsaaState*>(state));
}

void UniversalCmdBuffer::CmdBindColorBlendState(const GfxIp::InternalObject* state) {
    CmdBindColorBlendState(static_cast<const ColorBlendState*>(state));
}

void UniversalCmdBuffer::CmdBindDepthStencilState(const GfxIp::InternalObject* state) {
    CmdBindDepthStencilState(static_cast<const DepthStencilState*>(state));
}

void UniversalCmdBuffer::CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance,
                                 uint32_t instanceCount) {
    funcTable.cmdDraw(this, firstVertex, vertexCount, firstInstance, instanceCount);
}

// Patches one slot's fields in three consecutive export registers, starting from the bound
// pipeline's words. Since it does not build on an earlier override, a later call for another slot
// writes the first slot's pipeline value again.
void UniversalCmdBuffer::OverrideColorExportFormat(const ::Platform::SwizzledFormat& format, uint32_t slot) {
    const GraphicsPipeline* pipeline = graphicsPipeline_;
    if (pipeline == nullptr || slot >= ::Platform::MaxColorTargets) {
        return;
    }
    const ColorOutput& color = pipeline->GetColorOutput();
    const uint32_t code = Formats::ExportFormatOf(format.format);
    // Four bits per slot: for slot 2 the shift is 8, so a first word of 0x4444 and a code of 9
    // give 0x4944.
    const uint32_t shift = 4 * slot;
    if (((color.exportFormat[0] >> shift) & 0xF) == code || (color.a202 & 1u) != 0 ||
        !pipeline->ExportFormatRegisters()) {
        return;
    }
    const ::Platform::FormatInfo* info = ::Platform::GetFormatInfo(format.format);
    const uint32_t channels = info != nullptr ? info->channelMask : 0;
    // Bit 0 is set when none of the first three channels exists, bit 1 when the fourth is missing.
    // A mask of 0x1 gives 2 and 0xF gives 0; a format without info counts as having no channels
    // and gives 3.
    const uint32_t alphaBits = ((channels & 7u) == 0 ? 1u : 0u) | ((channels & 8u) == 0 ? 2u : 0u);
    const uint32_t values[3] = {
        (color.exportFormat[0] & ~(0xFu << shift)) | code << shift,
        (color.exportFormat[1] & ~(0xFu << shift)) | (code != 0 ? Formats::ExportFormatAlphaCode(code) : 0u) << shift,
        (color.exportFormat[2] & ~(0x3u << shift)) | alphaBits << shift,
    };
    uint32_t* p = deCmdStream_.ReserveCommands();
    deCmdStream_.CommitCommands(deCmdStream_.WriteSetContextRegs(RegExportFormats, RegExportFormats + 2, values, p));
}

} // namespace Ardo4

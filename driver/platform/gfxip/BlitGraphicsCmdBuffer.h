#pragma once
// The draw side of a command buffer as the blit manager records through it:
// the graphics state it saves and sets, targets, draws and the linear
// allocator that holds the temporary target views of a draw.
#include "core/BindTargetParams.h"
#include "core/CmdBuffer.h"
#include "core/DynamicStateParams.h"
#include "core/Formats.h"

#include <cstdint>

namespace Platform {
class VirtualLinearAllocator;
}

namespace GfxIp {

class InternalObject;

class BlitGraphicsCmdBuffer {
public:
    virtual void CmdSaveGraphicsState() = 0;
    virtual void CmdRestoreGraphicsState() = 0;
    virtual void CmdBindMsaaState(const InternalObject* state) = 0;
    virtual void CmdBindColorBlendState(const InternalObject* state) = 0;
    virtual void CmdBindDepthStencilState(const InternalObject* state) = 0;
    virtual void CmdSetInputAssemblyState(const ::Platform::InputAssemblyStateParams& params) = 0;
    virtual void CmdSetTriangleRasterState(const ::Platform::TriangleRasterStateParams& params) = 0;
    virtual void CmdSetPointLineRasterState(const ::Platform::PointLineRasterStateParams& params) = 0;
    virtual void CmdSetDepthBiasState(const ::Platform::DepthBiasParams& params) = 0;
    virtual void CmdSetStencilRefMasks(const ::Platform::StencilRefMaskParams& params) = 0;
    virtual void CmdSetMsaaQuadSamplePattern(uint32_t sampleCount,
                                             const ::Platform::MsaaQuadSamplePattern& pattern) = 0;
    virtual void CmdSetViewports(const ::Platform::ViewportParams& params) = 0;
    virtual void CmdSetScissorRects(const ::Platform::ScissorRectParams& params) = 0;
    virtual void CmdSetPredication(const ::Platform::PredicationParams& params) = 0;
    virtual void CmdBindTargets(const ::Platform::BindTargetParams& params) = 0;
    virtual void CmdDraw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance,
                         uint32_t instanceCount) = 0;
    // The format the bound internal pipeline exports to a colour target slot.
    virtual void OverrideColorExportFormat(const ::Platform::SwizzledFormat& format, uint32_t slot) = 0;
    // Bit 0 of the client-predication flag.
    virtual bool ClientPredicationActive() const = 0;
    // Scratch memory of the recording; null when the command buffer has none.
    virtual ::Platform::VirtualLinearAllocator* LinearAllocator() = 0;

protected:
    ~BlitGraphicsCmdBuffer() = default;
};

} // namespace GfxIp

#pragma once
// What the blit manager records through: the command buffer's operations as
// the blit manager calls them. The hardware layers' command buffers provide
// them; the blit manager never reaches further into a command buffer.
#include "core/BarrierInfo.h"
#include "core/Result.h"
#include "gfxip/GfxIpDevice.h"

#include <cstdint>

namespace Platform {
class GpuMemory;
}

namespace GfxIp {

class BlitGraphicsCmdBuffer;
class InternalPipeline;

enum PipelineBindPoint : uint32_t {
    BindPointCompute = 0,
    BindPointGraphics = 1,
};

inline constexpr uint32_t SaveComputePipelineAndUserData = 1;

class BlitCmdBuffer {
public:
    virtual void CmdSaveComputeState(uint32_t flags) = 0;
    virtual void CmdRestoreComputeState(uint32_t flags) = 0;
    virtual void CmdBindPipeline(PipelineBindPoint bindPoint, const InternalPipeline* pipeline) = 0;
    // Embedded data of the command buffer: writes the low 32 bits of its GPU
    // address into the user-data entry of the bind point and returns the
    // CPU pointer.
    virtual uint32_t* AllocateEmbeddedUserData(uint32_t dwords, uint32_t alignDwords, PipelineBindPoint bindPoint,
                                               uint32_t entry) = 0;
    virtual void CmdSetUserData(PipelineBindPoint bindPoint, uint32_t firstEntry, uint32_t count,
                                const uint32_t* values) = 0;
    virtual void CmdDispatch(uint32_t x, uint32_t y, uint32_t z) = 0;
    virtual void BeginTransferWindows(const ::Platform::GpuMemory* memory, uint32_t pieceCount,
                                      const uint64_t* windowBases) = 0;
    virtual void SetTransferWindow(uint64_t windowBase) = 0;
    virtual void EndTransferWindows() = 0;
    // The recorded status that End and the submission report; the blit
    // manager only ever sets failures.
    virtual void SetRecordedStatus(::Platform::Result status) = 0;
    // A command buffer that cannot wait reports the work it was asked for
    // as unavailable.
    virtual void CmdBarrier(const ::Platform::BarrierInfo& barrier) {
        (void)barrier;
        SetRecordedStatus(::Platform::ErrorUnavailable);
    }
    // The engine type (1 = compute) and whether dispatches may be recorded.
    virtual uint32_t EngineType() const { return 0; }
    virtual bool IsComputeCapable() const { return true; }
    // The draw operations of a graphics-capable command buffer; null on the
    // others.
    virtual BlitGraphicsCmdBuffer* Graphics() { return nullptr; }

protected:
    ~BlitCmdBuffer() = default;
};

// An internal pipeline as the blit manager sizes its dispatches.
class InternalPipeline : public InternalObject {
public:
    virtual void ThreadsPerGroup(uint32_t* x, uint32_t* y, uint32_t* z) const = 0;
};

} // namespace GfxIp

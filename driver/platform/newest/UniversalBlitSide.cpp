/*
 * Records a blit's compute work through the command buffer's own binds, user data and dispatches.
 * Before a save, the bound compute pipeline and the written user-data entries are mirrored into
 * computeState_, the block the base saves and restores; before a restore the pipeline alone is
 * refreshed. Binds go on to the typed overloads, user data and dispatches to the function table.
 * Requests this layer cannot serve, such as transfer windows, leave an error in the recording
 * status.
 */
#include "core/Device.h"
#include "core/GpuMemory.h"
#include "newest/ComputePipeline.h"
#include "newest/GraphicsPipeline.h"
#include "newest/UniversalCmdBuffer.h"

#include <algorithm>

namespace Ardo4 {

void UniversalCmdBuffer::SyncComputeState() {
    computeState_.pipeline = computePipeline_;
    const uint32_t entries = std::min<uint32_t>(::Platform::MaxUserDataEntries, UserDataShadow::EntryCount);
    for (uint32_t entry = 0; entry < entries; ++entry) {
        // The written masks have different word sizes, 32 bits here and 16 in the base: entry 37
        // is bit 5 of word 1 here and bit 5 of word 2 there.
        if ((computeUserData_.written[entry / 32] & (1u << (entry % 32))) != 0) {
            computeState_.userData[entry] = computeUserData_.values[entry];
            computeState_.userDataWritten[entry / 16] |= uint16_t(1u << (entry % 16));
        }
    }
}

void UniversalCmdBuffer::CmdSaveComputeState(uint32_t flags) {
    SyncComputeState();
    ::Platform::GfxCmdBuffer::CmdSaveComputeState(flags);
}

void UniversalCmdBuffer::CmdRestoreComputeState(uint32_t flags) {
    // The base rebinds only what differs from the pipeline bound now, which
    // is the blit's own.
    computeState_.pipeline = computePipeline_;
    ::Platform::GfxCmdBuffer::CmdRestoreComputeState(flags);
}

void UniversalCmdBuffer::CmdBindPipeline(GfxIp::PipelineBindPoint bindPoint, const GfxIp::InternalPipeline* pipeline) {
    if (bindPoint == GfxIp::BindPointGraphics) {
        // The checked cast lets a null pipeline or one of the wrong kind fall through to the error
        // at the end and bind nothing.
        if (const auto* graphics = dynamic_cast<const GraphicsPipeline*>(pipeline)) {
            CmdBindPipeline(1u, static_cast<const ::Platform::GraphicsPipeline*>(graphics));
            return;
        }
    } else if (const auto* compute = dynamic_cast<const ComputePipeline*>(pipeline)) {
        CmdBindPipeline(0u, static_cast<const ::Platform::ComputePipeline*>(compute));
        return;
    }
    SetRecordingError(::Platform::ErrorUnavailable);
}

uint32_t* UniversalCmdBuffer::AllocateEmbeddedUserData(uint32_t dwords, uint32_t alignDwords,
                                                       GfxIp::PipelineBindPoint bindPoint, uint32_t entry) {
    uint64_t gpuAddr = 0;
    uint32_t* cpu = CmdAllocateEmbeddedData(dwords, alignDwords, &gpuAddr);
    if (cpu == nullptr) {
        SetRecordingError(::Platform::ErrorOutOfMemory);
        return nullptr;
    }
    // One entry carries the low 32 bits of the address; the high half is not passed here.
    const uint32_t low = static_cast<uint32_t>(gpuAddr);
    CmdSetUserData(bindPoint, entry, 1, &low);
    return cpu;
}

void UniversalCmdBuffer::CmdSetUserData(GfxIp::PipelineBindPoint bindPoint, uint32_t firstEntry, uint32_t count,
                                        const uint32_t* values) {
    funcTable.setUserData[bindPoint == GfxIp::BindPointCompute ? 0 : 1](this, firstEntry, count, values);
}

void UniversalCmdBuffer::CmdDispatch(uint32_t x, uint32_t y, uint32_t z) { funcTable.cmdDispatch(this, x, y, z); }

void UniversalCmdBuffer::BeginTransferWindows(const ::Platform::GpuMemory*, uint32_t, const uint64_t*) {
    SetRecordingError(::Platform::ErrorUnavailable);
}

void UniversalCmdBuffer::SetTransferWindow(uint64_t) { SetRecordingError(::Platform::ErrorUnavailable); }

void UniversalCmdBuffer::EndTransferWindows() {}

} // namespace Ardo4

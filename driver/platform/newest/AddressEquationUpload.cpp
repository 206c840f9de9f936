/*
 * Copies the rows of an address equation into a word buffer on the stack and records a memory
 * update of them in a command buffer. Both overloads get their words from PackRows and record
 * nothing for a null command buffer or an empty row range. The universal one then adds a stall, so
 * later draw-engine work waits for the transfer.
 */
#include "core/DmaCmdBuffer.h"
#include "newest/AddressEquation.h"
#include "newest/Barrier.h"
#include "newest/UniversalCmdBuffer.h"

namespace Ardo4 {

namespace {

constexpr uint32_t RowBytes = EquationKinds * 4;
// The stall that has the draw engine wait for the data-transfer engine.
constexpr uint32_t DataTransferStall = 1u << 5;
constexpr uint32_t WaitPointTop = 1;

} // namespace

// The masks are stored by kind and then row, so the loops turn them round to keep each row's five
// words together. With 32 rows and first 30, it writes 10 words and returns 2, which the callers
// turn into 40 bytes.
uint32_t AddressEquation::PackRows(uint32_t first, uint32_t* words) const {
    if (first >= rows_) {
        return 0;
    }
    for (uint32_t row = first; row < rows_; ++row) {
        for (uint32_t kind = 0; kind < EquationKinds; ++kind) {
            *words++ = masks_[kind][row];
        }
    }
    return rows_ - first;
}

void AddressEquation::Upload(UniversalCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory, uint64_t offset,
                             uint32_t first) const {
    uint32_t words[EquationMaxRows * EquationKinds];
    const uint32_t count = PackRows(first, words);
    if (cmdBuffer == nullptr || count == 0) {
        return;
    }
    cmdBuffer->CmdUpdateMemory(memory, offset, uint64_t{count} * RowBytes, words);
    BarrierOperations operations{};
    // No cache actions are asked for, so this writes just the transfer sync packet and clears bit
    // 6 of the pending work.
    DeviceBarrier::IssueSyncRequirements(cmdBuffer, cmdBuffer->DrawEngineStream(), cmdBuffer->Packets(),
                                         cmdBuffer->GetBarrierTracking(), SyncRequirements{0, 0, DataTransferStall},
                                         WaitPointTop, 0, DeviceBarrier::WholeMemory, &operations);
}

// The DMA engine writes in order: nothing to wait for.
void AddressEquation::Upload(::Platform::DmaCmdBuffer* cmdBuffer, const ::Platform::GpuMemory& memory, uint64_t offset,
                             uint32_t first) const {
    uint32_t words[EquationMaxRows * EquationKinds];
    const uint32_t count = PackRows(first, words);
    if (cmdBuffer != nullptr && count != 0) {
        cmdBuffer->CmdUpdateMemory(memory, offset, uint64_t{count} * RowBytes, words);
    }
}

} // namespace Ardo4

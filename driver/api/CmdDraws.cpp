/*
 * Records indexed draws, indirect draws and dispatches, and dispatches with an offset. Direct
 * commands are forwarded whenever the command buffer is recording. Indirect ones first pass
 * through ArgumentMemory, which hands back the layered memory only if a whole argument record fits
 * at the offset, and are otherwise dropped. AddDrawEntries puts the entries into the tables.
 */
#include "api/CmdBuffer.h"
#include "api/CmdRecording.h"
#include "api/GpuMemory.h"

namespace Gr {

namespace {

// The argument records the GPU reads for one indirect draw or dispatch.
constexpr uint32_t kDrawArgumentBytes = 16;
// Five 32-bit words, one more than a plain draw's four, since an indexed draw also has a vertex
// offset.
constexpr uint32_t kDrawIndexedArgumentBytes = 20;
constexpr uint32_t kDispatchArgumentBytes = 12;

// Null while the command buffer is not recording, which drops the command.
Platform::ICmdBuffer* RecordingOf(GR_CMD_BUFFER cmdBuffer) { return ObjectAs<CmdBuffer>(cmdBuffer)->Recording(); }

// The memory whose `bytes` from `offset` on hold the arguments, or null when
// they would run past its end (compared without wrapping).
const Platform::IGpuMemory* ArgumentMemory(GR_GPU_MEMORY memory, GR_UINT64 offset, uint32_t bytes) {
    if (memory == nullptr) {
        return nullptr;
    }
    const GpuMemory* object = ObjectAs<GpuMemory>(memory);
    const uint64_t size = object->PlatformMemory()->Size();
    // The size is compared first because size - bytes would wrap for a memory smaller than the
    // record. With 64 bytes of memory and a 20-byte record, offset 44 is the last accepted and 48
    // is refused.
    return size >= bytes && offset <= size - bytes ? object->LayeredMemory() : nullptr;
}

void CmdDrawIndexedEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 firstIndex, GR_UINT32 indexCount, GR_INT32 vertexOffset,
                         GR_UINT32 firstInstance, GR_UINT32 instanceCount) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdDrawIndexed(firstIndex, indexCount, vertexOffset, firstInstance, instanceCount);
    }
}

void CmdDrawIndirectEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* arguments = ArgumentMemory(memory, offset, kDrawArgumentBytes);
    if (platform != nullptr && arguments != nullptr) {
        // Recorded as a multi-draw of a single record with no count memory, the record size
        // serving as the stride.
        platform->CmdDrawIndirectMulti(*arguments, offset, kDrawArgumentBytes, 1, nullptr, 0);
    }
}

void CmdDrawIndexedIndirectEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* arguments = ArgumentMemory(memory, offset, kDrawIndexedArgumentBytes);
    if (platform != nullptr && arguments != nullptr) {
        platform->CmdDrawIndexedIndirectMulti(*arguments, offset, kDrawIndexedArgumentBytes, 1, nullptr, 0);
    }
}

void CmdDispatchIndirectEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY memory, GR_UINT64 offset) {
    Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer);
    const Platform::IGpuMemory* arguments = ArgumentMemory(memory, offset, kDispatchArgumentBytes);
    if (platform != nullptr && arguments != nullptr) {
        platform->CmdDispatchIndirect(*arguments, offset);
    }
}

void CmdDispatchOffsetEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 xOffset, GR_UINT32 yOffset, GR_UINT32 zOffset,
                            GR_UINT32 xDim, GR_UINT32 yDim, GR_UINT32 zDim) {
    if (Platform::ICmdBuffer* platform = RecordingOf(cmdBuffer)) {
        platform->CmdDispatchOffset(xOffset, yOffset, zOffset, xDim, yDim, zDim);
    }
}

} // namespace

// Index 75, between the indirect draws and the indirect dispatch, is not set here.
void AddDrawEntries(DispatchBlock* block, ExtensionTable* table) {
    block->core[72] = AsEntry(&CmdDrawIndexedEntry);
    block->core[73] = AsEntry(&CmdDrawIndirectEntry);
    block->core[74] = AsEntry(&CmdDrawIndexedIndirectEntry);
    block->core[76] = AsEntry(&CmdDispatchIndirectEntry);
    table->slots[41] = AsEntry(&CmdDispatchOffsetEntry);
}

} // namespace Gr

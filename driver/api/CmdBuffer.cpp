#include "api/CmdBuffer.h"

#include "api/CmdRecording.h"
#include "api/Device.h"
#include "api/Messages.h"
#include "api/ResultCodes.h"
#include "core/Device.h"
#include "core/DynamicStateParams.h"

namespace Gr {

namespace {

// Engine type of each queue type index; engine 2 belongs to dedicated
// compute queues and never records.
constexpr uint32_t kEngineOfIndex[4] = {0, 1, 3, 4};

constexpr const char* kIndexNames[4] = {"GR_QUEUE_UNIVERSAL", "GR_QUEUE_COMPUTE", "GR_EXT_QUEUE_DMA",
                                        "GR_EXT_QUEUE_TIMER"};

// The begin flags the API names, moved to the platform's bits.
uint32_t PlatformBuildFlags(GR_FLAGS flags) {
    uint32_t out = 0;
    out |= (flags & 0x1u) != 0 ? 1u << 0 : 0;
    out |= (flags & 0x2u) != 0 ? 1u << 3 : 0;
    out |= (flags & 0x4u) != 0 ? 1u << 2 : 0;
    out |= (flags & 0x8u) != 0 ? 1u << 4 : 0;
    return out;
}

GR_RESULT BeginCommandBufferEntry(GR_CMD_BUFFER cmdBuffer, GR_FLAGS flags) {
    return ObjectAs<CmdBuffer>(cmdBuffer)->Begin(flags);
}
GR_RESULT EndCommandBufferEntry(GR_CMD_BUFFER cmdBuffer) { return ObjectAs<CmdBuffer>(cmdBuffer)->End(); }
GR_RESULT ResetCommandBufferEntry(GR_CMD_BUFFER cmdBuffer) { return ObjectAs<CmdBuffer>(cmdBuffer)->Reset(); }

struct Tables {
    DispatchBlock blocks[3];
    ExtensionTable tables[3];
};

const Tables& AllTables() {
    static const Tables all = [] {
        Tables t{};
        t.blocks[0] = BuildBlock({{60, AsEntry(&BeginCommandBufferEntry)},
                                  {61, AsEntry(&EndCommandBufferEntry)},
                                  {62, AsEntry(&ResetCommandBufferEntry)}},
                                 BlockTraits{});
        t.tables[0] = BuildExtensionTable({});
        AddRecordingEntries(&t.blocks[0], &t.tables[0]);
        t.blocks[1] = t.blocks[0];
        t.tables[1] = t.tables[0];
        ApplyComputeUnavailable(&t.blocks[1], &t.tables[1]);
        t.blocks[2] = t.blocks[0];
        t.tables[2] = t.tables[0];
        ApplyDmaUnavailable(&t.blocks[2], &t.tables[2]);
        // A DMA command buffer is no kind of object the offset dispatches
        // and user data take: those are the wrong-kind stubs, not the
        // queue-type ones.
        const ExtensionTable plain = BuildExtensionTable({});
        for (uint32_t slot : {41u, 42u, 43u}) {
            t.tables[2].slots[slot] = plain.slots[slot];
        }
        return t;
    }();
    return all;
}

} // namespace

const DispatchBlock& CmdBuffer::Block(uint32_t queueTypeIndex) { return AllTables().blocks[queueTypeIndex]; }
const ExtensionTable& CmdBuffer::Table(uint32_t queueTypeIndex) { return AllTables().tables[queueTypeIndex]; }

uint32_t CmdBuffer::QueueTypeIndexOf(GR_ENUM queueType) {
    const uint32_t kind = QueueKindOfType(queueType).slotKind;
    return kind == 4 ? 1 : kind;
}

uint32_t CmdBuffer::EngineOfIndex(uint32_t index) { return kEngineOfIndex[index & 3]; }

GR_RESULT CmdBuffer::BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) {
    GR_REPORT_FOR_DEVICE(device_, handle_, 143, "Cannot bind memory to object with zero memory requirements.");
    return GR_RESULT_ERROR_UNAVAILABLE;
}

GR_RESULT CmdBuffer::Destroy(uint32_t* keepAllocation) {
    const GR_RESULT result = platform_ != nullptr ? Reset() : GR_RESULT_SUCCESS;
    PlacedObject::Destroy(keepAllocation);
    return result;
}

GR_RESULT CmdBuffer::Begin(GR_FLAGS flags) {
    if ((flags & ~0xFu) != 0) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.", flags & ~0xFu,
                             "grBeginCommandBuffer");
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    Platform::CmdBufferBuildInfo info{};
    info.flags = PlatformBuildFlags(flags);
    const GR_RESULT result = ConvertPlatformResult(platform_->Begin(info));
    if (result == GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 156,
                             "Cannot start building command buffer, it is already in a building state. Call "
                             "grResetCommandBuffer with this command buffer to correct the problem.");
    } else if (result == GR_RESULT_SUCCESS) {
        state_ = State::Building;
        unbuiltCommand_ = false;
        // Every universal command buffer starts from the same point and line
        // state, whatever the one submitted before it left.
        if (QueueTypeIndex() == 0) {
            platform_->CmdSetPointLineRasterState({1.0f, 1.0f, 0.0f, 0.0f});
        }
    }
    return result;
}

void CmdBuffer::RecordUnbuiltImageCommand() {
    if (IsRecording()) {
        unbuiltCommand_ = true;
    }
}

GR_RESULT CmdBuffer::End() {
    if (unbuiltCommand_ && IsRecording()) {
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    const GR_RESULT result = ConvertPlatformResult(platform_->End());
    if (result == GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 157,
                             "Cannot end command buffer building since it's not in a building state. Call "
                             "grResetCommandBuffer with this command buffer to correct the problem.");
    } else if (result == GR_RESULT_SUCCESS) {
        state_ = State::Built;
    }
    return result;
}

GR_RESULT CmdBuffer::Reset() {
    // The command memory goes back to the allocator, so a reset buffer
    // holds nothing of its last recording.
    const GR_RESULT result = ConvertPlatformResult(platform_->Reset(nullptr, true));
    if (result == GR_RESULT_SUCCESS) {
        state_ = State::Initial;
        unbuiltCommand_ = false;
    }
    return result;
}

GR_RESULT CreateCommandBufferEntry(GR_DEVICE deviceHandle, const GR_CMD_BUFFER_CREATE_INFO* pCreateInfo,
                                   GR_CMD_BUFFER* pCmdBuffer) {
    Device* device = ObjectAs<Device>(deviceHandle);
    if (pCreateInfo == nullptr || pCmdBuffer == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    const GR_ENUM queueType = pCreateInfo->queueType;
    if (queueType != GR_QUEUE_UNIVERSAL && queueType != GR_QUEUE_COMPUTE &&
        (queueType < GR_EXT_QUEUE_DMA || queueType > GR_EXT_QUEUE_DEDICATED_COMPUTE)) {
        return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
    }
    if (pCreateInfo->flags != 0) {
        return GR_RESULT_ERROR_INVALID_FLAGS;
    }
    if (queueType == GR_EXT_QUEUE_TIMER) {
        *pCmdBuffer = nullptr;
        return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
    }
    const uint32_t index = CmdBuffer::QueueTypeIndexOf(queueType);
    Platform::ICmdAllocator* allocator = nullptr;
    GR_RESULT result = device->CommandAllocator(&allocator);
    if (result != GR_RESULT_SUCCESS) {
        *pCmdBuffer = nullptr;
        return result;
    }
    const Platform::CmdBufferCreateInfo info{allocator, index, kEngineOfIndex[index], 0};
    Platform::IDevice* platform = device->Gpu()->platformDevice;
    Platform::Result sized = Platform::Success;
    const size_t size = platform->GetCmdBufferSize(info, &sized);
    if (Platform::IsError(sized)) {
        return ConvertPlatformResult(sized);
    }
    *pCmdBuffer = nullptr;
    return MakePlacedObject<CmdBuffer>(
        size, CmdBuffer::Block(index), CmdBuffer::Table(index), pCmdBuffer,
        [&](CmdBuffer* cmdBuffer, void* placement) -> GR_RESULT {
            // Queues of each index were fixed when the device was made.
            if (device->RequestedCount(index) + (index == 1 ? device->RequestedCount(4) : 0) == 0) {
                GR_REPORT_FOR_DEVICE(device, nullptr, 155, "%s queue type isn't supported by the device.",
                                     kIndexNames[index]);
                return GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
            }
            return PlacedResult(platform->CreateCmdBuffer(info, placement, cmdBuffer->PlatformSlot()),
                                cmdBuffer->PlatformSlot());
        },
        device, queueType);
}

} // namespace Gr

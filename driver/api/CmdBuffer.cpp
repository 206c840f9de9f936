#include "api/CmdBuffer.h"

#include "api/Device.h"
#include "api/Messages.h"
#include "api/ResultCodes.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"

#include <new>

namespace Gr {

namespace {

template <typename T> size_t CoreShare() { return (sizeof(T) + 7) / 8 * 8; }

// Engine type of each queue type index; engine 2 belongs to dedicated
// compute queues and never records.
constexpr uint32_t kEngineOfIndex[4] = {0, 1, 3, 4};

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

} // namespace

const DispatchBlock& CmdBuffer::Block() {
    static const DispatchBlock block =
        BuildBlock({{60, AsEntry(&BeginCommandBufferEntry)}, {61, AsEntry(&EndCommandBufferEntry)}}, BlockTraits{});
    return block;
}

Object* CmdBuffer::GetDevice() const { return device_; }

uint32_t CmdBuffer::QueueTypeIndex() const {
    const uint32_t kind = QueueKindOfType(queueType_).slotKind;
    return kind == 4 ? 1 : kind;
}

GR_RESULT CmdBuffer::GetInfo(uint32_t, GR_SIZE*, void*) { return GR_RESULT_ERROR_INVALID_VALUE; }

GR_RESULT CmdBuffer::Destroy(uint32_t* keepAllocation) {
    GR_RESULT result = GR_RESULT_SUCCESS;
    if (cmdBuffer_ != nullptr) {
        result = ConvertPlatformResult(cmdBuffer_->Reset(nullptr, true));
        cmdBuffer_->Destroy();
        cmdBuffer_ = nullptr;
    }
    this->~CmdBuffer();
    if (keepAllocation != nullptr) {
        *keepAllocation = 0;
    }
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
    const GR_RESULT result = ConvertPlatformResult(cmdBuffer_->Begin(info));
    if (result == GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 156,
                             "Cannot start building command buffer, it is already in a building state. Call "
                             "grResetCommandBuffer with this command buffer to correct the problem.");
    } else if (result == GR_RESULT_SUCCESS) {
        state_ = State::Building;
    }
    return result;
}

GR_RESULT CmdBuffer::End() {
    const GR_RESULT result = ConvertPlatformResult(cmdBuffer_->End());
    if (result == GR_RESULT_ERROR_INCOMPLETE_COMMAND_BUFFER) {
        GR_REPORT_FOR_DEVICE(device_, handle_, 157,
                             "Cannot end command buffer building since it's not in a building state. Call "
                             "grResetCommandBuffer with this command buffer to correct the problem.");
    } else if (result == GR_RESULT_SUCCESS) {
        state_ = State::Built;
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
    const QueueKindOf kind = QueueKindOfType(queueType);
    const uint32_t index = kind.slotKind == 4 ? 1 : kind.slotKind;
    // Compute and DMA command buffers get their own tables with the
    // recording layer; until then only universal ones are made.
    if (index != 0) {
        *pCmdBuffer = nullptr;
        return GR_RESULT_ERROR_UNAVAILABLE;
    }
    Platform::CmdAllocator* allocator = nullptr;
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
    void* block = AllocateApiObject(CoreShare<CmdBuffer>() + size, &CmdBuffer::Block(), &PlainExtensionTable());
    if (block == nullptr) {
        *pCmdBuffer = nullptr;
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    GR_OBJECT handle = HandleOfPlacement(block);
    auto* cmdBuffer = new (ObjectPlacement(block)) CmdBuffer(device, handle, queueType);
    if (device->RequestedCount(kind.slotKind) == 0) {
        static const char* const kNames[4] = {"GR_QUEUE_UNIVERSAL", "GR_QUEUE_COMPUTE", "GR_EXT_QUEUE_DMA",
                                              "GR_EXT_QUEUE_TIMER"};
        GR_REPORT_FOR_DEVICE(device, nullptr, 155, "%s queue type isn't supported by the device.", kNames[index]);
        result = GR_RESULT_ERROR_INVALID_QUEUE_TYPE;
    } else {
        result = ConvertPlatformResult(platform->CreateCmdBuffer(
            info, static_cast<unsigned char*>(ObjectPlacement(block)) + CoreShare<CmdBuffer>(),
            &cmdBuffer->cmdBuffer_));
    }
    if (result != GR_RESULT_SUCCESS) {
        uint32_t keep = 0;
        cmdBuffer->Destroy(&keep);
        FreeApiObject(handle);
        *pCmdBuffer = nullptr;
        return result;
    }
    *pCmdBuffer = handle;
    return GR_RESULT_SUCCESS;
}

} // namespace Gr

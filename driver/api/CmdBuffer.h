#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "gr/GrApi.h"

#include <mutex>

namespace Platform {
class CmdBuffer;
} // namespace Platform

namespace Gr {

class Device;

// A command buffer over the platform's command buffer of its queue type.
class CmdBuffer : public Object {
public:
    CmdBuffer(Device* device, GR_OBJECT handle, GR_ENUM queueType)
        : device_(device), handle_(handle), queueType_(queueType) {}
    GR_RESULT GetInfo(uint32_t infoIndex, GR_SIZE* pDataSize, void* pData) override;
    GR_OBJECT GetHandle() const override { return handle_; }
    uint32_t GetType() const override { return GR_OBJECT_TYPE_CMD_BUFFER; }
    Object* GetDevice() const override;
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    // Command buffers need no memory of the application's.
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_SUCCESS; }

    GR_ENUM QueueType() const { return queueType_; }
    Platform::CmdBuffer* PlatformCmdBuffer() const { return cmdBuffer_; }
    uint32_t QueueTypeIndex() const;
    bool IsBuilt() const { return state_ == State::Built; }
    GR_RESULT Begin(GR_FLAGS flags);
    GR_RESULT End();

    static const DispatchBlock& Block();

private:
    friend GR_RESULT CreateCommandBufferEntry(GR_DEVICE, const GR_CMD_BUFFER_CREATE_INFO*, GR_CMD_BUFFER*);
    // The platform command buffer keeps the real state; this mirror only
    // explains a refused submission.
    enum class State { Building = 0, Built = 1, Initial = 2 };

    Device* device_;
    GR_OBJECT handle_;
    GR_ENUM queueType_;
    Platform::CmdBuffer* cmdBuffer_ = nullptr;
    State state_ = State::Initial;
};

// The device's entry that makes them.
GR_RESULT CreateCommandBufferEntry(GR_DEVICE device, const GR_CMD_BUFFER_CREATE_INFO* pCreateInfo,
                                   GR_CMD_BUFFER* pCmdBuffer);

} // namespace Gr

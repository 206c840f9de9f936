#pragma once
// The DMA device of a DMA level: the factory of the engines, queue contexts
// and command buffers that run on the GPU's copy engines. The four levels
// differ only in the packet format of their command buffers.
#include "core/GfxDevice.h"

#include <cstdint>

namespace GfxIp {

using ::Platform::Result;

class DmaDevice final : public ::Platform::DmaIpObject {
public:
    DmaDevice(::Platform::Device* device, uint32_t dmaLevel) : device_(device), dmaLevel_(dmaLevel) {}

    Result CreateEngine(uint32_t engineType, uint32_t index, ::Platform::Engine** engine) override;
    size_t GetQueueContextSize(const ::Platform::QueueCreateInfo& createInfo) const override;
    Result CreateQueueContext(::Platform::Queue* queue, void* placement, ::Platform::QueueContext** context) override;
    // The command buffer class the level's hardware layer registered; -2
    // while none is.
    size_t GetCmdBufferSize(const ::Platform::CmdBufferCreateInfo& createInfo, Result* result) const override;
    Result CreateCmdBuffer(const ::Platform::CmdBufferCreateInfo& createInfo, void* placement,
                           ::Platform::CmdBuffer** cmdBuffer) override;

    uint32_t Level() const { return dmaLevel_; }

private:
    ::Platform::Device* device_;
    uint32_t dmaLevel_;
};

// A DMA level's command buffer, registered by the hardware layer that
// writes its packets: the placement size and a constructor (the device
// initialises the object afterwards).
struct DmaCmdBufferClass {
    size_t size;
    ::Platform::CmdBuffer* (*construct)(void* placement, ::Platform::Device* device,
                                        const ::Platform::CmdBufferCreateInfo& createInfo);
};

// Registers the command buffer class of a DMA level (1-4), replacing an
// earlier one; null takes it away.
void RegisterDmaCmdBufferClass(uint32_t dmaLevel, const DmaCmdBufferClass* cmdBufferClass);

// The factory registered for a DMA level (1-4); null for other levels.
const ::Platform::DmaIpFactory* DmaDeviceFactory(uint32_t dmaLevel);

} // namespace GfxIp

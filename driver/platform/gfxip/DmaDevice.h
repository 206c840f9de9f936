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
    // The DMA command buffers come with the DMA packet builders; until then
    // none is made.
    size_t GetCmdBufferSize(const ::Platform::CmdBufferCreateInfo& createInfo, Result* result) const override;
    Result CreateCmdBuffer(const ::Platform::CmdBufferCreateInfo& createInfo, void* placement,
                           ::Platform::CmdBuffer** cmdBuffer) override;

    uint32_t Level() const { return dmaLevel_; }

private:
    ::Platform::Device* device_;
    uint32_t dmaLevel_;
};

// The factory registered for a DMA level (1-4); null for other levels.
const ::Platform::DmaIpFactory* DmaDeviceFactory(uint32_t dmaLevel);

} // namespace GfxIp

#include "newest/QueueHardwareContext.h"

#include "core/AllocCallbacks.h"
#include "core/Device.h"
#include "newest/Packets.h"

#include <new>

namespace Ardo4 {

QueueHardwareContext::QueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo, ::Platform::Device* device)
    : device_(device), engineType_(createInfo.engineType), engineIndex_(createInfo.engineIndex),
      chainReserve_(ChainReserveOf(createInfo.engineType)), packets_(PacketBuilder::SetupOf(device)) {}

::Platform::Result QueueHardwareContext::Create(const ::Platform::QueueCreateInfo& createInfo,
                                                ::Platform::Device* device, QueueHardwareContext** out) {
    void* memory =
        ::Platform::Allocate(device->GetAllocCallbacks(), sizeof(QueueHardwareContext), 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    *out = new (memory) QueueHardwareContext(createInfo, device);
    return ::Platform::Success;
}

void QueueHardwareContext::Destroy() {
    const ::Platform::AllocCallbacks& callbacks = device_->GetAllocCallbacks();
    this->~QueueHardwareContext();
    ::Platform::Release(callbacks, this);
}

uint32_t QueueHardwareContext::ChainReserveOf(uint32_t engineType) {
    const bool chains = engineType == 0 || engineType == 1 || engineType == 5 || engineType == 6;
    return chains ? ChainDwords * 4 : 0;
}

::Platform::Result QueueHardwareContext::WriteChunkTail(void* handle, ::Platform::ChunkWriter& writer,
                                                        uint32_t tailOffset, uint32_t tailSize, uint64_t nextChunk,
                                                        uint32_t nextChunkSize, bool constantEngine, bool bit21Flag) {
    const bool chained = nextChunk != 0;
    const uint32_t reserve = chained ? chainReserve_ : 0;
    // A broken chain would send the engine into whatever the memory holds.
    if ((tailSize & 3u) != 0 || (tailOffset & 3u) != 0 || tailSize < reserve) {
        return ::Platform::ErrorInvalidValue;
    }
    ::Platform::Result result = ::Platform::Success;
    const uint32_t padding = tailSize - reserve;
    if (padding != 0) {
        // Only the header: the dwords it covers keep what the chunk holds.
        uint32_t header = 0;
        WriteNopPacket(padding / 4, &header);
        result = writer.Write(handle, tailOffset, 4, &header);
    }
    if (chained) {
        uint32_t chain[ChainDwords] = {};
        chain[0] = constantEngine ? 0xC0023300u : 0xC0023F00u;
        chain[1] = static_cast<uint32_t>(nextChunk);
        chain[2] = static_cast<uint32_t>(nextChunk >> 32);
        chain[3] = ((nextChunkSize / 4) & 0xFFFFFu) | 1u << 20;
        if (engineType_ == 1) {
            chain[3] |= 1u << 23;
        } else if (bit21Flag) {
            chain[3] |= 1u << 21;
        }
        result = writer.Write(handle, tailOffset + padding, reserve, chain);
    }
    return result;
}

} // namespace Ardo4

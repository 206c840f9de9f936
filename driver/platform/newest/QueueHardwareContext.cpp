/*
 * Closes a command chunk by covering its unused tail with a NOP and, when another chunk follows,
 * ending it with a four-dword packet that points there. WriteChunkTail builds both and hands them
 * to whichever ChunkWriter it is given; WriteChain reuses it with a writer that records DMA
 * updates of staging memory. Staging is optional: placement_ stays null unless InitStaging finds a
 * usable DMA path, and until then the combining calls answer 0 or ErrorUnavailable. Create
 * constructs first and then sets up staging, so a context constructed directly needs its own
 * InitStaging call before it can combine.
 */
#include "newest/QueueHardwareContext.h"

#include "core/AllocCallbacks.h"
#include "core/CmdBuffer.h"
#include "core/Device.h"
#include "core/GfxDevice.h"
#include "newest/Packets.h"

#include <new>

namespace Ardo4 {

namespace {

// The command streams a command buffer of the queue type has: the draw
// engine's and the constant engine's on universal queues.
uint32_t StreamCountOf(uint32_t queueType) {
    // Any other queue type gets 0, which makes InitStaging return before it probes or allocates.
    return queueType == ::Platform::QueueTypeUniversal ? 2 : queueType == ::Platform::QueueTypeCompute ? 1 : 0;
}

// Places a chunk tail's bytes into staging memory with inline DMA writes;
// the handle is the DMA command buffer.
class StagingTailWriter final : public ::Platform::ChunkWriter {
public:
    // Only a reference is kept, so the staging memory must outlive the writer.
    explicit StagingTailWriter(const ::Platform::GpuMemory& staging) : staging_(staging) {}
    ::Platform::Result Write(void* handle, uint32_t byteOffset, uint32_t byteCount, const void* bytes) override {
        auto* dma = static_cast<::Platform::CmdBuffer*>(handle);
        // An empty write records nothing but still reports the command buffer's error state.
        if (byteCount != 0) {
            dma->CmdUpdateMemory(staging_, byteOffset, byteCount, static_cast<const uint32_t*>(bytes));
        }
        // The outcome is read from the command buffer, as the update call's own result is not
        // looked at.
        return dma->RecordingError();
    }

private:
    const ::Platform::GpuMemory& staging_;
};

} // namespace

// The base is constructed before chainReserve_ exists, so the reserve is computed separately for
// each of them.
QueueHardwareContext::QueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo, ::Platform::Device* device)
    : StagingQueueHardwareContext(
          ::Platform::StagingSelector{createInfo.queueType, StreamCountOf(createInfo.queueType)}, device,
          ChainReserveOf(createInfo.engineType), SizeLimitBytes),
      device_(device), queueType_(createInfo.queueType), engineType_(createInfo.engineType),
      engineIndex_(createInfo.engineIndex), chainReserve_(ChainReserveOf(createInfo.engineType)),
      packets_(PacketBuilder::SetupOf(device)) {}

QueueHardwareContext::~QueueHardwareContext() {
    // The staging objects live in the placement area: they go first.
    ReleaseStaging();
    if (placement_ != nullptr) {
        ::Platform::Release(device_->GetAllocCallbacks(), placement_);
    }
}

::Platform::Result QueueHardwareContext::InitStaging() {
    // A context that already holds its placement area must not allocate a second one over it.
    if (placement_ != nullptr || StreamCountOf(queueType_) == 0) {
        return ::Platform::Success;
    }
    ::Platform::QueueCreateInfo queue{};
    queue.queueType = ::Platform::QueueTypeDma;
    queue.engineType = ::Platform::EngineTypeDma;
    ::Platform::Result canQueue = ::Platform::Success;
    ::Platform::Result canRecord = ::Platform::Success;
    // Both size queries serve as probes: the sizes they return are dropped and only the result
    // codes count.
    device_->GetQueueSize(queue, &canQueue);
    device_->GetCmdBufferSize(::Platform::CmdBufferCreateInfo{device_->InternalCmdAllocator(0),
                                                              ::Platform::QueueTypeDma, ::Platform::EngineTypeDma, 0},
                              &canRecord);
    // A device that lacks any of these is no error: the call succeeds with placement_ still null,
    // and that is what Staging() tests.
    if (device_->GetDmaIpObject() == nullptr || canQueue != ::Platform::Success || canRecord != ::Platform::Success ||
        device_->GetEngineInfo(::Platform::EngineTypeDma).engineCount == 0) {
        return ::Platform::Success;
    }
    // The member is set before Init runs, so if Init fails the destructor still finds the area and
    // releases it.
    placement_ =
        ::Platform::Allocate(device_->GetAllocCallbacks(), PlacementSize(device_), 8, ::Platform::AllocInternal);
    if (placement_ == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    return Init(placement_);
}

uint32_t QueueHardwareContext::CountCombinable(::Platform::ICmdBuffer* const* cmdBuffers, uint32_t count) {
    return Staging() ? StagingQueueHardwareContext::CountCombinable(cmdBuffers, count) : 0;
}

::Platform::Result QueueHardwareContext::PrepareCombinedRun(::Platform::ICmdBuffer* const* cmdBuffers, uint32_t count,
                                                            ::Platform::CombinedRun* run) {
    return Staging() ? StagingQueueHardwareContext::PrepareCombinedRun(cmdBuffers, count, run)
                     : ::Platform::ErrorUnavailable;
}

::Platform::Result QueueHardwareContext::WriteChain(::Platform::GpuMemory* staging, ::Platform::CmdBuffer* dmaCmdBuffer,
                                                    uint64_t chainOffset, uint64_t chainSpace, uint64_t target,
                                                    uint64_t targetBytes, bool constantEngine, bool bit21Flag) {
    // Staging memory is 256 KiB and a chain's target one chunk: anything
    // wider is not a segment end of this context.
    if (chainOffset + chainSpace > StagingBytes || targetBytes > SizeLimitBytes) {
        return ::Platform::ErrorInvalidValue;
    }
    // The writer can live on the stack because WriteChunkTail makes its writes before it returns.
    StagingTailWriter writer(*staging);
    return WriteChunkTail(dmaCmdBuffer, writer, static_cast<uint32_t>(chainOffset), static_cast<uint32_t>(chainSpace),
                          target, static_cast<uint32_t>(targetBytes), constantEngine, bit21Flag);
}

::Platform::Result QueueHardwareContext::Create(const ::Platform::QueueCreateInfo& createInfo,
                                                ::Platform::Device* device, QueueHardwareContext** out) {
    void* memory =
        ::Platform::Allocate(device->GetAllocCallbacks(), sizeof(QueueHardwareContext), 8, ::Platform::AllocInternal);
    if (memory == nullptr) {
        return ::Platform::ErrorOutOfMemory;
    }
    auto* context = new (memory) QueueHardwareContext(createInfo, device);
    const ::Platform::Result result = context->InitStaging();
    if (result != ::Platform::Success) {
        // Destroy also gives back a placement area that InitStaging had already allocated; the
        // caller's out pointer is left untouched.
        context->Destroy();
        return result;
    }
    *out = context;
    return ::Platform::Success;
}

void QueueHardwareContext::Destroy() {
    // Fetched first because device_ must not be read once the destructor has run.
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
    // A next address of zero marks the last chunk, whose whole tail becomes padding.
    const bool chained = nextChunk != 0;
    const uint32_t reserve = chained ? chainReserve_ : 0;
    // A broken chain would send the engine into whatever the memory holds.
    if ((tailSize & 3u) != 0 || (tailOffset & 3u) != 0 || tailSize < reserve) {
        return ::Platform::ErrorInvalidValue;
    }
    ::Platform::Result result = ::Platform::Success;
    // With a 64-byte tail and a 16-byte reserve, padding is 48: the NOP spans 12 dwords and the
    // chain packet starts at tailOffset + 48. If the tail is exactly the reserve, no NOP is
    // written.
    const uint32_t padding = tailSize - reserve;
    if (padding != 0) {
        // Only the header: the dwords it covers keep what the chunk holds.
        uint32_t header = 0;
        WriteNopPacket(padding / 4, &header);
        result = writer.Write(handle, tailOffset, 4, &header);
    }
    if (chained) {
        uint32_t chain[ChainDwords] = {};
        // The two headers differ only in the opcode byte, 0x33 for the constant engine and 0x3F
        // otherwise.
        chain[0] = constantEngine ? 0xC0023300u : 0xC0023F00u;
        chain[1] = static_cast<uint32_t>(nextChunk);
        chain[2] = static_cast<uint32_t>(nextChunk >> 32);
        // The size goes in as dwords, so 0x1000 bytes give 0x400 and, with bit 20, 0x100400.
        // SizeLimitBytes / 4 is 0xFFFFF, which just fills the mask; a larger size would lose its
        // upper bits here, so callers must stay within the limit.
        chain[3] = ((nextChunkSize / 4) & 0xFFFFFu) | 1u << 20;
        // Engine type 1 takes bit 23 and ignores bit21Flag.
        if (engineType_ == 1) {
            chain[3] |= 1u << 23;
        } else if (bit21Flag) {
            chain[3] |= 1u << 21;
        }
        // On an engine without a reserve this is a write of zero bytes, and the padding has
        // already covered the whole tail.
        result = writer.Write(handle, tailOffset + padding, reserve, chain);
    }
    return result;
}

} // namespace Ardo4

#pragma once
// The newest generation's queue hardware context: the padding and chain
// packets that close each command chunk a queue hands to its engine, and the
// staging that combines a submission's leading command buffers, whose
// segment ends it writes inline through the DMA engine.
#include "core/ChunkStaging.h"
#include "core/Queue.h"
#include "core/QueueHardwareContext.h"
#include "newest/PacketBuilder.h"

#include <cstdint>

namespace Platform {
class Device;
}

namespace Ardo4 {

class QueueHardwareContext final : public ::Platform::StagingQueueHardwareContext {
public:
    // The chain packet's 20-bit dword count bounds every chunk.
    static constexpr uint32_t SizeLimitBytes = 0x3FFFFC;
    static constexpr uint32_t ChainDwords = 4;

    // In the caller's memory, which stays the caller's.
    QueueHardwareContext(const ::Platform::QueueCreateInfo& createInfo, ::Platform::Device* device);
    // Allocates from the device's callbacks, constructs and sets up the
    // staging; -4 without memory, or the staging's failure, with nothing
    // left made. Such a context is given back with Destroy.
    static ::Platform::Result Create(const ::Platform::QueueCreateInfo& createInfo, ::Platform::Device* device,
                                     QueueHardwareContext** out);
    ~QueueHardwareContext() override;
    // Runs the destructor and gives the memory back.
    void Destroy();

    // Sets up staging when the device can run DMA command buffers on a DMA
    // queue; otherwise the context combines nothing and answers 0. -4
    // without memory; a failure of the staging objects is the result.
    ::Platform::Result InitStaging();
    bool Staging() const { return placement_ != nullptr; }

    // Bytes every chunk keeps free at its end for the chain packet: 16 on
    // the engines that chain (types 0, 1, 5 and 6), else 0.
    static uint32_t ChainReserveOf(uint32_t engineType);

    // Without staging each command buffer runs on its own.
    uint32_t CountCombinable(::Platform::ICmdBuffer* const* cmdBuffers, uint32_t count) override;
    ::Platform::Result PrepareCombinedRun(::Platform::ICmdBuffer* const* cmdBuffers, uint32_t count,
                                          ::Platform::CombinedRun* run) override;
    // A staged segment's end, as a chunk tail of this generation, written
    // into the staging memory with the DMA command buffer's inline writes.
    ::Platform::Result WriteChain(::Platform::GpuMemory* staging, ::Platform::CmdBuffer* dmaCmdBuffer,
                                  uint64_t chainOffset, uint64_t chainSpace, uint64_t target, uint64_t targetBytes,
                                  bool constantEngine, bool bit21Flag) override;
    // A tail that is not whole dwords, or too short for the chain packet
    // when a chunk follows, is refused with -9 and nothing is written.
    ::Platform::Result WriteChunkTail(void* handle, ::Platform::ChunkWriter& writer, uint32_t tailOffset,
                                      uint32_t tailSize, uint64_t nextChunk, uint32_t nextChunkSize,
                                      bool constantEngine, bool bit21Flag) override;

    uint32_t EngineType() const { return engineType_; }
    uint32_t EngineIndex() const { return engineIndex_; }
    uint32_t ChainReserve() const { return chainReserve_; }
    uint32_t SizeLimit() const { return SizeLimitBytes; }
    const PacketBuilder& Packets() const { return packets_; }

private:
    ::Platform::Device* device_;
    uint32_t queueType_;
    uint32_t engineType_;
    uint32_t engineIndex_;
    uint32_t chainReserve_;
    PacketBuilder packets_;
    void* placement_ = nullptr;
};

} // namespace Ardo4

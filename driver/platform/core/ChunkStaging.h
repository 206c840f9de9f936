#pragma once
// A queue hardware context that combines the leading command buffers of a
// submission by staging: their command chunks are copied with the DMA engine
// into one 256 KiB block of GPU memory per command stream, each copied
// segment ending in a chain to what follows it, and the queue submits the
// copies in place of the command buffers' own chunks. Two staging sets
// alternate between submissions; the DMA queue waits on the set's first
// semaphore before copying and signals its second when done, and the
// submitting queue waits on the second and signals the first.
#include "core/QueueHardwareContext.h"
#include "core/Queue.h"
#include "core/Vector.h"

#include <cstddef>
#include <cstdint>

namespace Platform {

class CmdStream;
class Device;
class IFence;

struct StagingSelector {
    uint32_t engineType;
    // Command streams per command buffer, 0-2.
    uint32_t streamCount;
};

// Per stream: flags (bit 0 a postamble chain was written; bits 1-4 the
// stream's flag bits 0, 1, 8 and 2), the staging memory and the size of its
// first segment, which is what the queue submits.
struct StagedStream {
    uint32_t flags;
    GpuMemory* memory;
    uint64_t firstSegmentSize;
};

struct StagingResult {
    uint32_t cmdBufferCount;
    uint32_t streamCount;
    QueueSemaphore* signalled; // the DMA queue signals it when the copies are done
    QueueSemaphore* awaited; // the DMA queue waits on it before copying
    StagedStream streams[2];
};

class StagingQueueHardwareContext : public QueueHardwareContext {
public:
    static constexpr uint64_t StagingBytes = 256 * 1024;
    // A batch stops at the command buffer whose streams reach this size.
    static constexpr uint64_t BatchLimitBytes = 262144;
    // Client-settings word: at most this many command buffers per batch.
    static constexpr uint32_t BatchCountWord = 48;
    static constexpr uint32_t SlotCount = 4;
    static constexpr uint64_t FenceTimeoutNs = 2000000000;

    StagingQueueHardwareContext(const StagingSelector& selector, Device* device, uint32_t chainReserve,
                                uint64_t maxSegmentBytes);
    ~StagingQueueHardwareContext() override;

    // Bytes of the placement area Init takes: the DMA queue, two sets of
    // semaphores and four command buffers with their fences.
    static size_t PlacementSize(Device* device);
    // -3 for more than two streams per command buffer.
    Result Init(void* placement);

    uint32_t CountStageableCmdBuffers(uint32_t count, ICmdBuffer* const* cmdBuffers) const;
    // -9 for a command buffer of another engine or stream count; a slot
    // fence that does not signal within 2 s stages nothing.
    Result StageCmdBuffers(uint32_t count, ICmdBuffer* const* cmdBuffers, uint32_t postambleCount,
                           CmdStream* const* postambles, StagingResult* out);

    // Writes, through the DMA command buffer into the staging memory at
    // chainOffset, filler over the chain space the chain packet leaves and,
    // unless target is 0, the chain packet to target (targetBytes long).
    virtual Result WriteChain(GpuMemory* staging, CmdBuffer* dmaCmdBuffer, uint64_t chainOffset, uint64_t chainSpace,
                              uint64_t target, uint64_t targetBytes, bool flagA, bool flagB) = 0;

    Queue* GetQueue() const override { return dmaQueue_; }
    uint32_t CountCombinable(ICmdBuffer* const* cmdBuffers, uint32_t count) override {
        return CountStageableCmdBuffers(count, cmdBuffers);
    }
    // The staged streams as the queue submits them: wait on the set's
    // second semaphore, signal its first.
    Result PrepareCombinedRun(ICmdBuffer* const* cmdBuffers, uint32_t count, CombinedRun* run) override;

    Queue* DmaQueue() const { return dmaQueue_; }
    CmdBuffer* SlotCmdBuffer(uint32_t slot) const { return slots_[slot].cmdBuffer; }
    GpuMemory* StagingMemory(uint32_t set, uint32_t stream) const { return sets_[set].memory[stream]; }
    uint32_t CurrentSet() const { return currentSet_; }
    uint32_t CurrentSlot() const { return currentSlot_; }

protected:
    // Destroys the DMA queue, staging memories, semaphores, command buffers
    // and fences; the destructor does the same. A generation that keeps the
    // placement area itself calls it before giving that area back.
    void ReleaseStaging();

private:
    struct StagingSet {
        GpuMemory* memory[2];
        QueueSemaphore* semaphoreA;
        QueueSemaphore* semaphoreB;
    };
    struct Slot {
        CmdBuffer* cmdBuffer;
        IFence* fence;
    };
    struct Record {
        uint32_t flags;
        uint64_t writeOffset;
        uint64_t chainOffset;
        uint64_t chainSpace;
        uint64_t pending;
        uint64_t free;
        uint64_t firstSegment;
    };

    uint32_t BatchCountLimit(uint32_t count) const;
    void CloseSegment(Record* r) const;
    Result CreateStagingMemory(GpuMemory** memory);
    Result MakeStagingResident();

    StagingSelector selector_;
    bool trackResidency_;
    uint64_t startAlign_;
    uint64_t sizeAlign_;
    uint32_t chainReserve_;
    uint64_t maxSegment_;
    Device* device_;
    Queue* dmaQueue_ = nullptr;
    bool resident_ = false;
    StagingSet sets_[2] = {};
    Slot slots_[SlotCount] = {};
    uint32_t currentSet_ = 0;
    uint32_t currentSlot_ = 0;
    Vector<GpuMemoryRef, 32> memoryRefs_;
    CombinedStreamDesc runStreams_[2] = {};
};

} // namespace Platform

#pragma once
// The DMA (copy) engine's command buffer, shared by every generation: it
// cuts copies and fills into packets, wraps predicated commands in one
// predicate packet, waits on events at barriers and runs nested DMA
// command buffers. Each generation supplies only the packet writers.
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"

#include <cstdint>

namespace Platform {

class DmaCmdBuffer : public CmdBuffer {
public:
    // paddingOnBarrier: a barrier that waits writes a dword of padding
    // before its waits (and after image initialisation).
    DmaCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, bool paddingOnBarrier);
    ~DmaCmdBuffer() override;

    Result Init(const CmdBufferInternalCreateInfo& info) override;
    Result End() override;
    // Also turns predication off and forgets the scratch.
    Result Reset(CmdAllocator* allocator, bool returnMemory) override;
    Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst) override;
    void AddStreamChunkReferences() override { stream_.AddChunkReferences(); }
    uint32_t GetCmdStreamCount() const override { return 1; }
    CmdStream* GetCmdStream(uint32_t) const override { return const_cast<CmdStream*>(&stream_); }
    Result AddPreamble() override { return Success; }

    void CmdCopyMemory(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                       const MemoryCopyRegion* regions) override;
    // A fill of 0 bytes writes nothing.
    void CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data) override;
    // Predication follows a query or a memory word; neither turns it off.
    void CmdSetPredication(const PredicationParams& params) override;
    void CmdBarrier(const BarrierInfo& barrier) override;
    // Runs each nested DMA command buffer's stream from this one, keeping
    // its chunks and embedded data alive as long as this one's.
    void CmdExecuteNestedCmdBuffers(uint32_t count, DmaCmdBuffer* const* nested);

    // The generation's packet writers. Each writes at `space` and answers the
    // new end; the copy and fill writers report how many bytes their packet
    // covers, at most `size`.
    virtual uint32_t* WritePredicateStart(uint32_t* space) = 0;
    virtual void PatchPredicateSize(uint32_t dwords, uint32_t* packet) = 0;
    virtual uint32_t* WriteCopyMemory(uint64_t src, uint64_t dst, uint64_t size, bool aes, uint32_t* space,
                                      uint64_t* bytesCopied) = 0;
    virtual uint32_t* WriteFillMemory(uint64_t dst, uint64_t size, uint32_t data, uint32_t* space,
                                      uint64_t* bytesFilled) = 0;
    virtual uint32_t* WriteWaitEventSet(const GpuEvent& event, uint32_t* space) = 0;

    CmdStream& Stream() { return stream_; }
    bool PredicationEnabled() const { return predicationEnabled_; }
    uint64_t PredicationAddress() const { return predicationAddress_; }

private:
    // Opens the predicate packet of a command when predication is on.
    uint32_t* BeginPredicated();
    void EndPredicated(uint32_t* packet);

    CmdStream stream_;
    bool predicationEnabled_ = false;
    uint64_t predicationAddress_ = 0;
    bool paddingOnBarrier_;
};

} // namespace Platform

#pragma once
#include "core/BarrierInfo.h"
#include "core/BindTargetParams.h"
#include "core/CmdStream.h"
#include "core/MemoryCopyRegion.h"
#include "core/Result.h"
#include "core/Vector.h"

#include <cstdint>

namespace Platform {

class CmdAllocator;
class Device;
class GpuEvent;
class GpuMemory;
class VirtualLinearAllocator;

struct CmdBufferCreateInfo {
    CmdAllocator* cmdAllocator;
    uint32_t queueType;
    uint32_t engineType;
    uint32_t flags;
};

struct CmdBufferBuildInfo {
    uint32_t flags;
    const void* inheritedState;
    const void* stateSource;
    VirtualLinearAllocator* linearAllocator;
};

struct CmdBufferInternalCreateInfo {
    uint32_t flags;
};

enum CmdBufferState : uint32_t {
    CmdBufferBuilding = 0,
    CmdBufferExecutable = 1,
    CmdBufferReset = 2,
};

struct MemoryReferenceRecord {
    uint32_t kind;
    uint64_t first;
    uint64_t second;
};

class CmdBuffer;
using CmdSetUserDataFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t firstEntry, uint32_t entryCount,
                                    const uint32_t* values);
using CmdDrawFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
using CmdDispatchFunc = void (*)(CmdBuffer* cmdBuffer, uint32_t x, uint32_t y, uint32_t z);

// Draws and dispatches are called through this table, which the hardware
// layers fill; the base points every draw and dispatch at an empty function.
struct CmdFunctionTable {
    CmdSetUserDataFunc setUserData[2];
    void* reserved[2];
    CmdDrawFunc cmdDraw;
    CmdDrawFunc cmdDrawIndexed;
    CmdDrawFunc cmdDrawIndirectMulti;
    CmdDrawFunc cmdDrawIndexedIndirectMulti;
    CmdDispatchFunc cmdDispatch;
    CmdDispatchFunc cmdDispatchIndirect;
    CmdDispatchFunc cmdDispatchOffset;
};

inline constexpr uint32_t GpuEventSetValue = 0xDEADBEEF;
inline constexpr uint32_t GpuEventResetValue = 0xCAFEBABE;

// Root of every command buffer: the recording state machine, the sticky
// recording error, scratch and embedded data, GPU events and the memory
// references handed to the kernel driver at submission.
class CmdBuffer {
public:
    CmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, CmdStream* mainStream);

    virtual void Destroy();
    virtual ~CmdBuffer();
    virtual Result Begin(const CmdBufferBuildInfo& info);
    virtual Result End();
    virtual Result Reset(CmdAllocator* allocator, bool returnMemory);
    virtual uint32_t GetEmbeddedDataLimit() const;
    virtual void CmdSetEvent(const GpuEvent* event, uint32_t pipePoint);
    virtual void CmdResetEvent(const GpuEvent* event, uint32_t pipePoint);
    virtual uint32_t* CmdAllocateEmbeddedData(uint32_t sizeDwords, uint32_t alignDwords, uint64_t* gpuVirtAddr);
    // A hardware layer that can wait, flush and change layouts overrides
    // this; without one the recording fails with "unavailable", so the work
    // never runs unsynchronised.
    virtual void CmdBarrier(const BarrierInfo& barrier);
    // Binding targets is the graphics engine's; a layer that has not built
    // it fails the recording with "unavailable".
    virtual void CmdBindTargets(const BindTargetParams& params);
    // Copies and fills run through internal pipelines on the graphics
    // engines; a layer without them fails the recording with "unavailable"
    // rather than leave the memory untouched unnoticed.
    virtual void CmdCopyMemory(const GpuMemory& src, const GpuMemory& dst, uint32_t regionCount,
                               const MemoryCopyRegion* regions);
    virtual void CmdUpdateMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t dataSize, const uint32_t* data);
    virtual void CmdFillMemory(const GpuMemory& dst, uint64_t dstOffset, uint64_t fillSize, uint32_t data);

    // Internal operations.
    virtual Result Init(const CmdBufferInternalCreateInfo& info);
    virtual void AddStreamChunkReferences() = 0;
    virtual uint32_t GetCmdStreamCount() const = 0;
    virtual CmdStream* GetCmdStream(uint32_t index) const = 0;
    virtual bool QueryLayerState() const { return false; }
    virtual void AddMemoryReference(GpuMemory* memory, uint32_t count, const uint64_t* values);
    virtual void AddMemoryLocation(uint64_t value) { (void)value; }
    virtual void EndMemoryReferences(const uint64_t* values) { (void)values; }
    virtual Result AddPreamble() = 0;
    virtual Result AddPostamble() { return Success; }
    virtual Result BeginCommandStreams(uint32_t streamFlags, bool resetFirst);
    virtual void ResetState() {}
    virtual void WriteEventCmd(GpuMemory* memory, uint64_t offset, uint32_t pipePoint, uint32_t value) = 0;
    virtual uint32_t* WriteNops(uint32_t* writePtr, uint32_t dwords) const {
        (void)writePtr;
        (void)dwords;
        return nullptr;
    }
    // Checks before a submission; the hardware layers refuse what they cannot run.
    virtual Result PreSubmitCheck() { return Success; }
    // Counts one more submission of each stream's chunks.
    virtual void IncrementSubmitCount() { AddStreamChunkReferences(); }

    uint32_t* AllocateEmbeddedData(uint32_t sizeDwords, uint32_t alignDwords, GpuMemory** memory, uint64_t* offset);
    void ResetEmbeddedData(bool returnToAllocator);
    CmdStreamChunk* GetNextEmbeddedDataChunk();
    void ReturnLinearAllocator();
    void RecordMemoryLocation(CmdStream* stream, uint64_t value);
    bool HasMarkedStreams() const;

    // Set by the hardware layer when the command buffer ends so that the
    // next one of a submission can be chained to it.
    bool IsChainable() const { return (flags_ & FlagChainable) != 0; }
    void SetChainable(bool chainable) { flags_ = chainable ? (flags_ | FlagChainable) : (flags_ & ~FlagChainable); }

    CmdBufferState State() const { return state_; }
    uint32_t QueueType() const { return createInfo_.queueType; }
    uint32_t EngineType() const { return engineType_; }
    uint32_t BuildFlags() const { return buildFlags_; }
    Result RecordingError() const { return recordingError_; }
    uint64_t PagingFence() const { return pagingFence_; }
    CmdAllocator* Allocator() const { return allocator_; }
    Device* GetDevice() const { return device_; }
    CmdStream* MainStream() const { return mainStream_; }
    const Vector<MemoryReferenceRecord, 1>& MemoryReferences() const { return memoryRefs_; }
    uint32_t EmbeddedChunkCount() const { return embeddedChunks_.Size(); }
    CmdStreamChunk* EmbeddedChunk(uint32_t i) const { return embeddedChunks_[i]; }
    VirtualLinearAllocator* LinearAllocator() const { return linearAllocator_; }

    CmdFunctionTable funcTable;

    static constexpr uint32_t FlagChainable = 1u << 1;

protected:
    void SetRecordingError(Result error) {
        if (recordingError_ == Success) {
            recordingError_ = error;
        }
    }

private:
    static void EmptyDraw(CmdBuffer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
    static void EmptyDispatch(CmdBuffer*, uint32_t, uint32_t, uint32_t) {}
    uint32_t StreamBeginFlags() const;

    uint64_t reservedWord_ = 0;
    CmdBufferCreateInfo createInfo_;
    uint32_t internalFlags_ = 0;
    uint32_t buildFlags_ = 0;
    uint32_t engineType_;
    CmdAllocator* allocator_;
    VirtualLinearAllocator* linearAllocator_ = nullptr;
    void* linearAllocatorMark_ = nullptr;
    Result recordingError_ = Success;
    ChunkVector embeddedChunks_;
    CmdStreamChunk* embeddedCurrent_ = nullptr;
    ChunkVector embeddedRetained_;
    uint32_t embeddedFreeDwords_ = 0;
    uint64_t pagingFence_ = 0;
    Vector<MemoryReferenceRecord, 1> memoryRefs_;
    uint64_t lastLocationValue_ = 0xFFFFFFFF;
    uint32_t flags_ = 0;
    Device* device_;
    CmdBufferState state_ = CmdBufferReset;
    CmdStream* mainStream_;
};

} // namespace Platform

#pragma once
#include "api/Dispatch.h"
#include "api/Object.h"
#include "api/PlacedObject.h"
#include "api/ResourceStates.h"
#include "core/CmdBuffer.h"
#include "gfxip/DescriptorRecords.h"
#include "gr/GrApi.h"

namespace Gr {

class Device;
class Event;
class Image;

// The GPU events a barrier waits on before the work behind it starts, as the
// core holds them; a null entry is no wait. The application's barriers name
// none.
struct BarrierEvents {
    uint32_t count = 0;
    const Event* const* events = nullptr;
};

// One image's change of state over a range of its subresources (platform
// aspect).
struct ImageChange {
    const Image* image;
    StateChange states;
    Platform::SubresRange range;
};

// A command buffer over the platform's command buffer of its queue type,
// through every debug layer.
class CmdBuffer : public PlacedObject<Platform::ICmdBuffer> {
public:
    CmdBuffer(Device* device, GR_OBJECT handle, GR_ENUM queueType)
        : PlacedObject(device, handle), queueType_(queueType) {}
    uint32_t GetType() const override { return GR_OBJECT_TYPE_CMD_BUFFER; }
    // Resets the platform command buffer before it goes; the reset's result
    // is the answer.
    GR_RESULT Destroy(uint32_t* keepAllocation) override;
    GR_RESULT BindMemory(Object*, GR_UINT64, GR_GPU_MEMORY) override;

    GR_ENUM QueueType() const { return queueType_; }
    // The command buffer below every layer.
    Platform::CmdBuffer* PlatformCmdBuffer() const { return platform_->BaseCmdBuffer(); }
    // The command buffer through every layer, which submissions name.
    Platform::ICmdBuffer* LayeredCmdBuffer() const { return platform_; }
    uint32_t QueueTypeIndex() const { return QueueTypeIndexOf(queueType_); }
    bool IsBuilt() const { return state_ == State::Built; }
    bool IsBuilding() const { return state_ == State::Building; }
    GR_RESULT Begin(GR_FLAGS flags);
    GR_RESULT End();
    GR_RESULT Reset();

    // Recording operations, with states already turned into indices. What
    // a command buffer that is not recording is given is dropped: nothing
    // is written into a stream that has ended.
    void PrepareMemoryRegions(uint32_t count, const StateChange* transitions, const BarrierEvents& waits = {});
    void PrepareImages(uint32_t count, const ImageChange* changes, const BarrierEvents& waits = {});
    void BindTargets(const Platform::BindTargetParams& params);
    void CopyMemory(const Platform::IGpuMemory& src, const Platform::IGpuMemory& dst, uint32_t regionCount,
                    const Platform::MemoryCopyRegion* regions);
    void UpdateMemory(const Platform::IGpuMemory& dst, uint64_t offset, uint64_t size, const uint32_t* data);
    void FillMemory(const Platform::IGpuMemory& dst, uint64_t offset, uint64_t size, uint32_t value);
    // What every transfer is followed by, so later work sees its writes.
    void RecordTransferBarrier();
    void SetEvent(const Platform::IGpuEvent* event);
    void ResetEvent(const Platform::IGpuEvent* event);
    void Draw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance, uint32_t instanceCount);
    void Dispatch(uint32_t x, uint32_t y, uint32_t z);
    // Null memory binds no index data ({0, 0, type}).
    void BindIndexData(const Platform::GpuMemory* memory, uint64_t offset, GR_ENUM indexType);
    // Platform bind point 0 or 1; data past the bind point's limit is not
    // written.
    void BindUserData(uint32_t bindPoint, uint32_t byteOffset, uint32_t byteSize, const uint32_t* data);
    // A buffer view's descriptor into the user-data entries of the dynamic
    // view; `typed` views have a format.
    void BindDynamicMemoryView(uint32_t bindPoint, const GfxIp::BufferViewInfo& view, bool typed);
    // Atomic counters live in the global data share: graphics counters in
    // its upper half.
    void InitAtomicCounters(GR_ENUM bindPoint, uint32_t firstCounter, uint32_t counterCount, const uint32_t* data);
    void LoadAtomicCounters(GR_ENUM bindPoint, uint32_t firstCounter, uint32_t counterCount,
                            const Platform::IGpuMemory& src, uint64_t srcOffset);
    void SaveAtomicCounters(GR_ENUM bindPoint, uint32_t firstCounter, uint32_t counterCount,
                            const Platform::IGpuMemory& dst, uint64_t dstOffset);
    uint32_t AtomicCounterOffset(GR_ENUM bindPoint, uint32_t firstCounter) const;
    // The platform command buffer while it records, else null: what a
    // command buffer that is not recording is given is dropped.
    Platform::ICmdBuffer* Recording() const { return IsRecording() ? platform_ : nullptr; }
    bool IsRecording() const;
    // An image copy, clone, clear or resolve was asked for while recording:
    // the platform records none yet (its internal pipelines come later), so
    // ending the recording answers "unavailable" and leaves the command
    // buffer unbuilt, as a recording the platform failed would be, rather
    // than build one that silently lacks the command.
    void RecordUnbuiltImageCommand();

    // The recording index of a queue type (dedicated compute records as
    // compute) and the engine it records for.
    static uint32_t QueueTypeIndexOf(GR_ENUM queueType);
    static uint32_t EngineOfIndex(uint32_t index);

    // The tables of the three recording queue types.
    static const DispatchBlock& Block(uint32_t queueTypeIndex);
    static const ExtensionTable& Table(uint32_t queueTypeIndex);

private:
    // Names each event of `waits` as the layer the barrier is handed to has
    // it, into `names` (room for `waits.count`), and makes the barrier wait
    // on them.
    static void WaitOnEvents(const BarrierEvents& waits, const Platform::IGpuEvent** names,
                             Platform::BarrierInfo* barrier);

    // The platform command buffer keeps the real state; this mirror only
    // explains a refused submission.
    enum class State { Building = 0, Built = 1, Initial = 2 };

    GR_ENUM queueType_;
    State state_ = State::Initial;
    bool unbuiltCommand_ = false;
};

// The device's entry that makes them.
GR_RESULT CreateCommandBufferEntry(GR_DEVICE device, const GR_CMD_BUFFER_CREATE_INFO* pCreateInfo,
                                   GR_CMD_BUFFER* pCmdBuffer);

} // namespace Gr

/*
 * Turns API command buffer calls into platform commands. The entry functions check pointers and
 * counts, translate handles, states and regions into platform form and call a CmdBuffer method,
 * which forwards to platform_ only while IsRecording() holds. A call that fails either test
 * records nothing, and since the entries return void the caller gets no result code. Copies,
 * updates and fills are followed at once by a transfer barrier. AddRecordingEntries puts the
 * entries into numbered table slots, then lets the other families add theirs.
 */
#include "api/CmdRecording.h"

#include "api/CmdBuffer.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "api/Image.h"
#include "api/Messages.h"
#include "api/ResourceStates.h"
#include "api/Sync.h"
#include "api/TargetViews.h"
#include "api/TempArray.h"

namespace Gr {

namespace {

// The point at which a set or reset event becomes visible: after every
// earlier command has finished.
constexpr uint32_t kEventPipePoint = 7;

CmdBuffer* CmdOf(GR_CMD_BUFFER cmdBuffer) { return ObjectAs<CmdBuffer>(cmdBuffer); }

void CmdPrepareMemoryRegionsEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 count,
                                  const GR_MEMORY_STATE_TRANSITION* pTransitions) {
    // A count without its array is misuse the validation layer reports;
    // the core records nothing rather than read it.
    if (count != 0 && pTransitions == nullptr) {
        return;
    }
    TempArray<StateChange, 16> changes(count);
    // Asked before the first write: when the array cannot hold count elements the whole call is
    // dropped, so no shortened barrier is recorded.
    if (!changes.Holds(count)) {
        return;
    }
    for (GR_UINT32 i = 0; i < count; ++i) {
        // The old state goes first and the new one second; swapping them would describe the
        // opposite transition.
        changes[i] = {MemoryStateIndex(pTransitions[i].oldState), MemoryStateIndex(pTransitions[i].newState)};
    }
    CmdOf(cmdBuffer)->PrepareMemoryRegions(count, changes.Data());
}

void CmdCopyMemoryEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY src, GR_GPU_MEMORY dst, GR_UINT32 count,
                        const GR_MEMORY_COPY* pRegions) {
    // Both handles are dereferenced below, so null must stop here. A count of zero passes even
    // without regions and still reaches CopyMemory, which records the empty copy and its barrier.
    if (src == nullptr || dst == nullptr || (count != 0 && pRegions == nullptr)) {
        return;
    }
    TempArray<Platform::MemoryCopyRegion, 16> regions(count);
    if (!regions.Holds(count)) {
        return;
    }
    for (GR_UINT32 i = 0; i < count; ++i) {
        regions[i] = {pRegions[i].srcOffset, pRegions[i].destOffset, pRegions[i].copySize};
    }
    CmdOf(cmdBuffer)->CopyMemory(*ObjectAs<GpuMemory>(src)->LayeredMemory(), *ObjectAs<GpuMemory>(dst)->LayeredMemory(),
                                 count, regions.Data());
}

void CmdUpdateMemoryEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY dst, GR_UINT64 offset, GR_UINT64 size,
                          const GR_UINT32* pData) {
    // Null data is accepted for an empty update alone. The offset and size go on unchecked.
    if (dst != nullptr && (size == 0 || pData != nullptr)) {
        CmdOf(cmdBuffer)->UpdateMemory(*ObjectAs<GpuMemory>(dst)->LayeredMemory(), offset, size, pData);
    }
}

void CmdFillMemoryEntry(GR_CMD_BUFFER cmdBuffer, GR_GPU_MEMORY dst, GR_UINT64 offset, GR_UINT64 size, GR_UINT32 value) {
    if (dst != nullptr) {
        CmdOf(cmdBuffer)->FillMemory(*ObjectAs<GpuMemory>(dst)->LayeredMemory(), offset, size, value);
    }
}

void CmdBindTargetsEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 colorTargetCount,
                         const GR_COLOR_TARGET_BIND_INFO* pColorTargets,
                         const GR_DEPTH_STENCIL_BIND_INFO* pDepthTarget) {
    // Fetched ahead of the checks because the report below needs the command buffer's device.
    CmdBuffer* cmd = CmdOf(cmdBuffer);
    // The platform record holds eight colour targets; more would be written
    // past it, so the call is refused whole and said to be wrong.
    if (colorTargetCount > GR_MAX_COLOR_TARGETS) {
        GR_REPORT_FOR_DEVICE(cmd->OwningDevice(), cmdBuffer, 0,
                             "grCmdBindTargets takes at most %u colour targets; %u were given.",
                             static_cast<uint32_t>(GR_MAX_COLOR_TARGETS), colorTargetCount);
        return;
    }
    if (colorTargetCount != 0 && pColorTargets == nullptr) {
        return;
    }
    // Each target is bound in the layout its image has in the given state,
    // as this command buffer's queue sees it; a null view leaves its slot
    // empty.
    const uint32_t queue = cmd->QueueTypeIndex();
    // Zeroed first, because the code below fills in nothing but the targets that are present.
    Platform::BindTargetParams params{};
    params.colorTargetCount = colorTargetCount;
    for (GR_UINT32 i = 0; i < colorTargetCount; ++i) {
        if (pColorTargets[i].view == nullptr) {
            // The slot keeps its index and the count stays as given: with three targets whose
            // middle view is null, slots 0 and 2 are filled, slot 1 stays zeroed and
            // colorTargetCount is still 3.
            continue;
        }
        const ColorTargetView* view = ObjectAs<ColorTargetView>(pColorTargets[i].view);
        params.colorTargets[i] = {
            view->PlatformView(),
            view->ViewedImage()->StateLayout(queue, ImageStateIndex(pColorTargets[i].colorTargetState)).layout};
    }
    // Depth and stencil share one view but carry separate states, so the layout is looked up once
    // for each. Without a view the zeroed depthTarget stands.
    if (pDepthTarget != nullptr && pDepthTarget->view != nullptr) {
        const DepthStencilView* view = ObjectAs<DepthStencilView>(pDepthTarget->view);
        const Image* image = view->ViewedImage();
        params.depthTarget = {view->PlatformView(),
                              image->StateLayout(queue, ImageStateIndex(pDepthTarget->depthState)).layout,
                              image->StateLayout(queue, ImageStateIndex(pDepthTarget->stencilState)).layout};
    }
    // Reached even with no colour targets and no depth target; the platform then gets an empty
    // record instead of keeping the earlier call's targets in force by omission.
    cmd->BindTargets(params);
}

void CmdDrawEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 firstVertex, GR_UINT32 vertexCount, GR_UINT32 firstInstance,
                  GR_UINT32 instanceCount) {
    CmdOf(cmdBuffer)->Draw(firstVertex, vertexCount, firstInstance, instanceCount);
}

void CmdDispatchEntry(GR_CMD_BUFFER cmdBuffer, GR_UINT32 x, GR_UINT32 y, GR_UINT32 z) {
    CmdOf(cmdBuffer)->Dispatch(x, y, z);
}

void CmdSetEventEntry(GR_CMD_BUFFER cmdBuffer, GR_EVENT event) {
    if (event != nullptr) {
        CmdOf(cmdBuffer)->SetEvent(ObjectAs<Event>(event)->PlatformObject());
    }
}

void CmdResetEventEntry(GR_CMD_BUFFER cmdBuffer, GR_EVENT event) {
    if (event != nullptr) {
        CmdOf(cmdBuffer)->ResetEvent(ObjectAs<Event>(event)->PlatformObject());
    }
}

} // namespace

// The gate for the recording methods below. The null test comes first so that State() is not
// called through a missing platform buffer.
bool CmdBuffer::IsRecording() const {
    return platform_ != nullptr && platform_->State() == Platform::CmdBufferBuilding;
}

// Fills names from the API events and points the barrier at it. The caller owns names: it needs
// room for waits.count entries and must live until the barrier is recorded, as the barrier keeps
// just the pointer. With nothing to wait on, the barrier is left untouched.
void CmdBuffer::WaitOnEvents(const BarrierEvents& waits, const Platform::IGpuEvent** names,
                             Platform::BarrierInfo* barrier) {
    if (waits.count == 0 || waits.events == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < waits.count; ++i) {
        const Event* event = waits.events[i];
        // A null event keeps its place as a null name, so the array still matches the count: A,
        // null, B gives a wait count of 3.
        names[i] = event != nullptr ? event->PlatformObject() : nullptr;
    }
    barrier->gpuEventWaitCount = waits.count;
    barrier->gpuEvents = names;
}

void CmdBuffer::PrepareMemoryRegions(uint32_t count, const StateChange* transitions, const BarrierEvents& waits) {
    if (!IsRecording()) {
        return;
    }
    TempArray<uint32_t, 16> pipePoints(count);
    TempArray<Platform::BarrierTransition, 16> caches(count);
    TempArray<const Platform::IGpuEvent*, 16> events(waits.count);
    // There is room for one pipe point and one cache transition per state change, plus one name
    // per waited event. If one array falls short, nothing is recorded.
    if (!pipePoints.Holds(count) || !caches.Holds(count) || !events.Holds(waits.count)) {
        return;
    }
    Platform::BarrierInfo barrier = MemoryBarrier(count, transitions, pipePoints.Data(), caches.Data());
    WaitOnEvents(waits, events.Data(), &barrier);
    platform_->CmdBarrier(barrier);
}

// Records a barrier with one pipe point and one cache transition, so that later commands see what
// the transfer just before it wrote. It has to come after the transfer command, since a barrier
// covers the work recorded ahead of it.
void CmdBuffer::RecordTransferBarrier() {
    if (!IsRecording()) {
        return;
    }
    // Static because the barrier takes this constant's address as its one-element pipe point
    // array.
    static constexpr uint32_t kTransferDone = 6;
    static constexpr uint32_t kTransferWait = 1;
    static constexpr uint32_t kTransferCaches = 0x4;
    Platform::BarrierTransition transition{};
    transition.srcCacheMask = kTransferCaches;
    transition.dstCacheMask = BarrierDestinationCaches;
    Platform::BarrierInfo barrier{};
    barrier.waitPoint = kTransferWait;
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &kTransferDone;
    barrier.transitionCount = 1;
    barrier.transitions = &transition;
    platform_->CmdBarrier(barrier);
}

void CmdBuffer::CopyMemory(const Platform::IGpuMemory& src, const Platform::IGpuMemory& dst, uint32_t regionCount,
                           const Platform::MemoryCopyRegion* regions) {
    if (IsRecording()) {
        platform_->CmdCopyMemory(src, dst, regionCount, regions);
        RecordTransferBarrier();
    }
}

void CmdBuffer::UpdateMemory(const Platform::IGpuMemory& dst, uint64_t offset, uint64_t size, const uint32_t* data) {
    if (IsRecording()) {
        platform_->CmdUpdateMemory(dst, offset, size, data);
        RecordTransferBarrier();
    }
}

void CmdBuffer::FillMemory(const Platform::IGpuMemory& dst, uint64_t offset, uint64_t size, uint32_t value) {
    if (IsRecording()) {
        platform_->CmdFillMemory(dst, offset, size, value);
        RecordTransferBarrier();
    }
}

void CmdBuffer::BindTargets(const Platform::BindTargetParams& params) {
    if (IsRecording()) {
        platform_->CmdBindTargets(params);
    }
}

void CmdBuffer::SetEvent(const Platform::IGpuEvent* event) {
    if (IsRecording()) {
        // Set and reset pass the same pipe point, so both take effect at the same stage of earlier
        // work.
        platform_->CmdSetEvent(event, kEventPipePoint);
    }
}

void CmdBuffer::ResetEvent(const Platform::IGpuEvent* event) {
    if (IsRecording()) {
        platform_->CmdResetEvent(event, kEventPipePoint);
    }
}

void CmdBuffer::Draw(uint32_t firstVertex, uint32_t vertexCount, uint32_t firstInstance, uint32_t instanceCount) {
    // Zero counts are not filtered out here; the platform receives the four values as given.
    if (IsRecording()) {
        platform_->CmdDraw(firstVertex, vertexCount, firstInstance, instanceCount);
    }
}

void CmdBuffer::Dispatch(uint32_t x, uint32_t y, uint32_t z) {
    if (IsRecording()) {
        platform_->CmdDispatch(x, y, z);
    }
}

// Slot numbers are the table positions through which the API calls are dispatched, so a number and
// its entry must stay paired; an entry in the wrong slot would be called with another function's
// arguments.
void AddRecordingEntries(DispatchBlock* block, ExtensionTable* table) {
    // Debug markers mean something only to the validation layer, and the
    // indirect offset dispatch has no body: the core records nothing.
    block->core[98] = AsEntry(&EmptyEntry);
    block->core[99] = AsEntry(&EmptyEntry);
    table->slots[42] = AsEntry(&EmptyEntry);
    block->core[68] = AsEntry(&CmdBindTargetsEntry);
    block->core[69] = AsEntry(&CmdPrepareMemoryRegionsEntry);
    block->core[71] = AsEntry(&CmdDrawEntry);
    block->core[75] = AsEntry(&CmdDispatchEntry);
    block->core[77] = AsEntry(&CmdCopyMemoryEntry);
    block->core[82] = AsEntry(&CmdUpdateMemoryEntry);
    block->core[83] = AsEntry(&CmdFillMemoryEntry);
    block->core[88] = AsEntry(&CmdSetEventEntry);
    block->core[89] = AsEntry(&CmdResetEventEntry);
    // These run last, so where a family writes a slot already set above, its entry is the one that
    // stays.
    AddBindingEntries(block);
    AddImageEntries(block);
    AddBindingExtensionEntries(table);
    AddDrawEntries(block, table);
    AddControlEntries(block, table);
}

} // namespace Gr

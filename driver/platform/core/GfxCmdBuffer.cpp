/*
 * Holds the recording state that graphics-capable command buffers share on top of CmdBuffer:
 * generated command chunks, compute bindings, query kinds, pending work and the running
 * performance experiment. Init, Begin, End and Reset wrap the base calls and tie the generated
 * chunks to the life of the recording. Internal work is bracketed by CmdSaveComputeState and
 * CmdRestoreComputeState, which put the bindings aside, hold queries and counters, and then bring
 * them back. Failures inside void recording calls are kept through SetRecordingError instead of
 * being returned.
 */
#include "core/GfxCmdBuffer.h"

#include "core/Device.h"
#include "core/GpuMemory.h"
#include "core/PerfExperiment.h"

#include <mutex>

namespace Platform {

GfxCmdBuffer::GfxCmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, PrefetchControl* prefetch,
                           CmdStream* mainStream)
    : CmdBuffer(device, createInfo, mainStream), prefetch_(prefetch), generatedData_(&device->GetAllocCallbacks()),
      pendingQueryRanges_(&device->GetAllocCallbacks()), gfxIpLevel_(device->GetChipProperties().gfxIpLevel) {
    if (device->GetGfxDevice() != nullptr) {
        resourceProcessing_ = device->GetGfxDevice()->GetResourceProcessing();
    }
}

GfxCmdBuffer::~GfxCmdBuffer() {
    // Generated chunks go back through the allocator, so without one there is nowhere to return
    // them.
    if (Allocator() != nullptr) {
        ResetGeneratedData(true);
    }
    if (timestampMemory_ != nullptr) {
        InternalGpuMemoryPool& pool = GetDevice()->InternalMemory();
        // The pool's lock must be held around FreeGpuMemory, just as Init holds it around the
        // allocation.
        std::lock_guard guard(pool.Lock());
        pool.FreeGpuMemory(timestampMemory_, timestampOffset_);
        timestampMemory_ = nullptr;
    }
}

Result GfxCmdBuffer::Init(const CmdBufferInternalCreateInfo& info) {
    Result result = CmdBuffer::Init(info);
    if (result != Success) {
        return result;
    }
    // Four bytes of GPU memory that live as long as the object: Reset leaves them alone and only
    // the destructor frees them.
    GpuMemoryCreateInfo create{};
    create.size = 4;
    create.alignment = 4;
    create.priority = 3;
    create.heapCount = 2;
    create.heaps[0] = GpuHeapLocalInvis;
    create.heaps[1] = GpuHeapLocalVis;
    GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x200;
    InternalGpuMemoryPool& pool = GetDevice()->InternalMemory();
    std::lock_guard guard(pool.Lock());
    return pool.AllocateGpuMemory(create, internal, &timestampMemory_, &timestampOffset_);
}

Result GfxCmdBuffer::Begin(const CmdBufferBuildInfo& info) {
    const Result result = CmdBuffer::Begin(info);
    // State is inherited only if the base began successfully, whereas the prefetch mask below is
    // updated either way.
    if (result == Success && info.stateSource != nullptr) {
        InheritState(info.stateSource);
    }
    if (prefetch_ != nullptr) {
        if ((BuildFlags() & (1u << 3)) != 0) {
            // Only controllable bits change: with controllableMask 0b0110 and enabledMask 0b0001,
            // the flag gives 0b0111 and its absence gives 0b0001 again.
            prefetch_->enabledMask |= prefetch_->controllableMask;
        } else {
            prefetch_->enabledMask &= ~prefetch_->controllableMask;
        }
    }
    return result;
}

Result GfxCmdBuffer::End() {
    const Result result = CmdBuffer::End();
    // Generated commands run as part of this recording: they are busy
    // exactly while its last stream is, whatever the base's result.
    CmdStream* last = GetCmdStream(GetCmdStreamCount() - 1);
    // If the last stream has no chunk to serve as root, each generated chunk is finalized as its
    // own root.
    CmdStreamChunk* root = last != nullptr && last->ChunkCount() > 0 ? last->FirstChunk() : nullptr;
    for (uint32_t i = 0; i < generatedData_.Size(); ++i) {
        CmdStreamChunk* chunk = generatedData_[i];
        chunk->Finalize(root != nullptr ? root : chunk);
    }
    return result;
}

Result GfxCmdBuffer::Reset(CmdAllocator* allocator, bool returnMemory) {
    if (Allocator() != nullptr) {
        // This has to precede the base Reset, which receives an allocator that may differ from the
        // one these chunks came from.
        ResetGeneratedData(returnMemory);
    }
    return CmdBuffer::Reset(allocator, returnMemory);
}

Result GfxCmdBuffer::BeginCommandStreams(uint32_t streamFlags, bool resetFirst) {
    if (resetFirst) {
        ResetGeneratedData(true);
    }
    return CmdBuffer::BeginCommandStreams(streamFlags, resetFirst);
}

void GfxCmdBuffer::ResetGeneratedData(bool returnToAllocator) {
    generatedData_.Reset(Allocator(), returnToAllocator);
    // The pointer would otherwise still name a chunk that has just been given up.
    generatedCurrent_ = nullptr;
}

// When no chunk can be had, the error is recorded and the sink chunk is handed out, so the caller
// can go on writing without checking.
CmdStreamChunk* GfxCmdBuffer::GetNextGeneratedDataChunk() {
    CmdStreamChunk* chunk = nullptr;
    const Result result = generatedData_.Next(Allocator(), &chunk);
    if (result != Success) {
        SetRecordingError(result);
    }
    generatedCurrent_ = chunk != nullptr ? chunk : GetSinkChunk();
    return generatedCurrent_;
}

void GfxCmdBuffer::CmdBeginPerfExperiment(PerfExperiment* experiment) {
    perfExperiment_ = true;
    experiment->IssueBegin(GetCmdStreamByEngine(PerfEngineMask()));
    currentExperiment_ = experiment;
    experimentActive_ = true;
}

void GfxCmdBuffer::CmdUpdatePerfExperiment(PerfExperiment* experiment, uint32_t value) {
    experiment->IssueUpdate(GetCmdStreamByEngine(PerfEngineMask()), value);
}

void GfxCmdBuffer::CmdEndPerfExperiment(PerfExperiment* experiment) {
    experiment->IssueEnd(GetCmdStreamByEngine(PerfEngineMask()));
    // currentExperiment_ keeps its old value, so this flag alone stops a later pause or resume
    // from touching an experiment that has ended.
    experimentActive_ = false;
}

uint32_t GfxCmdBuffer::PerfEngineMask() const { return (supportedEngines_ & 1u) != 0 ? 1u : 2u; }

void GfxCmdBuffer::ResetState() {
    pendingQueryRanges_.Clear();
    experimentActive_ = false;
    // A new recording starts as if earlier graphics and compute work were still running, so
    // GetPendingWaitPoint answers 7 until the graphics bit is cleared.
    pendingWork_ = PendingGraphicsWork | PendingGraphicsCaches | PendingComputeWork | PendingComputeCaches |
                   PendingEndOfPipeWait | (gfxIpLevel_ > 1 ? PendingTransferCachesA : PendingTransferCachesB);
}

void GfxCmdBuffer::AddPendingQueryRange(uint64_t first, uint64_t last) {
    if (pendingQueryRanges_.Insert(first, last, 0) == nullptr) {
        SetRecordingError(ErrorOutOfMemory);
    }
}

// The chip's register count is capped at the size of the user-data arrays, which keeps the full
// rewrite in CmdRestoreComputeState within bounds.
uint32_t GfxCmdBuffer::UserDataEntryCount() const {
    const uint32_t count = GetDevice()->GetChipProperties().userDataRegistersPerStage;
    return count < MaxUserDataEntries ? count : MaxUserDataEntries;
}

void GfxCmdBuffer::StartQueryKind(uint32_t kind) {
    if (kind < QueryKindCount) {
        queryKindFlags_[kind] = 1;
    }
}

void GfxCmdBuffer::StopQueryKind(uint32_t kind) {
    if (kind < QueryKindCount) {
        queryKindFlags_[kind] = 0;
    }
}

// There is a single save slot, so saves do not nest: a second one before the restore overwrites
// the first. The pipeline flag copies the whole compute state, palette included, which is why the
// palette flag matters only on its own.
void GfxCmdBuffer::CmdSaveComputeState(uint32_t flags) {
    internalOperation_ = true;
    if ((flags & ComputeStatePipelineAndUserData) != 0) {
        savedComputeState_ = computeState_;
    } else if ((flags & ComputeStatePalette) != 0) {
        savedComputeState_.palette = computeState_.palette;
    }
    for (uint32_t kind = 0; kind < QueryKindCount; ++kind) {
        // Only the running flag is dropped. The counter stays as it is, and the restore reads it
        // to know which kinds to start again.
        if (queryKindCounters_[kind] != 0) {
            StopQueryKind(kind);
        }
    }
    PausePerfExperiment();
}

// Pass only flags that the matching save covered; anything else would bring back stale values from
// an earlier save.
void GfxCmdBuffer::CmdRestoreComputeState(uint32_t flags) {
    internalOperation_ = false;
    if ((flags & ComputeStatePipelineAndUserData) != 0) {
        if (savedComputeState_.pipeline != computeState_.pipeline) {
            CmdBindPipeline(0, savedComputeState_.pipeline);
            // CmdBindPipeline is given only the pipeline, so the saved bind values are put back
            // after it.
            computeState_.bindValue64 = savedComputeState_.bindValue64;
            computeState_.bindValue32 = savedComputeState_.bindValue32;
        }
        // Every entry is rewritten: the internal work may have changed any.
        funcTable.setUserData[0](this, 0, UserDataEntryCount(), savedComputeState_.userData);
    }
    if ((flags & ComputeStatePalette) != 0 && savedComputeState_.palette != computeState_.palette) {
        CmdBindBorderColorPalette(0, savedComputeState_.palette);
    }
    for (uint32_t kind = 0; kind < QueryKindCount; ++kind) {
        if (queryKindCounters_[kind] != 0) {
            StartQueryKind(kind);
        }
    }
    // The internal work may still be running, so later barriers must see compute work and caches
    // as pending.
    pendingWork_ |= PendingComputeWork | PendingComputeCaches;
    ResumePerfExperiment();
}

// The internal work between a save and its restore is not the
// application's: an experiment begun in this recording and not yet ended
// holds its counters meanwhile. One that ended may be gone already.
void GfxCmdBuffer::PausePerfExperiment() {
    if (experimentActive_ && currentExperiment_ != nullptr) {
        currentExperiment_->PauseCounters(GetCmdStreamByEngine(PerfEngineMask()));
    }
}

void GfxCmdBuffer::ResumePerfExperiment() {
    if (experimentActive_ && currentExperiment_ != nullptr) {
        currentExperiment_->ResumeCounters(GetCmdStreamByEngine(PerfEngineMask()));
    }
}

void GfxCmdBuffer::MarkUserDataWritten(ComputeState* state, uint32_t first, uint32_t count, const uint32_t* values) {
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t entry = first + i;
        // The second test catches wrap-around: if first + i passes the 32-bit limit, entry becomes
        // smaller than first and the loop stops.
        if (entry >= MaxUserDataEntries || entry < first) {
            break;
        }
        // Sixteen entries share one mask word: entry 35 sets bit 3 of word 2.
        state->userDataWritten[entry / 16] |= uint16_t(1u << (entry % 16));
        state->userData[entry] = values[i];
    }
}

bool GfxCmdBuffer::IsUserDataWritten(const ComputeState& state, uint32_t entry) {
    return entry < MaxUserDataEntries && (state.userDataWritten[entry / 16] & (1u << (entry % 16))) != 0;
}

// The cast is unchecked, so cmdBuffer must really be a GfxCmdBuffer.
void GfxCmdBuffer::WriteComputeUserData(CmdBuffer* cmdBuffer, uint32_t first, uint32_t count, const uint32_t* values) {
    MarkUserDataWritten(&static_cast<GfxCmdBuffer*>(cmdBuffer)->computeState_, first, count, values);
}

// Merges rather than replaces: a null palette or pipeline and any entry the source never wrote
// leave the destination's value in place. The written bits are carried over too, so inherited
// entries count as written from then on.
void GfxCmdBuffer::InheritPipelineState(const ComputeState& source, ComputeState* destination, uint32_t entryCount) {
    if (source.palette != nullptr) {
        destination->palette = source.palette;
        destination->pipelineStateFlags |= 1u << 1;
    }
    if (source.pipeline != nullptr) {
        destination->pipeline = source.pipeline;
        destination->pipelineStateFlags |= 1u << 0;
    }
    for (uint32_t entry = 0; entry < entryCount && entry < MaxUserDataEntries; ++entry) {
        if (IsUserDataWritten(source, entry)) {
            destination->userDataWritten[entry / 16] |= uint16_t(1u << (entry % 16));
            destination->userData[entry] = source.userData[entry];
        }
    }
}

// The first match wins, graphics before compute before transfer: with graphics and compute both
// pending the answer is 7, with compute and transfer it is 5, and with none of them 0.
uint32_t GfxCmdBuffer::GetPendingWaitPoint() const {
    if ((pendingWork_ & PendingGraphicsWork) != 0) {
        return 7;
    }
    if ((pendingWork_ & PendingComputeWork) != 0) {
        return 5;
    }
    return (pendingWork_ & PendingTransferWork) != 0 ? 1 : 0;
}

} // namespace Platform

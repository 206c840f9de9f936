/*
 * Takes a command buffer from Reset through Building to Executable and keeps the first recording
 * error for End to return. Begin obtains scratch memory and starts the streams, recording calls
 * add commands and embedded data, and End runs the postamble and ties the embedded chunks to the
 * last stream's root chunk. Hardware layers supply the real work by overriding the virtual hooks;
 * most recording calls they leave alone fail the recording. Scratch and embedded chunks go back
 * through allocator_, which the destructor still uses, so the allocator has to outlive the command
 * buffer.
 */
#include "core/CmdBuffer.h"

#include "core/CmdAllocator.h"
#include "core/Device.h"
#include "core/GpuEvent.h"
#include "core/SettingsLoader.h"
#include "core/VirtualLinearAllocator.h"

namespace Platform {

// The device must not be null, since its allocation callbacks are read here. A null allocator is
// accepted at this point, but Begin then refuses to record.
CmdBuffer::CmdBuffer(Device* device, const CmdBufferCreateInfo& createInfo, CmdStream* mainStream)
    : createInfo_(createInfo), engineType_(createInfo.engineType),
      allocator_(CmdAllocator::Of(createInfo.cmdAllocator)), embeddedChunks_(&device->GetAllocCallbacks()),
      memoryRefs_(&device->GetAllocCallbacks()), device_(device), mainStream_(mainStream) {
    // Clearing the table leaves the user-data entries null, so a hardware layer has to fill them
    // before they are called. Plain draws and dispatches get empty functions, while the other
    // variants get functions that fail the recording.
    funcTable = CmdFunctionTable{};
    funcTable.cmdDraw = &EmptyDraw;
    funcTable.cmdDrawIndexed = &UnavailableDrawIndexed;
    funcTable.cmdDrawIndirectMulti = &UnavailableDrawIndirect;
    funcTable.cmdDrawIndexedIndirectMulti = &UnavailableDrawIndirect;
    funcTable.cmdDispatch = &EmptyDispatch;
    funcTable.cmdDispatchIndirect = &UnavailableDispatchIndirect;
    funcTable.cmdDispatchOffset = &UnavailableDispatchOffset;
}

// Reset runs before the destructor because it is virtual: once the base destructor is running, an
// override in a derived class is no longer reached. Only the object is destroyed here; its own
// storage is not freed.
void CmdBuffer::Destroy() {
    Reset(nullptr, true);
    this->~CmdBuffer();
}

// Repeats the release of scratch and embedded chunks for an object destroyed without Destroy.
// After Destroy the scratch step finds a null pointer and does nothing.
CmdBuffer::~CmdBuffer() {
    ReturnLinearAllocator();
    if (allocator_ != nullptr) {
        ResetEmbeddedData(true);
    }
    memoryRefs_.FreeStorage();
}

Result CmdBuffer::Init(const CmdBufferInternalCreateInfo& info) {
    internalFlags_ = info.flags;
    return Reset(nullptr, true);
}

// Derives the stream flags from the final build flags, so Begin has to apply its overrides first.
// Build bit 4 becomes stream bit 0. Stream bit 1 is set when the setting is 1, or when it is 0 and
// build bit 0 is set; other settings leave it clear. With build flags 0x11 and setting 0 the
// result is 1 | 2 = 3.
uint32_t CmdBuffer::StreamBeginFlags() const {
    const uint32_t optimize = device_->GetCoreSettings().cmdStreamRegisterWriteOpt;
    uint32_t flags = (buildFlags_ >> 4) & 1;
    if (optimize == 1 || (optimize == 0 && (buildFlags_ & 1) != 0)) {
        flags |= 2;
    }
    return flags;
}

// Starts a recording from the Reset or Executable state. It does not clear recordingError_; only
// Reset does.
Result CmdBuffer::Begin(const CmdBufferBuildInfo& info) {
    if (allocator_ == nullptr) {
        return ErrorBuildingCommandBuffer;
    }
    if (state_ == CmdBufferBuilding) {
        return ErrorIncompleteCommandBuffer;
    }
    buildFlags_ = info.flags;
    // A setting of 1 forces build bit 2 on, 2 forces it off, and other values keep the caller's
    // choice.
    const uint32_t overrideBit2 = device_->GetCoreSettings().cmdBufferBuildFlagOverride;
    if (overrideBit2 == 1) {
        buildFlags_ |= 1u << 2;
    } else if (overrideBit2 == 2) {
        buildFlags_ &= ~(1u << 2);
    }
    // Bit 2 implies bit 1, so this follows the override: flags of 0 with the setting at 1 end up
    // as 6.
    if ((buildFlags_ & (1u << 2)) != 0) {
        buildFlags_ |= 1u << 1;
    }
    if ((createInfo_.flags & 1u) == 0) {
        buildFlags_ &= ~(1u << 7);
    }
    // Bit 0 of flags_ remembers that the scratch allocator was borrowed from allocator_.
    // ReturnLinearAllocator reads it so that an allocator supplied by the caller is rewound but
    // not handed to the pool.
    if (info.linearAllocator == nullptr) {
        linearAllocator_ = allocator_->GetLinearAllocator();
        flags_ |= 1u;
    } else {
        linearAllocator_ = info.linearAllocator;
        flags_ &= ~1u;
    }
    if (linearAllocator_ == nullptr) {
        return ErrorOutOfMemory;
    }
    // Everything allocated past this mark is scratch of this recording and is dropped by the
    // rewind in ReturnLinearAllocator.
    linearAllocatorMark_ = linearAllocator_->Current();

    // A buffer that was recorded before and not reset still holds its old chunks, so the streams
    // are told to reset first.
    Result result = BeginCommandStreams(StreamBeginFlags(), state_ != CmdBufferReset);
    if (result != Success) {
        ReturnLinearAllocator();
        return result;
    }
    // References of the previous recording go before the preamble runs, so anything the preamble
    // adds is kept.
    memoryRefs_.Clear();
    ResetState();
    result = AddPreamble();
    if (result == Success) {
        state_ = CmdBufferBuilding;
    }
    return result;
}

Result CmdBuffer::BeginCommandStreams(uint32_t, bool resetFirst) {
    if (resetFirst) {
        ResetEmbeddedData(true);
    }
    return Success;
}

// Ends the recording. A sticky error is returned without running the postamble and leaves the
// state at Building, so the buffer needs a Reset before Begin accepts it again. The scratch
// allocator is returned on success and on failure.
Result CmdBuffer::End() {
    Result result = recordingError_;
    if (result == Success && state_ != CmdBufferBuilding) {
        result = ErrorIncompleteCommandBuffer;
    }
    if (result == Success) {
        result = AddPostamble();
        // The fence only moves forward here, keeping the latest paging operation of the allocator
        // that this buffer has seen.
        if (allocator_->LastPagingFence() > pagingFence_) {
            pagingFence_ = allocator_->LastPagingFence();
        }
        // Embedded chunks are not part of a stream, so they borrow the root of the last one for
        // their busy tracking. The root's generation is stored together with the pointer and
        // identifies which use of the root is meant.
        CmdStream* last = GetCmdStream(GetCmdStreamCount() - 1);
        if (last != nullptr && last->ChunkCount() > 0) {
            CmdStreamChunk* root = last->FirstChunk();
            for (uint32_t i = 0; i < embeddedChunks_.Size(); ++i) {
                embeddedChunks_[i]->root = root;
                embeddedChunks_[i]->rootGenerationSeen = root->generation;
            }
        }
        if (result == Success) {
            state_ = CmdBufferExecutable;
        }
    }
    ReturnLinearAllocator();
    return result;
}

// Can be called repeatedly: the pointer is nulled at the end, so End followed by Reset returns the
// allocator once. The rewind comes first because the allocator must not be touched after it is
// back in the pool.
void CmdBuffer::ReturnLinearAllocator() {
    if (linearAllocator_ == nullptr) {
        return;
    }
    if (linearAllocator_->Current() != linearAllocatorMark_) {
        linearAllocator_->Rewind(linearAllocatorMark_);
    }
    if ((flags_ & 1u) != 0) {
        allocator_->ReturnLinearAllocator(linearAllocator_);
    }
    linearAllocator_ = nullptr;
}

// Returns the buffer to its initial state and is the one place that clears the sticky error.
// Scratch and embedded chunks are released before the allocator is exchanged, because they belong
// to the old one.
Result CmdBuffer::Reset(CmdAllocator* allocator, bool returnMemory) {
    state_ = CmdBufferReset;
    pagingFence_ = 0;
    recordingError_ = Success;
    ReturnLinearAllocator();
    if (allocator_ != nullptr) {
        ResetEmbeddedData(returnMemory);
    }
    // With returnMemory false the embedded chunks are not handed back, so the old allocator has to
    // stay and the new one is ignored.
    if (allocator != nullptr && allocator != allocator_ && returnMemory) {
        allocator_ = allocator;
    }
    return Success;
}

// Converts the chunk size from bytes to dwords, so a 4096-byte chunk gives a limit of 1024. Needs
// a non-null allocator.
uint32_t CmdBuffer::GetEmbeddedDataLimit() const { return allocator_->ChunkSize(CmdAllocEmbeddedData) / 4; }

// The current chunk and its free count are cleared together, since the count describes that chunk
// alone.
void CmdBuffer::ResetEmbeddedData(bool returnToAllocator) {
    embeddedChunks_.Reset(allocator_, returnToAllocator);
    embeddedCurrent_ = nullptr;
    embeddedFreeDwords_ = 0;
}

// Makes the next chunk current. On failure it records the error and switches to the sink chunk, so
// callers can go on writing to valid memory until End reports the failure. The sink counts as
// empty, whereas a real chunk loses what it already holds: 1024 dwords with 24 used leave 1000.
CmdStreamChunk* CmdBuffer::GetNextEmbeddedDataChunk() {
    CmdStreamChunk* chunk = nullptr;
    const Result result = embeddedChunks_.Next(allocator_, &chunk);
    if (result != Success) {
        SetRecordingError(result);
    }
    embeddedCurrent_ = chunk != nullptr ? chunk : GetSinkChunk();
    embeddedFreeDwords_ = embeddedCurrent_->capacityDwords - (chunk != nullptr ? chunk->usedDwords : 0);
    return embeddedCurrent_;
}

// Suballocates from the current embedded chunk and returns the CPU address. A null return leaves
// memory and offset untouched and records no error for an oversized request, so callers must check
// it. Alignment is in dwords, must be a power of two, and is relative to the start of the chunk.
uint32_t* CmdBuffer::AllocateEmbeddedData(uint32_t sizeDwords, uint32_t alignDwords, GpuMemory** memory,
                                          uint64_t* offset) {
    const uint32_t align = alignDwords == 0 ? 1 : alignDwords;
    if (sizeDwords > GetEmbeddedDataLimit()) {
        // No chunk can hold it; refuse rather than write past the chunk.
        return nullptr;
    }
    if (embeddedChunks_.IsEmpty() && embeddedFreeDwords_ == 0) {
        GetNextEmbeddedDataChunk();
    }
    const uint32_t limit = GetEmbeddedDataLimit();
    // Counts the padding up to the alignment plus the data. With 5 dwords used, alignment 4 and
    // size 3, the padding is 3 and the total 6; the data then starts at 5 + (6 - 3) = 8 and
    // usedDwords becomes 11.
    auto needed = [&](const CmdStreamChunk* c) {
        const uint32_t used = c->usedDwords;
        uint32_t n = ((used + align - 1) & ~(align - 1)) - used + sizeDwords;
        return n > limit ? limit : n;
    };
    CmdStreamChunk* chunk = embeddedCurrent_;
    if (chunk == nullptr) {
        return nullptr;
    }
    uint32_t n = needed(chunk);
    // When the request does not fit, the rest of the current chunk is left unused. The need is
    // computed again because the padding depends on how much of the new chunk is used.
    if (n > embeddedFreeDwords_) {
        chunk = GetNextEmbeddedDataChunk();
        n = needed(chunk);
        if (n > embeddedFreeDwords_) {
            return nullptr;
        }
    }
    embeddedFreeDwords_ -= n;
    const uint32_t start = chunk->usedDwords + (n - sizeDwords);
    if (memory != nullptr) {
        *memory = chunk->allocation->gpuMemory;
    }
    if (offset != nullptr) {
        *offset = chunk->gpuOffset + uint64_t{start} * 4;
    }
    // writeAddr stays at the chunk's base for embedded data; usedDwords alone tracks the position,
    // which is why start is added to it.
    chunk->usedDwords += n;
    return chunk->writeAddr + start;
}

uint32_t* CmdBuffer::CmdAllocateEmbeddedData(uint32_t sizeDwords, uint32_t alignDwords, uint64_t* gpuVirtAddr) {
    GpuMemory* memory = nullptr;
    uint64_t offset = 0;
    uint32_t* cpu = AllocateEmbeddedData(sizeDwords, alignDwords, &memory, &offset);
    // The address is 0 both when the allocation failed and when the chunk has no GPU memory behind
    // it, so only the returned CPU pointer tells success.
    if (gpuVirtAddr != nullptr) {
        *gpuVirtAddr = memory == nullptr ? 0 : memory->GpuVirtAddr() + offset;
    }
    return cpu;
}

// An event without bound memory has nowhere to be written, so the call records neither a command
// nor an error.
void CmdBuffer::CmdSetEvent(const GpuEvent* event, uint32_t pipePoint) {
    if (event != nullptr && event->BoundMemory() != nullptr) {
        WriteEventCmd(event->BoundMemory(), event->BoundOffset(), pipePoint, GpuEventSetValue);
    }
}

void CmdBuffer::CmdResetEvent(const GpuEvent* event, uint32_t pipePoint) {
    if (event != nullptr && event->BoundMemory() != nullptr) {
        WriteEventCmd(event->BoundMemory(), event->BoundOffset(), pipePoint, GpuEventResetValue);
    }
}

void CmdBuffer::CmdBarrier(const BarrierInfo& barrier) {
    (void)barrier;
    SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::CmdBindTargets(const BindTargetParams&) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdResolveImage(const Image&, uint32_t, const Image&, uint32_t, ResolveMode, uint32_t,
                                const ResolveRegion*, uint32_t) {
    SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::CmdCopyMemory(const GpuMemory&, const GpuMemory&, uint32_t, const MemoryCopyRegion*) {
    SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::CmdUpdateMemory(const GpuMemory&, uint64_t, uint64_t, const uint32_t*) {
    SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::CmdFillMemory(const GpuMemory&, uint64_t, uint64_t, uint32_t) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdBeginQuery(QueryPool&, uint32_t, uint32_t, uint32_t) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdEndQuery(QueryPool&, uint32_t, uint32_t) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdResetQueryPool(QueryPool&, uint32_t, uint32_t) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdCopyQueryResults(QueryPool&, uint32_t, uint32_t, uint32_t, const GpuMemory&, uint64_t, uint32_t) {
    SetRecordingError(ErrorUnavailable);
}

// The table holds plain function pointers, so these are static and get the command buffer as an
// argument instead of through this.
void CmdBuffer::UnavailableDrawIndexed(CmdBuffer* cmdBuffer, uint32_t, uint32_t, int32_t, uint32_t, uint32_t) {
    cmdBuffer->SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::UnavailableDrawIndirect(CmdBuffer* cmdBuffer, const GpuMemory&, uint64_t, uint32_t, uint32_t,
                                        const GpuMemory*, uint64_t) {
    cmdBuffer->SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::UnavailableDispatchIndirect(CmdBuffer* cmdBuffer, const GpuMemory&, uint64_t) {
    cmdBuffer->SetRecordingError(ErrorUnavailable);
}

void CmdBuffer::UnavailableDispatchOffset(CmdBuffer* cmdBuffer, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t,
                                          uint32_t) {
    cmdBuffer->SetRecordingError(ErrorUnavailable);
}

// An override must not call down to its base version here, as that alone would fail the recording.
void CmdBuffer::CmdBindPipeline(uint32_t, const Pipeline*) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdBindIndexData(uint64_t, uint32_t, uint32_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdMemoryAtomic(const GpuMemory&, uint64_t, uint64_t, uint32_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdWriteTimestamp(uint32_t, const GpuMemory&, uint64_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdUpdateGds(uint32_t, uint32_t, uint32_t, const uint32_t*) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdLoadGds(uint32_t, uint32_t, const GpuMemory&, uint64_t, uint32_t) {
    SetRecordingError(ErrorUnavailable);
}
void CmdBuffer::CmdStoreGds(uint32_t, uint32_t, const GpuMemory&, uint64_t, uint32_t, bool) {
    SetRecordingError(ErrorUnavailable);
}
void CmdBuffer::CmdSetPredication(const PredicationParams&) { SetRecordingError(ErrorUnavailable); }
// Several of these in a row, such as CmdIf, CmdElse and CmdEndIf, still leave one error, because
// an earlier error is not replaced.
void CmdBuffer::CmdIf(const GpuMemory&, uint64_t, uint64_t, uint64_t, uint32_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdElse() { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdEndIf() { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdWhile(const GpuMemory&, uint64_t, uint64_t, uint64_t, uint32_t) {
    SetRecordingError(ErrorUnavailable);
}
void CmdBuffer::CmdEndWhile() { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdWaitRegisterValue(uint32_t, uint32_t, uint32_t, uint32_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdWaitMemoryValue(const GpuMemory&, uint64_t, uint32_t, uint32_t, uint32_t) {
    SetRecordingError(ErrorUnavailable);
}
void CmdBuffer::CmdCopyRegisterToMemory(uint32_t, const GpuMemory&, uint64_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdInsertTraceMarker(uint32_t, uint32_t) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdBindStateObject(StateKind, const StateObject*) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdSetInputAssemblyState(const InputAssemblyStateParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetTriangleRasterState(const TriangleRasterStateParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetPointLineRasterState(const PointLineRasterStateParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetDepthBiasState(const DepthBiasParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetStencilRefMasks(const StencilRefMaskParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetBlendConst(const float (&)[4]) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetDepthBounds(float, float) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetGlobalScissor(const GlobalScissorParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetViewports(const ViewportParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetMsaaQuadSamplePattern(uint32_t, const MsaaQuadSamplePattern&) {
    SetRecordingError(ErrorUnavailable);
}
void CmdBuffer::CmdBindBorderColorPalette(uint32_t, const BorderColorPalette*) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetScissorRects(const ScissorRectParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetUserClipPlanes(uint32_t, uint32_t, const float (*)[4]) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetHiSCompareState0(const HiSCompareParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetHiSCompareState1(const HiSCompareParams&) { SetRecordingError(ErrorUnavailable); }
void CmdBuffer::CmdSetAnisotropicLodCompensation(const float (&)[4]) { SetRecordingError(ErrorUnavailable); }

void CmdBuffer::CmdLoadRegisterFromMemory(uint64_t, uint32_t) { SetRecordingError(ErrorUnavailable); }

// Records that memory is used, along with the number of runs of equal neighbouring values. For 5,
// 5, 9, 5 that is 3, the number of location records RecordMemoryLocation makes when given the same
// values in order. The pointer is stored as an integer and gives no ownership.
void CmdBuffer::AddMemoryReference(GpuMemory* memory, uint32_t count, const uint64_t* values) {
    // Forgets the last location so that the first value after this reference gets its own record
    // even if it equals the one before. 0xFFFFFFFF stands for no value here and in the run count,
    // so a leading run of it is not counted.
    lastLocationValue_ = 0xFFFFFFFF;
    uint64_t previous = 0xFFFFFFFF;
    uint64_t runs = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (values[i] != previous) {
            ++runs;
        }
        previous = values[i];
    }
    memoryRefs_.PushBack(MemoryReferenceRecord{0, reinterpret_cast<uint64_t>(memory), runs});
    lastLocationValue_ = 0xFFFFFFFF;
}

// Leaves a gap of no-op dwords in the stream and records its GPU address with the value. A value
// equal to the last one recorded adds nothing.
void CmdBuffer::RecordMemoryLocation(CmdStream* stream, uint64_t value) {
    if (value == lastLocationValue_) {
        return;
    }
    // The empty reservation comes before the current chunk is read, so that a chunk change it may
    // cause is already reflected in the address. With the chunk at 0x10000 and 6 dwords used, the
    // gap starts at 0x10018.
    uint32_t* p = stream->ReserveCommands();
    stream->CommitCommands(p);
    const CmdStreamChunk* chunk = stream->CurrentChunk();
    const uint64_t address = chunk->GpuVirtAddr() + uint64_t{chunk->usedDwords} * 4;
    stream->SetFlags(CmdStream::FlagMarked);
    const ChipProperties& chip = device_->GetChipProperties();
    const uint32_t nops = engineType_ == EngineTypeDma ? chip.patchSpaceDwordsDma : chip.patchSpaceDwordsOther;
    uint32_t* w = stream->ReserveCommands();
    uint32_t* end = w;
    // The base WriteNops returns null, which stops the loop; the commit below then falls back to
    // the start pointer and adds no dwords.
    for (uint32_t i = 0; i < nops && end != nullptr; ++i) {
        end = WriteNops(end, 1);
    }
    stream->CommitCommands(end == nullptr ? w : end);
    memoryRefs_.PushBack(MemoryReferenceRecord{1, address, value});
    lastLocationValue_ = value;
}

// Tells whether RecordMemoryLocation has marked a stream. GetCmdStream has to return a stream for
// each index below the count.
bool CmdBuffer::HasMarkedStreams() const {
    for (uint32_t i = 0; i < GetCmdStreamCount(); ++i) {
        if ((GetCmdStream(i)->Flags() & CmdStream::FlagMarked) != 0) {
            return true;
        }
    }
    return false;
}

} // namespace Platform

/*
 * Copies the command chunks of a batch into staging memory on a DMA queue, so that the batch can
 * run from there as a few large segments. Each batch takes the other of two staging sets and the
 * next slot of a DMA command buffer with its fence. The fence guards reuse of the slot, and two
 * semaphores per set order the copy against the run. Init must succeed before any batch, and
 * PrepareCombinedRun turns the result into what the submission needs.
 */
#include "core/ChunkStaging.h"

#include "core/CmdAllocator.h"
#include "core/CmdBuffer.h"
#include "core/CmdStream.h"
#include "core/Device.h"
#include "core/Fence.h"
#include "core/GpuMemory.h"
#include "core/QueueSemaphore.h"

#include <algorithm>
#include <mutex>

namespace Platform {

namespace {

constexpr QueueCreateInfo DmaQueueInfo() {
    QueueCreateInfo info{};
    info.queueType = QueueTypeDma;
    info.engineType = EngineTypeDma;
    return info;
}

// Divides rather than masks, so the alignment need not be a power of two: 10 aligned to 6 gives
// 12. Alignments of 0 and 1 leave the value as it is.
uint64_t AlignUp(uint64_t value, uint64_t alignment) {
    return alignment <= 1 ? value : (value + alignment - 1) / alignment * alignment;
}

uint32_t Bit(uint32_t value, uint32_t bit) { return (value >> bit) & 1u; }

// The bytes of a chunk that go into the staging memory: the chain that ends a
// chunk followed by another would lead the GPU out of the staging memory back
// into the command buffer's own chunks (and its last chunk ends the IB), so it
// stays behind; the next chunk's copy follows in its place.
uint64_t StagedBytes(const CmdStream& stream, uint32_t chunk) {
    const uint32_t used = stream.Chunk(chunk)->usedDwords;
    const uint32_t chain = chunk + 1 < stream.ChunkCount() ? stream.ChunkChainDwords() : 0;
    // A chunk of 100 dwords with a 4-dword chain stages 96 x 4 = 384 bytes. One no longer than the
    // chain is counted whole, which keeps the subtraction from wrapping.
    return uint64_t{used > chain ? used - chain : used} * 4;
}

// The stream's flags as the staging record keeps them: bits 1, 2, 3 and 4
// for its bits 0, 1, 8 and 2.
uint32_t RecordFlagsOf(const CmdStream& stream) {
    const uint32_t f = stream.Flags();
    // Stream flags 0x101, bits 0 and 8, become 0xA. Bit 0 of the record stays free here and is set
    // later if the stream chains to a postamble.
    return Bit(f, 0) << 1 | Bit(f, 1) << 2 | Bit(f, 8) << 3 | Bit(f, 2) << 4;
}

QueueSemaphoreCreateInfo SemaphoreInfo(const Device* device, uint32_t initial) {
    return {0, device->MaxQueueSemaphoreCount(), initial};
}

CmdBufferCreateInfo DmaCmdBufferInfo(const Device* device) {
    return {device->InternalCmdAllocator(0), QueueTypeDma, EngineTypeDma, 0};
}

} // namespace

// The engine gives its alignments in dwords; they are kept in bytes because the write offsets and
// segment sizes are in bytes.
StagingQueueHardwareContext::StagingQueueHardwareContext(const StagingSelector& selector, Device* device,
                                                         uint32_t chainReserve, uint64_t maxSegmentBytes)
    : selector_(selector), trackResidency_((device->GetMemoryProperties().flags & (1u << 3)) != 0),
      startAlign_(uint64_t{device->GetEngineInfo(selector.engineType).startAlignDwords} * 4),
      sizeAlign_(uint64_t{device->GetEngineInfo(selector.engineType).sizeAlignDwords} * 4), chainReserve_(chainReserve),
      maxSegment_(maxSegmentBytes), device_(device), memoryRefs_(&device->GetAllocCallbacks()) {}

// Adds up what Init carves out of the placement: one queue, two semaphores for each of the two
// sets, and four command buffers with fences. The counts are written out, so a change to the sets
// or slots has to be made here too. A failed size query is not reported from here; Init repeats
// the queries and returns the error.
size_t StagingQueueHardwareContext::PlacementSize(Device* device) {
    Result r = Success;
    const size_t queue = device->GetQueueSize(DmaQueueInfo(), &r);
    const size_t semaphoreA = device->GetQueueSemaphoreSize(SemaphoreInfo(device, 1), &r);
    const size_t semaphoreB = device->GetQueueSemaphoreSize(SemaphoreInfo(device, 0), &r);
    const size_t cmdBuffer = device->GetCmdBufferSize(DmaCmdBufferInfo(device), &r);
    const size_t fence = device->GetFenceSize(&r);
    return queue + 2 * (semaphoreA + semaphoreB + 2 * (cmdBuffer + fence));
}

Result StagingQueueHardwareContext::CreateStagingMemory(GpuMemory** memory) {
    const uint64_t page = std::max<uint64_t>(device_->GetMemoryProperties().pageSize, 1);
    GpuMemoryCreateInfo create{};
    create.size = AlignUp(StagingBytes, page);
    // Rounding the start alignment up to whole pages keeps offset 0 of the memory a valid segment
    // start.
    create.alignment = AlignUp(std::max<uint64_t>(startAlign_, 1), page);
    create.priority = 4;
    create.heapCount = 2;
    // The contents are written by GPU copies, so memory the CPU cannot see comes first and system
    // memory is the fallback.
    create.heaps[0] = GpuHeapLocalInvis;
    create.heaps[1] = GpuHeapSysUswc;
    GpuMemoryInternalCreateInfo internal{};
    internal.flags = 0x20;
    InternalGpuMemoryPool& pool = device_->InternalMemory();
    // The pool belongs to the device, so its lock is held for the creation, as it is for the
    // release in ReleaseStaging.
    std::lock_guard guard(pool.Lock());
    return pool.CreateInternalGpuMemory(create, internal, memory);
}

Result StagingQueueHardwareContext::Init(void* placement) {
    // The batch code keeps its totals and records in arrays of two, one element per stream.
    if (selector_.streamCount > 2) {
        return ErrorInitializationFailed;
    }
    // Objects are built one after another in the placement, with p moving past each. The first
    // error stops further creation, and what was built by then is left for ReleaseStaging.
    auto* p = static_cast<char*>(placement);
    Result result = Success;
    const size_t queueSize = device_->GetQueueSize(DmaQueueInfo(), &result);
    if (result == Success) {
        IQueue* created = nullptr;
        result = device_->CreateQueue(DmaQueueInfo(), p, &created);
        dmaQueue_ = Queue::Of(created);
        p += queueSize;
    }
    for (StagingSet& set : sets_) {
        for (uint32_t s = 0; s < selector_.streamCount && result == Success; ++s) {
            result = CreateStagingMemory(&set.memory[s]);
        }
        // Semaphore A starts at 1 because the first copy into a set has no earlier run to wait
        // for. Semaphore B starts at 0 because nothing may run from the set until a copy has
        // signalled it.
        for (uint32_t initial : {1u, 0u}) {
            if (result != Success) {
                break;
            }
            const QueueSemaphoreCreateInfo info = SemaphoreInfo(device_, initial);
            const size_t size = device_->GetQueueSemaphoreSize(info, &result);
            if (result == Success) {
                IQueueSemaphore* created = nullptr;
                result = device_->CreateQueueSemaphore(info, p, &created);
                (initial == 1 ? set.semaphoreA : set.semaphoreB) = QueueSemaphore::Of(created);
                p += size;
            }
        }
    }
    if (result == Success) {
        result = MakeStagingResident();
    }
    for (Slot& slot : slots_) {
        if (result != Success) {
            break;
        }
        const CmdBufferCreateInfo info = DmaCmdBufferInfo(device_);
        const size_t size = device_->GetCmdBufferSize(info, &result);
        if (result == Success) {
            result = device_->CreateCmdBuffer(info, p, &slot.cmdBuffer);
            p += size;
        }
        if (result == Success) {
            const size_t fenceSize = device_->GetFenceSize(&result);
            // Created signalled: the first use of a slot waits for nothing.
            result = result == Success ? device_->CreateFence(FenceCreateInfo{1u, nullptr}, p, &slot.fence) : result;
            p += fenceSize;
        }
    }
    return result;
}

// The copies write the staging memories on every batch and the queue runs
// from them: they stay resident for the context's life rather than ride on
// each submission's reference list.
Result StagingQueueHardwareContext::MakeStagingResident() {
    // Room for two sets of two memories; streams that are not in use leave null entries, which are
    // skipped.
    GpuMemoryRef refs[4] = {};
    uint32_t count = 0;
    for (const StagingSet& set : sets_) {
        for (GpuMemory* memory : set.memory) {
            if (memory != nullptr) {
                refs[count++] = GpuMemoryRef{0, memory};
            }
        }
    }
    const Result result = count == 0 ? Success : device_->AddGpuMemoryReferences(count, refs, nullptr, 1);
    // Remembered so that ReleaseStaging removes the references only if they were added.
    resident_ = result == Success;
    return result;
}

StagingQueueHardwareContext::~StagingQueueHardwareContext() { ReleaseStaging(); }

// Also serves a context whose Init stopped half way: null members are skipped, and each pointer is
// cleared once released, so another call finds nothing left to do.
void StagingQueueHardwareContext::ReleaseStaging() {
    if (dmaQueue_ != nullptr) {
        // Copies still in flight use the staging memories, semaphores, command buffers and fences,
        // so the queue has to drain before any of them goes.
        dmaQueue_->WaitIdle();
        dmaQueue_->Destroy();
        dmaQueue_ = nullptr;
    }
    InternalGpuMemoryPool& pool = device_->InternalMemory();
    for (StagingSet& set : sets_) {
        for (GpuMemory*& memory : set.memory) {
            if (memory != nullptr) {
                if (resident_) {
                    IGpuMemory* const memories[] = {memory};
                    device_->RemoveGpuMemoryReferences(1, memories, nullptr);
                }
                std::lock_guard guard(pool.Lock());
                pool.FreeDedicated(memory);
                memory = nullptr;
            }
        }
        for (QueueSemaphore** semaphore : {&set.semaphoreA, &set.semaphoreB}) {
            if (*semaphore != nullptr) {
                (*semaphore)->Destroy();
                *semaphore = nullptr;
            }
        }
    }
    for (Slot& slot : slots_) {
        if (slot.cmdBuffer != nullptr) {
            slot.cmdBuffer->Destroy();
            slot.cmdBuffer = nullptr;
        }
        if (slot.fence != nullptr) {
            slot.fence->Destroy();
            slot.fence = nullptr;
        }
    }
    memoryRefs_.FreeStorage();
}

// The client setting caps how many command buffers one batch looks at; a setting of 0 lets none
// through.
uint32_t StagingQueueHardwareContext::BatchCountLimit(uint32_t count) const {
    const uint32_t word = device_->GetClientSettingsWords()[BatchCountWord];
    return std::min(count, word);
}

// Counts the leading command buffers that can go into one batch, stopping at the first that is not
// stageable or has another number of streams.
uint32_t StagingQueueHardwareContext::CountStageableCmdBuffers(uint32_t count, ICmdBuffer* const* cmdBuffers) const {
    const uint32_t limit = BatchCountLimit(count);
    uint64_t totals[2] = {};
    uint32_t counted = 0;
    for (uint32_t i = 0; i < limit; ++i) {
        const CmdBuffer* cb = CmdBuffer::Of(cmdBuffers[i]);
        if (cb->GetCmdStreamCount() != selector_.streamCount || !cb->IsStageable()) {
            break;
        }
        ++counted;
        bool full = false;
        for (uint32_t s = 0; s < selector_.streamCount; ++s) {
            const CmdStream* stream = cb->GetCmdStream(s);
            for (uint32_t c = 0; c < stream->ChunkCount(); ++c) {
                totals[s] += StagedBytes(*stream, c);
            }
            // The command buffer that reaches the limit is still counted, since StageCmdBuffers
            // can chain to a chunk that no longer fits.
            full = full || totals[s] >= BatchLimitBytes;
        }
        if (full) {
            break;
        }
    }
    return counted;
}

// Ends the current segment after its copied bytes and works out where its chain goes. With 1000
// bytes pending from offset 0, a reserve of 16 and a size alignment of 32, the segment is 1024
// bytes, so the chain has 24 bytes at offset 1000.
void StagingQueueHardwareContext::CloseSegment(Record* r) const {
    const uint64_t size = AlignUp(r->pending + chainReserve_, std::max<uint64_t>(sizeAlign_, 1));
    // Only the first segment's size is kept: the submission launches that one, and whatever
    // follows is reached through its chain.
    if (r->firstSegment == 0) {
        r->firstSegment = size;
    }
    r->chainOffset = r->writeOffset;
    r->chainSpace = size - r->pending;
    r->pending = 0;
    // With no room left, a later chunk with any bytes cannot be added to a closed segment.
    r->free = 0;
    r->writeOffset = AlignUp(r->chainOffset + r->chainSpace, std::max<uint64_t>(startAlign_, 1));
}

// Checks the batch, claims a set and a slot, records the copies and chains, then submits them
// between the set's two semaphores. The output is zeroed at the start and filled only on success.
// Its cmdBufferCount may be below count, as staging stops at the client's limit, at a command
// buffer that is not stageable, or at a chunk that does not fit.
Result StagingQueueHardwareContext::StageCmdBuffers(uint32_t count, ICmdBuffer* const* cmdBuffers,
                                                    uint32_t postambleCount, CmdStream* const* postambles,
                                                    StagingResult* out) {
    *out = {};
    if (count == 0) {
        return ErrorInvalidValue;
    }
    // A batch the queue cannot take is refused before a slot is used: its
    // fence would otherwise stay unsignalled, and the slot's next use would
    // wait for it in vain.
    const uint32_t limit = BatchCountLimit(count);
    for (uint32_t i = 0; i < limit && CmdBuffer::Of(cmdBuffers[i])->IsStageable(); ++i) {
        const CmdBuffer* cb = CmdBuffer::Of(cmdBuffers[i]);
        if (cb->QueueType() != selector_.engineType || cb->GetCmdStreamCount() != selector_.streamCount) {
            return ErrorInvalidValue;
        }
    }
    currentSet_ ^= 1;
    currentSlot_ = (currentSlot_ + 1) % SlotCount;
    StagingSet& set = sets_[currentSet_];
    Slot& slot = slots_[currentSlot_];
    // The slot's command buffer may still be executing from its last use, so its fence has to
    // signal before Begin records over it. The fence is reset only after that, ready for this
    // batch's submission.
    Result result = device_->WaitForFences(1, &slot.fence, true, FenceTimeoutNs);
    if (result == Success) {
        result = device_->ResetFences(1, &slot.fence);
    }
    if (result == Success) {
        result = slot.cmdBuffer->Begin(CmdBufferBuildInfo{4, nullptr, nullptr, nullptr});
    }
    if (result != Success) {
        return result;
    }
    Record records[2] = {};
    // The reserve is taken off up front so that a segment filled to the last byte still has room
    // for its chain.
    const uint64_t segmentRoom = std::min(maxSegment_, BatchLimitBytes) - chainReserve_;
    for (uint32_t s = 0; s < selector_.streamCount; ++s) {
        // The flags of the first command buffer's stream stand for the whole batch.
        records[s].flags = RecordFlagsOf(*CmdBuffer::Of(cmdBuffers[0])->GetCmdStream(s));
        records[s].free = segmentRoom;
    }
    uint32_t staged = 0;
    bool more = true;
    for (uint32_t i = 0; i < limit && more && result == Success; ++i) {
        CmdBuffer* cb = CmdBuffer::Of(cmdBuffers[i]);
        if (!cb->IsStageable()) {
            break;
        }
        // Counted before its chunks are copied: a command buffer that ends in a chain to its own
        // memory still runs as part of this batch.
        ++staged;
        for (uint32_t s = 0; s < selector_.streamCount && result == Success; ++s) {
            const CmdStream* stream = cb->GetCmdStream(s);
            Record& r = records[s];
            for (uint32_t c = 0; c < stream->ChunkCount() && result == Success; ++c) {
                const CmdStreamChunk* chunk = stream->Chunk(c);
                const uint64_t bytes = StagedBytes(*stream, c);
                if (bytes > r.free) {
                    // Too big for what is left: the segment chains straight to
                    // the chunk, and the rest runs from the command buffer's
                    // own memory.
                    CloseSegment(&r);
                    // The chain gives the chunk's full size, including the chain at its end,
                    // because from here on the GPU follows the command buffer's own chunks.
                    result =
                        WriteChain(set.memory[s], slot.cmdBuffer, r.chainOffset, r.chainSpace, chunk->GpuVirtAddr(),
                                   uint64_t{chunk->usedDwords} * 4, Bit(r.flags, 1) != 0, Bit(r.flags, 3) != 0);
                    // Ends the batch after this command buffer. The break leaves only the chunk
                    // loop, so its other stream is still staged.
                    more = false;
                    break;
                }
                const MemoryCopyRegion region{chunk->gpuOffset, r.writeOffset, bytes};
                slot.cmdBuffer->CmdCopyMemory(*chunk->allocation->gpuMemory, *set.memory[s], 1, &region);
                r.pending += bytes;
                r.writeOffset += bytes;
                r.free -= bytes;
                // The copy reads from the chunk's memory, which is put on the submission's
                // reference list when residency is tracked per submission.
                if (trackResidency_) {
                    result = memoryRefs_.PushBack(GpuMemoryRef{1, chunk->allocation->gpuMemory});
                }
            }
        }
    }
    for (uint32_t s = 0; s < selector_.streamCount && result == Success; ++s) {
        Record& r = records[s];
        // Nothing pending means the stream was empty or its segment was already closed by a chain
        // to a chunk that did not fit.
        if (r.pending == 0) {
            continue;
        }
        CloseSegment(&r);
        const CmdStream* post = s < postambleCount ? postambles[s] : nullptr;
        const CmdStreamChunk* first = post != nullptr ? post->FirstChunk() : nullptr;
        // A postamble with commands becomes the chain's target, and record bit 0 notes it. Without
        // one the chain space is still written, with address and size 0, because it counts towards
        // the segment's size.
        if (first != nullptr && first->usedDwords != 0) {
            result = WriteChain(set.memory[s], slot.cmdBuffer, r.chainOffset, r.chainSpace, first->GpuVirtAddr(),
                                uint64_t{first->usedDwords} * 4, Bit(r.flags, 1) != 0, Bit(post->Flags(), 8) != 0);
            r.flags |= 1u;
        } else {
            result = WriteChain(set.memory[s], slot.cmdBuffer, r.chainOffset, r.chainSpace, 0, 0, Bit(r.flags, 1) != 0,
                                Bit(r.flags, 3) != 0);
        }
    }
    // The command buffer is ended even after an error, since Begin has opened it; the earlier
    // error is the one returned.
    Result ended = slot.cmdBuffer->End();
    result = result == Success ? ended : result;
    if (result == Success) {
        // Semaphore A is signalled by the last run from this set, so the copy cannot overwrite
        // commands that the GPU is still reading.
        result = dmaQueue_->WaitQueueSemaphore(set.semaphoreA);
    }
    if (result == Success) {
        SubmitInfo submit{};
        submit.cmdBufferCount = 1;
        ICmdBuffer* const staged = slot.cmdBuffer;
        submit.cmdBuffers = &staged;
        submit.fence = slot.fence;
        if (trackResidency_) {
            submit.memoryRefCount = memoryRefs_.Size();
            submit.memoryRefs = memoryRefs_.Data();
        }
        result = dmaQueue_->Submit(submit);
    }
    // Cleared after a failure as well, or the next batch would carry this one's references.
    memoryRefs_.Clear();
    if (result == Success) {
        // Lets the run start once the copies queued before it are done.
        result = dmaQueue_->SignalQueueSemaphore(set.semaphoreB);
    }
    if (result != Success) {
        return result;
    }
    out->cmdBufferCount = staged;
    out->streamCount = selector_.streamCount;
    out->signalled = set.semaphoreB;
    out->awaited = set.semaphoreA;
    for (uint32_t s = 0; s < selector_.streamCount; ++s) {
        // A stream that staged nothing keeps its zeroed entry.
        if (records[s].firstSegment != 0) {
            out->streams[s] = {records[s].flags, set.memory[s], records[s].firstSegment};
        }
    }
    return Success;
}

// Stages without postambles and restates the result from the run's side.
Result StagingQueueHardwareContext::PrepareCombinedRun(ICmdBuffer* const* cmdBuffers, uint32_t count,
                                                       CombinedRun* run) {
    StagingResult staged{};
    const Result result = StageCmdBuffers(count, cmdBuffers, 0, nullptr, &staged);
    if (result != Success) {
        return result;
    }
    for (uint32_t s = 0; s < staged.streamCount; ++s) {
        const StagedStream& st = staged.streams[s];
        runStreams_[s] = {st.flags, st.memory, 0, uint32_t(st.firstSegmentSize)};
    }
    // The run points into this object, so its streams hold only until the next call overwrites
    // runStreams_.
    run->streams = runStreams_;
    run->streamCount = staged.streamCount;
    run->runLength = staged.cmdBufferCount;
    // The roles swap here: the run waits for the semaphore the copy signalled and signals the one
    // that the next copy into this set will await. If the run did not signal it, that copy would
    // never start.
    run->wait = staged.signalled;
    run->signal = staged.awaited;
    return Success;
}

} // namespace Platform

/*
 * Manages the chunks of command memory a stream writes into, from first allocation to reuse. Begin
 * sets the flags of a recording, writes pull in chunks through GetNextChunk, End closes and
 * finalizes them, and Reset either gives them back or keeps them for the next recording. The first
 * error is held in status_ while writing goes on into a substitute chunk, so builders need no
 * checks and End reports the failure. Listed and retained chunks, and the chunks of nested
 * streams, are held by reference counts that Reset must balance.
 */
#include "core/CmdStream.h"

#include "core/Device.h"
#include "core/SettingsLoader.h"

#include <cstring>

namespace Platform {

namespace {

CmdStreamChunk* ChunkOf(uint64_t key) { return reinterpret_cast<CmdStreamChunk*>(static_cast<uintptr_t>(key)); }

} // namespace

CmdStream::CmdStream(Device* device, CmdAllocator* allocator, uint32_t engineType, uint32_t subEngine,
                     uint32_t extraEndReserve, uint32_t minPaddingDwords, bool nested, bool suppressBit8)
    : chunks_(&device->GetAllocCallbacks()), retained_(&device->GetAllocCallbacks()), allocator_(allocator),
      device_(device), engineType_(engineType), nested_(&device->GetAllocCallbacks()) {
    const EngineInfo& engine = device->GetEngineInfo(engineType);
    sizeAlignDwords_ = engine.sizeAlignDwords;
    startAlignDwords_ = engine.startAlignDwords;
    if (subEngine == 1) {
        flags_ |= 0x1;
    } else if (subEngine == 2) {
        flags_ |= 0x3;
    }
    if ((engine.flags & (1u << 1)) != 0 || (nested && (engine.flags & (1u << 13)) == 0)) {
        flags_ |= FlagSystemMemory;
    }
    if ((engine.flags & (1u << 16)) != 0 && !suppressBit8) {
        flags_ |= FlagBit8;
    }
    endReserve_ = extraEndReserve;
    if (sizeAlignDwords_ > 1) {
        // Reserves the worst case of padding to the size alignment. With alignment 8 and a minimum
        // of 0 or 1 that is 7 dwords; with a minimum of 2 it is 9, since a gap of 1 is too short
        // and must grow by a whole 8.
        endReserve_ += minPaddingDwords <= 1 ? sizeAlignDwords_ - 1 : sizeAlignDwords_ + minPaddingDwords - 1;
    }
}

CmdStream::~CmdStream() {
    // Chunks must be released before the lists naming them lose their storage.
    Reset(nullptr, true);
    chunks_.FreeStorage();
    retained_.FreeStorage();
}

Result CmdStream::Init() { return nested_.AllocateBuckets(); }

Result CmdStream::Begin(uint32_t beginFlags, VirtualLinearAllocator* linearAllocator) {
    flags_ &= ~(FlagPrefetch | FlagOptimizeRegisters | FlagFilterOnWrite | FlagFilterOnChunkEnd);
    // Moves begin bits 0 and 1 to bits 3 and 4, FlagPrefetch and FlagOptimizeRegisters: a value of
    // 2 becomes 0x10.
    flags_ |= (beginFlags & 0x3) << 3;
    if ((beginFlags & 0x2) != 0) {
        // Setting 0 filters on each write and 1 at the chunk's end; other values select neither.
        const uint32_t filter = device_->GetCoreSettings().cmdStreamRegisterFilter;
        if (filter == 0) {
            flags_ |= FlagFilterOnWrite;
        } else if (filter == 1) {
            flags_ |= FlagFilterOnChunkEnd;
        }
    }
    linearAllocator_ = linearAllocator;
    return Success;
}

uint32_t* CmdStream::AllocateCommands(uint32_t dwords) {
    AssertNoReservation();
    // Before the first chunk both pointers are null, so the room is 0 and a chunk is fetched. A
    // new chunk is not measured again, so a request must fit in one chunk less its end reserve.
    if (writeLimit_ - writePtr_ < static_cast<ptrdiff_t>(dwords)) {
        GetNextChunk();
    }
    uint32_t* p = writePtr_;
    writePtr_ += dwords;
    currentChunk_->usedDwords += dwords;
    return p;
}

void CmdStream::StartWritingAt(CmdStreamChunk* chunk) {
    currentChunk_ = chunk;
    chunkBase_ = chunk->writeAddr;
    writePtr_ = chunk->writeAddr + chunk->usedDwords;
    // Stops short of the end reserve, so closing packets still fit: capacity 1024 with a reserve
    // of 7 leaves 1017 dwords.
    writeLimit_ = chunk->writeAddr + (chunk->capacityDwords - endReserve_);
}

CmdStreamChunk* CmdStream::GetNextChunk() {
    AssertNoReservation();
    CmdStreamChunk* chunk = nullptr;
    bool fromAllocator = false;
    if (!retained_.IsEmpty()) {
        // A retained chunk still carries this stream's reference, so none is added.
        chunk = retained_.PopBack();
    }
    if (chunk == nullptr) {
        Result result;
        {
            // The reference is taken under the same lock as the chunk, so no other holder of the
            // lock sees it unreferenced.
            CmdAllocator::ChunkLockGuard guard(allocator_);
            result = allocator_->GetNewChunk(
                (flags_ & FlagSystemMemory) != 0 ? CmdAllocator::PoolSystem : CmdAllocator::PoolCommandData, &chunk);
            if (result == Success) {
                chunk->refCount.fetch_add(1);
                fromAllocator = true;
            }
        }
        if (result != Success) {
            RecordChunkError(result);
            chunk = allocator_->GetDummyChunk();
            // Held like any listed chunk so Reset's release stays balanced.
            if (chunk != nullptr) {
                chunk->refCount.fetch_add(1);
                fromAllocator = true;
            }
        }
    }
    if (chunk == nullptr) {
        RecordChunkError(ErrorOutOfMemory);
        StartWritingAt(GetSinkChunk());
        return currentChunk_;
    }
    if (!chunks_.IsEmpty()) {
        // Must run before StartWritingAt, while the write position is still in the old chunk,
        // whose end reserve takes the closing packets.
        OnChunkEnding(false);
    } else if (allocator_->BusyTracking() && chunk->allocation->desc.createInfo.heapCount != 0 &&
               chunk->allocation->gpuMemory != nullptr) {
        // Sets aside the tail of the first chunk for the busy tracker: 1024 becomes 1022, and the
        // tracker sits at byte offset 4088. Done before StartWritingAt so the write limit respects
        // it.
        chunk->capacityDwords = (chunk->capacityDwords - 2) & ~1u;
        chunk->busyTrackerGpuAddr = chunk->GpuVirtAddr() + uint64_t{chunk->capacityDwords} * 4;
        auto* tracker = chunk->cpuAddr + chunk->capacityDwords;
        chunk->busyTrackerAddr = tracker;
        *tracker = 0;
        chunk->writeAddr[chunk->capacityDwords] = 0;
    }
    if (chunks_.PushBack(chunk) != Success) {
        // The list cannot hold the chunk: it would never be released, so give
        // it straight back and write into this thread's sink instead.
        RecordChunkError(ErrorOutOfMemory);
        if (fromAllocator) {
            chunk->refCount.fetch_sub(1);
            allocator_->ReuseChunks(CmdAllocCommandData, (flags_ & FlagSystemMemory) != 0, &chunk, 1);
        }
        StartWritingAt(GetSinkChunk());
        return currentChunk_;
    }
    StartWritingAt(chunk);
    OnChunkStarted();
    return chunk;
}

Result CmdStream::End() {
    AssertNoReservation();
    if (!chunks_.IsEmpty() && chunks_[0]->usedDwords > 0) {
        // After an error the write position may be in a substitute chunk, so no closing packets
        // are written.
        if (status_ == Success) {
            OnChunkEnding(true);
        }
        CmdStreamChunk* root = chunks_[0];
        for (uint32_t i = 0; i < chunks_.Size(); ++i) {
            CmdStreamChunk* c = chunks_[i];
            c->Finalize(root);
            totalDwords_ += c->usedDwords;
        }
    }
    ReleaseTemporaries();
    linearAllocator_ = nullptr;
    return status_;
}

void CmdStream::ReleaseNestedChunks() {
    // A nested chunk holds one reference however often it was nested, so one decrement balances
    // it.
    nested_.ForEach([](uint64_t key, uint8_t*) { ChunkOf(key)->refCount.fetch_sub(1); });
    nested_.Reset();
}

Result CmdStream::Reset(CmdAllocator* newAllocator, bool giveBack) {
    ReleaseNestedChunks();
    if (giveBack) {
        while (!retained_.IsEmpty()) {
            if (chunks_.PushBack(retained_.Back()) != Success) {
                // Out of room to list it: drop our reference so the allocator's
                // Reset can recycle it.
                retained_.Back()->refCount.fetch_sub(1);
            }
            retained_.PopBack();
        }
        for (uint32_t i = 0; i < chunks_.Size(); ++i) {
            chunks_[i]->refCount.fetch_sub(1);
        }
        // After an error the list may contain the allocator's dummy chunk, so the list is not
        // handed back for reuse.
        if (status_ == Success && !chunks_.IsEmpty()) {
            allocator_->ReuseChunks(CmdAllocCommandData, (flags_ & FlagSystemMemory) != 0, chunks_.Data(),
                                    chunks_.Size());
        }
    } else {
        for (uint32_t i = 0; i < chunks_.Size(); ++i) {
            CmdStreamChunk* c = chunks_[i];
            c->usedDwords = 0;
            c->finalDwords = 0;
            c->submittedDwords = 0;
            // Must come before rootGenerationSeen is set below, or the chunk would record its old
            // generation as seen.
            ++c->generation;
            c->busyTrackerAddr = reinterpret_cast<const volatile uint32_t*>(&c->submitCount);
            c->root = c;
            c->rootGenerationSeen = c->generation;
            // Restores the dwords taken for the busy tracker; otherwise each reuse would shrink
            // the chunk, 1024 to 1022 to 1020.
            c->capacityDwords = c->ChunkSizeDwords();
            if (retained_.PushBack(c) != Success) {
                // Cannot keep it for reuse: let it go back to the allocator.
                c->refCount.fetch_sub(1);
                allocator_->ReuseChunks(CmdAllocCommandData, (flags_ & FlagSystemMemory) != 0, &c, 1);
            }
        }
    }
    chunks_.Clear();
    currentChunk_ = nullptr;
    flags_ &= ~FlagMarked;
    chunkBase_ = nullptr;
    writePtr_ = nullptr;
    writeLimit_ = nullptr;
#ifndef NDEBUG
    // A reset drops what was written, an open reservation with it.
    openReservation_ = nullptr;
#endif
    totalDwords_ = 0;
    linearAllocator_ = nullptr;
    status_ = Success;
    // Switched last, because the chunks above go back to the allocator they came from. Null keeps
    // the current one.
    if (newAllocator != nullptr && newAllocator != allocator_) {
        allocator_ = newAllocator;
    }
    return Success;
}

Result CmdStream::RetainChunks(const ChunkVector& chunks) {
    if (chunks.IsEmpty()) {
        return Success;
    }
    bool existed = false;
    uint8_t* count = nullptr;
    if (nested_.FindOrInsert(reinterpret_cast<uintptr_t>(chunks[0]), &existed, &count) != Success) {
        return ErrorOutOfMemory;
    }
    // The first chunk stands for the whole list. Nesting a stream three times gives a count of 3
    // but adds only one reference.
    if (existed) {
        StoreValue(count, LoadValue(count) + 1);
        return Success;
    }
    chunks[0]->refCount.fetch_add(1);
    StoreValue(count, 1);
    for (uint32_t i = 1; i < chunks.Size(); ++i) {
        uint8_t* entry = nullptr;
        if (nested_.FindOrInsert(reinterpret_cast<uintptr_t>(chunks[i]), &existed, &entry) != Success) {
            return ErrorOutOfMemory;
        }
        if (!existed) {
            chunks[i]->refCount.fetch_add(1);
        }
    }
    return Success;
}

void CmdStream::AddChunkReferences() {
    if (!chunks_.IsEmpty() && chunks_[0]->usedDwords > 0) {
        chunks_[0]->submitCount.fetch_add(1);
    }
    nested_.ForEach([](uint64_t key, uint8_t* value) {
        const auto count = static_cast<uint32_t>(LoadValue(value));
        if (count != 0) {
            // Adds the nesting count, so a stream nested three times has its first chunk's
            // submitCount raised by 3.
            ChunkOf(key)->submitCount.fetch_add(count);
        }
    });
}

// Inlines the target by copying its chunks into this stream in order; this base version ignores
// both flags. A chunk of 100 final dwords copies 400 bytes.
void CmdStream::CallStream(CmdStream* target, bool, bool) {
    if (target->ChunkCount() == 0 || target->Chunk(0)->usedDwords == 0) {
        return;
    }
    for (uint32_t i = 0; i < target->ChunkCount(); ++i) {
        const CmdStreamChunk* c = target->Chunk(i);
        uint32_t* dst = AllocateCommands(c->finalDwords);
        std::memcpy(dst, c->cpuAddr, uint64_t{c->finalDwords} * 4);
    }
}

} // namespace Platform

/*
 * Hands out fixed-size command chunks and linear allocators, and takes them back for reuse. Each
 * chunk pool keeps free, busy and pending lists: GetNewChunk tries free, then idle pending chunks
 * when reuse is on, and otherwise calls CreateAllocation, which carves one memory block into
 * several chunks. Finalize ties a chunk to a root chunk, and IsIdle later reads that root's
 * tracker to tell whether the chunk can be recycled. Reset returns everything to the free lists
 * or, by a setting, frees it. Chunk lists and linear allocator lists have separate optional locks.
 */
#include "core/CmdAllocator.h"

#include "core/Device.h"
#include "core/SettingsLoader.h"
#include "core/VirtualLinearAllocator.h"
#include "core/VirtualMemory.h"

#include <cstring>

namespace Platform {

// Leaves refCount untouched, so callers store it themselves. The allocation pointer must already
// be set, because the capacity is read from its descriptor.
void CmdStreamChunk::Reset() {
    usedDwords = 0;
    finalDwords = 0;
    submittedDwords = 0;
    // Bumping the generation makes every chunk finalized against this one as root read as idle,
    // since their rootGenerationSeen no longer matches. It must precede the copy into this chunk's
    // own rootGenerationSeen below.
    ++generation;
    // With the tracker pointing at its own submitCount and itself as root, the comparison in
    // IsIdle is equal, so an unreferenced chunk is idle straight after a reset.
    busyTrackerAddr = reinterpret_cast<const volatile uint32_t*>(&submitCount);
    submitCount.store(0);
    busyTrackerGpuAddr = 0;
    root = this;
    rootGenerationSeen = generation;
    capacityDwords = ChunkSizeDwords();
}

bool CmdStreamChunk::IsIdle() const {
    if (refCount.load() != 0) {
        return false;
    }
    // A changed generation means the root was reset after this chunk was finalized, so its
    // counters now describe other work and are not compared. Otherwise the chunk is idle once the
    // tracker value has caught up with the root's submitCount.
    return root->generation != rootGenerationSeen || *root->busyTrackerAddr == root->submitCount.load();
}

void CmdStreamChunk::Finalize(CmdStreamChunk* rootChunk) {
    root = rootChunk;
    rootGenerationSeen = rootChunk->generation;
    // Zero marks a chunk whose sizes are not yet fixed; a later call keeps the first sizes but
    // still updates the root and repeats the copy.
    if (finalDwords == 0) {
        finalDwords = usedDwords;
        submittedDwords = usedDwords;
    }
    // The two addresses differ only when the allocation has a shadow: commands were then written
    // to the shadow and must be copied to the mapped memory.
    if (writeAddr != cpuAddr && cpuAddr != nullptr) {
        std::memcpy(cpuAddr, writeAddr, uint64_t{usedDwords} * 4);
        const uint32_t chunkDwords = ChunkSizeDwords();
        // Space from capacityDwords to the chunk's end is copied separately, and the unused gap
        // before it is skipped. For example, a 65536-byte chunk has 16384 dwords; with 1000 used
        // and capacity lowered to 16000, dwords 0-999 and 16000-16383 are copied.
        if (chunkDwords > capacityDwords) {
            std::memcpy(cpuAddr + capacityDwords, writeAddr + capacityDwords,
                        uint64_t{chunkDwords - capacityDwords} * 4);
        }
    }
}

uint32_t CmdStreamChunk::ChunkSizeDwords() const { return allocation->desc.chunkSize / 4; }

// Returns 0 for chunks without GPU memory, as in ordinary system pool allocations.
uint64_t CmdStreamChunk::GpuVirtAddr() const {
    const GpuMemory* memory = allocation->gpuMemory;
    return memory == nullptr ? 0 : memory->GpuVirtAddr() + gpuOffset;
}

// Returns the same per-thread chunk on each call, rewound to the start, so a later call on that
// thread overwrites what was written before. It belongs to no pool and holds 4096 dwords.
CmdStreamChunk* GetSinkChunk() {
    static constexpr uint32_t SinkBytes = 16 * 1024;
    struct Sink {
        ChunkAllocation allocation;
        CmdStreamChunk chunk;
        alignas(16) uint32_t data[SinkBytes / 4];
    };
    thread_local Sink sink = {};
    sink.allocation.desc.chunkSize = SinkBytes;
    sink.allocation.desc.chunksPerAllocation = 1;
    sink.allocation.chunks = &sink.chunk;
    sink.allocation.dummy = true;
    CmdStreamChunk& c = sink.chunk;
    c.allocation = &sink.allocation;
    c.cpuAddr = c.writeAddr = sink.data;
    c.Reset();
    // A held reference keeps IsIdle false.
    c.refCount.store(1);
    return &c;
}

// Sizes are validated only when result is given; a bad size then returns 0 bytes.
size_t CmdAllocator::GetSize(const CmdAllocatorCreateInfo& createInfo, Result* result) {
    if (result != nullptr) {
        *result = Success;
        for (const auto& kind : createInfo.kinds) {
            // The zero test on chunkSize comes first because it guards the modulo operations. A
            // zero allocSize would pass its modulo test, so it is rejected explicitly.
            if (kind.chunkSize == 0 || kind.chunkSize % 4096 != 0 || kind.allocSize % kind.chunkSize != 0 ||
                kind.allocSize == 0 || kind.heap == GpuHeapLocalInvis || kind.heap >= HeapCount) {
                *result = ErrorInvalidValue;
                return 0;
            }
        }
    }
    return sizeof(CmdAllocator);
}

CmdAllocator::CmdAllocator(Device* device, const CmdAllocatorCreateInfo& createInfo)
    : device_(device), modeFlags_(0),
      chunkLock_((createInfo.flags & CmdAllocatorThreadSafe) != 0 ? &chunkLockStorage_ : nullptr),
      linearLock_((createInfo.flags & CmdAllocatorThreadSafe) != 0 ? &linearLockStorage_ : nullptr) {
    // Busy tracking is enabled only together with reuse.
    if ((createInfo.flags & CmdAllocatorAutoReuse) != 0) {
        modeFlags_ |= ModeReuse;
        if ((createInfo.flags & CmdAllocatorNoBusyTracking) == 0) {
            modeFlags_ |= ModeBusyTracking;
        }
    }
    // One bit per allocation kind: kinds whose bit is set share lastPagingFence_, the others get
    // no paging fence.
    const uint32_t fenceKinds = device->GetClientSettingsWords()[ClientSettings::CmdAllocatorFenceKinds];
    for (uint32_t kind = 0; kind < CmdAllocKindCount; ++kind) {
        ChunkPoolDesc& d = pools_[kind].desc;
        std::memset(static_cast<void*>(&d), 0, sizeof(d));
        d.createInfo.size = createInfo.kinds[kind].allocSize;
        d.createInfo.alignment = 4096;
        d.createInfo.vaRange = kind == CmdAllocCommandData ? VaRangeDefault : VaRangeDefaultToo;
        d.createInfo.priority = 3;
        d.createInfo.heapCount = 2;
        d.createInfo.heaps[0] = createInfo.kinds[kind].heap;
        d.createInfo.heaps[1] = GpuHeapSysCache;
        d.internalInfo.flags = kind == CmdAllocCommandData ? 0x230 : 0x210;
        d.pagingFence = (fenceKinds & (1u << kind)) != 0 ? &lastPagingFence_ : nullptr;
        d.chunkSize = static_cast<uint32_t>(createInfo.kinds[kind].chunkSize);
        // For example, an allocSize of 262144 with a chunkSize of 65536 gives 4 chunks per
        // allocation.
        d.chunksPerAllocation =
            static_cast<uint32_t>(createInfo.kinds[kind].allocSize / createInfo.kinds[kind].chunkSize);
        d.shadow = kind == CmdAllocCommandData && device->GetCoreSettings().cmdAllocatorShadow;
    }
    // The system pool takes the command data sizes, so this must follow the loop. A heapCount of 0
    // is the mark by which InitAllocation and ReleaseAllocation choose reserved host memory over
    // GPU memory.
    pools_[PoolSystem].desc = pools_[PoolCommandData].desc;
    pools_[PoolSystem].desc.createInfo.heapCount = 0;
}

CmdAllocator::~CmdAllocator() {
    FreeAllAllocations();
    DestroyLinearAllocators();
}

// Takes no lock itself. Chunks are put back at the front and taken from the end, so those returned
// earliest are reused first, giving the GPU the most time to finish with them.
Result CmdAllocator::GetNewChunk(PoolIndex poolIndex, CmdStreamChunk** chunk) {
    ChunkPool& pool = pools_[poolIndex];
    if (ListNode<CmdStreamChunk>* node = pool.freeChunks.Last()) {
        IntrusiveList<CmdStreamChunk>::Unlink(node);
        pool.busyChunks.PushFront(node);
        *chunk = node->data;
        return Success;
    }
    if (ReuseEnabled()) {
        // Pending chunks are pushed at the front, so walking backwards from the last node tests
        // the oldest first.
        for (ListNode<CmdStreamChunk>* node = pool.pendingChunks.Last();
             node != nullptr && node != pool.pendingChunks.End(); node = node->prev) {
            CmdStreamChunk* candidate = node->data;
            if (candidate->IsIdle()) {
                candidate->Reset();
                candidate->refCount.store(0);
                IntrusiveList<CmdStreamChunk>::Unlink(node);
                pool.busyChunks.PushFront(node);
                *chunk = candidate;
                return Success;
            }
        }
    }
    return CreateAllocation(poolIndex, false, chunk);
}

// Returns null on failure, because CreateAllocation clears the output before doing anything else.
CmdStreamChunk* CmdAllocator::GetDummyChunk() {
    ChunkLockGuard guard(this);
    CmdStreamChunk* chunk = nullptr;
    CreateAllocation(PoolSystem, true, &chunk);
    return chunk;
}

Result CmdAllocator::CreateAllocation(PoolIndex poolIndex, bool dummy, CmdStreamChunk** chunk) {
    ChunkPool& pool = pools_[poolIndex];
    *chunk = nullptr;
    const uint32_t count = pool.desc.chunksPerAllocation;
    // The header and its chunk array share one host block, so freeing the header also frees the
    // chunks.
    const size_t bytes = sizeof(ChunkAllocation) + sizeof(CmdStreamChunk) * count;
    auto* allocation =
        static_cast<ChunkAllocation*>(AllocateZeroed(device_->GetAllocCallbacks(), bytes, 8, AllocInternal));
    if (allocation == nullptr) {
        return ErrorOutOfMemory;
    }
    std::lock_guard internalLock(device_->InternalMemory().Lock());
    new (allocation) ChunkAllocation{};
    allocation->desc = pool.desc;
    allocation->dummy = dummy;
    allocation->node.data = allocation;
    allocation->chunks = reinterpret_cast<CmdStreamChunk*>(allocation + 1);
    const Result result = InitAllocation(allocation);
    // InitAllocation may fail halfway; ReleaseAllocation frees whatever backing was obtained, and
    // the block itself is released separately.
    if (result != Success) {
        ReleaseAllocation(allocation);
        Release(device_->GetAllocCallbacks(), allocation);
        return result;
    }
    pool.allocations.PushBack(&allocation->node);
    // Chunk 0 goes to the caller and is listed as busy; with 4 chunks per allocation, chunks 1 to
    // 3 become free.
    for (uint32_t i = 1; i < count; ++i) {
        pool.freeChunks.PushBack(&allocation->chunks[i].node);
    }
    pool.busyChunks.PushBack(&allocation->chunks[0].node);
    *chunk = &allocation->chunks[0];
    return Success;
}

Result CmdAllocator::InitAllocation(ChunkAllocation* a) {
    Result result = Success;
    const uint64_t allocSize = a->desc.createInfo.size;
    if (a->desc.createInfo.heapCount == 0) {
        void* memory = nullptr;
        result = VirtualReserve(allocSize, &memory, nullptr, 1);
        if (result == Success) {
            a->cpuAddr = static_cast<char*>(memory);
            result = VirtualCommit(memory, allocSize, false);
        }
        if (result == Success && a->dummy) {
            // Dummy chunks borrow the device's scratch memory for their GPU address, so
            // ReleaseAllocation must not free it.
            a->gpuMemory = device_->ScratchMemory();
        }
    } else {
        result =
            device_->InternalMemory().CreateInternalGpuMemory(a->desc.createInfo, a->desc.internalInfo, &a->gpuMemory);
        if (result == Success) {
            void* cpu = nullptr;
            result = a->gpuMemory->Map(&cpu);
            a->cpuAddr = static_cast<char*>(cpu);
        }
        if (result == Success && a->desc.shadow) {
            a->shadow = static_cast<char*>(Allocate(device_->GetAllocCallbacks(), allocSize, 8, AllocInternal));
            if (a->shadow == nullptr) {
                result = ErrorOutOfMemory;
            }
        }
    }
    const uint32_t step = a->desc.chunkSize & ~3u;
    // Runs even after a failure above, which is why a null cpuAddr is handled. Without a shadow,
    // writeAddr equals cpuAddr and Finalize has nothing to copy. With 65536-byte chunks, chunk 2
    // starts at byte 131072.
    for (uint32_t i = 0; i < a->desc.chunksPerAllocation; ++i) {
        CmdStreamChunk* c = new (&a->chunks[i]) CmdStreamChunk{};
        c->allocation = a;
        c->node.data = c;
        c->cpuAddr = a->cpuAddr == nullptr ? nullptr : reinterpret_cast<uint32_t*>(a->cpuAddr + uint64_t{i} * step);
        c->writeAddr = a->shadow != nullptr ? reinterpret_cast<uint32_t*>(a->shadow + uint64_t{i} * step) : c->cpuAddr;
        c->gpuOffset = uint64_t{i} * a->desc.chunkSize;
        c->root = c;
        c->busyTrackerAddr = reinterpret_cast<const volatile uint32_t*>(&c->submitCount);
        c->capacityDwords = a->desc.chunkSize / 4;
    }
    return result;
}

// Frees the backing memory and shadow but not the header, which callers release afterwards. A null
// cpuAddr on GPU memory means it was never mapped, so Unmap is skipped.
void CmdAllocator::ReleaseAllocation(ChunkAllocation* a) {
    if (a->gpuMemory != nullptr && !a->dummy) {
        if (a->cpuAddr != nullptr) {
            a->gpuMemory->Unmap();
        }
        device_->InternalMemory().FreeGpuMemory(a->gpuMemory, 0);
    } else if (a->desc.createInfo.heapCount == 0 && a->cpuAddr != nullptr && a->desc.createInfo.size != 0) {
        VirtualRelease(a->cpuAddr, a->desc.createInfo.size);
    }
    a->gpuMemory = nullptr;
    a->cpuAddr = nullptr;
    Release(device_->GetAllocCallbacks(), a->shadow);
    a->shadow = nullptr;
}

// Without reuse the chunks simply stay in the busy list until Reset.
void CmdAllocator::ReuseChunks(CmdAllocKind kind, bool systemMemory, CmdStreamChunk* const* chunks, uint32_t count) {
    if (!ReuseEnabled() || count == 0) {
        return;
    }
    ChunkLockGuard guard(this);
    ChunkPool& pool = pools_[systemMemory ? PoolSystem : static_cast<PoolIndex>(kind)];
    // The first chunk's state decides for the whole array. It is read before the loop because
    // resetting a chunk changes the generation that others may compare against.
    const bool idle = chunks[0]->IsIdle();
    for (uint32_t i = 0; i < count; ++i) {
        CmdStreamChunk* c = chunks[i];
        IntrusiveList<CmdStreamChunk>::Unlink(&c->node);
        if (idle) {
            c->Reset();
            c->refCount.store(0);
            pool.freeChunks.PushFront(&c->node);
        } else {
            pool.pendingChunks.PushFront(&c->node);
        }
    }
}

// Busy and pending chunks are recycled without asking IsIdle, so the caller must make sure that
// the GPU has finished with them.
Result CmdAllocator::Reset() {
    const bool freeAll = device_->GetCoreSettings().cmdAllocatorFreeOnReset;
    {
        // This scope drops the chunk lock before the linear allocator lock is taken, so the two
        // are not nested here.
        ChunkLockGuard guard(this);
        if (freeAll) {
            FreeAllAllocations();
        } else {
            for (ChunkPool& pool : pools_) {
                for (IntrusiveList<CmdStreamChunk>* list : {&pool.busyChunks, &pool.pendingChunks}) {
                    list->ForEach([](ListNode<CmdStreamChunk>* n) {
                        n->data->Reset();
                        n->data->refCount.store(0);
                    });
                    pool.freeChunks.SpliceFront(*list);
                }
            }
        }
    }
    if (linearLock_ != nullptr) {
        linearLock_->lock();
    }
    if (freeAll) {
        DestroyLinearAllocators();
    } else {
        freeLinear_.SpliceFront(usedLinear_);
    }
    if (linearLock_ != nullptr) {
        linearLock_->unlock();
    }
    return Success;
}

// Takes no lock; Reset calls it with the chunk lock held. Chunk nodes live inside the allocation
// blocks, so they are unlinked from the lists before those blocks are freed.
void CmdAllocator::FreeAllAllocations() {
    for (ChunkPool& pool : pools_) {
        for (IntrusiveList<CmdStreamChunk>* list : {&pool.freeChunks, &pool.busyChunks, &pool.pendingChunks}) {
            list->ForEach([](ListNode<CmdStreamChunk>* n) { IntrusiveList<CmdStreamChunk>::Unlink(n); });
        }
        pool.allocations.ForEach([this](ListNode<ChunkAllocation>* n) {
            IntrusiveList<ChunkAllocation>::Unlink(n);
            ReleaseAllocation(n->data);
            Release(device_->GetAllocCallbacks(), n->data);
        });
    }
}

void CmdAllocator::DestroyLinearAllocators() {
    for (IntrusiveList<VirtualLinearAllocator>* list : {&freeLinear_, &usedLinear_}) {
        list->ForEach([this](ListNode<VirtualLinearAllocator>* n) {
            IntrusiveList<VirtualLinearAllocator>::Unlink(n);
            Delete(device_->GetAllocCallbacks(), n->data);
        });
    }
}

// Returns null if creation or Init fails. A failed allocator is deleted before it joins any list,
// so no unlinking is needed.
VirtualLinearAllocator* CmdAllocator::GetLinearAllocator() {
    if (linearLock_ != nullptr) {
        linearLock_->lock();
    }
    VirtualLinearAllocator* allocator = nullptr;
    if (ListNode<VirtualLinearAllocator>* node = freeLinear_.Last()) {
        IntrusiveList<VirtualLinearAllocator>::Unlink(node);
        allocator = node->data;
    } else {
        allocator = New<VirtualLinearAllocator>(device_->GetAllocCallbacks(), AllocInternal, LinearAllocatorSize);
        if (allocator != nullptr && allocator->Init() != Success) {
            Delete(device_->GetAllocCallbacks(), allocator);
            allocator = nullptr;
        }
    }
    if (allocator != nullptr) {
        usedLinear_.PushFront(&allocator->node);
    }
    if (linearLock_ != nullptr) {
        linearLock_->unlock();
    }
    return allocator;
}

// Without reuse this does nothing, and the allocator stays in the used list until Reset or
// destruction.
void CmdAllocator::ReturnLinearAllocator(VirtualLinearAllocator* allocator) {
    if (!ReuseEnabled() || allocator == nullptr) {
        return;
    }
    if (linearLock_ != nullptr) {
        linearLock_->lock();
    }
    IntrusiveList<VirtualLinearAllocator>::Unlink(&allocator->node);
    freeLinear_.PushFront(&allocator->node);
    if (linearLock_ != nullptr) {
        linearLock_->unlock();
    }
}

} // namespace Platform

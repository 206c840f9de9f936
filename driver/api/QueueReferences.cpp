/*
 * Converts an application's memory references into the platform's form and, where the kernel does
 * not learn them from submissions, winds down the residency of a replaced global set.
 * SetGlobalMemReferences fills the half not in force, switches to it, then hands the old half's
 * memories to DeferRemoval. That packs them into batches, each with a fence tied to the newest
 * submission, and RetireBatches later ends their residency from the oldest on. Records circulate
 * between the pending and free lists. The entry points that touch these lists take the queue lock;
 * the helpers that change them expect it held and must not take it again.
 */
#include "api/Queue.h"

#include "api/Device.h"
#include "api/Driver.h"
#include "api/GpuMemory.h"
#include "api/HostCallbacks.h"
#include "api/Messages.h"
#include "core/Device.h"
#include "core/Fence.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace Gr {

namespace {

// The memory capability bit that says the kernel tracks residency from each
// submission's own reference list.
constexpr uint32_t kReferencesTravel = 1u << 3;

// The detected engine whose presents never name presentable memories.
constexpr uint32_t kEngineWithoutPresentableList = 2;

} // namespace

bool Queue::ReferencesTravel() const {
    return (device_->Gpu()->properties.memory.capabilities & kReferencesTravel) != 0;
}

// Fences are not polled here, so a batch whose fence has signalled still counts until
// RetireBatches takes it off the list.
uint32_t Queue::PendingReferenceBatches() const {
    std::lock_guard guard(lock_);
    uint32_t count = 0;
    for (const ReferenceBatch* batch = pendingHead_; batch != nullptr; batch = batch->next) {
        ++count;
    }
    return count;
}

// Entry i lands at `first + i`, so the caller must have checked that `first + count` fits the
// arrays. With a `first` of 3 and a `presentableBase` of 1, entry 0 goes to refs[3] and the first
// presentable memory to presentable[1]. On an error the entries before the bad one are already
// written.
GR_RESULT Queue::ConvertReferences(ReferenceHalf& half, uint32_t first, uint32_t presentableBase, GR_UINT32 count,
                                   const GR_MEMORY_REF* pMemRefs, const char* function) {
    // Starting from the base drops what an earlier conversion listed behind it and keeps the
    // entries in front.
    half.presentableCount = presentableBase;
    const Driver* driver = Driver::Instance();
    const bool listPresentable = driver == nullptr || driver->EngineId() != kEngineWithoutPresentableList;
    for (GR_UINT32 i = 0; i < count; ++i) {
        if (pMemRefs[i].mem == nullptr) {
            GR_REPORT_FOR_DEVICE_AT(device_, handle_, i, 9, "The %s object handle is GR_NULL_HANDLE in %s.",
                                    "pMemRefs[].mem", function);
            return GR_RESULT_ERROR_INVALID_HANDLE;
        }
        if ((pMemRefs[i].flags & ~GR_MEMORY_REF_READ_ONLY) != 0) {
            GR_REPORT_FOR_DEVICE_AT(device_, handle_, i, 41, "Invalid flags (0x%x) are " GR_TEXT_GIVEN " in %s.",
                                    pMemRefs[i].flags, function);
            return GR_RESULT_ERROR_INVALID_FLAGS;
        }
        const GpuMemory* memory = ObjectAs<GpuMemory>(pMemRefs[i].mem);
        half.refs[first + i] = {pMemRefs[i].flags & GR_MEMORY_REF_READ_ONLY, memory->LayeredMemory()};
        half.memories[first + i] = memory->LayeredMemory();
        if (memory->IsPresentable() && listPresentable) {
            // The platform takes 16 at most; the list is never written
            // past them.
            if (half.presentableCount == MaxPresentableMemories) {
                // Entries in front of the base count too: with a base of 3, thirteen more fit and
                // the fourteenth is refused.
                return GR_RESULT_ERROR_INVALID_VALUE;
            }
            half.presentable[half.presentableCount++] = memory->LayeredMemory();
        }
    }
    return GR_RESULT_SUCCESS;
}

// Replaces the whole global set. A count of zero clears it, and `pMemRefs` may then be null.
GR_RESULT Queue::SetGlobalMemReferences(GR_UINT32 memRefCount, const GR_MEMORY_REF* pMemRefs) {
    std::lock_guard guard(lock_);
    if (memRefCount != 0 && pMemRefs == nullptr) {
        return GR_RESULT_ERROR_INVALID_POINTER;
    }
    if (memRefCount > capacity_) {
        return GR_RESULT_ERROR_TOO_MANY_MEMORY_REFERENCES;
    }
    // The new set goes into the other half, so a refused set leaves the
    // one in force whole, and the old memories are still listed while
    // their residency is wound down.
    const uint32_t previous = current_;
    // The index flips between 0 and 1, so the half in force is never the one written here.
    ReferenceHalf& next = halves_[previous ^ 1];
    const GR_RESULT converted = ConvertReferences(next, 0, 0, memRefCount, pMemRefs, "grQueueSetGlobalMemReferences");
    if (converted != GR_RESULT_SUCCESS) {
        return converted;
    }
    const bool explicitResidency = !ReferencesTravel();
    if (explicitResidency && memRefCount != 0) {
        // Not reported: the references are still listed, and the next
        // submission's own residency calls say what the kernel thinks.
        device_->Gpu()->platformDevice->AddGpuMemoryReferences(memRefCount, next.refs, platform_, 1);
    }
    current_ = previous ^ 1;
    // Read before it is overwritten, because the old half's length is stored nowhere else.
    const uint32_t previousCount = globalCount_;
    globalCount_ = memRefCount;
    if (explicitResidency) {
        // Retiring first refills the free list, so DeferRemoval can reuse those records before it
        // allocates new ones.
        RetireBatches();
        if (previousCount != 0) {
            // The pointers are copied into the batches, so the next set may overwrite this half
            // while removals are still pending.
            DeferRemoval(halves_[previous].memories, previousCount);
        }
    }
    return GR_RESULT_SUCCESS;
}

void Queue::ForgetMemory(Platform::IGpuMemory* memory) {
    std::lock_guard guard(lock_);
    for (ReferenceBatch* batch = pendingHead_; batch != nullptr; batch = batch->next) {
        // Closes the gaps in place and drops duplicates too: {A, B, A} without A becomes {B} with
        // a count of 1. A batch emptied this way stays pending until its fence signals.
        batch->count = static_cast<uint32_t>(std::remove(batch->memories, batch->memories + batch->count, memory) -
                                             batch->memories);
    }
}

void Queue::RetireBatches() {
    Platform::IDevice* platform = device_->Gpu()->platformDevice;
    // Batches are queued in submission order, so the first fence that does not report success ends
    // the walk; those behind it are no older.
    while (pendingHead_ != nullptr && pendingHead_->fence->GetStatus() == Platform::Success) {
        ReferenceBatch* batch = pendingHead_;
        const Platform::Result removed = platform->RemoveGpuMemoryReferences(batch->count, batch->memories, platform_);
        pendingHead_ = batch->next;
        if (pendingHead_ == nullptr) {
            // Without this, DeferRemoval would append behind a record that has moved to the free
            // list.
            pendingTail_ = nullptr;
        }
        batch->next = freeBatches_;
        freeBatches_ = batch;
        if (Platform::IsError(removed)) {
            break;
        }
    }
}

void Queue::RemoveNow(Platform::IGpuMemory* const* memories, uint32_t count) {
    device_->Gpu()->platformDevice->RemoveGpuMemoryReferences(count, memories, platform_);
}

// Returns a record in neither list, with no memories and a fence for the caller to tie to a
// submission, or null when storage or the fence cannot be had. A reused record keeps the fence it
// was made with.
Queue::ReferenceBatch* Queue::AcquireBatch() {
    if (freeBatches_ != nullptr) {
        ReferenceBatch* batch = freeBatches_;
        freeBatches_ = batch->next;
        batch->next = nullptr;
        batch->count = 0;
        return batch;
    }
    // The fence lives in the same block, behind the record rounded up to 8 bytes. With 8-byte
    // pointers the record takes 536 bytes, already a multiple of 8, so the fence starts at offset
    // 536.
    const size_t size = (sizeof(ReferenceBatch) + 7) / 8 * 8 + fenceSize_;
    bool fromHost = false;
    void* block = arrays_.Allocate(size, alignof(ReferenceBatch));
    if (block == nullptr) {
        block = HostAlloc(size, alignof(ReferenceBatch), GR_ALLOC_TYPE_INTERNAL);
        // Remembered in the record because only host blocks may go to HostFree; the others belong
        // to `arrays_`.
        fromHost = true;
    }
    if (block == nullptr) {
        return nullptr;
    }
    auto* batch = new (block) ReferenceBatch{nullptr, nullptr, 0, fromHost, {}};
    // Must use the same rounding as `size`, or the fence would run past the block.
    void* placement = static_cast<unsigned char*>(block) + (sizeof(ReferenceBatch) + 7) / 8 * 8;
    const Platform::FenceCreateInfo info{};
    const Platform::Result created = device_->Gpu()->platformDevice->CreateFence(info, placement, &batch->fence);
    if (Platform::IsError(created) || batch->fence == nullptr) {
        // A record from the reserved range is simply not used again.
        if (fromHost) {
            HostFree(block);
        }
        return nullptr;
    }
    return batch;
}

void Queue::DeferRemoval(Platform::IGpuMemory* const* memories, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        ReferenceBatch* batch = AcquireBatch();
        if (batch == nullptr) {
            RemoveNow(memories + done, count - done);
            return;
        }
        // Tied to the newest submission: when that completes, nothing the
        // queue ran before it needs these memories any more.
        if (platform_->AssociateFenceWithLastSubmit(batch->fence) != Platform::Success ||
            batch->fence->GetStatus() == Platform::Success) {
            // Only the part not yet batched is removed here; batches queued earlier in this loop
            // keep waiting for their own fences.
            RemoveNow(memories + done, count - done);
            batch->next = freeBatches_;
            freeBatches_ = batch;
            return;
        }
        // 150 memories, for example, become batches of 64, 64 and 22.
        batch->count = std::min(count - done, ReferenceBatchSize);
        std::memcpy(batch->memories, memories + done, batch->count * sizeof(Platform::IGpuMemory*));
        done += batch->count;
        batch->next = nullptr;
        // Appending at the tail keeps the oldest batch at the head, which RetireBatches relies on.
        if (pendingTail_ != nullptr) {
            pendingTail_->next = batch;
        } else {
            pendingHead_ = batch;
        }
        pendingTail_ = batch;
    }
}

// Makes no residency calls. The fence sits inside the record's block, so it is destroyed before
// the block is freed, and `next` is read before either.
void Queue::FreeBatches(ReferenceBatch* list) {
    while (list != nullptr) {
        ReferenceBatch* next = list->next;
        list->fence->Destroy();
        if (list->fromHost) {
            HostFree(list);
        }
        list = next;
    }
}

} // namespace Gr

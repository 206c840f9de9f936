// Object migration: the objects are bound to their new memory, their bytes
// copied there on the queue, and the copies' command buffers kept in sets
// that come back once their fence has signalled.
#include "api/CmdBuffer.h"
#include "api/Device.h"
#include "api/Dispatch.h"
#include "api/GpuMemory.h"
#include "api/HostCallbacks.h"
#include "api/PhysicalGpu.h"
#include "api/Queue.h"
#include "api/ResultCodes.h"
#include "api/Sync.h"
#include "api/TempArray.h"
#include "core/HashMap.h"

#include <mutex>
#include <new>

namespace Gr {

namespace {

// Copies are recorded to be submitted once.
constexpr GR_FLAGS kOneTimeSubmit = 4;
// References of one migration kept on the stack.
constexpr size_t kInlineReferences = 32;

// The distinct memories of a migration as references: each source read
// only, each destination writable (also when it is a source too).
class MigrationReferences {
public:
    // Two buckets a migration (rounded up to a power of two), never wrapping
    // 32 bits: a count that large cannot have its buckets anyway.
    explicit MigrationReferences(uint32_t migrations)
        : seen_(&PlatformAdapterCallbacks(), migrations > (1u << 30) ? (1u << 31) : 2 * migrations),
          refs_(2 * size_t{migrations}) {}

    GR_RESULT Init(uint32_t migrations) {
        if (!refs_.Holds(2 * size_t{migrations}) || Platform::IsError(seen_.AllocateBuckets())) {
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
        return GR_RESULT_SUCCESS;
    }
    GR_RESULT Add(GR_GPU_MEMORY memory, bool writable) {
        bool existed = false;
        uint8_t* value = nullptr;
        if (Platform::IsError(seen_.FindOrInsert(reinterpret_cast<uintptr_t>(memory), &existed, &value))) {
            return GR_RESULT_ERROR_OUT_OF_MEMORY;
        }
        if (existed) {
            if (writable) {
                refs_[Platform::LoadValue(value)].flags &= ~GR_MEMORY_REF_READ_ONLY;
            }
            return GR_RESULT_SUCCESS;
        }
        Platform::StoreValue(value, count_);
        refs_[count_++] = {memory, writable ? GR_FLAGS{0} : GR_FLAGS{GR_MEMORY_REF_READ_ONLY}};
        return GR_RESULT_SUCCESS;
    }
    uint32_t Count() const { return count_; }
    const GR_MEMORY_REF* Data() { return refs_.Data(); }

private:
    Platform::AddressMap seen_;
    TempArray<GR_MEMORY_REF, kInlineReferences> refs_;
    uint32_t count_ = 0;
};

} // namespace

GR_RESULT Queue::MigrateObjects(uint32_t count, const Migration* migrations, Fence* fence) {
    if (!device_->Gpu()->HasExtension(Extension::ObjectMigration)) {
        return GR_RESULT_ERROR_INVALID_EXTENSION;
    }
    MigrationReferences references(count);
    GR_RESULT result = references.Init(count);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    // Only objects whose memory the driver may move take the new binding;
    // the first that refuses ends the migration (those bound before it stay
    // bound to their new memory).
    for (uint32_t i = 0; i < count; ++i) {
        Object* target = ObjectOf(migrations[i].newMemory);
        if (target->GetType() != GR_OBJECT_TYPE_GPU_MEMORY) {
            return GR_RESULT_ERROR_INVALID_OBJECT_TYPE;
        }
        result = migrations[i].object->RebindMemory(target, migrations[i].newOffset, migrations[i].newMemory);
        if (result != GR_RESULT_SUCCESS) {
            return result;
        }
    }
    for (uint32_t i = 0; i < count && result == GR_RESULT_SUCCESS; ++i) {
        if (migrations[i].currentMemory != nullptr) {
            result = references.Add(migrations[i].currentMemory, false);
        }
        if (result == GR_RESULT_SUCCESS) {
            result = references.Add(migrations[i].newMemory, true);
        }
    }
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    if (capacity_ - globalCount_ < references.Count()) {
        return GR_RESULT_ERROR_TOO_MANY_MEMORY_REFERENCES;
    }
    MigrationSet* set = nullptr;
    result = AcquireMigrationSet(&set);
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    result = SubmitMigration(set, count, migrations, references.Count(), references.Data(), fence);
    if (result != GR_RESULT_SUCCESS) {
        DestroyMigrationSet(set);
        return result;
    }
    set->next = migrationsInFlight_;
    migrationsInFlight_ = set;
    return GR_RESULT_SUCCESS;
}

GR_RESULT Queue::SubmitMigration(MigrationSet* set, uint32_t count, const Migration* migrations, uint32_t refCount,
                                 const GR_MEMORY_REF* refs, Fence* fence) {
    CmdBuffer* copies = ObjectAs<CmdBuffer>(set->copies);
    GR_RESULT result = copies->Reset();
    if (result == GR_RESULT_SUCCESS) {
        result = copies->Begin(kOneTimeSubmit);
    }
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // An object that was bound nowhere has nothing to copy.
        if (migrations[i].currentMemory == nullptr || migrations[i].size == 0) {
            continue;
        }
        const Platform::MemoryCopyRegion region{migrations[i].currentOffset, migrations[i].newOffset,
                                                migrations[i].size};
        copies->CopyMemory(*ObjectAs<GpuMemory>(migrations[i].currentMemory)->LayeredMemory(),
                           *ObjectAs<GpuMemory>(migrations[i].newMemory)->LayeredMemory(), 1, &region);
    }
    result = copies->End();
    if (result != GR_RESULT_SUCCESS) {
        return result;
    }
    result = Submit(1, &set->copies, refCount, refs, fence != nullptr ? fence->GetHandle() : set->fence);
    if (result != GR_RESULT_SUCCESS || fence == nullptr) {
        return result;
    }
    // The caller's fence is the caller's: the set waits on its own, behind
    // the copies.
    if (set->tracker == nullptr) {
        result = MakeMigrationCmdBuffer(&set->tracker);
    }
    CmdBuffer* tracker = set->tracker != nullptr ? ObjectAs<CmdBuffer>(set->tracker) : nullptr;
    if (result == GR_RESULT_SUCCESS) {
        result = tracker->Reset();
    }
    if (result == GR_RESULT_SUCCESS) {
        result = tracker->Begin(kOneTimeSubmit);
    }
    if (result == GR_RESULT_SUCCESS) {
        result = tracker->End();
    }
    if (result == GR_RESULT_SUCCESS) {
        result = Submit(1, &set->tracker, 0, nullptr, set->fence);
    }
    return result;
}

GR_RESULT Queue::MakeMigrationCmdBuffer(GR_CMD_BUFFER* cmdBuffer) const {
    const GR_CMD_BUFFER_CREATE_INFO info{queueType_, 0};
    return CreateCommandBufferEntry(device_->GetHandle(), &info, cmdBuffer);
}

GR_RESULT Queue::AcquireMigrationSet(MigrationSet** set) {
    if (freeMigrationSets_ == nullptr) {
        RecycleMigrationSets();
    }
    if (freeMigrationSets_ != nullptr) {
        *set = freeMigrationSets_;
        freeMigrationSets_ = freeMigrationSets_->next;
        (*set)->next = nullptr;
        return GR_RESULT_SUCCESS;
    }
    void* block = HostAlloc(sizeof(MigrationSet), alignof(MigrationSet), GR_ALLOC_TYPE_INTERNAL);
    if (block == nullptr) {
        return GR_RESULT_ERROR_OUT_OF_MEMORY;
    }
    auto* made = new (block) MigrationSet();
    GR_RESULT result = MakeMigrationCmdBuffer(&made->copies);
    if (result == GR_RESULT_SUCCESS) {
        const GR_FLAGS none = 0;
        result = CreateFenceEntry(device_->GetHandle(), &none, &made->fence);
    }
    if (result != GR_RESULT_SUCCESS) {
        DestroyMigrationSet(made);
        return result;
    }
    *set = made;
    return GR_RESULT_SUCCESS;
}

void Queue::RecycleMigrationSets() {
    MigrationSet** link = &migrationsInFlight_;
    while (*link != nullptr) {
        Fence* fence = ObjectAs<Fence>((*link)->fence);
        if (fence->PlatformStatus() != Platform::NotReady) {
            break;
        }
        link = &(*link)->next;
    }
    // The first finished set and every older one are free: the queue ran
    // them in order.
    MigrationSet* done = *link;
    *link = nullptr;
    while (done != nullptr) {
        MigrationSet* next = done->next;
        done->next = freeMigrationSets_;
        freeMigrationSets_ = done;
        done = next;
    }
}

void Queue::DestroyMigrationSet(MigrationSet* set) {
    for (GR_OBJECT handle : {set->copies, set->tracker, set->fence}) {
        if (handle != nullptr) {
            (void)GenericDestroy(handle);
        }
    }
    set->~MigrationSet();
    HostFree(set);
}

void Queue::DestroyMigrationSets(MigrationSet* list) {
    while (list != nullptr) {
        MigrationSet* next = list->next;
        DestroyMigrationSet(list);
        list = next;
    }
}

} // namespace Gr

/*
 * Serves address requests from a main heap or from sections, which are ranges cut from the main
 * heap with a heap of their own. A request takes the owner's lock, obtains a range, makes sure the
 * page-table directory has a block for each span it touches, and gives the range back if a later
 * step fails. Freeing goes through batches that route each entry to the heap holding it. Records
 * come from the global hook, while the directory's arrays and table blocks come from the owner's
 * callbacks. Create and Destroy frame the manager's life, and Destroy also cleans up a half-built
 * one.
 */
#include "wddm/VaRangeManager.h"

#include <cstring>
#include <new>

namespace Wddm {

namespace {

uint64_t AlignDown(uint64_t v, uint64_t a) { return v / a * a; }
uint64_t AlignUp(uint64_t v, uint64_t a) { return (v + a - 1) / a * a; }
bool IsPowerOfTwo(uint64_t v) { return v != 0 && (v & (v - 1)) == 0; }

// T needs a constructor that takes userData first and must keep it in a userData member, since
// DeleteRecord reads it from there to reach the hook.
template <typename T, typename... Args> T* CreateRecord(void* userData, Args&&... args) {
    void* memory = GetVaAllocHooks().alloc(userData, sizeof(T));
    return memory == nullptr ? nullptr : new (memory) T(userData, static_cast<Args&&>(args)...);
}

template <typename T> void DeleteRecord(T* record) {
    void* user = record->userData;
    record->~T();
    GetVaAllocHooks().free(user, record);
}

} // namespace

// Allocate puts this record in the result and keeps no pointer to it, so Destroy does not delete
// it; that falls to the holder of the result.
void VaNodeMask::Delete(VaNodeMask* record) { DeleteRecord(record); }
void VaSection::Delete(VaSection* section) { DeleteRecord(section); }
void VaReservation::Delete(VaReservation* reservation) { DeleteRecord(reservation); }

// The count is copied bytewise, so the header needs no particular alignment.
uint32_t VaFreeBatch::Count() const {
    uint32_t count;
    std::memcpy(&count, header_, sizeof(count));
    return count;
}

void VaFreeBatch::SetCount(uint32_t count) { std::memcpy(header_, &count, sizeof(count)); }

// Entries lie back to back after the header, entry i at HeaderSize + EntrySize * i. The index is
// not compared with Count; the caller keeps it in range.
VaFreeBatchEntry VaFreeBatch::Entry(uint32_t index) const {
    VaFreeBatchEntry entry;
    std::memcpy(&entry, reinterpret_cast<const unsigned char*>(this) + HeaderSize + EntrySize * index, EntrySize);
    return entry;
}

void VaFreeBatch::SetEntry(uint32_t index, const VaFreeBatchEntry& entry) {
    std::memcpy(reinterpret_cast<unsigned char*>(this) + HeaderSize + EntrySize * index, &entry, EntrySize);
}

// ---- Page-table directory ----

VaResult VaPageTableDirectory::Init(VaRangeManager* owner) {
    owner_ = owner;
    // Each 8 bytes of a table block stand for 4096 bytes of address space, so a 4096 byte block
    // spans 512 * 4096 = 0x200000. A block under 8 bytes gives a zero span, refused below before
    // it can be a divisor.
    spanSize_ = static_cast<uint64_t>(owner->tableBlockSize_ / 8) * 4096;
    if (spanSize_ == 0) {
        return VaBadRange;
    }
    base_ = AlignDown(owner->start_, spanSize_);
    // Spans count from base_, with one more for a partly used last span. With span 0x200000, start
    // 0x300000 and end 0x9FFFFF, base_ is 0x200000 and the count is 3 + 1 = 4.
    spanCount_ = (owner->end_ - base_) / spanSize_ + ((owner->end_ % spanSize_) != 0 ? 1 : 0);
    uint64_t slots = spanCount_ == 0 ? 1 : AlignUp(spanCount_, LeafEntries) / LeafEntries;
    // The cap limits only the first array; SetEntry widens it when a higher slot is needed.
    slotCount_ = static_cast<uint32_t>(slots > MaxInitialSlots ? MaxInitialSlots : slots);
    const size_t bytes = sizeof(Leaf*) * slotCount_;
    slots_ = static_cast<Leaf**>(owner->callbacks_.allocate(owner->userData_, bytes));
    if (slots_ == nullptr) {
        slotCount_ = 0;
        return VaOutOfRecords;
    }
    // Zero carries meaning here: a null slot has no leaf yet, and a zero handle has no table
    // block.
    std::memset(slots_, 0, bytes);
    return VaSuccess;
}

// Answers 0 for an index outside the spans as well as for one without a block, so callers need no
// check of their own.
uint64_t VaPageTableDirectory::Entry(uint64_t index) const {
    const uint64_t slot = index / LeafEntries;
    if (index >= spanCount_ || slot >= slotCount_ || slots_[slot] == nullptr) {
        return 0;
    }
    return slots_[slot]->handles[index % LeafEntries];
}

// Overwrites a handle already stored at index without freeing it, which is why EnsureRange calls
// this only where Entry gives 0.
VaResult VaPageTableDirectory::SetEntry(uint64_t index, uint64_t handle) {
    if (index >= spanCount_) {
        return VaInitFailed;
    }
    const auto& cb = owner_->callbacks_;
    const uint64_t slot = index / LeafEntries;
    if (slot >= slotCount_) {
        // Doubles, or jumps straight to the needed slot: from 4 slots, slot 5 gives 8, while slot
        // 20 gives 21.
        uint64_t grown = static_cast<uint64_t>(slotCount_) * 2;
        if (grown <= slot) {
            grown = slot + 1;
        }
        const size_t bytes = sizeof(Leaf*) * grown;
        auto* wider = static_cast<Leaf**>(cb.allocate(owner_->userData_, bytes));
        if (wider == nullptr) {
            return VaOutOfRecords;
        }
        // The old array is released only after its copy, so a failed allocation above leaves the
        // directory as it was.
        std::memset(wider, 0, bytes);
        if (slots_ != nullptr) {
            std::memcpy(wider, slots_, sizeof(Leaf*) * slotCount_);
            cb.free(owner_->userData_, slots_);
        }
        slots_ = wider;
        slotCount_ = static_cast<uint32_t>(grown);
    }
    Leaf*& leaf = slots_[slot];
    if (leaf == nullptr) {
        leaf = static_cast<Leaf*>(cb.allocate(owner_->userData_, sizeof(Leaf)));
        if (leaf == nullptr) {
            return VaOutOfRecords;
        }
        std::memset(leaf, 0, sizeof(Leaf));
    }
    leaf->handles[index % LeafEntries] = handle;
    ++leaf->refCount;
    return VaSuccess;
}

// Treats end as exclusive. With base_ and span both 0x200000, the range 0x3FF000 to 0x401000 gives
// first 0 and last 1, so two spans need a block. Blocks stay in the directory when ranges are
// freed, and a later call finds and reuses them.
VaResult VaPageTableDirectory::EnsureRange(uint64_t start, uint64_t end) {
    if (start >= end) {
        return VaSuccess;
    }
    const auto& cb = owner_->callbacks_;
    const uint64_t first = (start - base_) / spanSize_;
    const uint64_t last = (end - base_ - 1) / spanSize_;
    for (uint64_t index = first; index <= last; ++index) {
        if (Entry(index) != 0) {
            continue;
        }
        // A missing callback counts as a failed allocation.
        const uint64_t handle =
            cb.allocateTableBlock == nullptr ? 0 : cb.allocateTableBlock(owner_->userData_, base_ + index * spanSize_);
        if (handle == 0) {
            return VaNoPageTableBlock;
        }
        const VaResult r = SetEntry(index, handle);
        if (r != VaSuccess) {
            return r;
        }
    }
    return VaSuccess;
}

// Reaches the callbacks through owner_, so it has to run while the manager is still alive. Handles
// go back before the leaf that lists them, and leaves before the slot array.
void VaPageTableDirectory::Release() {
    if (slots_ == nullptr) {
        return;
    }
    const auto& cb = owner_->callbacks_;
    for (uint32_t s = 0; s < slotCount_; ++s) {
        Leaf* leaf = slots_[s];
        if (leaf == nullptr) {
            continue;
        }
        for (uint64_t handle : leaf->handles) {
            if (handle != 0 && cb.freeTableBlock != nullptr) {
                cb.freeTableBlock(owner_->userData_, handle);
            }
        }
        cb.free(owner_->userData_, leaf);
    }
    cb.free(owner_->userData_, slots_);
    slots_ = nullptr;
    slotCount_ = 0;
}

// ---- Manager ----

template <typename T> void VaRangeManager::List<T>::Append(T* item) {
    item->prev = tail;
    item->next = nullptr;
    (tail != nullptr ? tail->next : head) = item;
    tail = item;
    ++count;
}

// The item must be in this list: with both links null it is taken for the sole member, and head
// and tail become null. Its links are cleared, so a walk must fetch next beforehand.
template <typename T> void VaRangeManager::List<T>::Remove(T* item) {
    (item->prev != nullptr ? item->prev->next : head) = item->next;
    (item->next != nullptr ? item->next->prev : tail) = item->prev;
    item->next = item->prev = nullptr;
    if (count > 0) {
        --count;
    }
}

VaRangeManager::VaRangeManager(void* userData, const VaRangeManagerCreateInfo& info)
    : userData_(userData), version_(info.version), callbacks_(info), start_(info.start), end_(info.end),
      tableBlockSize_(info.tableBlockSize), coarseGranularity_(info.coarseGranularity), lockObject_(info.lockObject),
      flags_(info.flags), batchParameter_(info.batchParameter), mainHeap_(userData) {
    // Counts of 0 and 1 leave nodeCount_ at its initial value.
    if (info.nodeCount > 1) {
        nodeCount_ = info.nodeCount;
    }
}

// The upper 16 bits of version must be 1, so 0x00010003 passes. Later steps are skipped once one
// fails, and Destroy then undoes what was built.
VaRangeManager* VaRangeManager::Create(void* userData, const VaRangeManagerCreateInfo& info) {
    if ((info.version >> 16) != 1 || info.tableBlockSize == 0 || info.coarseGranularity == 0 || info.end == 0 ||
        info.start >= info.end || info.allocate == nullptr || info.free == nullptr) {
        return nullptr;
    }
    void* memory = GetVaAllocHooks().alloc(userData, sizeof(VaRangeManager));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* manager = new (memory) VaRangeManager(userData, info);
    // Here end is the last address of the range, hence the + 1.
    bool ok = manager->mainHeap_.Init(info.start, info.end - info.start + 1) == VaSuccess;
    ok = ok && !((info.flags & VaManagerFreeBatch) != 0 && info.batchParameter > 1);
    ok = ok && manager->directory_.Init(manager) == VaSuccess;
    if (!ok) {
        manager->Destroy();
        return nullptr;
    }
    return manager;
}

// Emptying the section's heap first keeps its Base and Size readable, and these return the whole
// range to the main heap. Runs under the caller's lock and does not look for live allocations;
// DestroySection does that.
void VaRangeManager::DeleteSection(VaSection* section) {
    section->heap.ReleaseAll();
    mainHeap_.Free(section->heap.Base(), section->heap.Size());
    sections_.Remove(section);
    VaSection::Delete(section);
    if (sectionCount_ > 0) {
        --sectionCount_;
    }
}

// Reserved ranges are not freed singly because the main heap is released whole. Sections go before
// it, as deleting one frees into it, and the directory goes before the destructor. The lock is not
// taken, and the pointer is dead on return.
void VaRangeManager::Destroy() {
    for (VaReservation* r = reservations_.head; r != nullptr;) {
        VaReservation* next = r->next;
        VaReservation::Delete(r);
        r = next;
    }
    reservations_ = {};
    while (sections_.head != nullptr) {
        DeleteSection(sections_.head);
    }
    mainHeap_.ReleaseAll();
    directory_.Release();
    void* user = userData_;
    this->~VaRangeManager();
    GetVaAllocHooks().free(user, this);
}

// Without a lock object or callback the manager runs unlocked and this succeeds. Otherwise the
// callback answers 0 when the lock is held.
bool VaRangeManager::Lock() {
    if (lockObject_ == nullptr || callbacks_.lock == nullptr) {
        return true;
    }
    VaLockArgs args{lockObject_, 1};
    return callbacks_.lock(userData_, &args) == 0;
}

void VaRangeManager::Unlock() {
    if (lockObject_ != nullptr && callbacks_.unlock != nullptr) {
        callbacks_.unlock(userData_, lockObject_);
    }
}

// Asked anew for each request; without the callback, page tables are set up.
bool VaRangeManager::SkipPageTables() const {
    return callbacks_.skipPageTables != nullptr && callbacks_.skipPageTables() != 0;
}

void VaRangeManager::ReturnRange(VaRangeHeap& heap, const VaRange& range) { heap.Free(range.address, range.size); }

VaResult VaRangeManager::Allocate(const VaAllocRequest& request, VaAllocResult* result) {
    if (request.size == 0 || result == nullptr) {
        return VaBadRange;
    }
    if (!Lock()) {
        return VaLockRefused;
    }
    // The work sits in its own method so that its many early returns all pass through the one
    // Unlock.
    const VaResult r = AllocateLocked(request, result);
    Unlock();
    return r;
}

VaResult VaRangeManager::AllocateLocked(const VaAllocRequest& request, VaAllocResult* result) {
    uint32_t mask = request.nodeMask;
    if (nodeCount_ > 1) {
        if (mask == 0) {
            // No mask means all nodes: 4 nodes give (1 << 4) - 1 = 0xF. With a single node the
            // mask stays 0 and no record is made.
            mask = (1u << nodeCount_) - 1;
        }
    } else {
        mask = 0;
    }
    // Cleared up front so that a failing request leaves no stale pointer in the result.
    result->nodeMask = nullptr;
    const bool coarse = (request.flags & VaAllocCoarse) != 0;
    VaRangeHeap& heap = request.section != nullptr ? request.section->heap : mainHeap_;
    VaRange range{};
    VaResult r;
    uint64_t size = request.size;
    // Address 0 means anywhere. A fixed request is rounded here only when coarse, since AllocateAt
    // rounds to pages itself.
    if (request.fixedAddress != 0) {
        if (coarse && request.fixedAddress % coarseGranularity_ != 0) {
            r = VaCoarseMisaligned;
        } else {
            if (coarse) {
                size = AlignUp(size, coarseGranularity_);
            }
            r = heap.AllocateAt(request.fixedAddress, size, (request.flags & VaAllocLowerBound) != 0, &range);
        }
    } else if (!IsPowerOfTwo(request.alignment)) {
        r = VaBadRange;
    } else {
        const uint64_t granule = coarse ? coarseGranularity_ : 4096;
        // AllocateFirstFit does not round, so both values are raised to the granule: size 0x1800
        // becomes 0x2000 and alignment 0x100 becomes 0x1000 for an ordinary request.
        r = heap.AllocateFirstFit(AlignUp(size, granule), AlignUp(request.alignment, granule), &range);
    }
    if (r != VaSuccess) {
        result->address = result->size = 0;
        // A coarse request reports each failure but misalignment as a failed search, a bad
        // alignment value included.
        return coarse && r != VaCoarseMisaligned ? VaCoarseSearchFailed : r;
    }
    if (!SkipPageTables()) {
        r = directory_.EnsureRange(range.address, range.address + range.size);
        if (r != VaSuccess) {
            // Only the address range is undone; table blocks already stored remain for later
            // requests.
            ReturnRange(heap, range);
            result->address = result->size = 0;
            return r;
        }
    }
    if (mask != 0) {
        VaNodeMask* record = CreateRecord<VaNodeMask>(userData_, mask);
        if (record == nullptr) {
            ReturnRange(heap, range);
            result->address = result->size = 0;
            return VaOutOfRecords;
        }
        result->nodeMask = record;
    }
    result->address = range.address;
    result->size = range.size;
    return VaSuccess;
}

VaResult VaRangeManager::ReserveFixedRange(const VaRange& range) {
    if (!Lock()) {
        return VaLockRefused;
    }
    VaResult r = VaSuccess;
    VaRange got{};
    // Subtracting from end_ avoids a sum that could wrap. With end_ 0x1FFFF and address 0x1F000,
    // size 0x1000 passes since 0xFFF <= 0xFFF, and 0x1001 fails. Size is tested first because 0 -
    // 1 would wrap.
    const bool inside =
        range.size != 0 && range.address >= start_ && range.address <= end_ && range.size - 1 <= end_ - range.address;
    VaReservation* record = nullptr;
    if (!inside) {
        // Each condition below performs one step, and its branch undoes the steps before it. The
        // empty branch has nothing to undo and leaves the heap's answer in r.
        r = VaBadRange;
    } else if ((r = mainHeap_.AllocateAt(range.address, range.size, false, &got)) != VaSuccess) {
    } else if ((record = CreateRecord<VaReservation>(userData_)) == nullptr) {
        ReturnRange(mainHeap_, got);
        r = VaOutOfRecords;
    } else if (!SkipPageTables() && (r = directory_.EnsureRange(got.address, got.address + got.size)) != VaSuccess) {
        ReturnRange(mainHeap_, got);
        VaReservation::Delete(record);
    } else {
        // Both forms are kept because the heap may have widened the request to whole pages.
        record->requested = range;
        record->allocated = got;
        reservations_.Append(record);
        ++reservationCount_;
    }
    Unlock();
    return r;
}

// Any failure, a refused lock included, comes back as null without a reason.
VaSection* VaRangeManager::CreateSection(uint64_t size, uint64_t tag64, uint32_t tag32, uint64_t base) {
    if (size == 0) {
        return nullptr;
    }
    if (!Lock()) {
        return nullptr;
    }
    size = AlignUp(size, coarseGranularity_);
    VaSection* section = CreateRecord<VaSection>(userData_, this);
    VaRange range{};
    bool ok = section != nullptr;
    if (ok) {
        section->tag64 = tag64;
        section->tag32 = tag32;
        if (base == 0) {
            ok = mainHeap_.AllocateFirstFit(size, coarseGranularity_, &range) == VaSuccess;
        } else {
            // A given base is widened to coarse steps: with granularity 0x10000, base 0x18000 and
            // size 0x10000 take 0x10000 to 0x30000. The end > start test turns down a sum that
            // wrapped.
            const uint64_t start = AlignDown(base, coarseGranularity_);
            const uint64_t end = AlignUp(base + size, coarseGranularity_);
            ok = end > start && mainHeap_.AllocateAt(start, end - start, false, &range) == VaSuccess;
        }
    }
    // The section's heap covers exactly the range taken, which the main heap counts as one
    // allocation.
    if (ok && section->heap.Init(range.address, range.size) != VaSuccess) {
        ReturnRange(mainHeap_, range);
        ok = false;
    }
    if (ok) {
        sections_.Append(section);
        ++sectionCount_;
    } else if (section != nullptr) {
        VaSection::Delete(section);
        section = nullptr;
    }
    Unlock();
    return section;
}

VaResult VaRangeManager::DestroySection(VaSection* section) {
    if (!Lock()) {
        return VaLockRefused;
    }
    VaResult r = VaSuccess;
    if (section == nullptr) {
        r = VaBadRange;
    } else if (section->heap.AllocationCount() != 0) {
        r = VaSectionBusy;
    } else {
        DeleteSection(section);
    }
    Unlock();
    return r;
}

// A bad entry does not stop the batch: the rest are still freed, and the result is VaBadRange if
// any failed. Once the entries are processed the count is set to 0, so the batch can be filled
// again; a refusal before that leaves the count alone.
VaResult VaRangeManager::FreeBatch(VaFreeBatch* batch) {
    if (nodeCount_ > 1 || batch == nullptr) {
        return VaBadRange;
    }
    if (!Lock()) {
        return VaLockRefused;
    }
    VaResult r = VaSuccess;
    if ((flags_ & VaManagerFreeBatch) == 0) {
        r = VaBadRange;
    } else {
        const uint32_t count = batch->Count();
        for (uint32_t i = 0; i < count; ++i) {
            const VaFreeBatchEntry e = batch->Entry(i);
            VaRangeHeap* heap = &mainHeap_;
            // The main heap sees a section's range as allocated, so an entry has to be matched to
            // its section first, or the addresses would become free in the wrong heap. A zero size
            // skips the search and is refused by Free.
            if (e.owner == 0 && e.size != 0) {
                const uint64_t last = e.address + e.size - 1;
                for (VaSection* s = sections_.head; s != nullptr; s = s->next) {
                    const uint64_t base = s->heap.Base();
                    const uint64_t sectionLast = base + s->heap.Size() - 1;
                    // The whole entry must lie inside. For a section at 0x100000 of 0x20000 bytes,
                    // 0x11F000 with size 0x1000 ends on 0x11FFFF and matches. The last test drops
                    // entries whose end wrapped.
                    if (e.address >= base && last <= sectionLast && last >= e.address) {
                        heap = &s->heap;
                        break;
                    }
                }
            }
            if (heap->Free(e.address, e.size) != VaSuccess) {
                r = VaBadRange;
            }
        }
        batch->SetCount(0);
    }
    Unlock();
    return r;
}

} // namespace Wddm

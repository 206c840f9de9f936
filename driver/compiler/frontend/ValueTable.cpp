/*
 * Finds earlier records by key hash, with scopes that can be undone. Enter puts a record at the
 * head of its hash's chain and logs it; PopScope walks the log backwards and restores the previous
 * heads. Init must come before entering, looking up or opening a scope. A shared hash does not
 * prove equal keys, so the caller still has to compare.
 */
#include "ValueTable.h"

#include "ILCombineContext.h"
#include "support/Arena.h"

namespace sc {

namespace {

// Slots are picked from the low bits alone, so the high half is folded into them first.
uint32_t Spread(uint64_t hash) {
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDull;
    hash ^= hash >> 33;
    return static_cast<uint32_t>(hash);
}

} // namespace

void ValueTable::Init(Arena* arena, uint32_t slots) {
    arena_ = arena;
    // The capacity stays a power of two because SlotOf masks with capacity minus one; a request
    // for 100 slots gives 128.
    capacity_ = 16;
    while (capacity_ < slots) capacity_ *= 2;
    hashes_ = static_cast<uint64_t*>(arena->AllocZeroed(capacity_, sizeof(uint64_t)));
    heads_ = static_cast<ILCombineContext**>(arena->AllocZeroed(capacity_, sizeof(ILCombineContext*)));
    used_ = static_cast<uint8_t*>(arena->AllocZeroed(capacity_, 1));
    count_ = 0;
    entered_ = arena->New<ArenaVector<ILCombineContext*>>(arena);
    scopes_ = arena->New<ArenaVector<uint32_t>>(arena);
}

uint32_t ValueTable::SlotOf(uint64_t hash) const {
    const uint32_t mask = capacity_ - 1;
    // Ends at the hash's own slot or at the first unused one. Enter keeps at least half the slots
    // unused, so the probe cannot circle forever.
    uint32_t slot = Spread(hash) & mask;
    while (used_[slot] && hashes_[slot] != hash) slot = (slot + 1) & mask;
    return slot;
}

void ValueTable::Grow() {
    const uint32_t oldCapacity = capacity_;
    uint64_t* oldHashes = hashes_;
    ILCombineContext** oldHeads = heads_;
    const uint8_t* oldUsed = used_;
    capacity_ *= 2;
    hashes_ = static_cast<uint64_t*>(arena_->AllocZeroed(capacity_, sizeof(uint64_t)));
    heads_ = static_cast<ILCombineContext**>(arena_->AllocZeroed(capacity_, sizeof(ILCombineContext*)));
    used_ = static_cast<uint8_t*>(arena_->AllocZeroed(capacity_, 1));
    for (uint32_t i = 0; i < oldCapacity; ++i) {
        if (!oldUsed[i]) continue;
        // Only the slots move: chains hang off the records themselves, and hashes with a null head
        // are carried over too.
        const uint32_t slot = SlotOf(oldHashes[i]);
        used_[slot] = 1;
        hashes_[slot] = oldHashes[i];
        heads_[slot] = oldHeads[i];
    }
}

void ValueTable::PushScope() { scopes_->PushBack(entered_->Size()); }

void ValueTable::PopScope() {
    if (scopes_->Empty()) return;
    const uint32_t start = scopes_->PopBack();
    while (entered_->Size() > start) {
        ILCombineContext* record = entered_->PopBack();
        // Newest first matters: if A and then B share a hash, removing B brings back A, and
        // removing A brings back what preceded it. The slot is looked up afresh because Grow may
        // have moved it since.
        heads_[SlotOf(record->keyHash_)] = record->sameHash_;
    }
}

void ValueTable::Enter(ILCombineContext* record) {
    if (!record->keyed_) return;
    uint32_t slot = SlotOf(record->keyHash_);
    if (!used_[slot]) {
        // With 16 slots the ninth distinct hash doubles the table, since 9 * 2 exceeds 16. The
        // slot found earlier belongs to the old arrays and must be computed again.
        if ((count_ + 1) * 2 > capacity_) {
            Grow();
            slot = SlotOf(record->keyHash_);
        }
        used_[slot] = 1;
        hashes_[slot] = record->keyHash_;
        ++count_;
    }
    record->sameHash_ = heads_[slot];
    heads_[slot] = record;
    entered_->PushBack(record);
}

ILCombineContext* ValueTable::Newest(uint64_t hash) const {
    const uint32_t slot = SlotOf(hash);
    return used_[slot] ? heads_[slot] : nullptr;
}

} // namespace sc

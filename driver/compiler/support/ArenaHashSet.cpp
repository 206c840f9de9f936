/*
 * Stores opaque element pointers in a power-of-two table of buckets, where hash and compare
 * functions from the caller decide slot and equality. Buckets are created on first insertion and
 * scanned from the back, so of several equal elements the latest is found and removed first. The
 * table doubles as it fills, through static helpers that ArenaHashMap uses as well.
 */
#include "ArenaHashSet.h"

namespace sc {

// SlotOf masks with the count minus one, so the count is rounded up to a power of two: 5 gives 8,
// and 0 stays 0.
void ArenaHashSet::InitTable(Arena* arena, uint32_t requested, uint32_t& bucketCount, Bucket**& buckets) {
    uint32_t count = requested ? 1 : 0;
    while (count && count < requested) count *= 2;
    bucketCount = count;
    buckets = static_cast<Bucket**>(arena->AllocZeroed(count, sizeof(Bucket*)));
}

void ArenaHashSet::Init(Arena* arena, CompareFn compare, HashFn hash, uint32_t requested) {
    compare_ = compare;
    hash_ = hash;
    arena_ = arena;
    count_ = 0;
    InitTable(arena, requested, bucketCount_, buckets_);
}

void* ArenaHashSet::Find(const void* key) const {
    Bucket* bucket = buckets_[SlotOf(key)];
    if (!bucket) return nullptr;
    for (uint32_t i = bucket->Size(); i-- > 0;) {
        void* element = bucket->At(i);
        if (compare_(element, key) == 0) return element;
    }
    return nullptr;
}

ArenaHashSet::Bucket* ArenaHashSet::EnsureBucket(uint32_t index) {
    if (!buckets_[index]) buckets_[index] = arena_->New<Bucket>(arena_);
    return buckets_[index];
}

void ArenaHashSet::Insert(void* element) {
    Bucket* bucket = EnsureBucket(SlotOf(element));
    bucket->PushBack(element);
    if (bucketCount_ * 4 < count_ || bucket->Size() > bucketCount_) Rehash();
    ++count_;
}

void ArenaHashSet::Remove(const void* key) {
    Bucket* bucket = buckets_[SlotOf(key)];
    if (!bucket) return;
    for (uint32_t i = bucket->Size(); i-- > 0;) {
        if (compare_(bucket->At(i), key) == 0) {
            bucket->RemoveAt(i);
            // RemoveAt has already lowered the size, so this index is the vacated slot.
            bucket->Data()[bucket->Size()] = nullptr;
            --count_;
            return;
        }
    }
}

// Doubling adds one bit to the mask, so elements of slot i either stay or move to i + n. With n of
// 4, hash 13 leaves slot 1 for slot 5. The slot function must yield the same hash that placed the
// element.
void ArenaHashSet::RehashTable(Arena* arena, uint32_t& bucketCount, Bucket**& buckets,
                               uint32_t (*slot)(const void*, const void*), const void* context) {
    uint32_t n = bucketCount;
    auto* grown = static_cast<Bucket**>(arena->AllocZeroed(2 * static_cast<size_t>(n), sizeof(Bucket*)));
    uint32_t mask = 2 * n - 1;
    for (uint32_t i = 0; i < n; ++i) {
        Bucket* bucket = buckets[i];
        if (!bucket) continue;
        Bucket* upper = arena->New<Bucket>(arena);
        uint32_t kept = 0;
        for (uint32_t j = 0; j < bucket->Size(); ++j) {
            void* element = bucket->At(j);
            // kept never passes j, so compacting in place overwrites nothing unread, and the order
            // that latest-first lookups rely on survives.
            if ((slot(context, element) & mask) == i)
                bucket->At(kept++) = element;
            else
                upper->PushBack(element);
        }
        for (uint32_t j = kept; j < bucket->Size(); ++j) bucket->At(j) = nullptr;
        while (bucket->Size() > kept) bucket->PopBack();
        grown[i] = bucket;
        grown[i + n] = upper;
    }
    buckets = grown;
    bucketCount = 2 * n;
}

void ArenaHashSet::Rehash() {
    RehashTable(
        arena_, bucketCount_, buckets_,
        [](const void* context, const void* element) {
            return static_cast<uint32_t>(static_cast<const ArenaHashSet*>(context)->hash_(element));
        },
        this);
}

// position_ is the next index to hand out in the current bucket, counting down; -1 moves on to the
// next slot. Finish the walk before inserting, since a rehash may shrink the bucket under it.
void* ArenaHashSet::Iterator::Next() {
    if (position_ >= 0) {
        current_ = bucket_->At(static_cast<uint32_t>(position_));
        --position_;
        return current_;
    }
    for (uint32_t index = static_cast<uint32_t>(bucketIndex_ + 1); index < set_->bucketCount_; ++index) {
        Bucket* bucket = set_->buckets_[index];
        // Rehashing and Remove can leave empty buckets behind.
        if (bucket && !bucket->Empty()) {
            bucketIndex_ = static_cast<int32_t>(index);
            bucket_ = bucket;
            current_ = bucket->At(bucket->Size() - 1);
            position_ = static_cast<int32_t>(bucket->Size()) - 2;
            return current_;
        }
    }
    bucketIndex_ = static_cast<int32_t>(set_->bucketCount_);
    current_ = nullptr;
    return nullptr;
}

} // namespace sc

/*
 * Maps 64-bit keys to pointers through a power-of-two table whose buckets are made on first use,
 * sharing table setup and doubling with ArenaHashSet. Insert puts a pair at the front of its
 * bucket and Find scans from the front, so the newest value under a key wins. Init must run first,
 * with a nonzero size, or there is no slot to look in.
 */
#include "ArenaHashMap.h"

namespace sc {

void ArenaHashMap::Init(Arena* arena, CompareFn compare, HashFn hash, uint32_t requested) {
    compare_ = compare;
    hash_ = hash;
    arena_ = arena;
    count_ = 0;
    ArenaHashSet::InitTable(arena, requested, bucketCount_, buckets_);
}

ArenaHashMap::Bucket* ArenaHashMap::EnsureBucket(uint32_t index) {
    if (!buckets_[index]) buckets_[index] = arena_->New<Bucket>(arena_);
    return buckets_[index];
}

void* ArenaHashMap::Find(uint64_t key) const {
    Bucket* bucket = buckets_[SlotOf(key)];
    if (!bucket) return nullptr;
    for (void* element : *bucket) {
        auto* pair = static_cast<Pair*>(element);
        if (compare_(pair->key, key) == 0) return pair->value;
    }
    return nullptr;
}

// count_ does not include the new pair yet: four buckets double when it already reads 17, or once
// one bucket holds five pairs.
void ArenaHashMap::RehashIfNeeded(const Bucket* bucket) {
    if (bucketCount_ * 4 < count_ || bucket->Size() > bucketCount_) {
        ArenaHashSet::RehashTable(
            arena_, bucketCount_, buckets_,
            [](const void* context, const void* element) {
                return static_cast<const ArenaHashMap*>(context)->hash_(static_cast<const Pair*>(element)->key);
            },
            this);
    }
}

// A pair is skipped only when both key and value match an existing one.
void ArenaHashMap::Insert(uint64_t key, void* value) {
    Bucket* bucket = EnsureBucket(SlotOf(key));
    for (void* element : *bucket) {
        auto* pair = static_cast<Pair*>(element);
        if (compare_(pair->key, key) == 0 && pair->value == value) return;
    }
    auto* pair = arena_->New<Pair>(Pair{key, value});
    bucket->InsertAt(0) = pair;
    RehashIfNeeded(bucket);
    ++count_;
}

// Overwrites in place and returns the displaced value; null means the key was new or held null.
void* ArenaHashMap::Set(uint64_t key, void* value) {
    Bucket* bucket = EnsureBucket(SlotOf(key));
    for (uint32_t i = bucket->Size(); i-- > 0;) {
        auto* pair = static_cast<Pair*>(bucket->At(i));
        if (compare_(pair->key, key) == 0) {
            void* previous = pair->value;
            pair->value = value;
            return previous;
        }
    }
    bucket->PushBack(arena_->New<Pair>(Pair{key, value}));
    RehashIfNeeded(bucket);
    ++count_;
    return nullptr;
}

// Buckets and pairs stay in the arena, and the table keeps its grown size.
void ArenaHashMap::Clear() {
    for (uint32_t i = 0; i < bucketCount_; ++i) buckets_[i] = nullptr;
    count_ = 0;
}

int32_t CompareUnsigned64(uint64_t a, uint64_t b) { return a < b ? -1 : (a == b ? 0 : 1); }

uint32_t HashInt64(uint64_t key) {
    key = ~key + (key << 18);
    key ^= key >> 31;
    key *= 21;
    key ^= key >> 11;
    key *= 65;
    return static_cast<uint32_t>(key ^ (key >> 22));
}

} // namespace sc

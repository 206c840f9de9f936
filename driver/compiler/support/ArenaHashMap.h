#pragma once

#include "ArenaHashSet.h"

#include <cstdint>

namespace sc {

// Map from 64-bit keys to pointers in an arena; several values may be kept
// under one key (Insert), the newest is found first.
class ArenaHashMap {
public:
    using CompareFn = int32_t (*)(uint64_t stored, uint64_t key);
    using HashFn = uint32_t (*)(uint64_t key);

    struct Pair {
        uint64_t key;
        void* value;
    };

    void Init(Arena* arena, CompareFn compare, HashFn hash, uint32_t requested);
    void* Find(uint64_t key) const;
    void Insert(uint64_t key, void* value);
    void* Set(uint64_t key, void* value);
    void Clear();

    uint32_t BucketCount() const { return bucketCount_; }
    uint32_t Count() const { return count_; }

private:
    using Bucket = ArenaHashSet::Bucket;
    uint32_t SlotOf(uint64_t key) const { return hash_(key) & (bucketCount_ - 1); }
    Bucket* EnsureBucket(uint32_t index);
    void RehashIfNeeded(const Bucket* bucket);

    uint32_t bucketCount_ = 0;
    uint32_t count_ = 0;
    Bucket** buckets_ = nullptr;
    CompareFn compare_ = nullptr;
    HashFn hash_ = nullptr;
    Arena* arena_ = nullptr;
};

int32_t CompareUnsigned64(uint64_t a, uint64_t b);
uint32_t HashInt64(uint64_t key);

} // namespace sc

#pragma once

#include "ArenaVector.h"

#include <cstdint>

namespace sc {

// Hash set of opaque element pointers in an arena. What an element is, how a
// key is hashed and when an element equals a key are given by the caller.
class ArenaHashSet {
public:
    using CompareFn = int32_t (*)(const void* element, const void* key);
    using HashFn = int32_t (*)(const void* key);
    using Bucket = ArenaVector<void*>;

    class Iterator {
    public:
        explicit Iterator(const ArenaHashSet* set) : set_(set) {}
        // The next element, or null at the end.
        void* Next();

    private:
        const ArenaHashSet* set_;
        int32_t bucketIndex_ = -1;
        Bucket* bucket_ = nullptr;
        int32_t position_ = -1;
        void* current_ = nullptr;
    };

    void Init(Arena* arena, CompareFn compare, HashFn hash, uint32_t requested);
    void* Find(const void* key) const;
    void Insert(void* element);
    void Remove(const void* key);
    void Rehash();

    uint32_t BucketCount() const { return bucketCount_; }
    uint32_t Count() const { return count_; }
    Bucket* BucketAt(uint32_t index) const { return buckets_[index]; }

private:
    friend class ArenaHashMap;
    static void InitTable(Arena* arena, uint32_t requested, uint32_t& bucketCount, Bucket**& buckets);
    static void RehashTable(Arena* arena, uint32_t& bucketCount, Bucket**& buckets,
                            uint32_t (*slot)(const void*, const void*), const void* context);
    uint32_t SlotOf(const void* key) const { return static_cast<uint32_t>(hash_(key)) & (bucketCount_ - 1); }
    Bucket* EnsureBucket(uint32_t index);

    uint32_t bucketCount_ = 0;
    uint32_t count_ = 0;
    Bucket** buckets_ = nullptr;
    CompareFn compare_ = nullptr;
    HashFn hash_ = nullptr;
    Arena* arena_ = nullptr;
};

} // namespace sc

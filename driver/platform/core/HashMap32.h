#pragma once
#include "core/AllocCallbacks.h"
#include "core/HashKey.h"
#include "core/HashMap.h"
#include "core/Result.h"

#include <cstdint>
#include <cstring>

namespace Platform {

// Map from 32-bit keys to 8-byte values. Buckets are 128-byte groups of nine
// unpadded 12-byte entries {key, value}, chained through overflow groups;
// the bucket is the key's HashKey. Values never move once stored, and within
// a bucket keys keep their insertion order.
class HashMap32 {
public:
    static constexpr uint32_t GroupEntries = 9;
    static constexpr uint32_t GroupBytes = 128;

    // bucketCount is rounded up to a power of two.
    HashMap32(const AllocCallbacks* callbacks, uint32_t bucketCount)
        : callbacks_(callbacks), allocator_(callbacks), bucketCount_(RoundToPowerOfTwo(bucketCount)) {}
    HashMap32(const HashMap32&) = delete;
    HashMap32& operator=(const HashMap32&) = delete;
    ~HashMap32() { FreeMemory(); }

    Result AllocateBuckets() {
        if (buckets_ == nullptr) {
            buckets_ = static_cast<Group*>(
                AllocateZeroed(*callbacks_, uint64_t{sizeof(Group)} * bucketCount_, 8, AllocInternal));
        }
        return buckets_ == nullptr ? ErrorOutOfMemory : Success;
    }

    // Pointer to the key's 8-byte value, or null.
    uint8_t* Find(uint32_t key) {
        if (buckets_ == nullptr) {
            return nullptr;
        }
        for (Group* g = &buckets_[HashKey(key) & (bucketCount_ - 1)]; g != nullptr; g = g->Next()) {
            for (uint32_t i = 0; i < g->count; ++i) {
                if (KeyAt(g, i) == key) {
                    return g->entries + i * EntryBytes + 4;
                }
            }
            if (g->count < GroupEntries) {
                return nullptr;
            }
        }
        return nullptr;
    }

    // The key's value (zero when new, existed false), or -4 with nothing
    // inserted when no group can be had.
    Result FindOrInsert(uint32_t key, bool* existed, uint8_t** value) {
        *existed = false;
        if (AllocateBuckets() != Success) {
            return ErrorOutOfMemory;
        }
        Group* g = &buckets_[HashKey(key) & (bucketCount_ - 1)];
        for (;;) {
            for (uint32_t i = 0; i < g->count; ++i) {
                if (KeyAt(g, i) == key) {
                    *existed = true;
                    *value = g->entries + i * EntryBytes + 4;
                    return Success;
                }
            }
            if (g->count < GroupEntries) {
                uint8_t* entry = g->entries + g->count * EntryBytes;
                std::memcpy(entry, &key, 4);
                ++g->count;
                ++count_;
                *value = entry + 4;
                return Success;
            }
            if (g->Next() == nullptr) {
                Group* next = allocator_.Allocate();
                if (next == nullptr) {
                    return ErrorOutOfMemory;
                }
                g->SetNext(next);
            }
            g = g->Next();
        }
    }

    uint32_t Count() const { return count_; }
    uint32_t BucketCount() const { return bucketCount_; }

    void FreeMemory() {
        Release(*callbacks_, buckets_);
        buckets_ = nullptr;
        count_ = 0;
        allocator_.FreeBlocks();
    }

private:
    static constexpr uint32_t EntryBytes = 12;
    // Entries fill the first 116 bytes; the link to the next group follows
    // unaligned, then the count.
    struct Group {
        uint8_t entries[116];
        uint8_t nextBytes[8];
        uint32_t count;
        Group* Next() const {
            uint64_t bits;
            std::memcpy(&bits, nextBytes, 8);
            return reinterpret_cast<Group*>(static_cast<uintptr_t>(bits));
        }
        void SetNext(Group* next) {
            const uint64_t bits = reinterpret_cast<uintptr_t>(next);
            std::memcpy(nextBytes, &bits, 8);
        }
    };
    static_assert(sizeof(Group) == GroupBytes);
    static_assert(GroupEntries * EntryBytes <= sizeof(Group::entries));

    static uint32_t KeyAt(const Group* g, uint32_t i) {
        uint32_t key;
        std::memcpy(&key, g->entries + i * EntryBytes, 4);
        return key;
    }
    static uint32_t RoundToPowerOfTwo(uint32_t n) {
        uint32_t p = 1;
        while (p < n) {
            p <<= 1;
        }
        return p;
    }

    const AllocCallbacks* callbacks_;
    HashAllocator<Group> allocator_;
    uint32_t bucketCount_;
    uint32_t count_ = 0;
    Group* buckets_ = nullptr;
};

} // namespace Platform

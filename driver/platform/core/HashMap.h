#pragma once
#include "core/AllocCallbacks.h"
#include "core/Result.h"

#include <cstdint>
#include <cstring>

namespace Platform {

// Hands out zero-filled groups for the hash map's overflow chains from blocks
// that double in size (block i holds 2^i groups).
template <typename Group> class HashAllocator {
public:
    explicit HashAllocator(const AllocCallbacks* callbacks) : callbacks_(callbacks) {}
    HashAllocator(const HashAllocator&) = delete;
    HashAllocator& operator=(const HashAllocator&) = delete;
    ~HashAllocator() { FreeBlocks(); }

    Group* Allocate() {
        if (current_ < MaxBlocks && used_ == (uint64_t{1} << current_) && blocks_[current_] != nullptr) {
            ++current_;
            used_ = 0;
        }
        if (current_ >= MaxBlocks) {
            return nullptr;
        }
        if (blocks_[current_] == nullptr) {
            const uint64_t bytes = sizeof(Group) * (uint64_t{1} << current_);
            blocks_[current_] = static_cast<Group*>(AllocateZeroed(*callbacks_, bytes, 8, AllocInternal));
            if (blocks_[current_] == nullptr) {
                return nullptr;
            }
            used_ = 0;
        }
        return &blocks_[current_][used_++];
    }

    void FreeBlocks() {
        for (uint32_t i = 0; i < MaxBlocks && blocks_[i] != nullptr; ++i) {
            Release(*callbacks_, blocks_[i]);
            blocks_[i] = nullptr;
        }
        current_ = 0;
        used_ = 0;
    }

private:
    static constexpr uint32_t MaxBlocks = 32;
    const AllocCallbacks* callbacks_;
    Group* blocks_[MaxBlocks] = {};
    uint32_t current_ = 0;
    uint64_t used_ = 0;
};

// Map from pointer-sized keys to u32 values: fixed buckets, each a chain of
// groups of seven entries. Used to count the chunks a stream executes.
class HashMap {
public:
    static constexpr uint32_t BucketCount = 32;
    static constexpr uint32_t GroupEntries = 7;

    explicit HashMap(const AllocCallbacks* callbacks) : callbacks_(callbacks), allocator_(callbacks) {}
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    ~HashMap() {
        Release(*callbacks_, buckets_);
        allocator_.FreeBlocks();
    }

    Result Init() {
        if (buckets_ == nullptr) {
            buckets_ = static_cast<Group*>(AllocateZeroed(*callbacks_, sizeof(Group) * BucketCount, 8, AllocInternal));
            if (buckets_ == nullptr) {
                return ErrorOutOfMemory;
            }
        }
        return Success;
    }

    uint32_t* Find(const void* key) {
        if (buckets_ == nullptr) {
            return nullptr;
        }
        for (Group* g = &buckets_[BucketOf(key)]; g != nullptr; g = g->next) {
            for (uint32_t i = 0; i < g->count; ++i) {
                if (g->entries[i].key == reinterpret_cast<uint64_t>(key)) {
                    return &g->entries[i].value;
                }
            }
        }
        return nullptr;
    }

    // Returns the value's address, or null when no room could be found.
    uint32_t* FindOrInsert(const void* key, bool* inserted) {
        *inserted = false;
        if (uint32_t* existing = Find(key)) {
            return existing;
        }
        if (buckets_ == nullptr) {
            return nullptr;
        }
        Group* g = &buckets_[BucketOf(key)];
        while (g->count == GroupEntries) {
            if (g->next == nullptr) {
                g->next = allocator_.Allocate();
                if (g->next == nullptr) {
                    return nullptr;
                }
            }
            g = g->next;
        }
        Entry& e = g->entries[g->count++];
        e.key = reinterpret_cast<uint64_t>(key);
        e.value = 0;
        ++count_;
        *inserted = true;
        return &e.value;
    }

    template <typename F> void ForEach(F&& f) {
        if (buckets_ == nullptr) {
            return;
        }
        for (uint32_t b = 0; b < BucketCount; ++b) {
            for (Group* g = &buckets_[b]; g != nullptr; g = g->next) {
                for (uint32_t i = 0; i < g->count; ++i) {
                    f(reinterpret_cast<void*>(g->entries[i].key), g->entries[i].value);
                }
            }
        }
    }

    void Clear() {
        if (buckets_ != nullptr) {
            std::memset(static_cast<void*>(buckets_), 0, sizeof(Group) * BucketCount);
        }
        count_ = 0;
        allocator_.FreeBlocks();
    }

    uint32_t Count() const { return count_; }

private:
    struct Entry {
        uint64_t key;
        uint32_t value;
    };
    struct Group {
        Entry entries[GroupEntries];
        Group* next;
        uint32_t count;
    };

    static uint32_t BucketOf(const void* key) {
        return (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(key)) >> 6) & (BucketCount - 1);
    }

    const AllocCallbacks* callbacks_;
    Group* buckets_ = nullptr;
    uint32_t count_ = 0;
    HashAllocator<Group> allocator_;
};

} // namespace Platform

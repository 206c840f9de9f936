#pragma once
#include "core/AllocCallbacks.h"
#include "core/HashAllocator.h"
#include "core/HashKey.h"
#include "core/Result.h"

#include <cstdint>
#include <cstring>

namespace Platform {

// A chained hash table whose buckets are 128-byte groups: as many whole
// entries as fit in 116 bytes, then the link to the next group of the chain
// (unaligned) and the group's entry count. Overflow groups come from a
// HashAllocator. The bucket count is fixed at construction (no rehashing),
// so values never move until the map is reset or freed or an entry before
// them in their bucket is erased; within one bucket keys keep their
// insertion order. All memory comes from the callbacks with
// the kind given; out of memory is -4 with nothing inserted.
//
// Kind gives the key: Key, EntryBytes, HasValue, Bucket(key), Equal(entry,
// key), Store(entry, key), KeyOf(entry).
template <typename Kind> class HashMap {
public:
    using Key = typename Kind::Key;
    static constexpr uint32_t EntryBytes = Kind::EntryBytes;
    static constexpr uint32_t GroupEntries = 116 / EntryBytes;
    static constexpr uint32_t DefaultBuckets = 32;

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
        uint8_t* Entry(uint32_t i) { return entries + i * EntryBytes; }
    };
    static_assert(sizeof(Group) == HashAllocator::GroupBytes);

    // Walks the entries in ascending bucket order, then chain order, then
    // slot order.
    class Iterator {
    public:
        bool AtEnd() const { return group_ == nullptr; }
        Key GetKey() const { return Kind::KeyOf(group_->Entry(index_)); }
        uint8_t* Value() const { return ValueOf(group_->Entry(index_)); }
        void Next() {
            if (index_ + 1 < group_->count) {
                ++index_;
                return;
            }
            index_ = 0;
            Group* next = group_->Next();
            if (next != nullptr && next->count != 0) {
                group_ = next;
                return;
            }
            const uint32_t mask = map_->bucketCount_ - 1;
            for (uint32_t b = (bucket_ + 1) & mask; b != start_; b = (b + 1) & mask) {
                if (map_->buckets_[b].count != 0) {
                    bucket_ = b;
                    group_ = &map_->buckets_[b];
                    return;
                }
            }
            group_ = nullptr;
        }

    private:
        friend class HashMap;
        const HashMap* map_ = nullptr;
        uint32_t start_ = 0;
        uint32_t bucket_ = 0;
        Group* group_ = nullptr;
        uint32_t index_ = 0;
    };

    // bucketCount is rounded up to a power of two (0 gives 1).
    explicit HashMap(const AllocCallbacks* callbacks, uint32_t bucketCount = DefaultBuckets,
                     uint32_t kind = AllocInternal)
        : allocator_(callbacks, kind), bucketCount_(RoundToPowerOfTwo(bucketCount)),
          bucketBytes_(uint64_t{bucketCount_} * sizeof(Group)) {}
    HashMap(const HashMap&) = delete;
    HashMap& operator=(const HashMap&) = delete;
    virtual ~HashMap() { FreeMemory(); }

    Result AllocateBuckets() {
        if (buckets_ == nullptr) {
            buckets_ = static_cast<Group*>(AllocateZeroed(*allocator_.Callbacks(), bucketBytes_, 8, allocator_.Kind()));
        }
        return buckets_ == nullptr ? ErrorOutOfMemory : Success;
    }

    // The key's value, or null (also on a map whose buckets were never made).
    uint8_t* Find(Key key) const {
        if (buckets_ == nullptr) {
            return nullptr;
        }
        for (Group* g = &buckets_[Kind::Bucket(key) & (bucketCount_ - 1)]; g != nullptr; g = g->Next()) {
            for (uint32_t i = 0; i < g->count; ++i) {
                if (Kind::Equal(g->Entry(i), key)) {
                    return ValueOf(g->Entry(i));
                }
            }
            if (g->count < GroupEntries) {
                return nullptr;
            }
        }
        return nullptr;
    }
    bool Contains(Key key) const { return Find(key) != nullptr; }

    // The key's value (zeroed and existed false when new), or -4 with
    // nothing inserted when the buckets or an overflow group cannot be had.
    Result FindOrInsert(Key key, bool* existed, uint8_t** value) {
        if (existed != nullptr) {
            *existed = false;
        }
        if (AllocateBuckets() != Success) {
            return ErrorOutOfMemory;
        }
        Group* g = &buckets_[Kind::Bucket(key) & (bucketCount_ - 1)];
        for (;;) {
            for (uint32_t i = 0; i < g->count; ++i) {
                if (Kind::Equal(g->Entry(i), key)) {
                    if (existed != nullptr) {
                        *existed = true;
                    }
                    if (value != nullptr) {
                        *value = ValueOf(g->Entry(i));
                    }
                    return Success;
                }
            }
            if (g->count < GroupEntries) {
                uint8_t* entry = g->Entry(g->count);
                Kind::Store(entry, key);
                ++g->count;
                ++count_;
                if (value != nullptr) {
                    *value = ValueOf(entry);
                }
                return Success;
            }
            if (g->Next() == nullptr) {
                auto* next = static_cast<Group*>(allocator_.Allocate());
                if (next == nullptr) {
                    return ErrorOutOfMemory;
                }
                g->SetNext(next);
            }
            g = g->Next();
        }
    }

    // For key-only maps: 0 also when the key is already there, or -4.
    Result Insert(Key key) { return FindOrInsert(key, nullptr, nullptr); }

    // Removes the key; false when it was not there. The later entries of its
    // bucket move one slot towards the front (they keep their order, and
    // their value pointers change); a group that empties stays in the chain
    // for the next insert.
    bool Erase(Key key) {
        if (buckets_ == nullptr) {
            return false;
        }
        Group* g = &buckets_[Kind::Bucket(key) & (bucketCount_ - 1)];
        uint32_t index = 0;
        for (;; g = g->Next()) {
            if (g == nullptr) {
                return false;
            }
            while (index < g->count && !Kind::Equal(g->Entry(index), key)) {
                ++index;
            }
            if (index < g->count) {
                break;
            }
            if (g->count < GroupEntries) {
                return false;
            }
            index = 0;
        }
        for (;;) {
            std::memmove(g->Entry(index), g->Entry(index + 1), (g->count - index - 1) * EntryBytes);
            Group* next = g->Next();
            if (g->count == GroupEntries && next != nullptr && next->count != 0) {
                std::memcpy(g->Entry(GroupEntries - 1), next->Entry(0), EntryBytes);
                g = next;
                index = 0;
                continue;
            }
            --g->count;
            // A later insert into this slot answers a zeroed value.
            std::memset(g->Entry(g->count), 0, EntryBytes);
            break;
        }
        --count_;
        return true;
    }

    Iterator Begin() const {
        Iterator it;
        it.map_ = this;
        if (count_ == 0 || buckets_ == nullptr) {
            return it;
        }
        for (uint32_t b = 0; b < bucketCount_; ++b) {
            if (buckets_[b].count != 0) {
                it.start_ = it.bucket_ = b;
                it.group_ = &buckets_[b];
                break;
            }
        }
        return it;
    }

    template <typename F> void ForEach(F&& f) const {
        for (Iterator it = Begin(); !it.AtEnd(); it.Next()) {
            f(it.GetKey(), it.Value());
        }
    }

    // Empties the map but keeps its buckets and overflow blocks for reuse.
    void Reset() {
        if (buckets_ != nullptr) {
            std::memset(static_cast<void*>(buckets_), 0, bucketBytes_);
        }
        count_ = 0;
        allocator_.Reset();
    }

    void FreeMemory() {
        Release(*allocator_.Callbacks(), buckets_);
        buckets_ = nullptr;
        count_ = 0;
        allocator_.FreeBlocks();
    }

    uint32_t Count() const { return count_; }
    uint32_t BucketCount() const { return bucketCount_; }
    const HashAllocator& Allocator() const { return allocator_; }

private:
    // Key-only maps answer the entry itself, so that a hit is never null.
    static uint8_t* ValueOf(uint8_t* entry) {
        return Kind::EntryBytes > Kind::KeyBytes ? entry + Kind::KeyBytes : entry;
    }
    static uint32_t RoundToPowerOfTwo(uint32_t n) {
        uint32_t p = 1;
        while (p < n && p < (uint32_t{1} << 31)) {
            p <<= 1;
        }
        return p;
    }

    HashAllocator allocator_;
    uint32_t bucketCount_;
    uint32_t count_ = 0;
    uint64_t bucketBytes_;
    Group* buckets_ = nullptr;
};

// Keys that are object addresses are not hashed: objects are 64-byte aligned,
// so the low bits past the alignment spread them.
template <uint32_t ValueBytes> struct AddressKind {
    using Key = uint64_t;
    static constexpr uint32_t KeyBytes = 8;
    static constexpr uint32_t EntryBytes = 8 + ValueBytes;
    static uint32_t Bucket(Key key) { return static_cast<uint32_t>(key) >> 6; }
    static bool Equal(const uint8_t* entry, Key key) { return KeyOf(entry) == key; }
    static void Store(uint8_t* entry, Key key) { std::memcpy(entry, &key, 8); }
    static Key KeyOf(const uint8_t* entry) {
        Key key;
        std::memcpy(&key, entry, 8);
        return key;
    }
};

// 32-bit keys, entries of 12 unpadded bytes (the value is not aligned).
struct Key32Kind {
    using Key = uint32_t;
    static constexpr uint32_t KeyBytes = 4;
    static constexpr uint32_t EntryBytes = 12;
    static uint32_t Bucket(Key key) { return HashKey(key); }
    static bool Equal(const uint8_t* entry, Key key) { return KeyOf(entry) == key; }
    static void Store(uint8_t* entry, Key key) { std::memcpy(entry, &key, 4); }
    static Key KeyOf(const uint8_t* entry) {
        Key key;
        std::memcpy(&key, entry, 4);
        return key;
    }
};

// Zero-terminated names, compared by their characters (two null names are
// equal). The map keeps the caller's pointer: the name must outlive its entry.
struct NameKind {
    using Key = const char*;
    static constexpr uint32_t KeyBytes = 8;
    static constexpr uint32_t EntryBytes = 16;
    static uint32_t Bucket(Key key) { return HashName(key); }
    static bool Equal(const uint8_t* entry, Key key) {
        const char* stored = KeyOf(entry);
        if (stored == nullptr || key == nullptr) {
            return stored == key;
        }
        return std::strcmp(stored, key) == 0;
    }
    static void Store(uint8_t* entry, Key key) { std::memcpy(entry, &key, sizeof(key)); }
    static Key KeyOf(const uint8_t* entry) {
        Key key;
        std::memcpy(&key, entry, sizeof(key));
        return key;
    }
};

using AddressSet = HashMap<AddressKind<0>>;
using AddressMap = HashMap<AddressKind<8>>;
using HashMap32 = HashMap<Key32Kind>;
using NameMap = HashMap<NameKind>;

static_assert(AddressSet::GroupEntries == 14 && AddressMap::GroupEntries == 7 && HashMap32::GroupEntries == 9 &&
              NameMap::GroupEntries == 7);

// Reads and writes the 8-byte values of the maps (the 32-bit key map's are
// not aligned).
inline uint64_t LoadValue(const uint8_t* value) {
    uint64_t v;
    std::memcpy(&v, value, 8);
    return v;
}
inline void StoreValue(uint8_t* value, uint64_t v) { std::memcpy(value, &v, 8); }

} // namespace Platform

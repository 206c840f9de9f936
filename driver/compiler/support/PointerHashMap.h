#pragma once
#include <cstdint>

namespace sc {

class Arena;

// Chained hash map from a pointer to a pointer, carved from an arena.
class PointerHashMap {
public:
    struct Node {
        Node* next;
        uint64_t hash;
        const void* key;
        void* value;
    };

    PointerHashMap(Arena* arena, uint32_t buckets = 16);

    Node* Find(const void* key) const;
    void Insert(const void* key, void* value);
    template <typename T> T* Lookup(const void* key) const {
        Node* n = Find(key);
        return n ? static_cast<T*>(n->value) : nullptr;
    }
    uint32_t Count() const { return count_; }

    static uint64_t HashKey(const void* key);

private:
    void Rehash();

    Arena* arena_;
    uint32_t bucketCount_;
    uint32_t count_ = 0;
    Node** buckets_;
};

} // namespace sc

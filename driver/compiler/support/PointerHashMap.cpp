/*
 * Maps pointers to pointers through chains of arena nodes. Lookup and insertion mask the same hash
 * to choose a bucket, and insertion grows the table first when the new node would make more nodes
 * than buckets.
 */
#include "PointerHashMap.h"

#include "Arena.h"
#include "ChainedBuckets.h"

namespace sc {

PointerHashMap::PointerHashMap(Arena* arena, uint32_t buckets) : arena_(arena), bucketCount_(buckets) {
    buckets_ = static_cast<Node**>(arena_->AllocZeroed(bucketCount_, sizeof(Node*)));
}

uint64_t PointerHashMap::HashKey(const void* key) {
    uint64_t k = reinterpret_cast<uint64_t>(key);
    uint64_t x = k + k / 8;
    x = (~x) + (x << 21);
    x ^= x >> 24;
    x = (x + (x << 3)) + (x << 8);
    x ^= x >> 14;
    x = (x + (x << 2)) + (x << 4);
    x ^= x >> 28;
    x += x << 31;
    return x;
}

PointerHashMap::Node* PointerHashMap::Find(const void* key) const {
    const uint64_t h = HashKey(key);
    // The mask reaches every bucket only while the bucket count is a power of two.
    for (Node* n = buckets_[h & (bucketCount_ - 1)]; n != nullptr; n = n->next)
        if (n->key == key) return n;
    return nullptr;
}

// No search for the key comes first: a repeated key gets a second node ahead of the old one, and
// both count.
void PointerHashMap::Insert(const void* key, void* value) {
    if (count_ + 1 > bucketCount_) Rehash();
    const uint64_t h = HashKey(key);
    auto* node = static_cast<Node*>(arena_->Alloc(sizeof(Node)));
    Node*& head = buckets_[h & (bucketCount_ - 1)];
    *node = Node{head, h, key, value};
    head = node;
    ++count_;
}

void PointerHashMap::Rehash() {
    GrowChainedBuckets(*arena_, buckets_, bucketCount_, [](const Node* n) { return n->hash; });
}

} // namespace sc

#pragma once

#include "Arena.h"

#include <cstdint>

namespace sc {

// Doubles the bucket array of a chained hash table carved from `arena`
// (bucket counts are powers of two; nodes link through `next`, and
// `hashOf(node)` gives a node's hash). The old array stays in the arena.
template <class Node, class HashOf>
void GrowChainedBuckets(Arena& arena, Node**& buckets, uint32_t& bucketCount, HashOf hashOf) {
    const uint32_t grown = bucketCount * 2;
    auto** fresh = static_cast<Node**>(arena.AllocZeroed(grown, sizeof(Node*)));
    for (uint32_t b = 0; b < bucketCount; ++b) {
        Node* n = buckets[b];
        while (n != nullptr) {
            Node* next = n->next;
            Node*& head = fresh[hashOf(n) & (grown - 1)];
            n->next = head;
            head = n;
            n = next;
        }
    }
    buckets = fresh;
    bucketCount = grown;
}

} // namespace sc

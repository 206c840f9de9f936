/*
 * Keeps a linked chain of related values under each key, the chains sharing one node array. Join
 * appends to both values' chains through Add, and the key list lets Clear zero just the slots in
 * use.
 */
#include "SCCopyGroupMap.h"

#include <cassert>

namespace sc {

SCCopyGroupMap::SCCopyGroupMap(Arena* arena) : heads_(arena, true), tails_(arena, true), nodes_(arena), keys_(arena) {}

void SCCopyGroupMap::Clear() {
    for (uint32_t k : keys_) heads_[k] = tails_[k] = 0;
    keys_.Clear();
    nodes_.Clear();
}

void SCCopyGroupMap::Reserve(uint32_t values, uint32_t joins) {
    if (values > heads_.Size()) {
        heads_.Reserve(values);
        tails_.Reserve(values);
        heads_[values - 1] = 0;
        tails_[values - 1] = 0;
    }
    assert(nodes_.Empty() && keys_.Empty());
    // A join adds two nodes, one for each direction.
    nodes_.Reserve(2 * joins);
    keys_.Reserve(values);
}

void SCCopyGroupMap::Join(uint32_t a, uint32_t b) {
    if (a == b) return;
    Add(a, b);
    Add(b, a);
}

void SCCopyGroupMap::Add(uint32_t key, uint32_t related) {
    nodes_.PushBack(Node{related, 0});
    // The size after the push is the new node's index plus one: the first node becomes 1.
    const uint32_t node = nodes_.Size();
    // Each array is indexed once: an index past its size extends it.
    uint32_t& head = heads_[key];
    uint32_t& tail = tails_[key];
    if (head == 0) {
        head = node;
        keys_.PushBack(key);
    } else {
        nodes_.At(tail - 1).next = node;
    }
    tail = node;
}

} // namespace sc

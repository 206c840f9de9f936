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
        heads_[values - 1] = 0;
        tails_[values - 1] = 0;
    }
    assert(nodes_.Empty() && keys_.Empty());
    const uint32_t nodes = 2 * joins;
    if (nodes > nodes_.Capacity()) {
        nodes_[nodes - 1] = Node{0, 0};
        nodes_.Clear();
    }
    if (values > keys_.Capacity()) {
        keys_[values - 1] = 0;
        keys_.Clear();
    }
}

void SCCopyGroupMap::Join(uint32_t a, uint32_t b) {
    if (a == b) return;
    Add(a, b);
    Add(b, a);
}

void SCCopyGroupMap::Add(uint32_t key, uint32_t related) {
    nodes_.PushBack(Node{related, 0});
    const uint32_t node = nodes_.Size();
    if (heads_[key] == 0) {
        heads_[key] = node;
        keys_.PushBack(key);
    } else {
        nodes_[tails_[key] - 1].next = node;
    }
    tails_[key] = node;
}

} // namespace sc

#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class ILCombineContext;

// The values computed on the way from the entry block to the block being
// numbered: one scope per block of the dominator-tree walk, so a value
// found here is computed in a block that dominates the one asking.
class ValueTable {
public:
    void Init(Arena* arena, uint32_t slots);
    void PushScope();
    // Forgets every record entered since the matching PushScope.
    void PopScope();
    // Enters a record whose key is built.
    void Enter(ILCombineContext* record);
    // The newest record in scope under `hash`; the caller walks on through
    // the records of the same hash.
    ILCombineContext* Newest(uint64_t hash) const;
    uint32_t ScopeDepth() const { return scopes_ ? scopes_->Size() : 0; }

private:
    // Open addressing over the key hashes; a hash keeps its slot once it
    // has one (its newest record may become null when a scope closes), so
    // no slot is ever emptied and a probe stops at the first empty one.
    uint32_t SlotOf(uint64_t hash) const;
    void Grow();

    Arena* arena_ = nullptr;
    uint64_t* hashes_ = nullptr;
    ILCombineContext** heads_ = nullptr;
    uint8_t* used_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
    ArenaVector<ILCombineContext*>* entered_ = nullptr;
    ArenaVector<uint32_t>* scopes_ = nullptr;
};

} // namespace sc

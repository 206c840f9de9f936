#pragma once

#include "support/ArenaHashMap.h"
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
    void Init(Arena* arena, uint32_t buckets);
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
    ArenaHashMap heads_;
    ArenaVector<ILCombineContext*>* entered_ = nullptr;
    ArenaVector<uint32_t>* scopes_ = nullptr;
};

} // namespace sc

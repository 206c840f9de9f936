#include "PackedLists.h"

#include "Arena.h"

namespace sc {

// Each slot's count is kept two places on, so once summed start[s + 1] is
// where slot s begins; placing an item moves it on, and after the last
// item of slot s it is where slot s + 1 begins: the one array serves as
// the fill cursors and as the finished bounds.
PackedLists PackPairs(Arena* arena, uint32_t slots, const uint64_t* pairs, uint32_t count) {
    PackedLists lists;
    lists.start = static_cast<uint32_t*>(arena->AllocZeroed(slots + 2, sizeof(uint32_t)));
    for (uint32_t i = 0; i < count; ++i) ++lists.start[static_cast<uint32_t>(pairs[i] >> 32) + 2];
    for (uint32_t s = 2; s <= slots + 1; ++s) lists.start[s] += lists.start[s - 1];
    lists.items = static_cast<uint32_t*>(arena->Alloc((count + 1) * sizeof(uint32_t)));
    for (uint32_t i = 0; i < count; ++i)
        lists.items[lists.start[static_cast<uint32_t>(pairs[i] >> 32) + 1]++] = static_cast<uint32_t>(pairs[i]);
    return lists;
}

} // namespace sc

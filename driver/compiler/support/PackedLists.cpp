#include "PackedLists.h"

#include "Arena.h"

namespace sc {

namespace {

// Each slot's count is kept two places on, so once summed start[s + 1] is
// where slot s begins; placing an item moves it on, and after the last
// item of slot s it is where slot s + 1 begins: the one array serves as
// the fill cursors and as the finished bounds. `forEach` calls its visitor
// with each (slot, item) of the `count` in order, once a pass.
template <class ForEach> PackedLists Pack(Arena* arena, uint32_t slots, uint32_t count, ForEach forEach) {
    PackedLists lists;
    lists.start = static_cast<uint32_t*>(arena->AllocZeroed(slots + 2, sizeof(uint32_t)));
    forEach([&lists](uint32_t slot, uint32_t) { ++lists.start[slot + 2]; });
    for (uint32_t s = 2; s <= slots + 1; ++s) lists.start[s] += lists.start[s - 1];
    lists.items = static_cast<uint32_t*>(arena->Alloc((count + 1) * sizeof(uint32_t)));
    forEach([&lists](uint32_t slot, uint32_t item) { lists.items[lists.start[slot + 1]++] = item; });
    return lists;
}

} // namespace

PackedLists PackPairs(Arena* arena, uint32_t slots, const uint64_t* pairs, uint32_t count) {
    return Pack(arena, slots, count, [pairs, count](auto visit) {
        for (uint32_t i = 0; i < count; ++i)
            visit(static_cast<uint32_t>(pairs[i] >> 32), static_cast<uint32_t>(pairs[i]));
    });
}

PackedLists TransposeLists(Arena* arena, uint32_t slots, uint32_t count, const uint32_t* start,
                           const ArenaChunkedVector<uint32_t>& items) {
    return Pack(arena, slots, start[count], [start, &items](auto visit) {
        uint32_t list = 0;
        uint32_t i = 0;
        items.ForEach([&](uint32_t slot) {
            while (start[list + 1] <= i) ++list;
            visit(slot, list);
            ++i;
        });
    });
}

} // namespace sc

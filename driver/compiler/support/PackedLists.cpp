#include "PackedLists.h"

#include "Arena.h"
#include "ArenaVector.h"

#include <algorithm>
#include <bit>

namespace sc {

namespace {

bool Grouped(uint32_t count, uint32_t slots) { return count >= kPackGroupedItems && slots >= kPackGroupedSlots; }

// A tagged item keeps the item in its low `itemBits` bits and its slot's
// place in the group above them; a group spans few enough slots for that.
// Answers false, placing nothing, when the items leave too few bits for a
// useful group (they are then placed directly).
template <class ForEach>
bool PlaceByGroups(Arena* arena, uint32_t slots, uint32_t highestItem, PackedLists& lists, ForEach forEach) {
    constexpr uint32_t kLeastSpanBits = 8;
    const uint32_t itemBits = std::max(1u, static_cast<uint32_t>(std::bit_width(highestItem)));
    if (itemBits + kLeastSpanBits > 32) return false;
    const uint32_t spanLimit = 1u << (32 - itemBits);
    const uint32_t itemMask = (1u << itemBits) - 1;
    // Until placed, slot s's items lie from start[s + 1] to start[s + 2].
    uint32_t* start = lists.start;
    auto* groupOf = static_cast<uint32_t*>(arena->Alloc(slots * sizeof(uint32_t)));
    ArenaVector<uint32_t> firstSlot(arena);
    ArenaVector<uint32_t> cursorOf(arena);
    for (uint32_t s = 0; s < slots; ++s) {
        if (firstSlot.Empty() ||
            (s - firstSlot.Back() >= spanLimit || start[s + 2] - start[firstSlot.Back() + 1] > kPackGroupItems)) {
            firstSlot.PushBack(s);
            cursorOf.PushBack(start[s + 1]);
        }
        groupOf[s] = firstSlot.Size() - 1;
    }
    const uint32_t groups = firstSlot.Size();
    firstSlot.PushBack(slots);
    const uint32_t* first = firstSlot.Data();
    uint32_t* cursor = cursorOf.Data();
    uint32_t* items = lists.items;
    forEach([&](uint32_t slot, uint32_t item) {
        const uint32_t group = groupOf[slot];
        items[cursor[group]++] = ((slot - first[group]) << itemBits) | item;
    });
    auto* aside = static_cast<uint32_t*>(arena->Alloc(kPackGroupItems * sizeof(uint32_t)));
    for (uint32_t g = 0; g < groups; ++g) {
        uint32_t* groupStart = start + first[g] + 1;
        const uint32_t begin = groupStart[0];
        const uint32_t size = start[first[g + 1] + 1] - begin;
        // A group of one slot holds its items in order already (its tag is
        // 0); only the cursor moves on.
        if (first[g + 1] - first[g] == 1) {
            groupStart[0] += size;
            continue;
        }
        std::copy(items + begin, items + begin + size, aside);
        for (uint32_t i = 0; i < size; ++i) items[groupStart[aside[i] >> itemBits]++] = aside[i] & itemMask;
    }
    return true;
}

// Each slot's count is kept two places on, so once summed start[s + 1] is
// where slot s begins; placing an item moves it on, and after the last
// item of slot s it is where slot s + 1 begins: the one array serves as
// the fill cursors and as the finished bounds. `forEach` calls its visitor
// with each (slot, item) of the `count` in order, once a pass.
//
// Placing an item writes at its slot's cursor. When every list spreads over
// many slots (a temporary live across a long program), consecutive items go
// to far-apart slots, and once the slots' lines outgrow the last-level
// cache a slot's line is gone before its next item comes: each item's write
// then reads its line back from memory. Many items over that many slots
// are therefore placed twice: first into the output grouped by runs of
// neighbouring slots, each group's stretch written in sequence through one
// cursor, the item tagged with its slot's place in the group; then each
// group's stretch, copied aside, is placed within itself, small enough to
// stay in the cache. Both steps keep the pairs' order, so the lists are the
// ones direct placing makes.
// `highestItem` bounds the items (the tags need it only where `Grouped`).
template <class ForEach>
PackedLists Pack(Arena* arena, uint32_t slots, uint32_t count, uint32_t highestItem, ForEach forEach) {
    PackedLists lists;
    // Stray pairs of slots past the last (a caller's fault, such as a "no
    // slot" of -1) are counted together one past the lists' bounds, and
    // then placed directly, which reads no group for them, through start[1]
    // and start[0], before slot 0's list: nothing is written outside the
    // arrays, and a pack without them places as if they could not occur.
    lists.start = static_cast<uint32_t*>(arena->AllocZeroed(slots + 3, sizeof(uint32_t)));
    forEach([&lists, slots](uint32_t slot, uint32_t) { ++lists.start[std::min(slot, slots) + 2]; });
    const uint32_t strays = lists.start[slots + 2];
    lists.start[1] = strays;
    for (uint32_t s = 2; s <= slots + 1; ++s) lists.start[s] += lists.start[s - 1];
    lists.items = static_cast<uint32_t*>(arena->Alloc((count + 1) * sizeof(uint32_t)));
    if (strays > 0)
        forEach([&lists, slots](uint32_t slot, uint32_t item) {
            lists.items[lists.start[slot < slots ? slot + 1 : 0]++] = item;
        });
    else if (!Grouped(count, slots) || !PlaceByGroups(arena, slots, highestItem, lists, forEach))
        forEach([&lists](uint32_t slot, uint32_t item) { lists.items[lists.start[slot + 1]++] = item; });
    return lists;
}

} // namespace

PackedLists PackPairs(Arena* arena, uint32_t slots, const uint64_t* pairs, uint32_t count) {
    uint32_t highestItem = 0;
    if (Grouped(count, slots))
        for (uint32_t i = 0; i < count; ++i) highestItem = std::max(highestItem, static_cast<uint32_t>(pairs[i]));
    return Pack(arena, slots, count, highestItem, [pairs, count](auto visit) {
        for (uint32_t i = 0; i < count; ++i)
            visit(static_cast<uint32_t>(pairs[i] >> 32), static_cast<uint32_t>(pairs[i]));
    });
}

PackedLists TransposeLists(Arena* arena, uint32_t slots, uint32_t count, const uint32_t* start,
                           const ArenaChunkedVector<uint32_t>& items) {
    // The items placed are the lists' numbers.
    return Pack(arena, slots, start[count], count > 0 ? count - 1 : 0, [start, &items](auto visit) {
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

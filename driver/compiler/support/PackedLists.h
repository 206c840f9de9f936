#pragma once

#include "ArenaChunkedVector.h"

#include <cstdint>

namespace sc {

class Arena;

// Lists of items packed by the slot they belong to: slot s holds
// items[start[s]] .. items[start[s + 1] - 1].
struct PackedLists {
    uint32_t* start = nullptr;
    uint32_t* items = nullptr;

    uint32_t Begin(uint32_t slot) const { return start[slot]; }
    uint32_t End(uint32_t slot) const { return start[slot + 1]; }
};

// From this many items on (a megabyte of lists) over this many slots on
// (a line of the output a slot, 8 MB, a share of the last-level cache that
// cores running beside it leave) they are placed through groups of
// neighbouring slots, each group's share of the lists at most
// kPackGroupItems items unless one slot alone holds more. Fewer items, or
// fewer slots, are placed directly: a list spread over every slot then
// writes lines the last level still holds when the next list comes, and
// placing twice only doubled the writes (the live sets of 1,000 loops,
// 56,004 slots, took longer grouped).
inline constexpr uint32_t kPackGroupItems = 16384;
inline constexpr uint32_t kPackGroupedItems = 1u << 18;
inline constexpr uint32_t kPackGroupedSlots = 1u << 17;

// A (slot, item) pair in one word, so a list of them sorts by slot.
inline uint64_t SlotPair(uint32_t slot, uint32_t item) { return (static_cast<uint64_t>(slot) << 32) | item; }

// Packs `count` (slot, item) pairs of slots 0 .. `slots` - 1 into one list
// per slot, each in the order the pairs give its items. Two passes over
// the pairs (count, then place), linear in pairs and slots; from
// kPackGroupedItems pairs over kPackGroupedSlots slots on, four walks: a
// scan of the pairs for the widest item, the count, placing by groups of
// slots, and placing each group's items within it, so that placing stays
// in the cache (see PackedLists.cpp).
PackedLists PackPairs(Arena* arena, uint32_t slots, const uint64_t* pairs, uint32_t count);

// The same lists turned over: list k of `count` (items[start[k]] ..
// items[start[k + 1] - 1], each a slot below `slots`) puts k into the list
// of each slot it holds, so every slot lists the k that hold it in
// ascending order. The lists are kept as a walk appends them, one list
// after another, in chunks that growth never copies.
PackedLists TransposeLists(Arena* arena, uint32_t slots, uint32_t count, const uint32_t* start,
                           const ArenaChunkedVector<uint32_t>& items);

} // namespace sc

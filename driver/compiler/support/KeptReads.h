#pragma once

#include "support/Arena.h"
#include "support/ArenaVector.h"
#include "support/PackedLists.h"

#include <algorithm>
#include <cstdint>

namespace sc {

// Where a write of some components carries the value before it: a partial
// write reads that value for the components it keeps, which matters only
// where an earlier write can have left one. Over blocks 1 .. `count`, with
// the ways into each block (`ways`), the ways out (`onward`) and the strong
// components numbered over the ways in (`component`: a block never numbers
// lower than one it is reached from), one value at a time: the blocks that
// meet such a read before any write, among those no lower in component
// order than the lowest block naming the value as a destination (no write
// reaches any other), then those of them a write reaches, by a walk onward
// from those blocks through that set alone (a way from the last write
// before such a block runs through blocks of the set). Each value costs the
// blocks its partial writes keep it live across.
class KeptReads {
public:
    KeptReads(Arena* arena, uint32_t count, const PackedLists& ways, const PackedLists& onward,
              const uint32_t* component)
        : ways_(ways), onward_(onward), component_(component),
          kept_(static_cast<uint32_t*>(arena->AllocZeroed(count + 1, sizeof(uint32_t)))),
          reached_(static_cast<uint32_t*>(arena->AllocZeroed(count + 1, sizeof(uint32_t)))), worklist_(arena),
          set_(arena) {}

    // `keepers`: the blocks whose first mention of the value is a partial
    // write; `destinations`: the blocks that name it as a destination;
    // `writes(block)`: whether a block writes it (the walk back stops
    // there). Calls `into(block)` for each block the value is live into by
    // those reads. `mark` tells one value's walk from another's: a new one
    // for each value, never 0.
    template <typename Writes, typename Into>
    void Walk(uint32_t mark, const uint32_t* keepers, uint32_t keeperCount, const uint32_t* destinations,
              uint32_t destinationCount, Writes writes, Into into) {
        uint32_t lowest = ~0u;
        for (uint32_t d = 0; d < destinationCount; ++d) lowest = std::min(lowest, component_[destinations[d]]);
        set_.Clear();
        for (uint32_t k = 0; k < keeperCount; ++k) {
            const uint32_t at = keepers[k];
            if (component_[at] < lowest || kept_[at] == mark) continue;
            kept_[at] = mark;
            set_.PushBack(at);
            worklist_.PushBack(at);
        }
        while (!worklist_.Empty()) {
            const uint32_t at = worklist_.PopBack();
            for (uint32_t w = ways_.Begin(at); w < ways_.End(at); ++w) {
                const uint32_t way = ways_.items[w];
                if (component_[way] < lowest || kept_[way] == mark || writes(way)) continue;
                kept_[way] = mark;
                set_.PushBack(way);
                worklist_.PushBack(way);
            }
        }
        for (uint32_t d = 0; d < destinationCount; ++d) worklist_.PushBack(destinations[d]);
        while (!worklist_.Empty()) {
            const uint32_t at = worklist_.PopBack();
            for (uint32_t o = onward_.Begin(at); o < onward_.End(at); ++o) {
                const uint32_t next = onward_.items[o];
                if (kept_[next] != mark || reached_[next] == mark) continue;
                reached_[next] = mark;
                worklist_.PushBack(next);
            }
        }
        for (uint32_t at : set_)
            if (reached_[at] == mark) into(at);
    }

private:
    PackedLists ways_;
    PackedLists onward_;
    const uint32_t* component_;
    uint32_t* kept_;
    uint32_t* reached_;
    ArenaVector<uint32_t> worklist_;
    ArenaVector<uint32_t> set_;
};

} // namespace sc

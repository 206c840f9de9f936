/*
 * Holds one record per block id in arena chunks and forgets them all at once by advancing a round
 * number. A record is current only when its round equals the table's. Reset starts a round and
 * empties the shared list; writes through Fresh then grow the table and blank stale records on
 * first touch.
 */
#include "DominatorAnswers.h"

#include "support/Arena.h"

#include <cstring>

namespace sc {

DominatorAnswers::DominatorAnswers(Arena* arena) : arena_(arena), list_(arena) {}

void DominatorAnswers::Grow(uint32_t ids) {
    const uint32_t chunks = capacity_ >> kChunkShift;
    const uint32_t needed = (ids + kChunkEntries - 1) >> kChunkShift;
    if (needed <= chunks) return;
    if (needed > chunkRoom_) {
        // Doubling from 16, a need of 40 chunks gives room for 64. Only the chunk pointers are
        // copied, so entries never move and references to them survive growth.
        uint32_t room = chunkRoom_ < 16 ? 16 : chunkRoom_;
        while (room < needed) room *= 2;
        auto** grown = static_cast<Entry**>(arena_->Alloc(room * sizeof(Entry*)));
        if (chunks != 0) std::memcpy(static_cast<void*>(grown), chunks_, chunks * sizeof(Entry*));
        chunks_ = grown;
        chunkRoom_ = room;
    }
    // Zeroed entries carry round 0, which Reset never leaves as the current round, so they read as
    // stale.
    for (uint32_t c = chunks; c < needed; ++c)
        chunks_[c] = static_cast<Entry*>(arena_->AllocZeroed(kChunkEntries, sizeof(Entry)));
    capacity_ = needed << kChunkShift;
}

void DominatorAnswers::Reset(uint32_t ids) {
    Grow(ids);
    // After four billion rounds a record of round 1 could read as current.
    if (++round_ == 0) {
        for (uint32_t c = 0; c < capacity_ >> kChunkShift; ++c)
            std::memset(static_cast<void*>(chunks_[c]), 0, sizeof(Entry) * kChunkEntries);
        round_ = 1;
    }
    list_.Clear();
}

DominatorAnswers::Entry& DominatorAnswers::Fresh(uint32_t id) {
    Grow(id + 1);
    Entry& e = At(id);
    if (e.round != round_) e = Entry{nullptr, 0, round_, 0, 0, 0, 0};
    return e;
}

void DominatorAnswers::SetImmediateDominator(int32_t id, Block* idom) {
    // Cast to unsigned, a negative id would ask Grow for a huge table.
    if (id < 0) return;
    Fresh(static_cast<uint32_t>(id)).idom = idom;
}

} // namespace sc

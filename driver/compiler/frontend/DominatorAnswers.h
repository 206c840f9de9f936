#pragma once

#include "support/ArenaVector.h"

#include <cstdint>

namespace sc {

class Arena;
class Block;

// The dominator analysis's answers for one graph, by block id: each block's
// number, immediate dominator and depth in one record, its tree children
// and then its frontier as one stretch of a shared list. Answers kept in
// the blocks would cost the analysis a write to every block; kept here they
// are written in one pass over dense records, and a query reads one record.
//
// A new analysis forgets every answer at once: a record counts only when it
// carries the current round.
class DominatorAnswers {
public:
    // A stretch of one of the shared lists; valid until the next analysis.
    class Span {
    public:
        Span() = default;
        Span(Block* const* first, uint32_t size) : first_(first), size_(size) {}
        Block* const* begin() const { return first_; }
        Block* const* end() const { return first_ + size_; }
        uint32_t Size() const { return size_; }
        bool Empty() const { return size_ == 0; }
        Block* At(uint32_t i) const { return first_[i]; }

    private:
        Block* const* first_ = nullptr;
        uint32_t size_ = 0;
    };

    explicit DominatorAnswers(Arena* arena);

    // The records are made this many ids at a time.
    static constexpr uint32_t kChunkShift = 10;
    static constexpr uint32_t kChunkEntries = 1u << kChunkShift;

    // Forgets every answer and makes room for the ids below `ids`; the list
    // is refilled by Record, one block after another.
    void Reset(uint32_t ids);
    uint32_t Round() const { return round_; }
    // Block `id`'s answers: its depth-first number, dominator and depth, and
    // the stretch it pushed onto the list last (from `from` to the current
    // end): its `children` tree children, then its frontier.
    // The record is written whole, never read first: an analysis of a large
    // graph then waits on no record's line to learn its round.
    void Record(uint32_t id, uint32_t number, Block* idom, int32_t depth, uint32_t from, uint32_t children) {
        if (id >= capacity_) Grow(id + 1);
        At(id) = Entry{idom, depth, round_, number, from, children, list_.Size() - from - children};
    }
    ArenaVector<Block*>& List() { return list_; }

    // 0 for a block the analysis did not number.
    uint32_t Number(int32_t id) const {
        const Entry* e = Find(id);
        return e ? e->number : 0;
    }
    Block* ImmediateDominator(int32_t id) const {
        const Entry* e = Find(id);
        return e ? e->idom : nullptr;
    }
    int32_t Depth(int32_t id) const {
        const Entry* e = Find(id);
        return e ? e->depth : 0;
    }
    Span Children(int32_t id) const {
        const Entry* e = Find(id);
        return e ? Span(list_.Data() + e->from, e->children) : Span();
    }
    Span Frontier(int32_t id) const {
        const Entry* e = Find(id);
        return e ? Span(list_.Data() + e->from + e->children, e->frontier) : Span();
    }
    // Passes that reshape the graph keep the dominator chain current by hand
    // (a block they make gets its id past the analysed ones); the block's
    // depth and lists stay as the analysis left them.
    void SetImmediateDominator(int32_t id, Block* idom);

private:
    struct Entry {
        Block* idom;
        int32_t depth;
        uint32_t round;
        uint32_t number;
        uint32_t from;
        uint32_t children;
        uint32_t frontier;
    };
    static_assert(sizeof(Entry) == 32, "two records a cache line");

    // The records lie in chunks, made as the ids reach them: a graph whose
    // blocks are made one by one, each given its dominator as it comes,
    // grows the records without copying them and without zeroing room past
    // the next chunk (a table doubled and copied as it grew wrote about
    // three times its size, and left half of its last doubling unused).
    Entry& At(uint32_t id) const { return chunks_[id >> kChunkShift][id & (kChunkEntries - 1)]; }
    const Entry* Find(int32_t id) const {
        if (id < 0 || static_cast<uint32_t>(id) >= capacity_) return nullptr;
        const Entry* e = &At(static_cast<uint32_t>(id));
        return e->round == round_ ? e : nullptr;
    }
    Entry& Fresh(uint32_t id);
    void Grow(uint32_t ids);

    Arena* arena_;
    Entry** chunks_ = nullptr;
    uint32_t chunkRoom_ = 0;
    // Ids below it have a record (whole chunks).
    uint32_t capacity_ = 0;
    // Records of an earlier round read as empty; round 0 is never current.
    uint32_t round_ = 1;
    ArenaVector<Block*> list_;
};

} // namespace sc

#pragma once
// The instructions of the blocks a walk visits in an order of its own,
// recorded a window of blocks ahead of it, so that the walk asks memory for
// what it reads some blocks before it gets there. A walk down a block's
// list learns the next instruction only once the line holding the link has
// arrived: on a graph larger than the cache, a memory round trip per
// instruction, one after the other, where blocks hold a few instructions
// each and lie anywhere. The lists of a window's blocks are followed side
// by side, a step of each in turn, so their round trips overlap.
//
// The lists are followed a few steps at each block the walk reaches, not a
// window at once: each step waits on a line from memory, and a window
// followed in one go kept the walk waiting on all of them together, where
// paced they arrive while the walk does its own work.
//
// The record only guides the prefetches: a walk still follows the lists,
// so an instruction it puts in costs a miss at most, never a wrong visit.
// A block's list may still be followed when the walk reaches the block, and
// after it has left: a walk that took an instruction out or moved one would
// clear or redirect the link the record reads next, so it must do neither.
//
// The record holds the blocks from the walk's place to the end of the
// windows started, each in room of its own for the longest block recorded,
// and a block's room goes to the block a ring further on. Kept for every
// block, the record was the walk's largest write: lines no cache held,
// written once and read only while the walk was near.
#include "SCBlock.h"
#include "SCInstPrefetch.h"

#include <cstdint>
#include <memory>

namespace sc {

class SCBlockInstsAhead {
public:
    // Blocks recorded at once, and how far ahead of its walk: a window's
    // lists are followed while the walk is still a window short of them.
    static constexpr uint32_t kWindow = 64;
    // How many blocks ahead of its walk a block's operands are asked for;
    // its instructions' lines were asked for as they were recorded.
    static constexpr uint32_t kOperandsAhead = 8;
    static_assert(kOperandsAhead < kWindow);
    // A longer block is left to its walk's own look-ahead: recorded whole,
    // its lines would be asked for long before the walk reached them.
    static constexpr uint32_t kLongest = 64;
    // Blocks whose records are held at once: the windows started lie
    // within three of the walk's place (At).
    static constexpr uint32_t kRing = 4 * kWindow;

    SCBlockInstsAhead(SCBlock* const* order, uint32_t count)
        : order_(order), count_(count), ring_(RingFor(count)), insts_(new SCInst*[size_t{ring_} * kLongest]) {}

    // Steps of the lists taken at each block the walk reaches: blocks hold
    // a few instructions each, so the record keeps well ahead of the walk
    // and a window's lists end long before the next window starts.
    static constexpr uint32_t kStepsPerBlock = 8;

    // Called as the walk reaches the block at `i` of the order (in rising
    // order, each once): starts on the window ahead when the walk enters
    // the window before it, takes the next steps of the lists being
    // followed, and asks for the operands of the block kOperandsAhead
    // further on.
    [[gnu::always_inline]] void At(uint32_t i) {
        if (i + 3 * kWindow < count_) {
            // What the record reads of a block: its list's ends and count.
            const SCBlock* b = order_[i + 3 * kWindow];
            __builtin_prefetch(&b->instHead.next);
            __builtin_prefetch(&b->instsLinked);
        }
        if (recorded_ == 0 && count_ != 0) {
            // The walk starts on the first window: nothing to overlap.
            Start(i);
            Step(~0u);
        }
        while (recorded_ < count_ && recorded_ < i + 2 * kWindow) {
            // At most two windows are followed at once.
            while (active_ > kWindow) Step(active_ - kWindow);
            Start(i);
        }
        Step(kStepsPerBlock);
        if (i + kOperandsAhead < recorded_) AskForOperands(i + kOperandsAhead);
    }

    // What the record holds of the block at `i` so far, first to last: `n`
    // instructions, as far as its list was followed. A block a ring behind
    // the last one started holds none (its room went to a later block).
    SCInst* const* RecordOf(uint32_t i, uint32_t& n) const {
        const uint32_t start = (i & (ring_ - 1)) * kLongest;
        n = i < recorded_ && i + ring_ >= recorded_ ? end_[i & (ring_ - 1)] - start : 0;
        return insts_.get() + start;
    }

    // Whether the block at `i` is left to the walk (kLongest).
    bool Long(uint32_t i) const { return order_[i]->instsLinked > kLongest; }

    // The destinations alone, and only those of instructions marked as
    // writing VCC or a mask: the walk finds what it records of a source
    // without reading the operand, and most sources it reads are of none
    // (their lines, asked for, only took the place of lines it reads); the
    // mark answers for the other destinations.
    [[gnu::always_inline]] void AskForOperands(uint32_t i) const {
        uint32_t n = 0;
        SCInst* const* record = RecordOf(i, n);
        for (uint32_t k = 0; k < n; ++k) {
            const SCInst* inst = record[k];
            // The first destination or the array of them, both read through
            // the one field.
            if (inst->HasVccOrMaskDst()) __builtin_prefetch(inst->dst);
        }
    }

private:
    // A power of two, no larger than the walk needs.
    static uint32_t RingFor(uint32_t count) {
        uint32_t ring = 1;
        while (ring < kRing && ring < count) ring *= 2;
        return ring;
    }

    // The next window's lists join those followed, as the walk reaches the
    // block at `at`. A block's count of instructions bounds its share, so a
    // count that disagrees with the list records less, never past the
    // share. The lists of blocks the walk has left are followed no further:
    // their records are read no more, and their room goes to the blocks of
    // the window started here or later.
    void Start(uint32_t at) {
        for (uint32_t k = 0; k < active_;)
            if (turns_[k].block < at)
                turns_[k] = turns_[--active_];
            else
                ++k;
        const uint32_t from = recorded_;
        const uint32_t to = from + kWindow < count_ ? from + kWindow : count_;
        for (uint32_t b = from; b < to; ++b) {
            const SCBlock* block = order_[b];
            const uint32_t place = b & (ring_ - 1);
            end_[place] = place * kLongest;
            const uint32_t share = Long(b) ? 0 : block->instsLinked;
            if (share != 0 && block->instHead.next != &block->instTail) {
                turns_[active_++] = {block->instHead.next, &block->instTail, place * kLongest, place * kLongest + share,
                                     b};
                PrefetchNode(block->instHead.next);
            }
        }
        recorded_ = to;
    }

    // Up to `steps` steps, one of each list in turn. A block whose list has
    // ended leaves the turn, so a long one costs its own steps alone. A
    // block's end moves with each step, so its operands are asked for as
    // far as its list was followed.
    [[gnu::always_inline]] void Step(uint32_t steps) {
        uint32_t next = next_, active = active_;
        for (; steps != 0 && active != 0; --steps) {
            if (next >= active) next = 0;
            Turn turn = turns_[next];
            auto* inst = static_cast<SCInst*>(const_cast<IRListNode*>(turn.node));
            insts_[turn.slot++] = inst;
            end_[turn.block & (ring_ - 1)] = turn.slot;
            turn.node = turn.node->next;
            if (turn.node == turn.tail || turn.slot == turn.end) {
                turns_[next] = turns_[--active];
                continue;
            }
            // The list's next step reads the link of the instruction just
            // learnt, some blocks of the walk from now: asked for here, it
            // has arrived by then. The next two lines hold the source slots
            // and a derived class's fields.
            PrefetchNode(turn.node);
            turns_[next++] = turn;
        }
        next_ = next;
        active_ = active;
    }

    struct Turn {
        const IRListNode* node;
        const IRListNode* tail;
        uint32_t slot;
        uint32_t end;
        uint32_t block;
    };

    SCBlock* const* order_;
    uint32_t count_;
    uint32_t ring_;
    // The blocks whose lists were started on.
    uint32_t recorded_ = 0;
    // The lists being followed, and the one whose turn is next.
    Turn turns_[2 * kWindow];
    uint32_t active_ = 0;
    uint32_t next_ = 0;
    // Each held block's room of kLongest in `insts_` by its place in the
    // order modulo the ring, and the end of what its list filled so far.
    uint32_t end_[kRing];
    std::unique_ptr<SCInst*[]> insts_;
};

} // namespace sc

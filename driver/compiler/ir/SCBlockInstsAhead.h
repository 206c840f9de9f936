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
#include "SCBlock.h"
#include "SCInstPrefetch.h"

#include <cstdint>
#include <vector>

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

    SCBlockInstsAhead(SCBlock* const* order, uint32_t count)
        : order_(order), count_(count), start_(count, 0), end_(count, 0) {
        insts_.reserve(4 * static_cast<size_t>(count));
    }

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
            Start();
            Step(~0u);
        }
        while (recorded_ < count_ && recorded_ < i + 2 * kWindow) {
            // At most two windows are followed at once.
            while (active_ > kWindow) Step(active_ - kWindow);
            Start();
        }
        Step(kStepsPerBlock);
        if (i + kOperandsAhead < recorded_) AskForOperands(i + kOperandsAhead);
    }

    // What the record holds of the block at `i` so far, first to last: `n`
    // instructions, as far as its list was followed.
    SCInst* const* RecordOf(uint32_t i, uint32_t& n) const {
        n = i < recorded_ ? end_[i] - start_[i] : 0;
        return insts_.data() + (n != 0 ? start_[i] : 0);
    }

    // Whether the block at `i` is left to the walk (kLongest).
    bool Long(uint32_t i) const { return order_[i]->instsLinked > kLongest; }

    // The destinations alone: the walk finds what it records of a source
    // without reading the operand, and most sources it reads are of none
    // (their lines, asked for, only took the place of lines it reads).
    [[gnu::always_inline]] void AskForOperands(uint32_t i) const {
        if (i >= recorded_) return;
        for (uint32_t k = start_[i]; k < end_[i]; ++k) {
            const SCInst* inst = insts_[k];
            // The first destination or the array of them, both read through
            // the one field.
            __builtin_prefetch(inst->dst);
        }
    }

private:
    // The next window's lists join those followed. A block's count of
    // instructions bounds its share, so a count that disagrees with the
    // list records less, never past the share.
    void Start() {
        const uint32_t from = recorded_;
        const uint32_t to = from + kWindow < count_ ? from + kWindow : count_;
        size_t end = insts_.size();
        for (uint32_t b = from; b < to; ++b) {
            const SCBlock* block = order_[b];
            start_[b] = end_[b] = static_cast<uint32_t>(end);
            const uint32_t share = Long(b) ? 0 : block->instsLinked;
            if (share != 0 && block->instHead.next != &block->instTail) {
                turns_[active_++] = {block->instHead.next, &block->instTail, start_[b], start_[b] + share, b};
                PrefetchNode(block->instHead.next);
            }
            end += share;
        }
        insts_.resize(end);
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
            end_[turn.block] = turn.slot;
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
    // The blocks whose lists were started on.
    uint32_t recorded_ = 0;
    // The lists being followed, and the one whose turn is next.
    Turn turns_[2 * kWindow];
    uint32_t active_ = 0;
    uint32_t next_ = 0;
    // Each block's share of `insts_`, and the end of what its list filled
    // (short of the share's end where the list holds fewer than the count).
    std::vector<uint32_t> start_;
    std::vector<uint32_t> end_;
    std::vector<SCInst*> insts_;
};

} // namespace sc

#pragma once
// For a walk over blocks recorded in an array that visits each block's
// instructions along its list: follows the lists of the blocks just ahead
// of the walk, one link of each per instruction visited, asking memory for
// every instruction it reaches and for its destination.
//
// A walk of a list learns an instruction only once the line of the one
// before has arrived. Where earlier passes left the instructions of a block
// far apart in memory (short blocks, code that was split, moved or made
// late), no address stream finds them and a graph larger than the cache
// pays a memory round trip per instruction, one after another. The lists of
// different blocks do not wait on each other: followed side by side, their
// round trips overlap, and the walk finds its instructions in the cache.
// Only links are read, so the walk may edit the block it visits and those
// behind it, never the lists of those ahead.
#include "SCBlock.h"
#include "SCInstPrefetch.h"

#include <array>
#include <cstdint>

namespace sc {

// `FromLast`: the walk takes the array from its last block to its first, so
// that a walk against the order of a list it was given needs no reversed
// copy of it (on a large graph a write miss every eight blocks).
template <bool Upwards, bool FromLast = false> class ChaseBlocksAhead {
public:
    // `blocks[0..count)` in the walk's order, or in the opposite one when
    // FromLast.
    ChaseBlocksAhead(SCBlock* const* blocks, uint32_t count) : blocks_(blocks), count_(count) {
        for (uint32_t j = 1; j <= kBlocks && j < count; ++j) Start(j);
    }

    // As the walk enters block `i`, which it follows itself from now on:
    // its cursor goes on to the block kBlocks further on.
    [[gnu::always_inline]] void Enter(uint32_t i) {
        if (i == 0) return;
        Stop(cursors_[i % kBlocks]);
        if (i + kBlocks < count_) Start(i + kBlocks);
    }

    // As the walk visits an instruction. A cursor reads the link of an
    // instruction it asked for a step before, which may not have arrived:
    // so only the short lists of blocks ahead are followed, each for a few
    // links, and never the one the walk is in, which it would only reach
    // just before the walk does.
    [[gnu::always_inline]] void Step() {
        if (live_ == 0) return;
        for (Cursor& c : cursors_) {
            if (c.at == nullptr) continue;
            const IRListNode* next = Upwards ? c.at->prev : c.at->next;
            // The destination of the instruction left is named in the line
            // of the link, which has arrived; the sources name destinations
            // of instructions before, asked for as those were reached.
            __builtin_prefetch(static_cast<const SCInst*>(c.at)->dst);
            if (next == c.end || --c.left == 0) {
                Stop(c);
                continue;
            }
            c.at = next;
            PrefetchNode(next);
        }
    }

    // Where cursor `k` is: the instruction it asked for last, null once it
    // stopped.
    const IRListNode* At(uint32_t k) const { return cursors_[k].at; }

    // Blocks followed at once ahead of the walk's own, and the instructions
    // followed in each: a block longer than that was mostly made in one
    // piece, and its instructions are found by address (StreamAhead).
    static constexpr uint32_t kBlocks = 4;
    static constexpr uint32_t kLinks = 12;

private:
    struct Cursor {
        const IRListNode* at = nullptr;
        // The list's sentinel on the walk's side.
        const IRListNode* end = nullptr;
        uint32_t left = 0;
    };

    [[gnu::always_inline]] void Start(uint32_t j) {
        Cursor& c = cursors_[j % kBlocks];
        const SCBlock* block = blocks_[FromLast ? count_ - 1 - j : j];
        c.end = Upwards ? &block->instHead : &block->instTail;
        c.at = Upwards ? block->instTail.prev : block->instHead.next;
        c.left = kLinks;
        if (c.at == c.end) {
            c.at = nullptr;
            return;
        }
        ++live_;
        PrefetchNode(c.at);
    }

    // A long block leaves every cursor stopped for most of its walk, which
    // then asks for nothing at each step.
    [[gnu::always_inline]] void Stop(Cursor& c) {
        if (c.at == nullptr) return;
        c.at = nullptr;
        --live_;
    }

    SCBlock* const* blocks_;
    uint32_t count_;
    uint32_t live_ = 0;
    std::array<Cursor, kBlocks> cursors_{};
};

} // namespace sc

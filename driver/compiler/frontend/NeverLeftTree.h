#pragma once

#include "CFG.h"
#include "Dominator.h"
#include "DominatorAnswers.h"

#include <cstdint>

namespace sc {

// The dominator tree of the graph as the clean-up found it, with each
// defining block's readers as positions in the tree's walk (a phi's reader
// stands at its way in), sorted: the readers below a block are then one
// search away.
//
// The clean-up's changes take blocks out without reshaping what is left:
// a construct one way enters and one way leaves goes whole, an empty block
// between two others goes, a block joins the one before it. Each leaves the
// tree of the blocks that stay as it was with the blocks gone passed over
// (their children hang from what stood above them), so such a change marks
// its blocks gone and the readers of what went, and the positions of the
// walk keep telling what lies below what. The tree's queries answer for
// the graph as the changes left it, as a tree built anew would.
struct CFG::NeverLeftTree {
    DominatorAnswers* answers = nullptr;
    Dominator* dominators = nullptr;
    // Every reached reader has its definition above it.
    bool whole = true;
    uint32_t count = 0;
    // By defining block's number: where its stretch of reader positions
    // begins (the next number's begins where it ends).
    uint32_t* readersBegin = nullptr;
    int32_t* readerPositions = nullptr;
    // By reader position slot: the reader went with its block.
    uint8_t* readerGone = nullptr;
    // By the number of the block a reader stood in: its stretch of slots.
    uint32_t* slotsBegin = nullptr;
    uint32_t* slotsOfBlock = nullptr;
    // By number: the block went; the nearest block above it that may stay
    // (followed up until one stays, and shortened as it goes); and the
    // blocks joined into it, as a chain of numbers with its last link.
    uint8_t* gone = nullptr;
    uint32_t* up = nullptr;
    uint32_t* joinedNext = nullptr;
    uint32_t* joinedLast = nullptr;

    // The block's number while it stays, 0 once gone or never reached.
    uint32_t NumberOf(const Block* block) const {
        const uint32_t n = answers->Number(block->Id());
        return n != 0 && n <= count && gone[n] == 0 ? n : 0;
    }
    Block* BlockOf(uint32_t n) const { return dominators->vertex[n]; }
    int32_t First(const Block* block) { return NumberOf(block) ? dominators->FirstTourPosition(block) : -1; }
    int32_t Last(const Block* block) { return NumberOf(block) ? dominators->LastTourPosition(block) : -1; }
    bool Dominates(const Block* a, const Block* b) { return NumberOf(a) && NumberOf(b) && dominators->Dominates(a, b); }
    // The block number `n` stands for: itself while it stays, else the
    // nearest one above it that stays (0 for none).
    uint32_t Nearest(uint32_t n);
    Block* ImmediateDominator(const Block* block);
    Block* NearestCommonDominator(Block* a, Block* b);
    // Whether a block the tree numbered went (its tree children then
    // stand where it stood).
    bool Gone(const Block* block) const {
        const uint32_t n = answers->Number(block->Id());
        return n != 0 && n <= count && gone[n] != 0;
    }
    template <typename F> void ForEachFrontier(const Block* block, F f) {
        for (Block* target : answers->Frontier(block->Id()))
            if (NumberOf(target)) f(target);
    }
    // Whether a definition of `home` (or of a block joined into it) has a
    // reader that stays between the two walk positions.
    bool ReadBetween(const Block* home, int32_t first, int32_t last) const;
    // Number `n`'s block goes; with `reads`, the readers that stood in it
    // (and in the blocks joined into it) go too.
    void Forget(uint32_t n, bool reads);
    // Number `from`'s block joins the block of number `into`, instructions
    // and all.
    void Join(uint32_t into, uint32_t from);
};

} // namespace sc

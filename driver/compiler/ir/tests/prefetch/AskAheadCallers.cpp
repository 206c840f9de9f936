// Callers of every helper that asks for memory, each a function the
// compiler takes as rarely run: it inlines nothing into such a caller early
// unless it must, which is where a helper left out of line loses its
// prefetches. check_ask_ahead.py reads this object's machine code and
// requires a prefetch in every function named here AskAhead*.
#include "ChaseBlocksAhead.h"
#include "SCBlockEndsAhead.h"
#include "SCBlockInstsAhead.h"
#include "SCBlockLayout.h"
#include "SCIfHeaderWalk.h"
#include "SCInstPrefetch.h"

#include <cstdint>

using sc::SCBlock;
using sc::SCInst;

extern "C" {

// C linkage keeps each symbol name as written, so the script can find it by its prefix. This loop
// only compares the pointer with null, so the sum counts the non-null entries: three entries with
// one null give 2. Returning the sum gives each of these loops a result to compute besides the
// prefetches.
[[gnu::cold]] uint32_t AskAheadInst(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sc::PrefetchInst(insts[i]);
        seen += insts[i] != nullptr;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadNode(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Reading next goes through insts[i] before the helper is even called, so entries must be
        // non-null here.
        sc::PrefetchNode(insts[i]->next);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadBlockInsts(SCBlock* const* blocks, uint32_t count) {
    // Built once over the whole array, then told the current index on each round, in ascending
    // order.
    sc::SCBlockInstsAhead ahead(blocks, count);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        ahead.At(i);
        seen += blocks[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadInstToWrite(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sc::PrefetchInstToWrite(insts[i]);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadSrcOperands(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sc::PrefetchSrcOperands(insts[i]);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadSrcDefiners(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sc::PrefetchSrcDefiners(insts[i]);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadListAhead(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sc::PrefetchListAhead(insts[i]);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadStream(SCInst* const* insts, uint32_t count) {
    // One object lives across the whole loop, so what it keeps carries over from one instruction
    // to the next; declared inside the loop, it would start afresh each time.
    sc::StreamAhead stream;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        stream.At(insts[i]);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadBlocksAbove(SCBlock* const* blocks, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // The walk climbs towards the end of the array, so the helper is given count as its bound;
        // the descending walk ends at index 0 and passes the index alone.
        sc::PrefetchBlocksAbove(blocks, count, i);
        seen += blocks[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadBlocksBelow(SCBlock* const* blocks, uint32_t count) {
    uint32_t seen = 0;
    // The test comes before the decrement, so the body sees count - 1 down to 0: a count of 3
    // visits 2, 1, 0, and a count of 0 visits nothing.
    for (uint32_t i = count; i-- > 0;) {
        sc::PrefetchBlocksBelow(blocks, i);
        seen += blocks[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadLayout(const sc::SCBlockLayout& layout) {
    uint32_t seen = 0;
    // No prefetch helper is named here, so the asking has to come from inside the layout's own
    // walk; the lambda just adds up ids.
    layout.Forward([&](SCBlock* b) { seen += b->id; });
    return seen;
}

[[gnu::cold]] uint32_t AskAheadBlockEndsAbove(const sc::SCBlockLayout& layout) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        // Walking up is paired with the last-instruction end and walking down, in the next
        // function, with the first-instruction end, so both helpers and both constants get
        // compiled.
        sc::PrefetchBlockEndsAbove(layout, i, sc::kLastInstEnd);
        seen += layout[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadBlockEndsBelow(const sc::SCBlockLayout& layout) {
    uint32_t seen = 0;
    for (uint32_t i = layout.Size(); i-- > 0;) {
        sc::PrefetchBlockEndsBelow(layout, i, sc::kFirstInstEnd);
        seen += layout[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadLayoutInsts(const sc::SCBlockLayout& layout) {
    uint32_t seen = 0;
    layout.ForEachInst([&](const SCInst* inst) { seen += inst->opcode; });
    return seen;
}

[[gnu::cold]] uint32_t AskAheadLayoutBlockInsts(const sc::SCBlockLayout& layout) {
    uint32_t seen = 0;
    // The third callback takes away the id that the first one added. A block with id 5 and opcodes
    // 2 and 3, given to each block callback once, leaves 5 + 2 + 3 - 5 = 5. Unsigned arithmetic
    // wraps, so the order of the calls can't change the sum.
    layout.ForEachBlockInst([&](const SCBlock* b) { seen += b->id; }, [&](const SCInst* inst) { seen += inst->opcode; },
                            [&](const SCBlock* b) { seen -= b->id; });
    return seen;
}

[[gnu::cold]] uint32_t AskAheadLayoutInstsEditingAhead(const sc::SCBlockLayout& layout) {
    uint32_t seen = 0;
    layout.ForEachInstEditingAhead([&](const SCInst* inst) { seen += inst->opcode; });
    return seen;
}

[[gnu::cold]] uint32_t AskAheadChaseBlocks(SCBlock* const* blocks, uint32_t count) {
    sc::ChaseBlocksAhead<true> chase(blocks, count);
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Enter names the current block before Step is called, one step per block, both on the
        // object built over the whole array.
        chase.Enter(i);
        chase.Step();
        seen += blocks[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadIfHeaders(SCBlock* const* blocks, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Complementing a uint64_t sets all 64 bits; a plain ~0u would widen to the low 32 only.
        sc::PrefetchIfHeadersAbove(blocks, count, i, ~uint64_t{0}, sc::kDefinersDefiners);
        seen += blocks[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadDstOperand(SCInst* const* insts, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        sc::PrefetchDstOperand(insts[i]);
        seen += insts[i]->id;
    }
    return seen;
}

[[gnu::cold]] uint32_t AskAheadBeforeLastInst(SCBlock* const* blocks, uint32_t count) {
    uint32_t seen = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // This helper takes the block itself, not the array and an index, so it has no
        // neighbouring blocks to work from.
        sc::PrefetchBeforeLastInst(blocks[i]);
        seen += blocks[i]->id;
    }
    return seen;
}

} // extern "C"

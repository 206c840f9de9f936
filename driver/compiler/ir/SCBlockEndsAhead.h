#pragma once
// Walks of the layout that read a block's last instruction and the operands
// it names (the branch and its target), or its first one, meet three records
// one behind the other: the block, the instruction, the operand. The
// layout's own look-ahead asks for the block and the first line of each end
// instruction; these ask for the rest of the instruction and then its
// operands, each once what it is read through has had time to arrive.
#include "SCBlockLayout.h"
#include "SCInstPrefetch.h"

#include <cstddef>
#include <cstdint>

namespace sc {

constexpr uint32_t kEndInstAhead = 6;
constexpr uint32_t kEndOperandsAhead = 3;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr size_t kInstReadFieldsEnd = offsetof(SCInst, srcs) + sizeof(SCSrcVector);
#pragma GCC diagnostic pop

// Which ends of its blocks a walk reads.
enum BlockEnd : uint32_t { kLastInstEnd = 1, kFirstInstEnd = 2 };

// The lines of an instruction up to the end of its source slots: the links,
// opcode, flags, destination and slots, all that a question of how a block
// ends reads of it. The record runs on past them into a third line at most
// offsets, which only an edit of the instruction (its block) reads.
[[gnu::always_inline]] inline void PrefetchInstReadFields(const IRListNode* inst) {
    const char* p = reinterpret_cast<const char*>(inst);
    __builtin_prefetch(p);
    __builtin_prefetch(p + kInstReadFieldsEnd - 1);
}

// `readFieldsOnly`: the instructions' lines up to their slots alone.
[[gnu::always_inline]] inline void PrefetchBlockEnds(const SCBlock* block, uint32_t ends, bool operands,
                                                     bool readFieldsOnly = false) {
    for (const SCInst* inst : {(ends & kFirstInstEnd) != 0 ? block->FirstInst() : nullptr,
                               (ends & kLastInstEnd) != 0 ? block->LastInst() : nullptr}) {
        if (inst == nullptr) continue;
        if (operands)
            PrefetchSrcOperands(inst);
        else if (readFieldsOnly)
            PrefetchInstReadFields(inst);
        else
            PrefetchInst(inst);
    }
}

// For a walk of blocks recorded in an array, at position `i` of `count`.
[[gnu::always_inline]] inline void PrefetchBlockEndsAbove(SCBlock* const* blocks, uint32_t count, uint32_t i,
                                                          uint32_t ends) {
    if (i + kEndInstAhead < count) PrefetchBlockEnds(blocks[i + kEndInstAhead], ends, false);
    if (i + kEndOperandsAhead < count) PrefetchBlockEnds(blocks[i + kEndOperandsAhead], ends, true);
}

[[gnu::always_inline]] inline void PrefetchBlockEndsAbove(const SCBlockLayout& layout, uint32_t i, uint32_t ends) {
    PrefetchBlockEndsAbove(layout.Data(), layout.Size(), i, ends);
}

// The walk up reads the sources of a block's first instruction only where
// it writes EXEC (whether it reads EXEC too), so only those are asked for.
[[gnu::always_inline]] inline void PrefetchBlockEndsBelow(const SCBlockLayout& layout, uint32_t i, uint32_t ends) {
    if (i >= kEndInstAhead) PrefetchBlockEnds(layout[i - kEndInstAhead], ends, false, true);
    if (i >= kEndOperandsAhead) {
        const SCBlock* block = layout[i - kEndOperandsAhead];
        const SCInst* first = block->FirstInst();
        PrefetchBlockEnds(block, first != nullptr && first->HasExecDst() ? ends : ends & ~uint32_t{kFirstInstEnd},
                          true);
    }
}

// Walks of the whole layout that read the given ends of every block.
template <class Visit> void ForwardReadingEnds(const SCBlockLayout& layout, uint32_t ends, Visit&& visit) {
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        PrefetchBlocksAbove(layout.Data(), layout.Size(), i);
        PrefetchBlockEndsAbove(layout, i, ends);
        visit(layout[i]);
    }
}

// The lines of a block up to its last instruction's link: all a question
// of how the block ends reads of it.
[[gnu::always_inline]] inline void PrefetchBlockEndLink(const SCBlock* block) {
    __builtin_prefetch(block);
    __builtin_prefetch(&block->instTail.prev);
}

// A walk down the layout that reads the instructions of the blocks it
// visits, and of the block itself no more than its list's links; of the
// ends it reads, those in `operandEnds` have their operands asked for too
// (which reads the instructions' slot lists). `endsRead(place)` tells which
// ends the visit reads of the block at that place: a block whose ends it
// leaves alone has none asked for (on a graph larger than the cache they
// would be gone again before a later walk reached them).
template <class Visit, class EndsRead>
void ForwardReadingInsts(const SCBlockLayout& layout, uint32_t operandEnds, EndsRead&& endsRead, Visit&& visit) {
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        if (i + kBlocksAhead < layout.Size()) PrefetchBlockEndLink(layout[i + kBlocksAhead]);
        if (i + kEndInstAhead < layout.Size())
            PrefetchBlockEnds(layout[i + kEndInstAhead], endsRead(i + kEndInstAhead), false, true);
        if (i + kEndOperandsAhead < layout.Size())
            PrefetchBlockEnds(layout[i + kEndOperandsAhead], operandEnds & endsRead(i + kEndOperandsAhead), true);
        visit(layout[i]);
    }
}

// The instruction before the block's last, which a question of how the
// block ends reads past a closing branch: its lines are asked for once the
// last instruction's, which name it, have had time to arrive.
[[gnu::always_inline]] inline void PrefetchBeforeLastInst(const SCBlock* block) {
    if (const SCInst* last = block->LastInst()) PrefetchNode(last->prev);
}

// The same, of its lines up to its slots alone. Before a block's only
// instruction stands the list's head marker, a two-link field of the block
// and no instruction record: a span of an instruction's fields from it
// would run past it, and no turn reads there.
[[gnu::always_inline]] inline void PrefetchBeforeLastInstReadFields(const SCBlock* block) {
    if (const SCInst* last = block->LastInst(); last != nullptr && last->prev != &block->instHead)
        PrefetchInstReadFields(last->prev);
}

// Whether `holds` holds for some block, asked down the layout with each
// block's last instruction and the one before it at hand, until the first
// it holds for. The edge lists are not asked for: on a graph larger than
// the cache the walk that reads them next would find them gone again, and
// the lines read for them here would only have pushed out others.
// Asked of the blocks of an array: a list of the only blocks it may hold
// for spares the walk every other block's record and last instruction.
template <class Ask> bool SomeBlockEnd(SCBlock* const* blocks, uint32_t count, Ask&& holds) {
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kBlocksAhead < count) PrefetchBlockEndLink(blocks[i + kBlocksAhead]);
        PrefetchBlockEndsAbove(blocks, count, i, kLastInstEnd);
        if (i + kEndOperandsAhead < count) PrefetchBeforeLastInst(blocks[i + kEndOperandsAhead]);
        if (holds(blocks[i])) return true;
    }
    return false;
}

template <class Ask> bool SomeBlockEnd(const SCBlockLayout& layout, Ask&& holds) {
    return SomeBlockEnd(layout.Data(), layout.Size(), holds);
}

template <class Visit> void BackwardReadingEnds(const SCBlockLayout& layout, uint32_t ends, Visit&& visit) {
    for (uint32_t i = layout.Size(); i-- > 0;) {
        PrefetchBlocksBelow(layout.Data(), i);
        PrefetchBlockEndsBelow(layout, i, ends);
        visit(layout[i]);
    }
}

} // namespace sc

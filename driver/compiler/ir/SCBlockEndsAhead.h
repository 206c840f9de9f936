#pragma once
// Walks of the layout that read a block's last instruction and the operands
// it names (the branch and its target), or its first one, meet three records
// one behind the other: the block, the instruction, the operand. The
// layout's own look-ahead asks for the block and the first line of each end
// instruction; these ask for the rest of the instruction and then its
// operands, each once what it is read through has had time to arrive.
#include "SCBlockLayout.h"
#include "SCInstPrefetch.h"

#include <cstdint>

namespace sc {

constexpr uint32_t kEndInstAhead = 6;
constexpr uint32_t kEndOperandsAhead = 3;

// Which ends of its blocks a walk reads.
enum BlockEnd : uint32_t { kLastInstEnd = 1, kFirstInstEnd = 2 };

[[gnu::always_inline]] inline void PrefetchBlockEnds(const SCBlock* block, uint32_t ends, bool operands) {
    for (const SCInst* inst : {(ends & kFirstInstEnd) != 0 ? block->FirstInst() : nullptr,
                               (ends & kLastInstEnd) != 0 ? block->LastInst() : nullptr}) {
        if (inst == nullptr) continue;
        if (operands)
            PrefetchSrcOperands(inst);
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

[[gnu::always_inline]] inline void PrefetchBlockEndsBelow(const SCBlockLayout& layout, uint32_t i, uint32_t ends) {
    if (i >= kEndInstAhead) PrefetchBlockEnds(layout[i - kEndInstAhead], ends, false);
    if (i >= kEndOperandsAhead) PrefetchBlockEnds(layout[i - kEndOperandsAhead], ends, true);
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

// A walk down the layout that reads the instructions of every block, and
// of the block itself no more than its list's links; of the ends it reads,
// those in `operandEnds` have their operands asked for too (which reads the
// instructions' slot lists).
template <class Visit>
void ForwardReadingInsts(const SCBlockLayout& layout, uint32_t ends, uint32_t operandEnds, Visit&& visit) {
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        if (i + kBlocksAhead < layout.Size()) PrefetchBlockEndLink(layout[i + kBlocksAhead]);
        if (i + kEndInstAhead < layout.Size()) PrefetchBlockEnds(layout[i + kEndInstAhead], ends, false);
        if (i + kEndOperandsAhead < layout.Size()) PrefetchBlockEnds(layout[i + kEndOperandsAhead], operandEnds, true);
        visit(layout[i]);
    }
}

// The instruction before the block's last, which a question of how the
// block ends reads past a closing branch: its lines are asked for once the
// last instruction's, which name it, have had time to arrive.
[[gnu::always_inline]] inline void PrefetchBeforeLastInst(const SCBlock* block) {
    if (const SCInst* last = block->LastInst()) PrefetchNode(last->prev);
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

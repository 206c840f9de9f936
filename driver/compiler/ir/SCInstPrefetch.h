#pragma once
// Prefetches for passes that visit the instructions of a walk they recorded
// in an array: a graph larger than the cache misses on every instruction it
// reaches through the block lists, one miss after another, while the
// addresses of an array can be asked of memory ahead of their use. Walks of
// the lists themselves ask for the memory ahead of them (StreamAhead).
//
// Every helper that asks for memory is always inlined. Out of line, a
// function that only reads memory and asks for lines is found free of
// effects (a prefetch counts as none, and its loops as finite), and a call
// whose result nobody reads is then dropped whole: the compiler declines to
// inline a helper early into a large caller and deletes the call before it
// would have inlined it later. Inlined, the prefetches stay in the walk.
#include "SCInst.h"
#include "SCOperand.h"

#include <cstdint>

namespace sc {

// The instruction's links, opcode, flags and inline source slots, and the
// line after them (the record's first three lines). A walk that read a link may
// ask for the node it names before knowing whether that is an instruction
// or the list's end marker, whose lines cost nothing to ask for.
[[gnu::always_inline]] inline void PrefetchNode(const IRListNode* node) {
    if (node == nullptr) return;
    // Addresses, not pointers: an end marker is a two-link field of its
    // block, and a pointer formed past it would leave the object it names.
    const intptr_t p = reinterpret_cast<intptr_t>(node);
    __builtin_prefetch(reinterpret_cast<const void*>(p));
    __builtin_prefetch(reinterpret_cast<const void*>(p + 64));
    __builtin_prefetch(reinterpret_cast<const void*>(p + 128));
}

[[gnu::always_inline]] inline void PrefetchInst(const SCInst* inst) { PrefetchNode(inst); }

// The lines unlinking writes: the instruction's links at its start and its
// flags just after the opcode (the next line where the record starts late).
[[gnu::always_inline]] inline void PrefetchInstToWrite(const SCInst* inst) {
    __builtin_prefetch(inst, 1);
    __builtin_prefetch(&inst->flags, 1);
}

// The operands the instruction's first source slots name; the instruction's
// own lines should have been asked for some steps before.
[[gnu::always_inline]] inline void PrefetchSrcOperands(const SCInst* inst) {
    const uint32_t count = static_cast<uint32_t>(inst->SrcSlotCount());
    for (uint32_t s = 0; s < count && s < 3; ++s) __builtin_prefetch(inst->GetSrcOperand(s));
}

// The operand the instruction's only destination names, or the list of
// them where it has several; the instruction's own lines should have been
// asked for some steps before.
[[gnu::always_inline]] inline void PrefetchDstOperand(const SCInst* inst) {
    __builtin_prefetch((inst->flags & SCInst::FlagDstArray) != 0 ? static_cast<const void*>(inst->dstArray)
                                                                 : static_cast<const void*>(inst->dst));
}

// The instructions that define the temporaries the first source slots
// read; the operands should have been asked for some steps before.
[[gnu::always_inline]] inline void PrefetchSrcDefiners(const SCInst* inst) {
    const uint32_t count = static_cast<uint32_t>(inst->SrcSlotCount());
    for (uint32_t s = 0; s < count && s < 3; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op != nullptr && SCOperand::IsTempKind(op->kind)) PrefetchInst(op->Definer());
    }
}

// For a walk down a block list whose visits take longer than a line takes
// to arrive, called with the instruction after the one visited (whose first
// line the walk has read): asks for the lines of the instruction three
// ahead and for the operands of the one two ahead, whose lines the visits
// before asked for. In a graph earlier passes reordered, a block's
// instructions lie far apart and no address stream finds them.
[[gnu::always_inline]] inline void PrefetchListAhead(const SCInst* next) {
    const IRListNode* second = next->next;
    if (second == nullptr || second->next == nullptr) return;
    PrefetchNode(second->next);
    PrefetchSrcOperands(static_cast<const SCInst*>(second));
}

// A walk along the block lists knows an instruction's next link only once
// the line holding it has arrived: on a graph larger than the cache, a
// memory round trip per instruction that the walk's own work does not
// overlap. Instructions are carved from the arena one after another as they
// are made, so while the walk moves through memory in short steps (a graph
// made in order) the instructions it meets next lie just past the current
// one (just before it, for a walk up a block), and that memory is asked for
// ahead by address. A long step (a graph reordered by earlier passes) asks
// for nothing. The direction is the walk's, not the last step's: a short
// step back in a walk down the lists (an instruction made earlier than the
// one before it) does not turn the stream round.
// Two streams are followed at once: a pass that gave instructions made
// later their place among the older ones (a split of every vector write,
// each piece made as the split came to it) leaves a program whose walk goes
// back and forth between the old instructions and the new ones, each in
// allocation order, and every step from one to the other is long.
class StreamAhead {
public:
    explicit StreamAhead(bool upwards = false)
        : ahead_(upwards ? -kStreamAhead - 64 * (kStreamLines - 1) : kStreamAhead) {}

    [[gnu::always_inline]] void At(const SCInst* inst) {
        const intptr_t from = Ahead(inst);
        if (from == 0) return;
        // An address, not a pointer into an object: a prefetch never faults.
        for (intptr_t line = 0; line < kStreamLines; ++line)
            __builtin_prefetch(reinterpret_cast<const void*>(from + 64 * line));
    }

    // Where the lines asked for at this instruction start, or 0 when the step
    // to it continues neither stream; the instruction becomes its stream's
    // last one (a step that continues neither starts a stream in place of
    // the one left longer ago).
    intptr_t Ahead(const SCInst* inst) {
        const intptr_t here = reinterpret_cast<intptr_t>(inst);
        if (Near(here, last_)) {
            last_ = here;
            return here + ahead_;
        }
        const bool other = Near(here, other_);
        other_ = last_;
        last_ = here;
        return other ? here + ahead_ : 0;
    }

    static constexpr intptr_t kStreamStep = 4096;
    static constexpr intptr_t kStreamAhead = 4096;
    // A little more than an instruction with its destination operand.
    static constexpr intptr_t kStreamLines = 4;

private:
    static bool Near(intptr_t here, intptr_t last) { return here - last >= -kStreamStep && here - last <= kStreamStep; }

    intptr_t ahead_;
    intptr_t last_ = 0;
    intptr_t other_ = 0;
};

// The lines of a block whose instructions were made one after another,
// from the first instruction's line to past the last one's destination
// operand, which is made right after it. Empty for a block without
// instructions and for one whose span is longer than asked for (made out
// of order, where the span would hold mostly other blocks' lines).
struct InstSpan {
    intptr_t from = 0;
    intptr_t to = 0;

    intptr_t Lines() const { return to > from ? (to - from + 63) / 64 : 0; }
};

[[gnu::always_inline]] inline InstSpan SpanOfInsts(const SCInst* first, const SCInst* last, intptr_t maxLines) {
    if (first == nullptr) return {};
    const intptr_t from = reinterpret_cast<intptr_t>(first) & ~intptr_t{63};
    const intptr_t to = reinterpret_cast<intptr_t>(last) + static_cast<intptr_t>(sizeof(SCInst)) + 64;
    if (to < from || to - from > 64 * maxLines) return {};
    return {from, to};
}

[[gnu::always_inline]] inline void PrefetchSpan(InstSpan span) {
    // An address, not a pointer into an object: a prefetch never faults.
    for (intptr_t line = span.from; line < span.to; line += 64) __builtin_prefetch(reinterpret_cast<const void*>(line));
}

// A span asked for a few lines at each step of a walk, not all at once: a
// block's lines asked together fill the core's queue of misses, and the
// walk then waits on the queue where it waited on the lines.
class PacedSpan {
public:
    // What is left of the span before is asked for at once.
    [[gnu::always_inline]] void Start(InstSpan span) {
        PrefetchSpan(left_);
        left_ = span;
    }

    [[gnu::always_inline]] void Step() {
        for (intptr_t n = 0; n < kLinesPerStep && left_.from < left_.to; ++n, left_.from += 64)
            __builtin_prefetch(reinterpret_cast<const void*>(left_.from));
    }

    // The lines not asked for yet.
    InstSpan Left() const { return left_; }

    static constexpr intptr_t kLinesPerStep = 4;

private:
    InstSpan left_;
};

} // namespace sc

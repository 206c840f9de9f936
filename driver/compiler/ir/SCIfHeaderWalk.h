#pragma once
// Walks of the layout that visit only the blocks heading an if, and there
// read the branch ending the block, the operands it tests, the instructions
// defining them and, for some walks, what those read in turn. A block is
// known for a header only through its region, so a header's step meets up
// to seven records one behind the other: the block, its region, the branch,
// its operands, their definers, the definers' operands and theirs. A step
// of a block that heads nothing is short, and most blocks head nothing, so
// each record is asked for well before the walk reaches it, once what it is
// read through has had time to arrive.
#include "CFRegion.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCInstPrefetch.h"
#include "SCOperand.h"

#include <cstdint>

namespace sc {

// A step that heads nothing takes some nanoseconds, a line from memory some
// hundred: each record is asked for some tens of steps after the one it is
// read through. Whether a block heads an if is kept for the steps between
// the branch's look-ahead and the walk in the bits of one word.
constexpr uint32_t kIfBlockAhead = 96;
constexpr uint32_t kIfRegionAhead = 80;
constexpr uint32_t kIfBranchAhead = 63;
constexpr uint32_t kIfBranchSrcsAhead = 46;
constexpr uint32_t kIfBranchDefinersAhead = 30;
constexpr uint32_t kIfDefinerSrcsAhead = 16;
constexpr uint32_t kIfDefinerDefinersAhead = 6;
static_assert(kIfBranchAhead < 64, "the headers ahead are bits of one word");

// The header of an if-then-else or of an if with a break; the header test
// comes first, as it reads no more than the region's first line.
[[gnu::always_inline]] inline bool HeadsIf(const SCBlock* block) {
    const CFRegion* region = block->region;
    return region != nullptr && region->header == block && (region->IsIfThenElse() || region->IsIfWithBreak());
}

// The instructions defining the temporaries the first source slots read.
template <class Visit> [[gnu::always_inline]] inline void ForEachSrcDefiner(const SCInst* inst, Visit&& visit) {
    const uint32_t count = inst->SrcSlotCount();
    for (uint32_t s = 0; s < count && s < 3; ++s) {
        const SCOperand* op = inst->GetSrcOperand(s);
        if (op == nullptr || !SCOperand::IsTempKind(op->kind)) continue;
        if (const SCInst* def = op->Definer()) visit(def);
    }
}

// Which records behind an if header's branch a walk reads: its operands
// and their definers, or also the definers' operands and theirs.
enum IfHeaderReads : uint32_t { kBranchDefiners = 2, kDefinersDefiners = 4 };

// For a walk at position `i` of `count`, with bit d of `heads` telling
// whether block i + d heads an if, for d up to kIfBranchAhead.
[[gnu::always_inline]] inline void PrefetchIfHeadersAbove(SCBlock* const* blocks, uint32_t count, uint32_t i,
                                                          uint64_t heads, IfHeaderReads reads) {
    const auto branchAt = [&](uint32_t ahead) -> const SCInst* {
        return i + ahead < count && ((heads >> ahead) & 1) != 0 ? blocks[i + ahead]->LastInst() : nullptr;
    };
    if (i + kIfBlockAhead < count) {
        const SCBlock* block = blocks[i + kIfBlockAhead];
        __builtin_prefetch(&block->region);
        __builtin_prefetch(&block->instTail);
    }
    if (i + kIfRegionAhead < count) __builtin_prefetch(blocks[i + kIfRegionAhead]->region);
    if (const SCInst* branch = branchAt(kIfBranchAhead)) PrefetchInst(branch);
    if (const SCInst* branch = branchAt(kIfBranchSrcsAhead)) PrefetchSrcOperands(branch);
    if (const SCInst* branch = branchAt(kIfBranchDefinersAhead)) PrefetchSrcDefiners(branch);
    if (reads < kDefinersDefiners) return;
    if (const SCInst* branch = branchAt(kIfDefinerSrcsAhead))
        ForEachSrcDefiner(branch, [](const SCInst* def) { PrefetchSrcOperands(def); });
    if (const SCInst* branch = branchAt(kIfDefinerDefinersAhead))
        ForEachSrcDefiner(branch, [](const SCInst* def) { PrefetchSrcDefiners(def); });
}

// Every if header in layout order. Whether a block heads an if is asked
// once, as the walk's look-ahead first reaches it; the visit may edit
// instructions, not blocks or regions. The records asked for ahead are
// then those of before the edit, which costs time, never a wrong answer.
template <class Visit> void ForEachIfHeader(const SCBlockLayout& layout, IfHeaderReads reads, Visit&& visit) {
    SCBlock* const* blocks = layout.Data();
    const uint32_t count = layout.Size();
    uint64_t heads = 0;
    for (uint32_t d = 0; d < kIfBranchAhead && d < count; ++d)
        if (HeadsIf(blocks[d])) heads |= uint64_t{1} << d;
    for (uint32_t i = 0; i < count; ++i, heads >>= 1) {
        if (i + kIfBranchAhead < count && HeadsIf(blocks[i + kIfBranchAhead])) heads |= uint64_t{1} << kIfBranchAhead;
        PrefetchIfHeadersAbove(blocks, count, i, heads, reads);
        if ((heads & 1) != 0) visit(blocks[i]);
    }
}

} // namespace sc

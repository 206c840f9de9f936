#include "SCExecSkipFill.h"

#include "ExecOperands.h"
#include "FirstRunBlock.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockEndsAhead.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "SCWaveCFGen.h"

#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpExecZero = 374;
constexpr int kAfterVectorWrite = 5;

bool ReadsKind(const SCInst& inst, uint32_t kind) {
    for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s)
        if (inst.GetSrcKind(s) == kind) return true;
    return false;
}

bool WritesVcc(const SCInst& inst) {
    if (!inst.HasVccOrMaskDst()) return false;
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d)
        if (inst.GetDstKind(d) == OPERAND_VCC) return true;
    return false;
}

// Whether the skip branch's target may read VCC before writing it: a VCC
// write moved above the branch runs even when no lane is left (a compare
// then writes 0), so the target must not see it. A target that ends
// without writing VCC counts as reading it.
bool VccLiveInto(const SCBlock* target) {
    for (const SCInst* inst = target->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (ReadsKind(*inst, OPERAND_VCC)) return true;
        if (WritesVcc(*inst)) return false;
    }
    return true;
}

// How often each VCC value is read anywhere in the program, counted on the
// first question and kept current as branches go: hoisting moves
// instructions between blocks, which changes no read, so one walk answers
// for every candidate in place of a walk each. The walk goes down the
// graph's layout, which asks for the blocks and instructions ahead of it:
// along the block lists a program larger than the caches paid a memory
// round trip per instruction.
class VccReads {
public:
    explicit VccReads(const SCBlockLayout& layout) : layout_(layout) {}

    bool Any(const SCOperand* value) {
        if (!counted_) Count();
        return reads_.count(value) != 0;
    }

    void Unlinked(const SCInst& inst) {
        if (!counted_) return;
        for (uint32_t s = 0; s < inst.SrcSlotCount(); ++s) {
            if (inst.GetSrcKind(s) != OPERAND_VCC) continue;
            auto at = reads_.find(inst.GetSrcOperand(s));
            if (--at->second == 0) reads_.erase(at);
        }
    }

private:
    void Count() {
        counted_ = true;
        layout_.ForEachInst([&](const SCInst* inst) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s)
                if (inst->GetSrcKind(s) == OPERAND_VCC) ++reads_[inst->GetSrcOperand(s)];
        });
    }

    const SCBlockLayout& layout_;
    bool counted_ = false;
    std::unordered_map<const SCOperand*, uint32_t> reads_;
};

bool SingleEdgeFrom(const SCBlock* b, const SCBlock* from) {
    return b->PredecessorCount() == 1 && b->AltPredecessorCount() == 1 && b->Predecessor(0) == from &&
           b->AltPredecessor(0) == from;
}

// The destinations' kinds are read only where the marks leave it open: a
// VCC one may still move. Neither mark is set where there are none, and
// nothing written is nothing a lane left off could see.
bool Movable(VccReads& vccReads, const SCInst& x, const SCBlock* skipTarget) {
    if (!x.IsVectorAlu()) return false;
    if (x.HasOnlyVectorDsts()) return true;
    if (!x.HasVccOrMaskDst()) return x.GetDstCount() == 0;
    for (uint32_t d = 0; d < x.GetDstCount(); ++d) {
        const uint32_t kind = x.GetDstKind(d);
        if (kind == OPERAND_VECTOR_REG || kind == OPERAND_VECTOR_TEMP) continue;
        // The target's own instructions first: where it reads VCC the count
        // of the program's reads is never needed.
        if (kind == OPERAND_VCC && !VccLiveInto(skipTarget) && !vccReads.Any(x.GetDst(d))) continue;
        return false;
    }
    return true;
}

// The last instruction, read through the tail's link alone (an empty list's
// tail links back to its head).
[[gnu::always_inline]] inline SCInst* LastOf(const SCBlock* b) {
    return b->instTail.prev == &b->instHead ? nullptr : static_cast<SCInst*>(b->instTail.prev);
}

[[gnu::always_inline]] inline const SCInst* SkipBranchOf(const SCBlock* b) {
    const SCInst* br = LastOf(b);
    return br != nullptr && br->opcode == kOpExecZero ? br : nullptr;
}

// The first instruction of the block laid out after `b`, where the code a
// skip branch ending `b` jumps over begins; null where there is none.
[[gnu::always_inline]] inline const SCInst* FirstAfter(const SCBlock* b) {
    const SCBlock* after = b->NextBlock();
    return after == nullptr || after->IsEmpty() ? nullptr : static_cast<const SCInst*>(after->instHead.next);
}

// Only a VCC destination is read, for its kind: the marks answer for the
// others.
[[gnu::always_inline]] inline void PrefetchFirstDst(const SCInst* inst) {
    if ((inst->flags & (SCInst::FlagDstArray | SCInst::FlagVccOrMaskDst)) == SCInst::FlagVccOrMaskDst)
        __builtin_prefetch(inst->dst);
}

// Asks for the lines holding the bytes from `begin` up to `end`, and no
// more: every line a visit asks for and does not read still takes its
// turn among those it waits on. A step is taken only while it stays short
// of the last byte: one past the record's end forms no pointer to it.
[[gnu::always_inline]] inline void PrefetchBytes(const void* begin, const void* end) {
    const char* p = static_cast<const char*>(begin);
    const char* last = static_cast<const char*>(end) - 1;
    for (; p < last; p += 64) {
        __builtin_prefetch(p);
        if (last - p <= 64) break;
    }
    __builtin_prefetch(last);
}

// What the fill reads of each record, at the start of each: of the block
// visited its links, counts, instruction list and edges (its predecessors
// where the branch stands alone); of the block after, the layout edges too,
// whose first entries it compares, and the graph it asks once the block is
// empty; of an instruction it moves, the links, opcode, flags (whose marks
// of the destinations' side answer but for a VCC one), block and
// destination pointer; of the EXEC write, its links, opcode and flags (the mark of
// an EXEC destination); of the skip branch, down the layout, its first
// source slot as well (the clean-up's list names the target); of the
// instruction after one to move, the back link the move rewrites.
[[gnu::always_inline]] inline void PrefetchVisited(const SCBlock* b) { PrefetchBytes(b, &b->altSuccessors); }
[[gnu::always_inline]] inline void PrefetchBlockAfter(const SCBlock* b) { PrefetchBytes(b, &b->passData); }
[[gnu::always_inline]] inline void PrefetchInstRead(const SCInst* inst) {
    if (inst != nullptr) PrefetchBytes(inst, &inst->passData);
}
// The slot list keeps its counts ahead of the three slots held inline.
[[gnu::always_inline]] inline void PrefetchBranch(const SCInst* br) {
    const char* firstSlot = reinterpret_cast<const char*>(&br->srcs) + sizeof(SCSrcVector) - 3 * sizeof(SCSrcSlot);
    PrefetchBytes(br, firstSlot + sizeof(SCOperand*));
}
// Where the target came with the list, the branch is read up to its
// destination: links, opcode and flags; so is the EXEC write, whose flags
// say whether it writes EXEC.
[[gnu::always_inline]] inline void PrefetchInstHead(const SCInst* inst) { PrefetchBytes(inst, &inst->dst); }
[[gnu::always_inline]] inline void PrefetchBackLink(const IRListNode* node) {
    if (node != nullptr) __builtin_prefetch(&node->prev);
}

// Whether the skip branch `br` ending `b` follows a vector EXEC write, after
// which up to kAfterVectorWrite instructions move, not one.
[[gnu::always_inline]] inline bool AfterVectorWrite(const SCBlock* b, const SCInst* br) {
    return br->prev != &b->instHead && static_cast<const SCInst*>(br->prev)->IsVectorInst();
}

// Whether `x` may move as far as its record and its one destination, asked
// for by earlier stages where the marks leave its kind open, tell: the fill
// stops at the first that may not, and the chain asks for nothing past it.
[[gnu::always_inline]] inline bool MayMove(const SCInst* x) {
    if ((x->flags & SCInst::FlagDstArray) != 0 || x->dst == nullptr || !x->IsVectorAlu()) return false;
    return x->HasOnlyVectorDsts() || (x->HasVccOrMaskDst() && x->dst->kind == OPERAND_VCC);
}

// The visit of a block ending in a skip branch reads one record through
// another: the block, its last instruction, then the one before it (the
// EXEC write), the branch's label (down the layout) and the first
// instruction of the block after (the first one to move, in the block laid
// out next), and last the destination of the one to move (where its marks
// leave it open whether it is VCC), the instruction after it and the skip
// target (with the branch, where the list names it); after a vector write,
// the further instructions to move, one stage each.
// Every block is asked for some visits ahead, and each record a few visits
// after the one it is read through, once that has had time to come; of a
// block that ends otherwise no more is asked than its last instruction and
// the block after it. Along the exec clean-up's list of the blocks ending
// so, as down the whole layout, the visits lie apart in memory: on a
// program larger than the caches each record not asked for ahead is a
// round trip the visit waits on.
constexpr uint32_t kLastInstAhead = 13;
constexpr uint32_t kSkipInstsAhead = 10;
constexpr uint32_t kSkipOperandsAhead = 8;
// The visits between two stages of the chain; its last stages, which
// would reach the visit itself, are asked one visit ahead.
constexpr uint32_t kMoveChainStep = 2;
static_assert(kLastInstAhead < kBlocksAhead && kSkipInstsAhead < kLastInstAhead &&
              kSkipOperandsAhead < kSkipInstsAhead && kMoveChainStep < kSkipOperandsAhead);

// The instructions that move after a vector write are reached one through
// another, each costing a round trip the visit waited on where only the
// first was asked for ahead. Each stage of the chain takes one more step
// along it: it asks for the next instruction's destination and the back
// link its move rewrites once the one before has come, and, for writing,
// the line holding its block, which the move sets: that field lies a line
// or two past the links and flags the stage reads (the first instruction
// to move is asked for through it whole), and every move of a later
// instruction waited on it. It keeps where it stopped for the next stage,
// by the visit's number, so that no stage walks from the start again. A
// block's end marker (the only node whose forward link is null) and the
// first instruction that may not move end it.
class MoveChainAhead {
public:
    // `visit` counts the visits in walk order; `ahead` as below.
    template <class Ahead> [[gnu::always_inline]] void Ask(Ahead&& ahead, uint32_t visit) {
        const SCBlock* b = ahead(kSkipOperandsAhead);
        const SCInst* br = b != nullptr ? SkipBranchOf(b) : nullptr;
        At(visit + kSkipOperandsAhead) = br != nullptr && AfterVectorWrite(b, br) ? FirstAfter(b) : nullptr;
        for (uint32_t n = 1; n < kAfterVectorWrite; ++n) {
            const uint32_t step = n * kMoveChainStep;
            const IRListNode*& node = At(visit + (step < kSkipOperandsAhead ? kSkipOperandsAhead - step : 1));
            if (node == nullptr) continue;
            const IRListNode* next = node->next;
            const bool mayMove = next != nullptr && MayMove(static_cast<const SCInst*>(node));
            if (!mayMove || next->next == nullptr) {
                node = nullptr;
                continue;
            }
            PrefetchFirstDst(static_cast<const SCInst*>(next));
            PrefetchBackLink(next->next);
            __builtin_prefetch(&static_cast<const SCInst*>(next)->block, 1);
            node = n + 1 < kAfterVectorWrite ? next : nullptr;
        }
    }

private:
    static constexpr uint32_t kRing = 16;
    static_assert(kSkipOperandsAhead < kRing);
    const IRListNode*& At(uint32_t visit) { return chain_[visit % kRing]; }
    const IRListNode* chain_[kRing] = {};
};

// `ahead(n)` is the block the walk visits n visits after the current one,
// or null past the walk's end. Along the clean-up's list `targets` holds
// each listed block's branch target, by the same count (null along the
// layout, whose branches name theirs through their labels): the target's
// record is then asked for with the branch, and the branch's source slots
// and label not at all. `counts` is the graph's counts by id, which every
// move writes for both its blocks: a program larger than the caches last
// wrote them passes earlier, and each write waited on its line's fetch.
template <class Ahead>
[[gnu::always_inline]] inline void AskAheadOfVisit(Ahead&& ahead, SCBlock* const* targets, SCCFG::LinkedCounts* counts,
                                                   uint32_t visit) {
    if (const SCBlock* b = ahead(kBlocksAhead)) PrefetchVisited(b);
    if (const SCBlock* b = ahead(kLastInstAhead)) {
        if (const SCInst* br = LastOf(b)) {
            if (targets == nullptr) {
                PrefetchBranch(br);
            } else {
                PrefetchInstHead(br);
                if (const SCBlock* target = targets[visit + kLastInstAhead]) PrefetchBlockEndLink(target);
            }
        }
        // The next block's own link is not read yet: past the last block
        // this asks for the list's end marker, which costs nothing.
        if (b->next != nullptr) PrefetchBlockAfter(static_cast<const SCBlock*>(b->next));
    }
    if (const SCBlock* b = ahead(kSkipInstsAhead)) {
        if (const SCInst* br = SkipBranchOf(b)) {
            if (br->prev != &b->instHead) PrefetchInstHead(static_cast<const SCInst*>(br->prev));
            if (targets == nullptr && br->SrcSlotCount() > 0) __builtin_prefetch(br->GetSrcOperand(0));
            PrefetchInstRead(FirstAfter(b));
        }
    }
    if (const SCBlock* b = ahead(kSkipOperandsAhead)) {
        if (const SCInst* br = SkipBranchOf(b)) {
            if (targets == nullptr && br->SrcSlotCount() > 0 && br->GetSrcKind(0) == OPERAND_BLOCK_LABEL)
                PrefetchBlockEndLink(br->GetSrcOperand(0)->Block());
            if (const SCInst* first = FirstAfter(b)) {
                PrefetchFirstDst(first);
                PrefetchBackLink(first->next);
                __builtin_prefetch(&counts[b->id], 1);
                __builtin_prefetch(&counts[static_cast<const SCBlock*>(b->next)->id], 1);
            }
        }
    }
}

// The edges of the removed branches are mended once the walk is done, which
// on a program larger than the caches has pushed their records out: each
// mend reads the block's links, graph pointer and layout edges, the block
// after it and the target's edges, one through another, a round trip each
// where nothing was asked for. The records are asked for some mends ahead,
// and what is read through them once they have had time to come.
constexpr uint32_t kMendRecordsAhead = 12;
constexpr uint32_t kMendLinksAhead = 6;
static_assert(kMendLinksAhead < kMendRecordsAhead);

[[gnu::always_inline]] inline void AskAheadOfMend(const std::pair<SCBlock*, SCBlock*>* mends, size_t count, size_t i) {
    if (i + kMendRecordsAhead < count) {
        const auto& [from, target] = mends[i + kMendRecordsAhead];
        PrefetchBytes(from, &from->passData);
        PrefetchBytes(&target->predecessors, &target->passData);
    }
    if (i + kMendLinksAhead < count) {
        const auto& [from, target] = mends[i + kMendLinksAhead];
        // Past the last block this asks for the list's end marker.
        if (from->next != nullptr) __builtin_prefetch(from->next);
        __builtin_prefetch(from->altSuccessors.Data());
        __builtin_prefetch(target->altPredecessors.Data());
    }
}

} // namespace

bool HoistAboveExecSkipBranch(MachineSession& compiler) {
    SCCFG& cfg = *ir::CurrentCFG(compiler);
    bool moved = false;
    // The walk asks of the edges as they stood before it, so the branches
    // it removes leave their edges until it is done.
    std::vector<std::pair<SCBlock*, SCBlock*>> removedBranches;
    // Hoisting moves instructions and drops branches, never a block: the
    // graph's layout serves the walks.
    const SCBlockLayout& layout = cfg.Layout();
    VccReads vccReads(layout);
    const uint32_t blocks = layout.Size();
    // `br` is the skip branch ending `b`, `skipTarget` the block it names.
    const auto fill = [&](SCBlock* b, SCInst* br, SCBlock* skipTarget) {
        SCBlock* t = nullptr;
        for (uint32_t i = 0; i < b->SuccessorCount() && t == nullptr; ++i)
            if (b->Successor(i) != skipTarget) t = b->Successor(i);
        if (t == nullptr) return;
        while (t->FirstInst() == nullptr && t->PredecessorCount() == 1 && t->AltPredecessorCount() == 1 &&
               t->SuccessorCount() == 1 && t->AltSuccessorCount() == 1 && t->Successor(0) == t->AltSuccessor(0))
            t = t->Successor(0);
        // Nothing moves unless the code skipped begins with a vector
        // instruction: asked before the EXEC write's destinations, whose
        // records (an array and its operands, after a vector write) lie
        // apart from everything else the visit reads, and before the block's
        // ways in, which lie a line or two past its instruction list (at
        // loop exits four visits in seven end here).
        if (t->FirstInst() == nullptr || !t->FirstInst()->IsVectorAlu()) return;
        if (t->PredecessorCount() != 1 || t->AltPredecessorCount() != 1 || t->Predecessor(0) != t->AltPredecessor(0))
            return;
        const SCInst* w = br->PrevInBlock();
        if (w == nullptr) {
            // The write may end the single block that leads here.
            if (b->PredecessorCount() != 1 || !SingleEdgeFrom(b, b->Predecessor(0))) return;
            const SCBlock* p = b->Predecessor(0);
            if (p->SuccessorCount() != 1 || p->AltSuccessorCount() != 1) return;
            w = p->LastInst();
        }
        if (w == nullptr || !w->HasExecDst()) return;
        const int limit = w->IsVectorInst() ? kAfterVectorWrite : 1;
        bool filled = false;
        for (int n = 0; n < limit; ++n) {
            SCInst* x = t->FirstInst();
            if (x == nullptr || !Movable(vccReads, *x, skipTarget)) break;
            SCBlock::MoveBefore(t, x, b, br);
            moved = filled = true;
        }
        // Everything it jumped over now stands before it.
        if (filled && b->NextBlock() != nullptr &&
            FirstRunBlock(b->NextBlock(), blocks) == FirstRunBlock(skipTarget, blocks)) {
            b->Unlink(br);
            vccReads.Unlinked(*br);
            br->flags |= SCInst::FlagRemoved;
            removedBranches.emplace_back(b, skipTarget);
        }
    };
    // Only a block ending in a skip branch has anything to fill: where the
    // exec clean-up listed them, they are walked in the same order, and the
    // records and ends of the blocks between are not read.
    MoveChainAhead chain;
    SCCFG::LinkedCounts* counts = cfg.linkedById.Data();
    if (const ArenaVector<SCBlock*>* ends = cfg.SkipBranchEnds()) {
        SCBlock* const* listed = ends->Data();
        SCBlock* const* targets = cfg.SkipBranchTargets();
        const uint32_t count = ends->Size();
        for (uint32_t i = 0; i < count; ++i) {
            const auto ahead = [&](uint32_t n) { return i + n < count ? listed[i + n] : nullptr; };
            AskAheadOfVisit(ahead, targets, counts, i);
            chain.Ask(ahead, i);
            SCInst* br = LastOf(listed[i]);
            if (br == nullptr || br->opcode != kOpExecZero || targets[i] == nullptr) continue;
#ifndef NDEBUG
            if (FirstSourceLabel(br) != targets[i]) {
                std::fprintf(stderr, "a listed skip branch names another target than the list\n");
                std::abort();
            }
#endif
            fill(listed[i], br, targets[i]);
        }
    } else {
        SCBlock* const* order = layout.Data();
        for (uint32_t i = blocks; i-- > 0;) {
            const auto ahead = [&](uint32_t n) { return i >= n ? order[i - n] : nullptr; };
            AskAheadOfVisit(ahead, nullptr, counts, blocks - 1 - i);
            chain.Ask(ahead, blocks - 1 - i);
            SCInst* br = LastOf(order[i]);
            if (br == nullptr || br->opcode != kOpExecZero) continue;
            if (SCBlock* skipTarget = FirstSourceLabel(br)) fill(order[i], br, skipTarget);
        }
    }
    // A removed branch changes only its block's edge to its target: a
    // rebuild of every block's edges read each block's record again, from
    // memory on a program larger than the caches.
    bool rebuild = false;
    const size_t mends = removedBranches.size();
    for (size_t i = 0; i < mends; ++i) {
        AskAheadOfMend(removedBranches.data(), mends, i);
        if (!SCWaveCFGen::DropBranchAltEdge(removedBranches[i].first, removedBranches[i].second)) {
            rebuild = true;
            break;
        }
    }
    if (rebuild) SCWaveCFGen::RebuildAltEdges(cfg);
    return moved;
}

} // namespace sc

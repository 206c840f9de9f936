#include "NeverLeftTree.h"

#include "BlockReads.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

#include <algorithm>
#include <cstring>

namespace sc {

namespace {

bool HoldsPhi(const Block* block) {
    for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (inst->Opcode() == IrPhi) return true;
    return false;
}

} // namespace

uint32_t CFG::NeverLeftTree::Nearest(uint32_t n) {
    uint32_t found = n;
    while (found != 0 && gone[found] != 0) found = up[found];
    // Every gone block passed on the way stands for the one found from now
    // on, so a chain of gone blocks is walked once.
    while (n != 0 && gone[n] != 0) {
        const uint32_t next = up[n];
        up[n] = found;
        n = next;
    }
    return found;
}

Block* CFG::NeverLeftTree::ImmediateDominator(const Block* block) {
    const uint32_t n = NumberOf(block);
    if (n == 0) return nullptr;
    const uint32_t above = Nearest(up[n]);
    up[n] = above;
    return above != 0 ? BlockOf(above) : nullptr;
}

Block* CFG::NeverLeftTree::NearestCommonDominator(Block* a, Block* b) {
    if (a != nullptr && NumberOf(a) == 0) return nullptr;
    if (b == nullptr || NumberOf(b) == 0) return nullptr;
    // The nearest common block above both in the tree as built; the blocks
    // above both that stay are the ones above it that stay.
    Block* common = dominators->NearestCommonDominator(a, b);
    if (common == nullptr) return nullptr;
    const uint32_t n = Nearest(answers->Number(common->Id()));
    return n != 0 ? BlockOf(n) : nullptr;
}

bool CFG::NeverLeftTree::ReadBetween(const Block* home, int32_t first, int32_t last) const {
    for (uint32_t n = NumberOf(home); n != 0; n = joinedNext[n]) {
        const int32_t* base = readerPositions;
        const int32_t* stop = base + readersBegin[n + 1];
        for (const int32_t* found = std::lower_bound(base + readersBegin[n], stop, first);
             found != stop && *found <= last; ++found)
            if (readerGone[found - base] == 0) return true;
    }
    return false;
}

void CFG::NeverLeftTree::Forget(uint32_t n, bool reads) {
    gone[n] = 1;
    if (!reads) return;
    for (uint32_t m = n; m != 0; m = joinedNext[m])
        for (uint32_t k = slotsBegin[m]; k < slotsBegin[m + 1]; ++k) readerGone[slotsOfBlock[k]] = 1;
}

void CFG::NeverLeftTree::Join(uint32_t into, uint32_t from) {
    gone[from] = 1;
    joinedNext[joinedLast[into]] = from;
    joinedLast[into] = joinedLast[from];
}

CFG::NeverLeftTree* CFG::BuildNeverLeftTree(Arena* kept) {
    auto* tree = kept->New<NeverLeftTree>();
    tree->answers = kept->New<DominatorAnswers>(kept);
    tree->dominators = kept->New<Dominator>(this, tree->answers, nullptr, kept);
    Dominator& dominators = *tree->dominators;
    dominators.Compute(false);
    if (dominators.renumberedRoot != nullptr) return nullptr;
    const auto count = static_cast<uint32_t>(dominators.NumberedCount());
    tree->count = count;
    // Each read as its defining block's number, its position and the
    // number of the block it stands in, in the order of the blocks' numbers;
    // gone once the tree's lists are made.
    Arena gathered(compiler_);
    struct Read {
        uint32_t home;
        int32_t position;
    };
    ArenaVector<Read> reads(&gathered);
    auto* readsBegin = static_cast<uint32_t*>(gathered.Alloc((static_cast<size_t>(count) + 2) * sizeof(uint32_t)));
    readsBegin[0] = 0;
    int32_t positions = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        readsBegin[n] = reads.Size();
        Block* block = dominators.vertex[n];
        auto wayIn = [block](uint32_t way) {
            return way < block->PredecessorCount() ? block->Predecessor(way) : nullptr;
        };
        ForEachRead(block, wayIn, [&](const Block* home, const Block* at, bool phi) {
            const int32_t position = at ? dominators.FirstTourPosition(at) : -1;
            if (position < 0) return true;
            if (!(phi || home != block) || dominators.Dominates(home, at)) {
                const uint32_t number = tree->answers->Number(home->Id());
                if (number != 0) {
                    reads.PushBack({number, position});
                    positions = std::max(positions, position + 1);
                }
                return true;
            }
            tree->whole = false;
            return true;
        });
    }
    readsBegin[count + 1] = reads.Size();
    const uint32_t total = reads.Size();
    // Sorted by home, then position, in two counting passes (each keeps
    // the order of the one before): `order` lists the reads sorted.
    auto* order = static_cast<uint32_t*>(gathered.Alloc((static_cast<size_t>(total) + 1) * sizeof(uint32_t)));
    auto* byPosition = static_cast<uint32_t*>(gathered.Alloc((static_cast<size_t>(total) + 1) * sizeof(uint32_t)));
    {
        auto* start =
            static_cast<uint32_t*>(gathered.AllocZeroed(static_cast<size_t>(positions) + 1, sizeof(uint32_t)));
        for (uint32_t k = 0; k < total; ++k) ++start[reads.At(k).position + 1];
        for (int32_t p = 0; p < positions; ++p) start[p + 1] += start[p];
        for (uint32_t k = 0; k < total; ++k) byPosition[start[reads.At(k).position]++] = k;
    }
    tree->readersBegin = static_cast<uint32_t*>(kept->AllocZeroed(static_cast<size_t>(count) + 2, sizeof(uint32_t)));
    for (uint32_t k = 0; k < total; ++k) ++tree->readersBegin[reads.At(k).home + 1];
    for (uint32_t n = 0; n <= count; ++n) tree->readersBegin[n + 1] += tree->readersBegin[n];
    {
        auto* next = static_cast<uint32_t*>(gathered.Alloc((static_cast<size_t>(count) + 2) * sizeof(uint32_t)));
        std::memcpy(next, tree->readersBegin, (static_cast<size_t>(count) + 2) * sizeof(uint32_t));
        for (uint32_t j = 0; j < total; ++j) {
            const uint32_t k = byPosition[j];
            order[next[reads.At(k).home]++] = k;
        }
    }
    tree->readerPositions = static_cast<int32_t*>(kept->Alloc((static_cast<size_t>(total) + 1) * sizeof(int32_t)));
    tree->readerGone = static_cast<uint8_t*>(kept->AllocZeroed(static_cast<size_t>(total) + 1, 1));
    // The slots of each block's readers, in the order the blocks' numbers
    // gathered them.
    tree->slotsBegin = static_cast<uint32_t*>(kept->Alloc((static_cast<size_t>(count) + 2) * sizeof(uint32_t)));
    std::memcpy(tree->slotsBegin, readsBegin, (static_cast<size_t>(count) + 2) * sizeof(uint32_t));
    tree->slotsOfBlock = static_cast<uint32_t*>(kept->Alloc((static_cast<size_t>(total) + 1) * sizeof(uint32_t)));
    for (uint32_t slot = 0; slot < total; ++slot) {
        const uint32_t k = order[slot];
        tree->readerPositions[slot] = reads.At(k).position;
        tree->slotsOfBlock[k] = slot;
    }
    tree->gone = static_cast<uint8_t*>(kept->AllocZeroed(static_cast<size_t>(count) + 1, 1));
    tree->up = static_cast<uint32_t*>(kept->Alloc((static_cast<size_t>(count) + 1) * sizeof(uint32_t)));
    tree->joinedNext = static_cast<uint32_t*>(kept->AllocZeroed(static_cast<size_t>(count) + 1, sizeof(uint32_t)));
    tree->joinedLast = static_cast<uint32_t*>(kept->Alloc((static_cast<size_t>(count) + 1) * sizeof(uint32_t)));
    tree->up[0] = 0;
    tree->joinedLast[0] = 0;
    for (uint32_t n = 1; n <= count; ++n) {
        const Block* idom = tree->answers->ImmediateDominator(dominators.vertex[n]->Id());
        const uint32_t above = idom ? tree->answers->Number(idom->Id()) : 0;
        tree->up[n] = above != n ? above : 0;
        tree->joinedLast[n] = n;
    }
    return tree;
}

// A construct goes whole where one way enters it (from the block before to
// its start) and one leaves it (from its end to the block after), with its
// end reached: every way through it then becomes the way from the block
// before to the block after, so what dominates what among the blocks that
// stay, and every frontier, is as it was. Anything else builds the tree
// anew at the next construct weighed.
bool CFG::NeverLeftTreeTakesDrop(Block* before, Block* start, Block* end, Block* after) {
    NeverLeftTree* tree = neverLeftTree_;
    if (before == nullptr || after == nullptr || !tree->whole || !tree->dominators->OnIndex()) return false;
    // The blocks the drop takes out: what the removal's walk reaches, the
    // end, and the construct's stretch of the block list.
    const int32_t mark = NextVisitMark();
    Arena own(compiler_);
    ArenaVector<Block*> members(&own);
    auto take = [&](Block* block) {
        if (block == nullptr || block->Visit() == mark) return;
        block->SetVisit(mark);
        members.PushBack(block);
    };
    take(start);
    for (uint32_t k = 0; k < members.Size(); ++k) {
        Block* block = members.At(k);
        if (block->IsLoopHeader() || block->IsIfHeader()) {
            if (block->details_->footer_ != end) take(block->details_->footer_);
        }
        for (uint32_t i = 0; i < block->SuccessorCount(); ++i)
            if (block->Successor(i) != end) take(block->Successor(i));
    }
    take(end);
    for (DListNode* node = start; node != nullptr && node != end->next && node != &tail_; node = node->next)
        take(static_cast<Block*>(node));
    const bool beforeReached = tree->NumberOf(before) != 0;
    if (beforeReached && tree->NumberOf(end) == 0) return false;
    if (end->SuccessorCount() != 1 || end->Successor(0) != after) return false;
    for (Block* block : members) {
        if (tree->NumberOf(block) == 0) continue;
        for (uint32_t i = 0; i < block->PredecessorCount(); ++i) {
            const Block* from = block->Predecessor(i);
            if (from && tree->NumberOf(from) != 0 && from->Visit() != mark && !(block == start && from == before))
                return false;
        }
        if (block == end) continue;
        for (uint32_t i = 0; i < block->SuccessorCount(); ++i) {
            const Block* to = block->Successor(i);
            if (to && tree->NumberOf(to) != 0 && to->Visit() != mark) return false;
        }
    }
    for (Block* block : members)
        if (const uint32_t n = tree->NumberOf(block)) tree->Forget(n, true);
    return true;
}

void CFG::NoteNeverLeftDrop(Block* before, Block* start, Block* end, Block* after) {
    if (neverLeftTree_ != nullptr && !NeverLeftTreeTakesDrop(before, start, end, after)) DropNeverLeftTree();
}

// `second` joins `first`, its only way in and out: the tree passes over it,
// and its instructions' definitions and readers count as `first`'s. A phi
// there would read through `first`'s ways in once moved.
void CFG::NoteNeverLeftJoin(Block* first, Block* second) {
    NeverLeftTree* tree = neverLeftTree_;
    if (tree == nullptr) return;
    const uint32_t into = tree->NumberOf(first);
    const uint32_t from = tree->NumberOf(second);
    if (HoldsPhi(second) || (into == 0) != (from == 0)) {
        DropNeverLeftTree();
        return;
    }
    if (from != 0) tree->Join(into, from);
}

// An empty block with one way in and one way out goes, its way in leading
// on: the tree passes over it. Where the block before leads to the block
// after already, the after block's ways in shift, and its phis with them.
void CFG::NoteNeverLeftBypass(Block* block) {
    NeverLeftTree* tree = neverLeftTree_;
    if (tree == nullptr) return;
    Block* before = block->Predecessor(0);
    Block* after = block->Successor(0);
    bool joined = false;
    for (uint32_t i = 0; i < before->SuccessorCount(); ++i) joined |= before->Successor(i) == after;
    if (joined || block->HasBodyInsts()) {
        DropNeverLeftTree();
        return;
    }
    if (const uint32_t n = tree->NumberOf(block)) tree->Forget(n, false);
}

} // namespace sc

#include "Dominator.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "support/Arena.h"

namespace sc {

namespace {

Arena* PassArena(CFG* cfg) { return cfg->GetCompiler()->EnsureArena(CompileSession::kArenaScratch); }

} // namespace

// Every block ever made has a number below the count issued, so the count
// bounds the blocks any walk can reach, removed ones included.
Dominator::Dominator(CFG* cfg)
    : DominatorBase<Block>(PassArena(cfg), cfg->GetCompiler()->BlockNumbersIssued()), cfg_(cfg),
      subroutines_(PassArena(cfg)), numberStamp_(cfg->NextVisitMark()) {
    // One walk of the list leaves nothing stale on blocks no root reaches and
    // finds the subroutine entries.
    for (Block* node = cfg->FirstBlock(); node != nullptr && node != cfg->ListEnd(); node = cfg->NextBlock(node)) {
        node->idom_ = nullptr;
        node->domDepth_ = 0;
        node->domChildren_.Clear();
        node->domFrontier_.Clear();
        if (node->IsSubrEntry()) subroutines_.PushBack(node);
    }
}

uint32_t Dominator::GetNumber(const Block* block) const {
    return block->domStamp_ == numberStamp_ ? block->domNumber_ : kUnnumbered;
}

void Dominator::SetNumber(const Block* block, uint32_t number) {
    auto* b = const_cast<Block*>(block);
    b->domStamp_ = numberStamp_;
    b->domNumber_ = number;
    b->idom_ = nullptr;
    b->domDepth_ = 0;
    b->domChildren_.Clear();
    b->domFrontier_.Clear();
    b->frontierOwner_ = nullptr;
}

void Dominator::LinkIdom(Block* idomBlock, Block* block, bool flag) {
    if (flag) return;
    block->idom_ = idomBlock;
    // Blocks are linked in depth-first order, dominators first.
    block->domDepth_ = idomBlock ? idomBlock->domDepth_ + 1 : 0;
    if (idomBlock) idomBlock->domChildren_.PushBack(block);
}

Block* Dominator::FirstRoot() const { return cfg_->EntryBlock(); }

// Subroutine entries that no call edge reached root trees of their own, in
// list order.
Block* Dominator::NextRoot(const Block*) const {
    for (Block* entry : subroutines_) {
        if (GetNumber(entry) == kUnnumbered) return entry;
    }
    return nullptr;
}

uint32_t Dominator::NewVisitStamp() {
    visitStamp_ = cfg_->NextVisitMark();
    return static_cast<uint32_t>(visitStamp_);
}

uint32_t Dominator::CurrentVisitStamp() const { return static_cast<uint32_t>(visitStamp_); }

bool Dominator::IsVisited(const Block* block) const { return block->Visit() == visitStamp_; }

void Dominator::StampVisited(Block* block) { block->SetVisit(visitStamp_); }

Block* Dominator::Successor(const Block* block, int32_t i) const {
    return static_cast<uint32_t>(i) < block->SuccessorCount() ? block->Successor(static_cast<uint32_t>(i)) : nullptr;
}

Block* Dominator::Predecessor(const Block* block, int32_t i) const {
    return static_cast<uint32_t>(i) < block->PredecessorCount() ? block->Predecessor(static_cast<uint32_t>(i))
                                                                : nullptr;
}

// The tour is walked over the numbers the computation left (immediate
// dominator by number, block by number), never through the blocks: on a
// large graph every block read is a cache miss. Children are visited in
// increasing number, the order LinkIdom appended them to the blocks' lists,
// and depths follow the immediate dominators as LinkIdom's do, so the tour
// is the one the blocks' own trees give.
void Dominator::BuildSparseTable() {
    const auto n = static_cast<size_t>(numbered);
    firstPosition_ = static_cast<int32_t*>(arena->AllocZeroed(n + 1, sizeof(int32_t)));
    lastPosition_ = static_cast<uint32_t*>(arena->AllocZeroed(n + 1, sizeof(uint32_t)));
    tree_ = static_cast<uint32_t*>(arena->AllocZeroed(n + 1, sizeof(uint32_t)));
    // A tree of k blocks has a tour of 2k - 1 positions.
    tour_ = static_cast<Block**>(arena->AllocZeroed(2 * n + 1, sizeof(Block*)));
    tourDepth_ = static_cast<int32_t*>(arena->AllocZeroed(2 * n + 1, sizeof(int32_t)));
    auto* depth = static_cast<int32_t*>(arena->AllocZeroed(n + 1, sizeof(int32_t)));
    auto* firstChild = static_cast<uint32_t*>(arena->AllocZeroed(n + 1, sizeof(uint32_t)));
    auto* nextSibling = static_cast<uint32_t*>(arena->AllocZeroed(n + 1, sizeof(uint32_t)));
    // A dominator is numbered before what it dominates: depths in one pass
    // up, sibling lists in one pass down (each pushed in front, so a list
    // runs in increasing number).
    for (uint32_t i = 1; i <= static_cast<uint32_t>(n); ++i) {
        depth[i] = idom[i] == 0 ? 0 : depth[idom[i]] + 1;
    }
    for (uint32_t i = static_cast<uint32_t>(n); i >= 1; --i) {
        if (idom[i] == 0) continue;
        nextSibling[i] = firstChild[idom[i]];
        firstChild[idom[i]] = i;
    }
    struct Frame {
        uint32_t number;
        uint32_t child;
    };
    auto* stack = static_cast<Frame*>(arena->AllocZeroed(n + 1, sizeof(Frame)));
    int32_t position = 0;
    const auto visit = [&](uint32_t number) {
        tour_[position] = vertex[number];
        tourDepth_[position++] = depth[number];
    };
    for (uint32_t r = 1; r <= static_cast<uint32_t>(numbered); ++r) {
        if (parent[r] != 0) continue;
        int32_t top = 0;
        stack[0] = Frame{r, firstChild[r]};
        firstPosition_[r] = position;
        tree_[r] = r;
        visit(r);
        while (top >= 0) {
            Frame& frame = stack[top];
            if (frame.child != 0) {
                const uint32_t number = frame.child;
                frame.child = nextSibling[number];
                firstPosition_[number] = position;
                tree_[number] = r;
                visit(number);
                stack[++top] = Frame{number, firstChild[number]};
                continue;
            }
            lastPosition_[frame.number] = static_cast<uint32_t>(position - 1);
            if (--top >= 0) visit(stack[top].number);
        }
    }
    minima_.Build(arena, tourDepth_, position);
}

Block* Dominator::NearestCommonDominator(Block* a, Block* b) const {
    if (!a || a == b) return b;
    const uint32_t na = GetNumber(a);
    const uint32_t nb = b ? GetNumber(b) : kUnnumbered;
    if (na == kUnnumbered || nb == kUnnumbered || tree_[na] != tree_[nb]) return nullptr;
    return tour_[minima_.Query(firstPosition_[na], firstPosition_[nb])];
}

bool Dominator::Dominates(const Block* a, const Block* b) const {
    const uint32_t na = GetNumber(a);
    const uint32_t nb = GetNumber(b);
    if (na == kUnnumbered || nb == kUnnumbered || tree_[na] != tree_[nb]) return false;
    return firstPosition_[na] <= firstPosition_[nb] && static_cast<uint32_t>(firstPosition_[nb]) <= lastPosition_[na];
}

} // namespace sc

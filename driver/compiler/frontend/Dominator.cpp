#include "Dominator.h"

#include "CFG.h"
#include "FrontEndSession.h"
#include "support/Arena.h"

#include <cstring>

namespace sc {

namespace {

Arena* PassArena(CFG* cfg, Arena* own) {
    return own != nullptr ? own : cfg->GetCompiler()->EnsureArena(CompileSession::kArenaScratch);
}

} // namespace

// Every block ever made has a number below the count issued, so the count
// bounds the blocks any walk can reach, removed ones included.
Dominator::Dominator(CFG* cfg, DominatorAnswers* answers, const Redirect* redirect, Arena* own)
    : DominatorBase<Block>(PassArena(cfg, own), cfg->GetCompiler()->BlockNumbersIssued()), cfg_(cfg),
      answers_(answers ? answers : &cfg->Dominance()), redirect_(redirect ? *redirect : Redirect{}),
      subroutines_(PassArena(cfg, own)), numberStamp_(cfg->NextVisitMark()), targets_(PassArena(cfg, own)),
      frontierPool_(PassArena(cfg, own)) {
    postOrder = nullptr;
    depthByNumber = reinterpret_cast<int32_t*>(compressStack);
    const auto ids = static_cast<size_t>(capacity) + 1;
    // The graph's index is the id table (an id no listed block holds reads
    // null). Only the tables a walk reads before it writes are cleared: the
    // numbers by id, the first children and the frontier owners. The rest
    // are written for every id or number before any read, and clearing them
    // would write a large graph's tables twice.
    Block* const* listed = cfg->ListedBlocksById();
    const uint32_t bound = cfg->ListedIdBound();
    blockById_ = listed;
    // Stretches follow one another in id order, so a block's stretch ends
    // where the next id's begins (an id no listed block holds has an empty
    // one), and one entry past the last listed id closes the last.
    edgeBegin_ = static_cast<uint32_t*>(arena->Alloc(ids * sizeof(uint32_t)));
    // Room for two edges a block, which structured graphs rarely pass: the
    // doubling growth would copy the lists several times, and room never
    // reached costs nothing in the arena.
    targets_.Reserve(static_cast<uint32_t>(2 * ids));
    // The walk of the graph's index finds the subroutine entries and mirrors
    // the successor lists; the answers of the last analysis went all at once.
    answers_->Reset(static_cast<uint32_t>(ids));
    round_ = answers_->Round();
    const auto isListed = [&](const Block* block) {
        return block->id_ >= 0 && static_cast<uint32_t>(block->id_) < bound && listed[block->id_] == block;
    };
    // An edge to a block the list no longer holds leaves the mirror for the
    // walk over the blocks.
    auto mirror = [&](Block* node) {
        for (Block* successor : node->successors_) {
            successor = Redirected(node, successor);
            if (successor != nullptr && !isListed(successor)) indexed_ = false;
            targets_.PushBack(successor ? static_cast<uint32_t>(successor->id_) : kNoTarget);
        }
    };
    indexed_ = bound <= static_cast<uint32_t>(capacity);
    // The blocks are independent of one another here: each block is asked
    // for two stretches ahead of its turn and its successor list one
    // stretch ahead, so the misses of many blocks overlap.
    constexpr uint32_t kAhead = 8;
    for (uint32_t id = 0; indexed_ && id < bound; ++id) {
        if (id + 2 * kAhead < bound && listed[id + 2 * kAhead] != nullptr) __builtin_prefetch(listed[id + 2 * kAhead]);
        if (id + kAhead < bound && listed[id + kAhead] != nullptr)
            __builtin_prefetch(listed[id + kAhead]->successors_.Data());
        edgeBegin_[id] = targets_.Size();
        Block* node = listed[id];
        if (node == nullptr) continue;
        if (node->id_ != static_cast<int32_t>(id)) {
            indexed_ = false;
            break;
        }
        if (node->IsSubrEntry()) subroutines_.PushBack(node);
        mirror(node);
    }
    if (indexed_) edgeBegin_[bound] = targets_.Size();
    // Roots after the entry go in list order, which ids need not follow: a
    // graph with more than one subroutine entry, or whose index the walk over
    // the blocks replaces, walks its list for them.
    if (subroutines_.Size() > 1 || !indexed_) {
        subroutines_.Clear();
        if (!WalkFromBothEnds()) {
            subroutines_.Clear();
            for (Block* node = cfg->FirstBlock(); node != nullptr && node != cfg->ListEnd();
                 node = cfg->NextBlock(node))
                if (node->IsSubrEntry()) subroutines_.PushBack(node);
        }
    }
    for (uint32_t k = 0; indexed_ && k < subroutines_.Size(); ++k) indexed_ = isListed(subroutines_.At(k));
    Block* entry = cfg->EntryBlock();
    if (entry != nullptr && indexed_) indexed_ = isListed(entry);
}

// Each block's successor in the list is known only once the block is read,
// so a walk from one end waits out a memory access per block once the graph
// outgrows the caches; walks from both ends wait for two blocks at a time.
// The back half's subroutine entries are put after the front half's in list
// order. A list whose two directions do not meet within the blocks ever
// made, or that runs into an end, is left to the walk from the front.
bool Dominator::WalkFromBothEnds() {
    const DListNode* end = cfg_->ListEnd();
    const DListNode* head = cfg_->ListHead();
    DListNode* front = head->next;
    DListNode* back = end->prev;
    if (front == end) return true;
    if (front == nullptr || back == nullptr || back == head) return false;
    ArenaVector<Block*> backEntries(arena);
    auto take = [&](DListNode* node, ArenaVector<Block*>& entries) {
        auto* block = static_cast<Block*>(node);
        if (block->IsSubrEntry()) entries.PushBack(block);
    };
    bool met = false;
    for (uint32_t step = 0; step <= static_cast<uint32_t>(capacity); ++step) {
        if (front == back) {
            take(front, subroutines_);
            met = true;
            break;
        }
        take(front, subroutines_);
        take(back, backEntries);
        DListNode* nextFront = front->next;
        if (nextFront == back) {
            met = true;
            break;
        }
        DListNode* nextBack = back->prev;
        if (nextFront == nullptr || nextFront == end || nextBack == nullptr || nextBack == head) break;
        front = nextFront;
        back = nextBack;
    }
    if (!met) return false;
    for (uint32_t k = backEntries.Size(); k > 0; --k) subroutines_.PushBack(backEntries.At(k - 1));
    return true;
}

void Dominator::NumberBlocksDFS() {
    if (!indexed_) {
        DominatorBase<Block>::NumberBlocksDFS();
        return;
    }
    numberById_ = static_cast<int32_t*>(arena->AllocZeroed(static_cast<size_t>(capacity) + 1, sizeof(int32_t)));
    bool entryTaken = false;
    uint32_t nextSubroutine = 0;
    auto nextRoot = [&] {
        if (!entryTaken) {
            entryTaken = true;
            if (Block* entry = cfg_->EntryBlock()) return static_cast<uint32_t>(entry->id_);
        }
        // Subroutine entries that no earlier tree reached, in list order.
        for (; nextSubroutine < subroutines_.Size(); ++nextSubroutine) {
            const auto id = static_cast<uint32_t>(subroutines_.At(nextSubroutine)->id_);
            if (numberById_[id] == 0) return id;
        }
        return kNoTarget;
    };
    // Each number's id is written as the walk opens it.
    idByNumber_ = static_cast<uint32_t*>(arena->Alloc((static_cast<size_t>(capacity) + 1) * sizeof(uint32_t)));
    idByNumber_[0] = 0;
    NumberOverIndex(
        blockById_, numberById_,
        [&](uint32_t id, const uint32_t*& begin, const uint32_t*& end) {
            begin = targets_.Data() + edgeBegin_[id];
            end = targets_.Data() + edgeBegin_[id + 1];
        },
        nextRoot, idByNumber_);
}

// The tree's tables by number live in the dead tables of the core's steps
// (DominatorBase::forestWords): the child heads in the buckets' heads, all
// 0 again, the sibling links in their chain links, the depths in the
// compression stack, where the core's last pass wrote them; the frontiers
// take the predecessor heads and the forest's words. Past the steps the
// analysis thus takes no table of its own by number, only its two output
// lists (the frontier pool and the answers' list), and its tables lie
// where the steps wrote just before.
void Dominator::BuildTreeArrays(bool siblings) {
    const auto n = static_cast<uint32_t>(numbered);
    depth_ = depthByNumber;
    firstChild_ = bucketHead;
    nextSibling_ = bucketNext;
    // A dominator is numbered before what it dominates: sibling lists in
    // one pass down.
    if (!siblings) return;
    for (uint32_t i = n; i >= 1; --i) LinkBelowDominator(i);
}

template <typename F> void Dominator::ForEachSuccessorNumber(uint32_t i, F f) const {
    if (indexed_) {
        const uint32_t id = idByNumber_[i];
        for (uint32_t e = edgeBegin_[id]; e < edgeBegin_[id + 1]; ++e) {
            const uint32_t t = targets_.At(e);
            if (t != kNoTarget) f(static_cast<uint32_t>(numberById_[t]));
        }
        return;
    }
    for (Block* successor : vertex[i]->successors_) {
        successor = Redirected(vertex[i], successor);
        if (successor) f(GetNumber(successor));
    }
}

// Children come after their dominators in the depth-first numbering, so
// walking the numbers down finishes every child's frontier before its
// dominator reads it. An entry goes in once per block: its successors that
// it does not immediately dominate, then its children's entries that it
// does not, in child order. Each block's answers are recorded at its turn,
// while its tables are at hand: its children, then its frontier.
void Dominator::RecordWithFrontiers() {
    const auto n = static_cast<uint32_t>(numbered);
    frontierBegin_ = predecessorHead;
    // The block whose frontier last took each number.
    uint32_t* owner = forestWords;
    std::memset(owner, 0, (static_cast<size_t>(n) + 1) * sizeof(uint32_t));
    // Room for two frontier entries a block, which structured graphs rarely
    // pass, and in the answers' list for them and a child a block: the lists
    // are filled as they are found, and room never reached costs nothing.
    frontierPool_.Clear();
    frontierPool_.Reserve(2 * n + 1);
    DominatorAnswers& answers = *answers_;
    ArenaVector<Block*>& list = answers.List();
    list.Reserve(3 * n + 1);
    for (uint32_t i = n; i >= 1; --i) {
        auto add = [&](uint32_t candidate) {
            if (candidate == kUnnumbered || idom[candidate] == i || owner[candidate] == i) return;
            owner[candidate] = i;
            frontierPool_.PushBack(candidate);
        };
        // Every child of i has a greater number and is linked by now.
        LinkBelowDominator(i);
        frontierBegin_[i] = frontierPool_.Size();
        ForEachSuccessorNumber(i, add);
        for (uint32_t child = firstChild_[i]; child != 0; child = nextSibling_[child]) {
            for (uint32_t k = frontierBegin_[child]; k < FrontierEnd(child); ++k) add(frontierPool_.At(k));
        }
        const int32_t id = indexed_ ? static_cast<int32_t>(idByNumber_[i]) : vertex[i]->id_;
        if (id < 0) continue;
        const uint32_t from = list.Size();
        for (uint32_t child = firstChild_[i]; child != 0; child = nextSibling_[child]) list.PushBack(vertex[child]);
        const uint32_t children = list.Size() - from;
        for (uint32_t k = frontierBegin_[i]; k < frontierPool_.Size(); ++k) list.PushBack(vertex[frontierPool_.At(k)]);
        answers.Record(static_cast<uint32_t>(id), i, vertex[idom[i]], depth_[i], from, children);
    }
    frontierBegin_[0] = frontierPool_.Size();
}

// Without frontiers no answer but the number is kept, and the tree's
// tables wait for a query that needs them.
void Dominator::LinkTree(bool flag) {
    if (!flag) {
        BuildTreeArrays(false);
        RecordWithFrontiers();
        return;
    }
    DominatorAnswers& answers = *answers_;
    for (uint32_t i = 1; i <= static_cast<uint32_t>(numbered); ++i) {
        const int32_t id = indexed_ ? static_cast<int32_t>(idByNumber_[i]) : vertex[i]->id_;
        if (id >= 0) answers.Record(static_cast<uint32_t>(id), i, nullptr, 0, answers.List().Size(), 0);
    }
}

// On the walk over the ids a block's number is its answers' record, once
// this analysis linked its trees (and as long as no later one started), so
// the analysis writes no block; the walk over the blocks stamps them.
uint32_t Dominator::GetNumber(const Block* block) const {
    if (indexed_) {
        const DominatorAnswers& answers = *answers_;
        const uint32_t number = answers.Round() == round_ ? answers.Number(block->id_) : 0;
        return number == 0 ? kUnnumbered : number;
    }
    return block->details_->domStamp_ == numberStamp_ ? block->details_->domNumber_ : kUnnumbered;
}

void Dominator::SetNumber(const Block* block, uint32_t number) {
    auto* b = const_cast<Block*>(block);
    b->details_->domStamp_ = numberStamp_;
    b->details_->domNumber_ = number;
}

// LinkTree links whole trees at once; this is the shared core's step for
// one block, which leaves the child lists and frontiers to the caller.
void Dominator::LinkIdom(Block* idomBlock, Block* block, bool flag) {
    if (flag) return;
    block->SetImmediateDominator(idomBlock);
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
    return static_cast<uint32_t>(i) < block->SuccessorCount()
               ? Redirected(block, block->Successor(static_cast<uint32_t>(i)))
               : nullptr;
}

Block* Dominator::Predecessor(const Block* block, int32_t i) const {
    return static_cast<uint32_t>(i) < block->PredecessorCount() ? block->Predecessor(static_cast<uint32_t>(i))
                                                                : nullptr;
}

// The tour is walked over the numbers the computation left (immediate
// dominator by number, block by number), never through the blocks: on a
// large graph every block read is a cache miss. Children are visited in
// increasing number, the order of the recorded child lists, over the
// recorded depths, so the tour is the one the recorded trees give.
void Dominator::BuildSparseTable() {
    const auto n = static_cast<size_t>(numbered);
    firstPosition_ = static_cast<int32_t*>(arena->Alloc((n + 1) * sizeof(int32_t)));
    lastPosition_ = static_cast<uint32_t*>(arena->Alloc((n + 1) * sizeof(uint32_t)));
    tree_ = static_cast<uint32_t*>(arena->Alloc((n + 1) * sizeof(uint32_t)));
    // A tree of k blocks has a tour of 2k - 1 positions.
    tour_ = static_cast<Block**>(arena->Alloc((2 * n + 1) * sizeof(Block*)));
    tourDepth_ = static_cast<int32_t*>(arena->Alloc((2 * n + 1) * sizeof(int32_t)));
    if (depth_ == nullptr) BuildTreeArrays(true);
    const int32_t* depth = depth_;
    const uint32_t* firstChild = firstChild_;
    const uint32_t* nextSibling = nextSibling_;
    struct Frame {
        uint32_t number;
        uint32_t child;
    };
    auto* stack = static_cast<Frame*>(arena->Alloc((n + 1) * sizeof(Frame)));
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

Block* Dominator::NearestCommonDominator(Block* a, Block* b) {
    if (!a || a == b) return b;
    if (tour_ == nullptr) BuildSparseTable();
    const uint32_t na = GetNumber(a);
    const uint32_t nb = b ? GetNumber(b) : kUnnumbered;
    if (na == kUnnumbered || nb == kUnnumbered || tree_[na] != tree_[nb]) return nullptr;
    return tour_[minima_.Query(firstPosition_[na], firstPosition_[nb])];
}

int32_t Dominator::FirstTourPosition(const Block* block) {
    if (tour_ == nullptr) BuildSparseTable();
    const uint32_t n = GetNumber(block);
    return n == kUnnumbered ? -1 : firstPosition_[n];
}

int32_t Dominator::LastTourPosition(const Block* block) {
    if (tour_ == nullptr) BuildSparseTable();
    const uint32_t n = GetNumber(block);
    return n == kUnnumbered ? -1 : static_cast<int32_t>(lastPosition_[n]);
}

bool Dominator::Dominates(const Block* a, const Block* b) {
    if (tour_ == nullptr) BuildSparseTable();
    const uint32_t na = GetNumber(a);
    const uint32_t nb = GetNumber(b);
    if (na == kUnnumbered || nb == kUnnumbered || tree_[na] != tree_[nb]) return false;
    return firstPosition_[na] <= firstPosition_[nb] && static_cast<uint32_t>(firstPosition_[nb]) <= lastPosition_[na];
}

} // namespace sc

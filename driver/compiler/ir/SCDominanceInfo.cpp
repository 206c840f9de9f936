#include "SCDominanceInfo.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCBlockIndex.h"
#include "SCCFG.h"

namespace sc {

SCDominanceInfo::SCDominanceInfo(Arena* a, SCCFG* g, bool post) : arena(a), graph(g), postDominators(post ? 1 : 0) {}

namespace {

constexpr uint32_t kCaptured = 1;
constexpr uint32_t kVisited = 2;

} // namespace

void SCDominanceInfo::Build() {
    preorderCounter = 0;
    tourSize = 0;
    const bool post = postDominators != 0;
    // Every block ever made has an id below the count of made blocks.
    const auto count = static_cast<uint32_t>(graph->blockCount);
    entryCount = count;
    // The tour of a tree of k blocks has 2k - 1 entries (a block is
    // recorded once on its own and once more after each child but the last),
    // and a root some earlier tree already walked adds one; the walk's stack
    // holds each block at most once.
    size_t roots = 0;
    for (FuncRegion* f = graph->FirstFunction(); f != nullptr; f = graph->NextFunction(f)) ++roots;
    const size_t n = count;
    const size_t tourCapacity = 2 * n + roots;
    constexpr size_t kEntryWords = sizeof(Entry) / sizeof(uint32_t);
    static_assert(sizeof(Entry) % sizeof(uint32_t) == 0, "entries are whole words");
    auto* words = static_cast<uint32_t*>(arena->Alloc(sizeof(uint32_t) * (n * kEntryWords + 2 * tourCapacity + n + 1)));
    entries = reinterpret_cast<Entry*>(words);
    tourIds = words + n * kEntryWords;
    tourDepth = reinterpret_cast<int32_t*>(tourIds + tourCapacity);
    uint32_t* stack = tourIds + 2 * tourCapacity;
    uint32_t top = 0;
    blockOf = static_cast<SCBlock**>(arena->Alloc(sizeof(SCBlock*) * (n + 1)));

    auto idOf = [this](SCBlock* b) -> uint32_t {
        if (b == nullptr) return 0;
        blockOf[b->id] = b;
        return b->id + 1;
    };
    // The tree's links by id, the graph's array the tree walk wrote, and
    // the ids it wrote beside them.
    const SCBlockTreeLinks::Tree tree = post ? SCBlockTreeLinks::kPostDominators : SCBlockTreeLinks::kDominators;
    const SCBlockTreeLinks::Links* links = graph->treeLinks.Data(tree);
    const SCBlockTreeLinks::LinkIds* linkIds = graph->treeLinks.IdData(tree);
    const SCBlockIndex& index = graph->BlockIndex();
    const uint32_t listed = index.IdCount() < count ? index.IdCount() : count;
    // A written id stands only while the index names the linked block by
    // it (an edit through a block leaves it behind); the block itself is
    // read otherwise. A listed block's entry of blocks by id is the id
    // walk's.
    auto linkedId = [&](SCBlock* b, uint32_t written) -> uint32_t {
        if (b == nullptr) return 0;
        if (index.NamesLinked(written, b, listed)) return written;
        return idOf(b);
    };
    auto capture = [&](uint32_t id) {
        Entry& e = entries[id];
        if ((e.state & kCaptured) != 0) return;
        e.firstChild = linkedId(links[id].first, linkIds[id].first);
        e.nextSibling = linkedId(links[id].next, linkIds[id].next);
        e.state |= kCaptured;
    };
    // The one walk over every id, in id order, the order the blocks were
    // made in: each entry is written here before the tree walk reads it (a
    // block no tree holds keeps the zeros a query of it has always read),
    // and the listed blocks' links are copied before the walk follows the
    // tree in an order of its own. A tree block off the list is captured
    // when the walk meets it: its entry was written here as uncaptured.
    // A block is named by id only once an id walk or a link has written its
    // block (the tour names walked blocks alone), so the blocks by id need no
    // clearing, and an id a link wrote is not overwritten here.
    for (uint32_t id = 0; id < count; ++id) {
        entries[id] = Entry{};
        SCBlock* b = id < listed ? index.BlockById(id) : nullptr;
        if (b == nullptr) continue;
        blockOf[id] = b;
        capture(id);
    }
    auto record = [&](uint32_t id) {
        tourIds[tourSize] = id;
        tourDepth[tourSize] = entries[id].depth;
        ++tourSize;
    };

    for (FuncRegion* f = graph->FirstFunction(); f != nullptr; f = graph->NextFunction(f)) {
        SCBlock* root = post ? f->closing : f->header;
        if (root == nullptr) continue;
        const uint32_t rootId = idOf(root) - 1;
        capture(rootId);
        stack[top++] = rootId;
        while (top > 0) {
            const uint32_t node = stack[top - 1];
            Entry& l = entries[node];
            record(node);
            if ((l.state & kVisited) == 0) {
                l.firstPosition = static_cast<int32_t>(tourSize) - 1;
                l.state |= kVisited;
                l.preorder = preorderCounter++;
            }
            int32_t children = 0;
            const uint32_t before = top;
            for (uint32_t c = l.firstChild; c != 0; c = entries[c - 1].nextSibling) {
                const uint32_t child = c - 1;
                capture(child);
                ++children;
                Entry& e = entries[child];
                if ((e.state & kVisited) != 0) {
                    l.subtreeSize += e.subtreeSize;
                } else {
                    e.depth = l.depth + 1;
                    // The walk's own parent: the tree's lists and its
                    // parent links agree, and reading the parent link would
                    // visit one more block for its id.
                    e.up = node + 1;
                    stack[top++] = child;
                }
            }
            if (top == before) {
                l.subtreeSize += children;
                --top;
                const uint32_t up = l.up;
                if (up != 0 && (top == 0 || up - 1 != stack[top - 1])) record(up - 1);
            }
        }
    }
}

void SCDominanceInfo::BuildAncestorTable() { minima.Build(arena, tourDepth, static_cast<int32_t>(tourSize)); }

int32_t SCDominanceInfo::RangeMinimum(int32_t i, int32_t j) { return minima.Query(i, j); }

// A block made after the last Build is in no tree: it reads as the zeros a
// block no tree holds reads.
const SCDominanceInfo::Entry& SCDominanceInfo::EntryOf(const SCBlock* block) const {
    static constexpr Entry kNone{};
    return block->id < entryCount ? entries[block->id] : kNone;
}

SCBlock* SCDominanceInfo::TourBlock(uint32_t i) const { return blockOf[tourIds[i]]; }

SCBlock* SCDominanceInfo::NearestCommonDominator(SCBlock* a, SCBlock* b) {
    if (a == nullptr || a == b) return b;
    return TourBlock(static_cast<uint32_t>(RangeMinimum(EntryOf(a).firstPosition, EntryOf(b).firstPosition)));
}

bool SCDominanceInfo::Dominates(const SCBlock* a, const SCBlock* b) {
    const Entry& ea = EntryOf(a);
    const int32_t pb = EntryOf(b).preorder;
    return ea.preorder <= pb && pb <= ea.preorder + ea.subtreeSize;
}

int32_t SCDominanceInfo::TreeDepth(const SCBlock* block) { return EntryOf(block).depth; }

int32_t SCDominanceInfo::Preorder(const SCBlock* block) const { return EntryOf(block).preorder; }

int32_t SCDominanceInfo::SubtreeSize(const SCBlock* block) const { return EntryOf(block).subtreeSize; }

} // namespace sc

#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/Dominator.h"
#include "frontend/DominatorAnswers.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace sc;

namespace {

// Dominators by the textbook fixed point over dominator sets, from the
// entry block only: what the fast analysis must agree with.
struct Naive {
    std::vector<Block*> blocks; // blocks[0] is the root
    std::vector<bool> reached;
    std::vector<std::vector<bool>> dom; // dom[b][a]: a dominates b
    std::vector<int> idom;

    int IndexOf(const Block* block) const {
        auto it = std::find(blocks.begin(), blocks.end(), block);
        return it == blocks.end() ? -1 : static_cast<int>(it - blocks.begin());
    }

    void Compute() {
        const size_t n = blocks.size();
        reached.assign(n, false);
        std::vector<int> stack{0};
        reached[0] = true;
        while (!stack.empty()) {
            int b = stack.back();
            stack.pop_back();
            for (uint32_t i = 0; i < blocks[b]->SuccessorCount(); ++i) {
                int s = IndexOf(blocks[b]->Successor(i));
                if (s >= 0 && !reached[s]) {
                    reached[s] = true;
                    stack.push_back(s);
                }
            }
        }
        dom.assign(n, std::vector<bool>(n, true));
        dom[0].assign(n, false);
        dom[0][0] = true;
        for (bool changed = true; changed;) {
            changed = false;
            for (size_t b = 1; b < n; ++b) {
                if (!reached[b]) continue;
                std::vector<bool> next(n, true);
                for (uint32_t i = 0; i < blocks[b]->PredecessorCount(); ++i) {
                    int p = IndexOf(blocks[b]->Predecessor(i));
                    if (p < 0 || !reached[p]) continue;
                    for (size_t a = 0; a < n; ++a) next[a] = next[a] && dom[p][a];
                }
                next[b] = true;
                if (next != dom[b]) {
                    dom[b] = next;
                    changed = true;
                }
            }
        }
        idom.assign(n, -1);
        for (size_t b = 1; b < n; ++b) {
            if (!reached[b]) continue;
            // The strict dominator that every other strict dominator dominates.
            for (size_t a = 0; a < n; ++a) {
                if (a == b || !dom[b][a]) continue;
                bool nearest = true;
                for (size_t c = 0; c < n; ++c) {
                    if (c != b && c != a && dom[b][c] && !dom[a][c]) nearest = false;
                }
                if (nearest) idom[b] = static_cast<int>(a);
            }
        }
    }

    bool Dominates(int a, int b) const { return reached[b] && dom[b][a]; }

    std::set<const Block*> Frontier(int x) const {
        std::set<const Block*> out;
        for (size_t y = 0; y < blocks.size(); ++y) {
            if (!reached[y]) continue;
            bool strict = static_cast<int>(y) != x && Dominates(x, static_cast<int>(y));
            for (uint32_t i = 0; i < blocks[y]->PredecessorCount() && !strict; ++i) {
                int p = IndexOf(blocks[y]->Predecessor(i));
                if (p >= 0 && reached[p] && Dominates(x, p)) {
                    out.insert(blocks[y]);
                    break;
                }
            }
        }
        return out;
    }

    int Depth(int b) const {
        int depth = 0;
        for (; idom[b] >= 0; b = idom[b]) ++depth;
        return depth;
    }

    int NearestCommon(int a, int b) const {
        while (Depth(a) > Depth(b)) a = idom[a];
        while (Depth(b) > Depth(a)) b = idom[b];
        while (a != b) {
            a = idom[a];
            b = idom[b];
        }
        return a;
    }
};

void ExpectMatchesNaive(CFG* cfg, const std::vector<Block*>& blocks, std::mt19937* rng, const std::string& what) {
    Dominator* dominator = cfg->ComputeDominators();
    Naive naive;
    naive.blocks = blocks;
    naive.Compute();
    const int n = static_cast<int>(blocks.size());
    for (int b = 0; b < n; ++b) {
        Block* block = blocks[b];
        if (!naive.reached[b]) {
            EXPECT_EQ(block->ImmediateDominator(), nullptr) << what << " unreachable block " << b;
            EXPECT_EQ(block->DominanceFrontier().Size(), 0u) << what;
            continue;
        }
        Block* expected = naive.idom[b] >= 0 ? blocks[naive.idom[b]] : nullptr;
        ASSERT_EQ(block->ImmediateDominator(), expected) << what << " block " << b;
        EXPECT_EQ(block->DominatorDepth(), naive.Depth(b)) << what << " block " << b;
        std::set<const Block*> children;
        // Children come in the order the numbering opened them.
        uint32_t lastNumber = 0;
        for (Block* child : block->DominatorChildren()) {
            EXPECT_TRUE(children.insert(child).second) << what;
            EXPECT_GT(dominator->GetNumber(child), lastNumber) << what << " block " << b;
            lastNumber = dominator->GetNumber(child);
        }
        std::set<const Block*> expectedChildren;
        for (int c = 0; c < n; ++c) {
            if (naive.reached[c] && naive.idom[c] == b) expectedChildren.insert(blocks[c]);
        }
        EXPECT_EQ(children, expectedChildren) << what << " block " << b;
        std::set<const Block*> frontier;
        for (Block* entry : block->DominanceFrontier()) EXPECT_TRUE(frontier.insert(entry).second) << what;
        EXPECT_EQ(frontier, naive.Frontier(b)) << what << " block " << b;
    }
    std::uniform_int_distribution<int> pick(0, n - 1);
    for (int q = 0; q < 2 * n; ++q) {
        int a = pick(*rng);
        int b = pick(*rng);
        Block* answer = dominator->NearestCommonDominator(blocks[a], blocks[b]);
        if (!naive.reached[a] || !naive.reached[b]) {
            if (a != b) {
                EXPECT_EQ(answer, nullptr) << what;
            }
            continue;
        }
        EXPECT_EQ(answer, blocks[naive.NearestCommon(a, b)]) << what << " ncd " << a << "," << b;
        EXPECT_EQ(dominator->Dominates(blocks[a], blocks[b]), naive.Dominates(a, b)) << what;
    }
    EXPECT_EQ(dominator->NearestCommonDominator(nullptr, blocks[0]), blocks[0]);
}

// A graph of `count` blocks from the entry to the exit: a spine from the
// entry keeps most blocks reachable; the random edges add joins, back edges,
// self-edges and leave some unreached.
std::vector<Block*> RandomGraph(CFG* cfg, std::mt19937* rng, int count) {
    std::vector<Block*> blocks{cfg->EntryBlock()};
    for (int i = 1; i < count - 1; ++i) blocks.push_back(cfg->NewBlockBefore(cfg->ExitBlock()));
    blocks.push_back(cfg->ExitBlock());
    std::uniform_int_distribution<int> pick(0, count - 1);
    for (int i = 0; i + 1 < count; ++i) {
        if ((*rng)() % 5 != 0) blocks[i]->AddSuccessor(blocks[i + 1]);
    }
    const int extra = static_cast<int>((*rng)() % (2 * count));
    for (int e = 0; e < extra; ++e) blocks[pick(*rng)]->AddSuccessor(blocks[pick(*rng)]);
    return blocks;
}

TEST(Dominator, RandomGraphsMatchTheFixedPoint) {
    std::mt19937 rng(20261217);
    for (int graph = 0; graph < 1000; ++graph) {
        FrontEndHarness h;
        CFG* cfg = h.cfg();
        const int count = 2 + static_cast<int>(rng() % 40);
        std::vector<Block*> blocks = RandomGraph(cfg, &rng, count);
        std::uniform_int_distribution<int> pick(0, count - 1);
        // A grown successor list leaves empty slots that every walk skips.
        if (graph % 7 == 0) blocks[pick(rng)]->GetSuccessor(blocks[0]->SuccessorCount() + 2);
        ExpectMatchesNaive(cfg, blocks, &rng, "graph " + std::to_string(graph));
        // A second run over a changed graph starts from nothing stale.
        blocks[pick(rng)]->AddSuccessor(blocks[pick(rng)]);
        ExpectMatchesNaive(cfg, blocks, &rng, "graph " + std::to_string(graph) + " again");
    }
}

// An analysis of the graph as a change of one edge would leave it, into
// answers of its own: the graph's answers stay as its own analysis left
// them for their other readers, and the new ones are those of the graph
// once the edge is changed.
TEST(Dominator, ARedirectedEdgeIsAnalysedBesideTheGraphsAnswers) {
    std::mt19937 rng(20261230);
    for (int graph = 0; graph < 300; ++graph) {
        FrontEndHarness h;
        CFG* cfg = h.cfg();
        const int count = 3 + static_cast<int>(rng() % 30);
        std::vector<Block*> blocks = RandomGraph(cfg, &rng, count);
        std::uniform_int_distribution<int> pick(0, count - 1);
        Block* from = nullptr;
        for (int tries = 0; tries < 4 * count && !from; ++tries) {
            Block* candidate = blocks[pick(rng)];
            if (candidate->SuccessorCount() > 0) from = candidate;
        }
        if (!from) continue;
        Block* to = from->Successor(static_cast<uint32_t>(rng() % from->SuccessorCount()));
        Block* instead = blocks[pick(rng)];
        const std::string what = "graph " + std::to_string(graph);

        cfg->ComputeDominators();
        std::vector<Block*> idoms;
        std::vector<int32_t> depths;
        for (Block* block : blocks) {
            idoms.push_back(block->ImmediateDominator());
            depths.push_back(block->DominatorDepth());
        }
        DominatorAnswers own(h.compiler()->EnsureArena(CompileSession::kArenaScratch));
        const Dominator::Redirect redirect{from, to, instead};
        Dominator redirected(cfg, &own, &redirect);
        redirected.Compute(false);
        for (int b = 0; b < count; ++b) {
            EXPECT_EQ(blocks[b]->ImmediateDominator(), idoms[b]) << what << " block " << b;
            EXPECT_EQ(blocks[b]->DominatorDepth(), depths[b]) << what << " block " << b;
        }

        // (A replacement by the edge's own target would drop the edge.)
        if (instead != to) from->ReplaceSuccessor(to, instead);
        Naive naive;
        naive.blocks = blocks;
        naive.Compute();
        for (int b = 0; b < count; ++b) {
            const int32_t id = blocks[b]->Id();
            if (!naive.reached[b]) {
                EXPECT_EQ(own.Number(id), 0u) << what << " unreached block " << b;
                continue;
            }
            Block* expected = naive.idom[b] >= 0 ? blocks[naive.idom[b]] : nullptr;
            EXPECT_EQ(own.ImmediateDominator(id), expected) << what << " block " << b;
            EXPECT_EQ(own.Depth(id), naive.Depth(b)) << what << " block " << b;
            std::set<const Block*> frontier;
            for (Block* entry : own.Frontier(id)) frontier.insert(entry);
            EXPECT_EQ(frontier, naive.Frontier(b)) << what << " block " << b;
            for (int a = 0; a < count; ++a)
                EXPECT_EQ(redirected.Dominates(blocks[a], blocks[b]), naive.Dominates(a, b))
                    << what << " " << a << " above " << b;
        }
    }
}

// An edit can leave a block that edges still reach out of the block list:
// the analysis then walks the blocks' own lists and gives the same answers.
TEST(Dominator, BlocksOnlyEdgesReachAreAnalysedToo) {
    std::mt19937 rng(20261220);
    for (int graph = 0; graph < 200; ++graph) {
        FrontEndHarness h;
        CFG* cfg = h.cfg();
        const int count = 4 + static_cast<int>(rng() % 30);
        std::vector<Block*> blocks{cfg->EntryBlock()};
        for (int i = 1; i < count - 1; ++i) blocks.push_back(cfg->NewBlockBefore(cfg->ExitBlock()));
        blocks.push_back(cfg->ExitBlock());
        for (int i = 0; i + 1 < count; ++i) blocks[i]->AddSuccessor(blocks[i + 1]);
        std::uniform_int_distribution<int> pick(0, count - 1);
        for (int e = 0; e < count; ++e) blocks[pick(rng)]->AddSuccessor(blocks[pick(rng)]);
        cfg->UnlinkBlock(blocks[1 + rng() % static_cast<uint32_t>(count - 2)]);
        ExpectMatchesNaive(cfg, blocks, &rng, "graph " + std::to_string(graph));
    }
}

// The shapes the IL expansion makes: an if with else inside a loop with a
// break and a continue, a switch, a subroutine no call reaches.
TEST(Dominator, ConstructShapes) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Compiler* c = h.compiler();
    Block* entry = cfg->EntryBlock();
    Block* loop = Block::CreateLoopHeader(cfg, c, true, 1);
    Block* body = Block::Create(Block::Kind::kSimple, cfg, c);
    Block* ifHeader = Block::CreateIfHeader(cfg, c, IRInst::Create(IrCmp1D, c, false), nullptr, false);
    Block* elseBlock = Block::Create(Block::Kind::kSimple, cfg, c);
    Block* brk = Block::CreateBreakOrContinue(cfg, c, Block::Kind::kBreak, loop, 1);
    Block* cont = Block::CreateBreakOrContinue(cfg, c, Block::Kind::kContinue, loop, 1);
    Block* sw = Block::CreateJumpTableHeader(cfg, c, nullptr);
    Block* case0 = Block::Create(Block::Kind::kSimple, cfg, c);
    Block* case1 = Block::Create(Block::Kind::kSimple, cfg, c);
    Block* subr = Block::CreateSubrEntry(cfg, c, 3);
    Block* subrBody = Block::Create(Block::Kind::kSimple, cfg, c);
    Block* subrExit = Block::CreateSubrExit(cfg, c, subr);
    std::vector<Block*> order{entry,
                              loop,
                              body,
                              ifHeader,
                              ifHeader->ThenBlock(),
                              brk,
                              elseBlock,
                              cont,
                              ifHeader->Footer(),
                              loop->Footer(),
                              loop->PostLoopFooter(),
                              sw,
                              case0,
                              case1,
                              sw->Footer(),
                              cfg->ExitBlock(),
                              subr,
                              subrBody,
                              subrExit};
    for (Block* block : order) {
        if (block != entry && block != cfg->ExitBlock()) cfg->InsertBlockBefore(cfg->ExitBlock(), block);
    }
    cfg->InsertBlockAfter(cfg->ExitBlock(), subr);
    cfg->InsertBlockAfter(subr, subrBody);
    cfg->InsertBlockAfter(subrBody, subrExit);
    entry->AddSuccessor(loop);
    loop->AddSuccessor(body);
    body->AddSuccessor(ifHeader);
    ifHeader->AddSuccessor(ifHeader->ThenBlock());
    ifHeader->AddSuccessor(elseBlock);
    ifHeader->ThenBlock()->AddSuccessor(brk);
    brk->AddSuccessor(loop->PostLoopFooter());
    elseBlock->AddSuccessor(cont);
    cont->AddSuccessor(loop->Footer());
    ifHeader->AddSuccessor(ifHeader->Footer());
    ifHeader->Footer()->AddSuccessor(loop->Footer());
    loop->Footer()->AddSuccessor(loop);
    loop->PostLoopFooter()->AddSuccessor(sw);
    sw->AddSuccessor(case0);
    sw->AddSuccessor(case1);
    case0->AddSuccessor(sw->Footer());
    case1->AddSuccessor(sw->Footer());
    sw->Footer()->AddSuccessor(cfg->ExitBlock());
    subr->AddSuccessor(subrBody);
    subrBody->AddSuccessor(subrExit);

    std::vector<Block*> mainBlocks(order.begin(), order.begin() + 16);
    std::mt19937 rng(7);
    ExpectMatchesNaive(cfg, mainBlocks, &rng, "main");
    EXPECT_EQ(loop->PostLoopFooter()->ImmediateDominator(), brk);
    EXPECT_EQ(loop->Footer()->ImmediateDominator(), ifHeader);
    // The subroutine roots a tree of its own, apart from the main program.
    Dominator* dominator = cfg->ComputeDominators();
    EXPECT_EQ(subr->ImmediateDominator(), nullptr);
    EXPECT_EQ(subrExit->ImmediateDominator(), subrBody);
    EXPECT_EQ(subrExit->DominatorDepth(), 2);
    // The first query builds the tour, whichever query it is.
    EXPECT_FALSE(dominator->Dominates(entry, subrBody));
    EXPECT_TRUE(dominator->Dominates(subrBody, subrExit));
    EXPECT_EQ(dominator->NearestCommonDominator(subrExit, subrBody), subrBody);
    EXPECT_EQ(dominator->NearestCommonDominator(subrExit, case0), nullptr);
}

} // namespace

// The answers by block id lie in chunks made as the ids reach them: a
// record at either side of a chunk's edge, in a chunk made for it far
// past the others and one given by hand past the chunk directory's first
// room reads back as written while the others keep theirs; an id no
// record reached, or past the last chunk, reads empty, and a new round
// forgets them all.
TEST(Dominator, AnswersByIdReadBackAcrossTheirChunks) {
    FrontEndHarness h;
    Block* a = h.cfg()->EntryBlock();
    Block* b = h.cfg()->ExitBlock();
    DominatorAnswers answers(h.compiler()->EnsureArena(CompileSession::kArenaScratch));
    answers.Reset(3);
    constexpr uint32_t kEdge = DominatorAnswers::kChunkEntries;
    const std::vector<uint32_t> ids = {0, kEdge - 1, kEdge, 5 * kEdge + 7};
    for (uint32_t i = 0; i < ids.size(); ++i)
        answers.Record(ids[i], i + 1, i % 2 ? a : b, static_cast<int32_t>(i), 0, 0);
    constexpr int32_t kByHand = 40 * static_cast<int32_t>(kEdge) + 1;
    answers.SetImmediateDominator(kByHand, a);
    for (uint32_t i = 0; i < ids.size(); ++i) {
        const auto id = static_cast<int32_t>(ids[i]);
        EXPECT_EQ(answers.Number(id), i + 1) << ids[i];
        EXPECT_EQ(answers.ImmediateDominator(id), i % 2 ? a : b) << ids[i];
        EXPECT_EQ(answers.Depth(id), static_cast<int32_t>(i)) << ids[i];
    }
    EXPECT_EQ(answers.ImmediateDominator(kByHand), a);
    for (const int32_t id : {1, static_cast<int32_t>(kEdge) + 1, 2 * static_cast<int32_t>(kEdge), kByHand - 1,
                             41 * static_cast<int32_t>(kEdge), -1}) {
        EXPECT_EQ(answers.Number(id), 0u) << id;
        EXPECT_EQ(answers.ImmediateDominator(id), nullptr) << id;
    }
    answers.Reset(1);
    for (const uint32_t id : ids) EXPECT_EQ(answers.Number(static_cast<int32_t>(id)), 0u) << id;
    EXPECT_EQ(answers.ImmediateDominator(kByHand), nullptr);
}

// Passes that add blocks keep the dominator chain by hand: a block made
// after the analysis has no answers until it is given a dominator, giving
// one to a block whose id lies past every analysed one leaves the analysed
// blocks' answers as they were, and the next analysis starts afresh.
TEST(Dominator, BlocksMadeAfterTheAnalysisTakeADominatorByHand) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* entry = cfg->EntryBlock();
    Block* exit = cfg->ExitBlock();
    Block* middle = cfg->NewBlockBefore(exit);
    entry->AddSuccessor(middle);
    middle->AddSuccessor(exit);
    cfg->ComputeDominators();
    Block* made = nullptr;
    for (int i = 0; i < 300; ++i) made = cfg->NewBlockBefore(exit);
    EXPECT_EQ(made->ImmediateDominator(), nullptr);
    EXPECT_EQ(made->DominatorDepth(), 0);
    EXPECT_TRUE(made->DominatorChildren().Empty());
    made->SetImmediateDominator(middle);
    EXPECT_EQ(made->ImmediateDominator(), middle);
    EXPECT_EQ(made->DominatorDepth(), 0);
    EXPECT_EQ(exit->ImmediateDominator(), middle);
    EXPECT_EQ(exit->DominatorDepth(), 2);
    ASSERT_EQ(middle->DominatorChildren().Size(), 1u);
    EXPECT_EQ(middle->DominatorChildren().At(0), exit);
    ASSERT_EQ(entry->DominatorChildren().Size(), 1u);
    EXPECT_EQ(entry->DominatorChildren().At(0), middle);
    cfg->ComputeDominators();
    EXPECT_EQ(made->ImmediateDominator(), nullptr);
    EXPECT_EQ(exit->ImmediateDominator(), middle);
}

// Subroutine entries root their trees in list order, wherever in the list
// they lie: an entry that an earlier subroutine's body leads to belongs to
// that subroutine's tree. Odd and even block counts, the entries all in
// the back half of the list.
TEST(Dominator, SubroutineEntriesRootTreesInListOrder) {
    for (int plain : {3, 4}) {
        FrontEndHarness h;
        CFG* cfg = h.cfg();
        Compiler* c = h.compiler();
        Block* previous = cfg->EntryBlock();
        for (int i = 0; i < plain; ++i) {
            Block* block = cfg->NewBlockBefore(cfg->ExitBlock());
            previous->AddSuccessor(block);
            previous = block;
        }
        previous->AddSuccessor(cfg->ExitBlock());
        Block* where = cfg->ExitBlock();
        Block* entries[3];
        Block* bodies[3];
        for (int s = 0; s < 3; ++s) {
            entries[s] = Block::CreateSubrEntry(cfg, c, s + 1);
            cfg->InsertBlockAfter(where, entries[s]);
            bodies[s] = cfg->NewBlockAfter(entries[s]);
            entries[s]->AddSuccessor(bodies[s]);
            where = bodies[s];
        }
        bodies[0]->AddSuccessor(entries[1]);
        bodies[1]->AddSuccessor(entries[2]);
        cfg->ComputeDominators();
        const std::string what = std::to_string(plain) + " plain blocks";
        EXPECT_EQ(entries[0]->ImmediateDominator(), nullptr) << what;
        EXPECT_EQ(entries[1]->ImmediateDominator(), bodies[0]) << what;
        EXPECT_EQ(entries[2]->ImmediateDominator(), bodies[1]) << what;
        EXPECT_EQ(bodies[2]->DominatorDepth(), 5) << what;
    }
}

// The roots follow the list, not the ids: a subroutine entry made first
// but listed after another one that leads to it belongs to that one's tree.
TEST(Dominator, SubroutineEntriesListedOutOfIdOrderRootInListOrder) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Compiler* c = h.compiler();
    cfg->EntryBlock()->AddSuccessor(cfg->ExitBlock());
    Block* madeFirst = Block::CreateSubrEntry(cfg, c, 1);
    Block* madeSecond = Block::CreateSubrEntry(cfg, c, 2);
    ASSERT_LT(madeFirst->Id(), madeSecond->Id());
    cfg->InsertBlockAfter(cfg->ExitBlock(), madeFirst);
    cfg->InsertBlockAfter(cfg->ExitBlock(), madeSecond);
    Block* body = cfg->NewBlockAfter(madeSecond);
    madeSecond->AddSuccessor(body);
    body->AddSuccessor(madeFirst);
    cfg->ComputeDominators();
    EXPECT_EQ(madeSecond->ImmediateDominator(), nullptr);
    EXPECT_EQ(madeFirst->ImmediateDominator(), body);
    EXPECT_EQ(madeFirst->DominatorDepth(), 2);
}

// A list whose back links do not lead to the front (one cut in an edit) is
// walked from the front alone, with the same answers.
TEST(Dominator, AListWithACutBackLinkIsWalkedFromTheFront) {
    std::mt19937 rng(20261221);
    for (int count : {5, 6}) {
        FrontEndHarness h;
        CFG* cfg = h.cfg();
        std::vector<Block*> blocks{cfg->EntryBlock()};
        for (int i = 1; i < count - 1; ++i) blocks.push_back(cfg->NewBlockBefore(cfg->ExitBlock()));
        blocks.push_back(cfg->ExitBlock());
        for (int i = 0; i + 1 < count; ++i) blocks[i]->AddSuccessor(blocks[i + 1]);
        blocks[count - 1]->AddSuccessor(blocks[1]);
        blocks[count - 2]->AddSuccessor(blocks[count - 1]);
        DListNode* cut = blocks[count - 2]->prev;
        blocks[count - 2]->prev = nullptr;
        ExpectMatchesNaive(cfg, blocks, &rng, std::to_string(count) + " blocks");
        blocks[count - 2]->prev = cut;
    }
}

namespace {

// Every listed block is found at its id, and the graph check agrees.
void ExpectIndexIsTheList(CFG* cfg, const std::string& what) {
    uint32_t listed = 0;
    for (Block* b = cfg->FirstBlock(); b; b = cfg->NextBlock(b), ++listed) {
        ASSERT_LT(static_cast<uint32_t>(b->Id()), cfg->ListedIdBound()) << what;
        EXPECT_EQ(cfg->ListedBlocksById()[b->Id()], b) << what;
    }
    uint32_t indexed = 0;
    for (uint32_t id = 0; id < cfg->ListedIdBound(); ++id) indexed += cfg->ListedBlocksById()[id] ? 1 : 0;
    EXPECT_EQ(indexed, listed) << what;
    const char* fault = "";
    EXPECT_TRUE(cfg->Verify(false, &fault)) << what << ": " << fault;
}

} // namespace

// The analysis walks the graph's index of listed blocks by id: every way a
// block enters, moves in or leaves the list keeps the index the list's,
// past the index's growth steps, and the dominators follow the edits.
TEST(Dominator, TheIndexOfListedBlocksFollowsEveryListEdit) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Compiler* c = h.compiler();
    std::vector<Block*> chain{cfg->EntryBlock()};
    for (int i = 0; i < 130; ++i) chain.push_back(cfg->NewBlockBefore(cfg->ExitBlock()));
    chain.push_back(cfg->ExitBlock());
    for (size_t i = 0; i + 1 < chain.size(); ++i) chain[i]->AddSuccessor(chain[i + 1]);
    ExpectIndexIsTheList(cfg, "made");
    Block* after = Block::Create(Block::Kind::kSimple, cfg, c);
    cfg->InsertBlockAfter(chain[3], after);
    Block* before = Block::Create(Block::Kind::kSimple, cfg, c);
    cfg->InsertBlockBefore(chain[5], before);
    Block* appended = Block::Create(Block::Kind::kSimple, cfg, c);
    cfg->AppendBlock(appended);
    cfg->UnlinkBlock(appended);
    Block* prepended = Block::Create(Block::Kind::kSimple, cfg, c);
    cfg->PrependBlock(prepended);
    cfg->UnlinkBlock(prepended);
    ExpectIndexIsTheList(cfg, "inserted");
    cfg->MoveBlockBefore(chain[10], chain[40]);
    cfg->MoveBlockAfter(chain[90], chain[20]);
    ExpectIndexIsTheList(cfg, "moved");
    // The chain runs 62 -> 65 past the blocks that go.
    chain[62]->RemoveSuccessor(chain[63]);
    chain[64]->RemoveSuccessor(chain[65]);
    chain[62]->AddSuccessor(chain[65]);
    chain[63]->RemoveFromCFG();
    chain[64]->RemoveFromCFG();
    ExpectIndexIsTheList(cfg, "removed");
    cfg->ComputeDominators();
    EXPECT_EQ(chain[65]->ImmediateDominator(), chain[62]);
    EXPECT_EQ(chain[20]->ImmediateDominator(), chain[19]);
    EXPECT_EQ(chain[63]->ImmediateDominator(), nullptr);
    EXPECT_EQ(cfg->ExitBlock()->DominatorDepth(), 129);
}

// A list edit past the graph's calls leaves the index and the list apart:
// the graph check names it.
TEST(Dominator, TheGraphCheckFindsAnIndexApartFromTheList) {
    struct Case {
        const char* fault;
        void (*edit)(CFG* cfg, Block* listed, Block* fresh);
    };
    const Case cases[] = {
        {"the index by id holds a block the list does not",
         [](CFG*, Block* listed, Block*) { listed->DListNode::Unlink(); }},
        {"a listed block the index by id does not hold",
         [](CFG*, Block* listed, Block* fresh) { listed->DListNode::InsertAfter(fresh); }},
    };
    for (const Case& k : cases) {
        FrontEndHarness h;
        CFG* cfg = h.cfg();
        Block* listed = cfg->NewBlockBefore(cfg->ExitBlock());
        Block* fresh = Block::Create(Block::Kind::kSimple, cfg, h.compiler());
        const char* fault = "";
        ASSERT_TRUE(cfg->Verify(false, &fault)) << fault;
        k.edit(cfg, listed, fresh);
        EXPECT_FALSE(cfg->Verify(false, &fault)) << k.fault;
        EXPECT_STREQ(fault, k.fault);
    }
}

#include "SCDominatorPlaces.h"

#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCBlock.h"
#include "SCCFG.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

bool DominatesByWalk(const SCBlock* by, const SCBlock* block) {
    for (const SCBlock* d = block->Idom(); d != nullptr; d = d->Idom())
        if (d == by) return true;
    return false;
}

// Every ordered pair of blocks answers as a walk up the dominators does, on
// graphs with a loop, a diamond, nesting and a block no way reaches.
TEST(DominatorPlaces, EveryPairAnswersAsTheWalkUpTheDominators) {
    const struct {
        const char* name;
        size_t blocks;
        std::vector<std::pair<int, int>> edges;
    } graphs[] = {
        {"chain", 4, {{0, 1}, {1, 2}, {2, 3}}},
        {"diamond", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}},
        {"loop with an if inside", 7, {{0, 1}, {1, 2}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 1}, {1, 6}}},
        {"unreached block", 4, {{0, 1}, {1, 3}, {2, 3}}},
    };
    for (const auto& g : graphs) {
        IRTestHarness h;
        const std::vector<SCBlock*> b = h.Graph(g.blocks, g.edges);
        h.cfg().BuildDominators();
        SCDominatorPlaces places;
        places.Number(h.cfg(), ir::PassArena(h.compiler()));
        for (const SCBlock* x : b) {
            EXPECT_NE(places.PlaceOf(x), 0u) << g.name << " B" << x->id;
            for (const SCBlock* y : b)
                EXPECT_EQ(places.StrictlyDominates(x, y), DominatesByWalk(x, y))
                    << g.name << ": B" << x->id << " over B" << y->id;
        }
    }
}

// A dominator outside the graph's list (an id no listed block has) leaves
// every block unplaced, and no block dominates another by the places.
TEST(DominatorPlaces, ADominatorOutsideTheListPlacesNothing) {
    IRTestHarness h;
    const std::vector<SCBlock*> b = h.Graph(3, {{0, 1}, {1, 2}});
    h.cfg().BuildDominators();
    IRTestHarness other;
    const std::vector<SCBlock*> foreign = other.Graph(6, {});
    b[2]->Idom() = foreign[5];
    SCDominatorPlaces places;
    places.Number(h.cfg(), ir::PassArena(h.compiler()));
    for (const SCBlock* x : b) EXPECT_EQ(places.PlaceOf(x), 0u) << "B" << x->id;
    EXPECT_FALSE(places.StrictlyDominates(b[0], b[1]));
}

// A link written through a block after the build, which leaves the ids the
// build wrote beside the links behind, is the one the places follow: the
// exit moved below the first arm.
TEST(DominatorPlaces, ALinkWrittenAfterTheBuildIsFollowed) {
    IRTestHarness h;
    const std::vector<SCBlock*> b = h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}});
    h.cfg().BuildDominators();
    b[4]->Idom() = b[1];
    SCDominatorPlaces places;
    places.Number(h.cfg(), ir::PassArena(h.compiler()));
    for (const SCBlock* x : b)
        for (const SCBlock* y : b)
            EXPECT_EQ(places.StrictlyDominates(x, y), DominatesByWalk(x, y)) << "B" << x->id << " over B" << y->id;
    EXPECT_TRUE(places.StrictlyDominates(b[1], b[4]));
}

} // namespace

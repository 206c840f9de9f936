#include "ChaseBlocksAhead.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

using namespace sc;

namespace {

// A walk in either direction that unlinks each instruction it visits: at
// every step each cursor stands on an instruction (never a list's sentinel)
// among the first kLinks, in the walk's direction, of a block up to kBlocks
// past the walk's own, and by the time the walk enters a block its cursor
// reached every one of those that the steps since it started allowed (one
// a step). Blocks of no instruction, of one, of kLinks and of one more than
// kLinks, at both ends of the array. `FromLast`: the chase is given the
// blocks in the order opposite to the walk's.
template <bool Upwards, bool FromLast = false> void CheckChase() {
    using Chase = ChaseBlocksAhead<Upwards, FromLast>;
    std::vector<uint32_t> lengths = {0, 3, 1, Chase::kLinks + 1, 2, Chase::kLinks, 0, 0, 5, 1};
    // A long block whose cursor starts kBlocks blocks before it, all but one
    // of them empty: it is still going when the walk gets there.
    lengths.insert(lengths.end(), Chase::kBlocks - 1, 0);
    lengths.insert(lengths.end(), {Chase::kLinks + 1, 4});
    // A block longer than kLinks whose cursor has steps enough to reach its
    // limit: the walk's own block of kLinks before the short ones between.
    lengths.insert(lengths.end(), {Chase::kLinks, 1, 1, 1, Chase::kLinks + 1});
    IRTestHarness h;
    std::vector<SCBlock*> blocks;
    // Each instruction's block (by place) and place in the walk's order.
    std::map<const IRListNode*, std::pair<uint32_t, uint32_t>> where;
    for (uint32_t j = 0; j < lengths.size(); ++j) {
        blocks.push_back(h.cfg().AppendNewBlock());
        for (uint32_t k = 0; k < lengths[j]; ++k) {
            SCInst* inst = h.Add(blocks[j], SCInst::Create(h.compiler(), 448));
            where[inst] = {j, Upwards ? lengths[j] - 1 - k : k};
        }
    }
    const auto count = static_cast<uint32_t>(blocks.size());
    const std::vector<SCBlock*> given = FromLast ? std::vector<SCBlock*>(blocks.rbegin(), blocks.rend()) : blocks;
    Chase chase(given.data(), count);
    std::set<const IRListNode*> reached;
    // The steps taken when each block's cursor started: the blocks the
    // chase begins with at once, the others as the walk enters the block
    // kBlocks before.
    uint32_t steps = 0;
    std::vector<uint32_t> startedAt(count, 0);
    const auto check = [&](uint32_t i) {
        for (uint32_t c = 0; c < Chase::kBlocks; ++c) {
            const IRListNode* at = chase.At(c);
            if (at == nullptr) continue;
            ASSERT_TRUE(where.count(at)) << "walk in block " << i << ": a cursor off the instructions";
            const auto [block, place] = where[at];
            EXPECT_GT(block, i);
            EXPECT_LE(block, i + Chase::kBlocks);
            EXPECT_LT(place, Chase::kLinks);
            reached.insert(at);
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        chase.Enter(i);
        if (i + Chase::kBlocks < count && i > 0) startedAt[i + Chase::kBlocks] = steps;
        check(i);
        const uint32_t allowed = std::min(Chase::kLinks, 1 + steps - startedAt[i]);
        for (const auto& [inst, at] : where) {
            if (i > 0 && at.first == i && at.second < allowed) {
                EXPECT_TRUE(reached.count(inst)) << "block " << i << " place " << at.second << " not asked for";
            }
        }
        std::vector<SCInst*> own;
        for (SCInst* inst = blocks[i]->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) own.push_back(inst);
        for (uint32_t k = 0; k < own.size(); ++k) {
            chase.Step();
            ++steps;
            check(i);
            blocks[i]->Unlink(own[Upwards ? own.size() - 1 - k : k]);
        }
    }
}

TEST(ChaseBlocksAheadTest, FollowsTheFirstInstructionsOfTheBlocksAheadOnly) {
    {
        SCOPED_TRACE("down the blocks");
        CheckChase<false>();
    }
    {
        SCOPED_TRACE("up the blocks");
        CheckChase<true>();
    }
    {
        SCOPED_TRACE("up the blocks, given from the last");
        CheckChase<true, true>();
    }
}

} // namespace

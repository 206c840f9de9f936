#include "SCBlockInstsAhead.h"
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

using Ahead = SCBlockInstsAhead;

// A walk that, like the allocation that uses the record, puts a copy in
// before each instruction of the block it stands in. At every block the
// record of every block holds, in order, instructions of that block's list
// alone (never a sentinel, another block's instruction or a slot past the
// block's count), and none of a block left to the walk. Blocks of few
// instructions are recorded whole before the walk gets there; blocks of
// many are still being followed when the walk edits them.
void CheckRecord(const std::vector<uint32_t>& lengths, uint32_t wholeUpTo) {
    IRTestHarness h;
    std::vector<SCBlock*> blocks;
    std::vector<uint32_t> made;
    for (uint32_t length : lengths) {
        blocks.push_back(h.cfg().AppendNewBlock());
        for (uint32_t k = 0; k < length; ++k) h.Add(blocks.back(), SCInst::Create(h.compiler(), 448));
        made.push_back(length);
    }
    const auto count = static_cast<uint32_t>(blocks.size());
    Ahead ahead(blocks.data(), count);
    const auto check = [&](uint32_t at) {
        for (uint32_t j = 0; j < count; ++j) {
            uint32_t n = 0;
            SCInst* const* record = ahead.RecordOf(j, n);
            ASSERT_LE(n, made[j]) << "walk at " << at << ", block " << j;
            // By the count it had when recorded: the copies make it longer.
            const bool left = made[j] > Ahead::kLongest;
            if (left) {
                EXPECT_EQ(n, 0u) << "block " << j;
            }
            // In list order, the copies put in since aside.
            SCInst* inst = blocks[j]->FirstInst();
            for (uint32_t k = 0; k < n; ++k) {
                while (inst != nullptr && inst != record[k]) inst = inst->NextInBlock();
                ASSERT_NE(inst, nullptr) << "walk at " << at << ", block " << j << ": slot " << k
                                         << " is no instruction of the block, or out of order";
            }
            if (j < wholeUpTo && at <= j && j <= at + Ahead::kOperandsAhead && !left) {
                EXPECT_EQ(n, made[j]) << "walk at " << at << ": block " << j << " not recorded whole";
            }
        }
    };
    for (uint32_t i = 0; i < count; ++i) {
        ahead.At(i);
        check(i);
        for (SCInst* inst = blocks[i]->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            SCBlock::InsertBefore(blocks[i], inst, SCInst::Create(h.compiler(), 448));
    }
}

// A window of empty blocks, a window of the longest recorded, then a ring
// of empty blocks. Only the walk's own steps follow the long blocks' lists
// (no later list joins them): it leaves them long before they end, and
// their rooms then go to empty blocks, which must hold nothing.
std::vector<uint32_t> LeftThenEmpty() {
    std::vector<uint32_t> lengths(Ahead::kWindow, 0);
    lengths.insert(lengths.end(), Ahead::kWindow, Ahead::kLongest);
    lengths.insert(lengths.end(), Ahead::kRing, 0);
    return lengths;
}

TEST(SCBlockInstsAheadTest, RecordsOnlyEachBlocksOwnListWhileTheWalkEditsIt) {
    const struct {
        const char* name;
        std::vector<uint32_t> lengths;
        uint32_t wholeUpTo;
    } cases[] = {
        {"a walk shorter than a window", {0, 3, 1, Ahead::kLongest + 1, 2, 0}, ~0u},
        {"one block", {Ahead::kLongest}, ~0u},
        {"no instruction at all", std::vector<uint32_t>(2 * Ahead::kWindow + 1, 0), ~0u},
        {"short blocks, then blocks the record is still on when the walk gets there", {}, 0},
        {"blocks the walk leaves before their lists end, then empty blocks a ring on", LeftThenEmpty(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> lengths = c.lengths;
        uint32_t wholeUpTo = c.wholeUpTo;
        if (lengths.empty()) {
            // Four windows and some of blocks of up to four, one of them
            // long, then as many of up to the longest recorded, ending on
            // empty blocks at the last window's edge.
            for (uint32_t j = 0; j < 4 * Ahead::kWindow + 5; ++j)
                lengths.push_back(j == 100 ? Ahead::kLongest + 1 : j % 5);
            wholeUpTo = static_cast<uint32_t>(lengths.size());
            for (uint32_t j = 0; j < 4 * Ahead::kWindow; ++j) lengths.push_back(Ahead::kLongest - j % 24);
            lengths.insert(lengths.end(), {0, 0, 1, 0});
        }
        CheckRecord(lengths, wholeUpTo);
    }
}

} // namespace

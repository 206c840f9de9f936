#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/BlockLookahead.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

// A walk that takes out the blocks its look-ahead holds and adds one
// ahead of itself still sees the list as it is, and the look-ahead, ending
// at a block out of the list or at the last one, reads nothing past them.
TEST(BlockLookahead, AWalkThatEditsTheBlocksAheadSeesTheListAsItIs) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* entry = cfg->EntryBlock();
    std::vector<Block*> middle;
    for (Block* after = entry; middle.size() < 8; after = middle.back()) middle.push_back(cfg->NewBlockAfter(after));
    // Blocks with instructions and without: the look-ahead asks for either's
    // first one.
    middle[0]->Append(IRInst::Create(IrMovFloat, h.compiler(), false));
    middle[3]->Append(IRInst::Create(IrAddFloat, h.compiler(), false));
    Block* added = nullptr;
    std::vector<Block*> seen;
    BlockLookahead ahead(cfg, cfg->FirstBlock());
    for (Block* block = cfg->FirstBlock(); block; block = cfg->NextBlock(block), ahead.Step()) {
        seen.push_back(block);
        if (block != middle[0]) continue;
        for (int i = 1; i <= 3; ++i) middle[i]->RemoveFromCFG();
        added = cfg->NewBlockAfter(block);
    }
    const std::vector<Block*> expected = {entry,     middle[0], added,     middle[4],
                                          middle[5], middle[6], middle[7], cfg->ExitBlock()};
    EXPECT_EQ(seen, expected);
    // Past the end, and from no block at all, it asks for nothing.
    for (int i = 0; i < 10; ++i) ahead.Step();
    BlockLookahead none(cfg, nullptr);
    none.Step();
    BlockLookahead last(cfg, cfg->ExitBlock());
    last.Step();
}

} // namespace

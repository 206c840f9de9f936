/*
 * Checks how SplitWideScalarLoad rewrites a 12-byte scalar load: it is widened to 16 bytes or,
 * with option 192 set, cut into an 8-byte and a 4-byte load joined by a combine. LoadFixture
 * builds one block with the address, an optional offset definition, the load and a reader. It
 * saves the load's operands before the call, and the tests compare them with what the block holds
 * afterwards.
 */
#include "IRTestHarness.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kScalarLoad = 426;

struct LoadFixture {
    explicit LoadFixture(bool split, bool immediateOffset) {
        if (split) h.compiler().SetOption(192);
        block = h.Graph(1, {})[0];
        SCInst* address = h.Add(block, h.Def(539, OPERAND_SCALAR_TEMP, 8));
        // Null for an immediate offset, so the block then holds three instructions instead of four
        // and the indexes used by the tests shift by one.
        SCInst* offsetDef = immediateOffset ? nullptr : h.Add(block, h.Def(539, OPERAND_SCALAR_TEMP, 4));
        load = h.Add(block, h.Def(kScalarLoad, OPERAND_SCALAR_TEMP, 12));
        load->SetSrcOperand(0, address->GetDst(0));
        if (immediateOffset)
            load->SetSrcImmed(1, 16);
        else
            load->SetSrcOperand(1, offsetDef->GetDst(0));
        // Saved before the split, which gives a register-offset load a new source 1.
        offset = load->GetSrcOperand(1);
        reader = h.Add(block, h.Def(539));
        reader->SetSrcOperand(0, load->GetDst(0));
        loaded = load->GetDst(0);
    }
    std::vector<SCInst*> Insts() const {
        std::vector<SCInst*> out;
        for (SCInst* i = block->FirstInst(); i != nullptr; i = i->NextInBlock()) out.push_back(i);
        return out;
    }
    IRTestHarness h;
    SCBlock* block;
    SCInst* load;
    SCInst* reader;
    SCOperand* loaded;
    SCOperand* offset;
};

TEST(SCSplitWideLoadTest, WidenedToFourDwordsWithoutTheOption) {
    LoadFixture f(false, true);
    f.h.cfg().SplitWideScalarLoad(f.load);
    // The operand grows in place from 12 to 16 bytes, so the reader's source stays valid and no
    // instruction is added.
    EXPECT_EQ(f.load->GetDst(0), f.loaded);
    EXPECT_EQ(f.loaded->size, 16);
    EXPECT_EQ(f.Insts().size(), 3u);
}

TEST(SCSplitWideLoadTest, ImmediateOffsetSplitsIntoEightAndFourBytes) {
    LoadFixture f(true, true);
    // The ContainsInst check at the end depends on this call; the register-offset test leaves it
    // out and expects the opposite.
    f.h.cfg().FindOrAddInstById(f.load);
    f.h.cfg().SplitWideScalarLoad(f.load);
    std::vector<SCInst*> insts = f.Insts();
    ASSERT_EQ(insts.size(), 5u);
    SCInst* low = insts[1];
    ASSERT_EQ(insts[2], f.load);
    SCInst* combine = insts[3];
    EXPECT_EQ(low->opcode, kScalarLoad);
    EXPECT_EQ(low->GetDst(0)->size, 8);
    EXPECT_EQ(low->GetSrcOperand(1)->payload, 16u);
    EXPECT_EQ(f.load->GetDst(0)->size, 4);
    // The 8 bytes covered by the first half go straight into the immediate, 16 + 8 = 24, so only
    // the low load and the combine are new: 3 + 2 = 5 instructions.
    EXPECT_EQ(f.load->GetSrcOperand(1)->payload, 24u);
    EXPECT_EQ(combine->opcode, static_cast<uint32_t>(SCOpCombine));
    EXPECT_EQ(combine->GetDst(0), f.loaded) << "readers keep the operand the load defined";
    EXPECT_EQ(f.loaded->Definer(), combine);
    EXPECT_EQ(combine->GetSrcOperand(0), low->GetDst(0));
    EXPECT_EQ(combine->GetSrcOperand(1), f.load->GetDst(0));
    EXPECT_NE(low->GetDst(0)->number, f.load->GetDst(0)->number);
    EXPECT_EQ(f.reader->GetSrcOperand(0), f.loaded);
    EXPECT_TRUE(f.h.cfg().ContainsInst(low)) << "a registered load's half is registered too";
}

TEST(SCSplitWideLoadTest, RegisterOffsetGetsAnAddBeforeTheSecondLoad) {
    LoadFixture f(true, false);
    f.h.cfg().SplitWideScalarLoad(f.load);
    std::vector<SCInst*> insts = f.Insts();
    // Four instructions before the split, plus the low load, the add and the combine.
    ASSERT_EQ(insts.size(), 7u);
    SCInst* low = insts[2];
    SCInst* add = insts[3];
    ASSERT_EQ(insts[4], f.load);
    EXPECT_EQ(low->GetSrcOperand(1), f.offset) << "the first half reads at the original offset";
    EXPECT_EQ(add->opcode, 330u);
    EXPECT_EQ(add->GetSrcOperand(0), f.offset);
    EXPECT_EQ(add->GetSrcOperand(1)->payload, 8u);
    EXPECT_EQ(f.load->GetSrcOperand(1), add->GetDst(0));
    EXPECT_EQ(insts[5]->GetDst(0), f.loaded);
    EXPECT_FALSE(f.h.cfg().ContainsInst(low)) << "an unregistered load's half stays unregistered";
}

} // namespace

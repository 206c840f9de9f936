// Lane masks that give short encodings become VCC before allocation: a
// compare whose readers are selects in its segment writes VCC and they read
// it there; a mask read in another segment, or one that another VCC write
// would overwrite before its last reader, stays a temporary.
#include "IRTestHarness.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kMove = 824;
constexpr uint32_t kCompare = 604;
constexpr uint32_t kSelect = 609;
constexpr uint32_t kAddCarryOut = 537;
constexpr uint32_t kAddCarryIn = 536;

// Fails the test when a VCC value defined in a block is read after another
// write of VCC in that block.
void ExpectVccReadersSeeTheirValue(SCCFG& cfg) {
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) {
        const SCInst* lastWriter = nullptr;
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            for (uint32_t s = 0; s < inst->SrcSlotCount(); ++s) {
                const SCOperand* op = inst->GetSrcOperand(s);
                if (op == nullptr || op->kind != OPERAND_VCC || op->Definer() == nullptr) continue;
                if (op->Definer()->block == b) EXPECT_EQ(op->Definer(), lastWriter) << DumpInst(*inst);
            }
            for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
                if (inst->GetDst(d) != nullptr && inst->GetDst(d)->kind == OPERAND_VCC) lastWriter = inst;
        }
    }
}

class VccAllocationTest : public ::testing::Test {
protected:
    SCInst* Move(SCBlock* b, uint32_t value) {
        SCInst* inst = h.Def(kMove);
        inst->SetSrcImmed(0, value);
        return h.Add(b, inst);
    }
    SCInst* Compare(SCBlock* b, SCInst* x, SCInst* y) {
        SCInst* inst = h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8);
        inst->SetSrcOperand(0, x->GetDst(0));
        inst->SetSrcOperand(1, y->GetDst(0));
        return h.Add(b, inst);
    }
    SCInst* Select(SCBlock* b, SCInst* mask, SCInst* x, SCInst* y) {
        SCInst* inst = h.Def(kSelect);
        inst->SetSrcOperand(0, x->GetDst(0));
        inst->SetSrcOperand(1, y->GetDst(0));
        inst->SetSrcOperand(2, mask->GetDst(0));
        return h.Add(b, inst);
    }

    IRTestHarness h;
};

TEST_F(VccAllocationTest, ACompareReadBySelectsInItsSegmentWritesVcc) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* x = Move(b, 1);
    SCInst* y = Move(b, 2);
    SCInst* mask = Compare(b, x, y);
    SCInst* first = Select(b, mask, x, y);
    SCInst* second = Select(b, mask, y, x);
    EXPECT_TRUE(h.cfg().AllocateVcc());
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_VCC);
    EXPECT_EQ(first->GetSrcOperand(2)->kind, OPERAND_VCC);
    EXPECT_EQ(second->GetSrcOperand(2)->kind, OPERAND_VCC);
    EXPECT_TRUE(h.cfg().flagWord.test(8));
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// Of two masks whose lives overlap the one with more readers takes VCC; the
// other stays a temporary, and no reader sees the wrong value.
TEST_F(VccAllocationTest, OfOverlappingMasksTheOneWithMoreReadersWins) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* x = Move(b, 1);
    SCInst* y = Move(b, 2);
    SCInst* often = Compare(b, x, y);
    SCInst* once = Compare(b, y, x);
    Select(b, often, x, y);
    Select(b, once, x, y);
    Select(b, often, y, x);
    EXPECT_TRUE(h.cfg().AllocateVcc());
    EXPECT_EQ(often->GetDst(0)->kind, OPERAND_VCC);
    EXPECT_EQ(once->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// Read in another block (no single fall-through edge joins them), and with
// an add writing its carry to VCC between the compare and its reader, the
// mask stays a temporary; the add without a carry destination gets VCC.
TEST_F(VccAllocationTest, MasksOutsideTheirSegmentOrAcrossAVccWriteStayTemporaries) {
    std::vector<SCBlock*> g = h.Graph(2, {{0, 1}});
    SCInst* x = Move(g[0], 1);
    SCInst* y = Move(g[0], 2);
    SCInst* elsewhere = Compare(g[0], x, y);
    SCInst* across = Compare(g[0], y, x);
    SCInst* add = h.Def(kAddCarryOut);
    add->SetSrcOperand(0, x->GetDst(0));
    add->SetSrcOperand(1, y->GetDst(0));
    h.Add(g[0], add);
    Select(g[0], across, x, y);
    Select(g[1], elsewhere, x, y);
    h.cfg().AllocateVcc();
    EXPECT_EQ(elsewhere->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    EXPECT_EQ(across->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    bool carry = false;
    for (uint32_t d = 0; d < add->GetDstCount(); ++d)
        carry = carry || (add->GetDst(d) != nullptr && add->GetDst(d)->kind == OPERAND_VCC);
    EXPECT_TRUE(carry) << DumpInst(*add);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

// With only the carries competing, a compare read by a select keeps its
// temporary while the carry of a low half into the high half's add becomes
// VCC, which that add also writes as its own carry.
TEST_F(VccAllocationTest, WithCarriesOnlyTheCarryBetweenHalvesTakesVcc) {
    SCBlock* b = h.Graph(1, {})[0];
    SCInst* x = Move(b, 1);
    SCInst* y = Move(b, 2);
    SCInst* mask = Compare(b, x, y);
    Select(b, mask, x, y);
    SCInst* low = h.Def(kAddCarryOut);
    low->SetSrcOperand(0, x->GetDst(0));
    low->SetSrcOperand(1, y->GetDst(0));
    low->SetDst(1, OPERAND_LANE_MASK_TEMP, 100, 8);
    h.Add(b, low);
    SCInst* high = h.Def(kAddCarryIn);
    high->SetSrcOperand(0, x->GetDst(0));
    high->SetSrcOperand(1, y->GetDst(0));
    high->SetSrcOperand(2, low->GetDst(1));
    h.Add(b, high);
    EXPECT_TRUE(h.cfg().AllocateVcc(true));
    EXPECT_EQ(mask->GetDst(0)->kind, OPERAND_LANE_MASK_TEMP);
    EXPECT_EQ(low->GetDst(1)->kind, OPERAND_VCC);
    EXPECT_EQ(high->GetSrcOperand(2)->kind, OPERAND_VCC);
    ASSERT_EQ(high->GetDstCount(), 2u) << DumpInst(*high);
    EXPECT_EQ(high->GetDst(1)->kind, OPERAND_VCC);
    ExpectVccReadersSeeTheirValue(h.cfg());
}

} // namespace
} // namespace sc

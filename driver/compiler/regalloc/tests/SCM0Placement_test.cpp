#include "RegAllocTestHarness.h"
#include "SCBlock.h"
#include "SCCFG.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

class M0PlacementTest : public ::testing::Test {
protected:
    // A value bound for M0, computed from an immediate.
    SCInst* M0Value(SCBlock* b, uint32_t value) {
        SCInst* inst = t.h.Add(b, SCInst::Create(t.compiler(), 447));
        inst->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(t.compiler().RegisterCounter(12)++), 4);
        inst->SetSrcImmed(0, value);
        return inst;
    }
    SCInst* Reader(SCBlock* b, SCInst* value) {
        SCInst* inst = t.h.Add(b, SCInst::Create(t.compiler(), RegAllocTestHarness::kSink));
        inst->SetSrcOperand(0, value->GetDst(0));
        return inst;
    }
    std::string Run() {
        const auto r = t.Allocate();
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.fault, "");
        return DumpIR(t.cfg());
    }
    RegAllocTestHarness t;
};

TEST_F(M0PlacementTest, OneValueWritesM0Directly) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* a = M0Value(b, 5);
    Reader(b, a);
    Run();
    EXPECT_EQ(a->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_M0));
    EXPECT_EQ(b->InstCount(), 2u);
}

TEST_F(M0PlacementTest, CompetingValuesAreWrittenAgainBeforeTheirReaders) {
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* a = M0Value(b, 5);
    SCInst* bv = M0Value(b, 6);
    Reader(b, a);
    Reader(b, bv);
    SCInst* again = Reader(b, a);
    const std::string ir = Run();
    // Each reader is preceded by the write of the value it needs; the
    // original definitions, read by nothing any more, are gone.
    EXPECT_EQ(ir, "B0:\n"
                  "  k3:0 = op447 #0x5\n"
                  "  op277 k3:0\n"
                  "  k3:0 = op447 #0x6\n"
                  "  op277 k3:0\n"
                  "  k3:0 = op447 #0x5\n"
                  "  op277 k3:0\n");
    EXPECT_NE(again->GetSrcOperand(0)->Definer(), a);
}

TEST_F(M0PlacementTest, ReaderAtABlockStartAlwaysGetsItsValue) {
    auto blocks = t.Graph(2, {{0, 1}});
    SCInst* a = M0Value(blocks[0], 5);
    SCInst* bv = M0Value(blocks[0], 6);
    Reader(blocks[0], bv);
    SCInst* late = Reader(blocks[1], a);
    Run();
    EXPECT_EQ(late->PrevInBlock() != nullptr && late->PrevInBlock()->GetDst(0)->kind == OPERAND_M0, true);
}

// Option 122: M0 is placed after allocation. Each reader keeps the value it
// needs alive as a trailing source; the write of M0 before the reader then
// takes that source's register, and the trailing source goes.
TEST_F(M0PlacementTest, AfterAllocationFromTheReadersTrailingOperand) {
    t.compiler().SetOption(122);
    SCBlock* b = t.Graph(1, {})[0];
    SCInst* x = t.Const(b, 9, OPERAND_SCALAR_TEMP);
    SCInst* a = t.h.Add(b, SCInst::Create(t.compiler(), 447));
    a->SetDst(0, OPERAND_KIND_12, static_cast<int32_t>(t.compiler().RegisterCounter(12)++), 4);
    a->SetSrcOperand(0, x->GetDst(0));
    SCInst* bv = M0Value(b, 6);
    SCInst* r1 = Reader(b, bv);
    SCInst* r2 = Reader(b, a);
    Run();
    EXPECT_EQ(r1->SrcSlotCount(), 1u);
    EXPECT_EQ(r2->SrcSlotCount(), 1u);
    SCInst* write = r2->PrevInBlock();
    ASSERT_NE(write, nullptr);
    EXPECT_EQ(write->GetDst(0)->kind, static_cast<uint32_t>(OPERAND_M0));
    EXPECT_EQ(write->GetSrcOperand(0)->kind, static_cast<uint32_t>(OPERAND_SCALAR_REG));
    EXPECT_EQ(write->GetSrcOperand(0)->number, x->GetDst(0)->number);
}

} // namespace

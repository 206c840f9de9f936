#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"
#include "SCRegisterTracking.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr uint32_t kMove = 824;
constexpr uint32_t kAdd = 539;
constexpr uint32_t kAddFloat = 540;

// Straight-line code on physical registers, as after allocation.
class RegisterTrackingTest : public ::testing::Test {
protected:
    // One block unless a test builds its own graph first.
    SCBlock* Entry() {
        if (blocks_.empty()) blocks_ = h.Graph(1, {});
        return blocks_[0];
    }
    // v<dst> = op reading the given operands.
    SCInst* Op(SCBlock* b, uint32_t opcode, int32_t dst, std::initializer_list<SCOperand*> srcs, int size = 4,
               uint32_t kind = OPERAND_VECTOR_REG) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, kind, dst, size);
        uint32_t i = 0;
        for (SCOperand* s : srcs) inst->SetSrcOperand(i++, s);
        return h.Add(b, inst);
    }
    SCOperand* V(SCInst* def) { return def->GetDst(0); }
    SCOperand* Input(int32_t n) { return InputRegister(h.compiler(), n, 4); }
    uint32_t Run() {
        const uint32_t removed = SCRegisterTracking(h.compiler()).Run();
        EXPECT_EQ(h.cfg().Verify(), "");
        return removed;
    }

    IRTestHarness h;
    std::vector<SCBlock*> blocks_;
};

TEST_F(RegisterTrackingTest, ACopyOfACopyReadsTheOriginalAndTheUnreadFirstCopyGoes) {
    SCOperand* v0 = Input(0);
    SCInst* first = Op(Entry(), kMove, 1, {v0});
    SCInst* second = Op(Entry(), kMove, 2, {V(first)});
    Op(Entry(), kAdd, 1, {Input(5), Input(5)});
    Op(Entry(), kAdd, 3, {V(second), V(second)});
    EXPECT_EQ(Run(), 1u);
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  v2 = op824 v0\n"
                               "  v1 = op539 v5, v5\n"
                               "  v3 = op539 v0, v0\n");
}

// (A register copy would be read at its source instead; an immediate is
// never forwarded into a register slot.)
TEST_F(RegisterTrackingTest, ASecondIdenticalMoveGoesAndItsReadersReadTheFirst) {
    SCInst* first = Op(Entry(), kMove, 1, {});
    first->SetSrcImmed(0, 5);
    Op(Entry(), kAdd, 3, {V(first), V(first)});
    SCInst* second = Op(Entry(), kMove, 1, {});
    second->SetSrcImmed(0, 5);
    SCInst* reader = Op(Entry(), kAdd, 4, {V(second), V(second)});
    EXPECT_EQ(Run(), 1u);
    EXPECT_FALSE(second->IsLinked());
    EXPECT_EQ(reader->GetSrcOperand(0), V(first));
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  v1 = op824 #0x5\n"
                               "  v3 = op539 v1, v1\n"
                               "  v4 = op539 v1, v1\n");
}

// A saturating or scaled move computes a new value: it is neither forwarded
// nor removed, not even onto its own register.
TEST_F(RegisterTrackingTest, ClampedAndScaledMovesAreNotCopies) {
    SCInst* clamped = Op(Entry(), kMove, 1, {Input(0)});
    SCInst* scaled = Op(Entry(), kMove, 2, {Input(0)});
    SCInst* onItself = Op(Entry(), kMove, 6, {Input(6)});
    ASSERT_NE(clamped->AsVectorAlu(), nullptr);
    clamped->AsVectorAlu()->SetClamp(true);
    scaled->AsVectorAlu()->omod = 1;
    onItself->AsVectorAlu()->SetClamp(true);
    SCInst* reader = Op(Entry(), kAdd, 3, {V(clamped), V(scaled)});
    Op(Entry(), kAdd, 4, {V(onItself), V(onItself)});
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(clamped->IsLinked());
    EXPECT_TRUE(scaled->IsLinked());
    EXPECT_TRUE(onItself->IsLinked());
    EXPECT_EQ(DumpInst(*reader), "v3 = op539 v1, v2");
}

TEST_F(RegisterTrackingTest, AMoveReadOnlyThroughAWiderOperandStays) {
    SCInst* move = Op(Entry(), kMove, 1, {Input(0)});
    SCInst* wide = Op(Entry(), 825, 6, {nullptr}, 8);
    wide->SetSrcOperandSub(0, V(move), 0, 8, h.compiler(), 0);
    Op(Entry(), kAdd, 1, {Input(5), Input(5)});
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(move->IsLinked());
}

TEST_F(RegisterTrackingTest, NoForwardingOnceTheCopiedRegisterChanged) {
    SCInst* copy = Op(Entry(), kMove, 1, {Input(0)});
    Op(Entry(), kAdd, 0, {Input(5), Input(5)});
    SCInst* reader = Op(Entry(), kAdd, 3, {V(copy), V(copy)});
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(DumpInst(*reader), "v3 = op539 v1, v1");
}

TEST_F(RegisterTrackingTest, WritingTheExecutionMaskForgetsVectorCopies) {
    SCInst* copy = Op(Entry(), kMove, 1, {Input(0)});
    Op(Entry(), kAdd, 0, {Input(5)}, 8, OPERAND_EXEC);
    SCInst* reader = Op(Entry(), kAdd, 3, {V(copy), V(copy)});
    EXPECT_EQ(Run(), 0u);
    EXPECT_EQ(DumpInst(*reader), "v3 = op539 v1, v1");
}

// An EXEC write forgets what the vector registers held, not the scalar ones:
// the same constant moved into the register again after it is the move the
// table knows of only for a scalar register.
TEST_F(RegisterTrackingTest, WritingTheExecutionMaskKeepsScalarConstants) {
    const struct {
        uint32_t opcode, kind;
        uint32_t removed;
    } cases[] = {{kMove, OPERAND_VECTOR_REG, 0}, {447, OPERAND_SCALAR_REG, 1}};
    for (const auto& c : cases) {
        IRTestHarness fresh;
        SCBlock* b = fresh.Graph(1, {})[0];
        for (const bool execWrite : {false, true}) {
            if (execWrite) {
                SCInst* exec = SCInst::Create(fresh.compiler(), kAdd);
                exec->SetDst(0, OPERAND_EXEC, 0, 8);
                exec->SetSrcOperand(0, InputRegister(fresh.compiler(), 5, 4));
                fresh.Add(b, exec);
            }
            SCInst* move = SCInst::Create(fresh.compiler(), c.opcode);
            move->SetDst(0, c.kind, 1, 4);
            move->SetSrcImmed(0, 5);
            fresh.Add(b, move);
        }
        EXPECT_EQ(SCRegisterTracking(fresh.compiler()).Run(), c.removed) << c.kind;
    }
}

TEST_F(RegisterTrackingTest, AJoinBlockStartsWithAnEmptyTable) {
    blocks_ = h.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
    Op(blocks_[0], kMove, 1, {Input(0)});
    SCInst* again = Op(blocks_[3], kMove, 1, {Input(0)});
    EXPECT_EQ(Run(), 0u);
    EXPECT_TRUE(again->IsLinked());
}

// The join forgets what the highest register the program names held, at
// the ends of both register files: the same constant moved there again stays.
TEST_F(RegisterTrackingTest, AJoinBlockForgetsTheHighestRegistersTheProgramNames) {
    const struct {
        uint32_t opcode, kind;
        int32_t number;
        int size;
    } cases[] = {{kMove, OPERAND_VECTOR_REG, 7, 4},
                 {kMove, OPERAND_VECTOR_REG, 255, 4},
                 {447, OPERAND_SCALAR_REG, 40, 4},
                 {447, OPERAND_SCALAR_REG, 103, 4}};
    for (const auto& c : cases) {
        IRTestHarness fresh;
        std::vector<SCBlock*> b = fresh.Graph(4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}});
        SCInst* moves[2];
        for (int k = 0; k < 2; ++k) {
            moves[k] = SCInst::Create(fresh.compiler(), c.opcode);
            moves[k]->SetDst(0, c.kind, c.number, c.size);
            moves[k]->SetSrcImmed(0, 5);
            fresh.Add(b[k == 0 ? 0 : 3], moves[k]);
        }
        EXPECT_EQ(SCRegisterTracking(fresh.compiler()).Run(), 0u) << c.kind << " " << c.number;
        EXPECT_TRUE(moves[1]->IsLinked()) << c.kind << " " << c.number;
    }
}

// A move of itself goes; after the join nothing in the table holds the
// value it stood for, and no earlier move of the same register copies the
// same operand (the one before copies v5). The register's content is then
// unknown: the later copy keeps reading v1, the copy the program made of v5
// stays, and the copy's reader is not forwarded. The inputs read have no
// defining instruction at all.
TEST_F(RegisterTrackingTest, AReadOfARemovedMoveNothingElseHoldsLeavesTheRegisterUnknown) {
    blocks_ = h.Graph(2, {{0, 1}});
    SCInst* first = Op(blocks_[0], kMove, 1, {Input(5)});
    SCInst* onItself = Op(blocks_[0], kMove, 1, {V(first)});
    SCInst* copy = Op(blocks_[1], kMove, 2, {V(onItself)});
    SCInst* result = Op(blocks_[1], kAddFloat, 3, {V(copy), V(copy)});
    SCEvaluator before;
    before.SetRegister(5, 0x40000000);
    ASSERT_TRUE(before.Run(h.cfg())) << before.Error();
    const uint64_t expected = before.Value(V(result));
    EXPECT_EQ(expected, 0x40800000u) << "2 + 2";
    EXPECT_EQ(Run(), 1u);
    EXPECT_FALSE(onItself->IsLinked());
    EXPECT_TRUE(first->IsLinked());
    EXPECT_TRUE(copy->IsLinked());
    EXPECT_EQ(DumpInst(*copy), "v2 = op824 v1");
    EXPECT_EQ(DumpInst(*result), "v3 = op540 v2, v2");
    SCEvaluator after;
    after.SetRegister(5, 0x40000000);
    ASSERT_TRUE(after.Run(h.cfg())) << after.Error();
    EXPECT_EQ(after.Value(V(result)), expected);
}

// The results under the evaluator are those of the code before.
TEST_F(RegisterTrackingTest, ResultsAreUnchanged) {
    SCInst* first = Op(Entry(), kMove, 1, {Input(0)});
    SCInst* second = Op(Entry(), kMove, 2, {V(first)});
    SCInst* sum = Op(Entry(), kAddFloat, 3, {V(second), V(first)});
    SCInst* again = Op(Entry(), kMove, 2, {V(first)});
    SCInst* result = Op(Entry(), kAddFloat, 4, {V(again), V(sum)});
    SCEvaluator before;
    before.SetRegister(0, 0x40000000);
    ASSERT_TRUE(before.Run(h.cfg())) << before.Error();
    const uint64_t expected = before.Value(V(result));
    Run();
    SCEvaluator after;
    after.SetRegister(0, 0x40000000);
    ASSERT_TRUE(after.Run(h.cfg())) << after.Error();
    EXPECT_EQ(after.Value(V(result)), expected);
    EXPECT_EQ(expected, 0x40C00000u) << "2 + (2 + 2)";
}

} // namespace

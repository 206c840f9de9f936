#include "IRTestHarness.h"
#include "SCInstPredicate.h"
#include "SCLaneVarianceAnalysis.h"
#include "SCOperandUseMap.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

using namespace sc;

namespace {

constexpr uint32_t kLvInput = 297, kLvAdd = 539, kLvCompare = 604, kLvScalarMove = 448, kLvIfNonZero = 284;
constexpr uint32_t kLvFork = 375, kLvPhi = 311, kLvBarrier = 344;

SCInst* LvOp(IRTestHarness& h, SCBlock* b, uint32_t opcode, std::initializer_list<SCInst*> sources,
             uint32_t kind = OPERAND_VECTOR_TEMP, int size = 4) {
    SCInst* inst = h.Add(b, h.Def(opcode, kind, size));
    uint32_t i = 0;
    for (SCInst* s : sources) inst->SetSrcOperand(i++, s->GetDst(0));
    if (i == 0) inst->SetSrcImmed(0, 7);
    return inst;
}

SCInst* LvBranch(IRTestHarness& h, SCBlock* b, uint32_t opcode, SCInst* mask) {
    SCInst* br = h.Add(b, SCInst::Create(h.compiler(), opcode));
    br->SetSrcOperand(0, mask->GetDst(0));
    return br;
}

struct LvMarks {
    LvMarks(IRTestHarness& h, const SCInstPredicate* predicate) : uses(h.compiler()) {
        uses.Build();
        analysis = std::make_unique<SCLaneVarianceAnalysis>(h.compiler(), &uses, predicate);
        analysis->Run();
    }
    SCOperandUseMap uses;
    std::unique_ptr<SCLaneVarianceAnalysis> analysis;
};

// A lane-mask constant of none or all lanes is the same for every lane; any
// other selects some, so the lanes differ.
TEST(SCLaneVarianceAnalysisTest, LaneMaskConstantsVaryUnlessNoneOrAll) {
    struct Case {
        uint64_t value;
        bool varies;
    };
    for (const Case& c : {Case{0, false}, Case{~0ull, false}, Case{0xFFFFFFFFull, true}, Case{1, true}}) {
        SCOPED_TRACE(c.value);
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
        SCInst* move = h.Add(b[0], h.Def(kLvScalarMove, OPERAND_LANE_MASK_TEMP, 8));
        move->SetSrcImmed64(0, c.value);
        SCInst* reader = LvOp(h, b[1], kLvCompare, {move}, OPERAND_LANE_MASK_TEMP, 8);
        EXPECT_EQ(SCLaneVarianceAnalysis::IsLaneVarianceSource(h.compiler(), *move), c.varies);
        LvMarks m(h, nullptr);
        EXPECT_EQ(m.analysis->IsVarying(move), c.varies);
        EXPECT_EQ(m.analysis->IsVarying(reader), c.varies);
    }
}

// Values the hardware loads per lane vary, and so does everything computed
// from them; what only reads constants and scalars does not. An instruction
// the predicate ignores is never marked and marking stops there.
TEST(SCLaneVarianceAnalysisTest, DataFollowsTheUsesAndStopsAtIgnoredInstructions) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(2, {{0, 1}});
    SCInst* input = h.Add(b[0], h.Def(kLvInput, OPERAND_VECTOR_REG, 4));
    SCInst* scalar = LvOp(h, b[0], kLvAdd, {}, OPERAND_SCALAR_TEMP);
    SCInst* fromInput = LvOp(h, b[0], kLvAdd, {input, scalar});
    SCInst* fromScalar = LvOp(h, b[0], kLvAdd, {scalar, scalar});
    SCInst* chained = LvOp(h, b[1], kLvAdd, {fromScalar, fromInput});
    {
        LvMarks m(h, nullptr);
        EXPECT_TRUE(m.analysis->IsVarying(input));
        EXPECT_TRUE(m.analysis->IsVarying(fromInput));
        EXPECT_TRUE(m.analysis->IsVarying(chained));
        EXPECT_FALSE(m.analysis->IsVarying(fromScalar));
        EXPECT_FALSE(m.analysis->IsVarying(scalar)) << "scalar values are not tracked";
    }
    SCInstPredicateInitInst ignore(&ir::PassArena(h.compiler()));
    ignore.insts.PushBack(input);
    LvMarks m(h, &ignore);
    EXPECT_FALSE(m.analysis->IsVarying(input));
    EXPECT_FALSE(m.analysis->IsVarying(fromInput));
    EXPECT_FALSE(m.analysis->IsVarying(chained));

    // Made after the run: it answers from what it reads.
    SCInst* late = LvOp(h, b[1], kLvAdd, {chained});
    SCInst* lateFromInput = h.Def(kLvAdd);
    lateFromInput->SetSrcOperand(0, input->GetDst(0));
    LvMarks again(h, nullptr);
    EXPECT_TRUE(again.analysis->IsVarying(late));
    SCInst* fresh = h.Add(b[1], h.Def(kLvAdd));
    fresh->SetSrcOperand(0, late->GetDst(0));
    EXPECT_TRUE(again.analysis->IsVarying(fresh));
    again.analysis->Mark(fresh);
    EXPECT_TRUE(again.analysis->IsVarying(fresh));
    EXPECT_FALSE(m.analysis->IsVarying(lateFromInput));
}

// 0 -> 1 (if on a mask) -> 2 | 6; 2 (a fork on a uniform mask) -> 3 | 4 -> 5
// -> 6 -> 7. A varying mask at 1 makes the phis of 6 vary, and the fork that
// depends on it, which makes the phis of 5 vary; 1's own branch is marked
// by its data only.
struct LvNest {
    explicit LvNest(bool varyingOuter, bool barrierInInner) {
        b = h.Graph(8, {{0, 1}, {1, 2}, {1, 6}, {2, 3}, {2, 4}, {3, 5}, {4, 5}, {5, 6}, {6, 7}});
        SCInst* input = h.Add(b[0], h.Def(kLvInput, OPERAND_VECTOR_REG, 4));
        SCInst* scalar = LvOp(h, b[0], kLvAdd, {}, OPERAND_SCALAR_TEMP);
        SCInst* outerMask = LvOp(h, b[0], kLvCompare, {varyingOuter ? input : scalar}, OPERAND_LANE_MASK_TEMP, 8);
        SCInst* all = h.Add(b[0], h.Def(kLvScalarMove, OPERAND_LANE_MASK_TEMP, 8));
        all->SetSrcImmed64(0, ~0ull);
        outer = LvBranch(h, b[1], kLvIfNonZero, outerMask);
        if (barrierInInner) h.Add(b[2], SCInst::Create(h.compiler(), kLvBarrier));
        inner = LvBranch(h, b[2], kLvFork, all);
        SCInst* x = LvOp(h, b[3], kLvAdd, {scalar});
        SCInst* y = LvOp(h, b[4], kLvAdd, {scalar});
        innerPhi = LvOp(h, b[5], kLvPhi, {x, y});
        SCInst* z = LvOp(h, b[1], kLvAdd, {scalar});
        outerPhi = LvOp(h, b[6], kLvPhi, {innerPhi, z});
    }
    IRTestHarness h;
    std::vector<SCBlock*> b;
    SCInst* outer;
    SCInst* inner;
    SCInst* innerPhi;
    SCInst* outerPhi;
};

TEST(SCLaneVarianceAnalysisTest, AVaryingBranchMarksItsJoinsAndTheBranchesDependingOnIt) {
    {
        LvNest n(true, false);
        LvMarks m(n.h, nullptr);
        EXPECT_TRUE(m.analysis->IsVarying(n.outer));
        EXPECT_TRUE(m.analysis->IsVarying(n.outerPhi));
        EXPECT_TRUE(m.analysis->IsVarying(n.inner)) << "its block depends on the varying branch";
        EXPECT_TRUE(m.analysis->IsVarying(n.innerPhi));
        EXPECT_TRUE(m.analysis->IsUnderVaryingControl(n.b[3]));
        EXPECT_FALSE(m.analysis->IsUnderVaryingControl(n.b[6]));
    }
    {
        LvNest n(false, false);
        LvMarks m(n.h, nullptr);
        for (SCInst* inst : {n.outer, n.outerPhi, n.inner, n.innerPhi}) EXPECT_FALSE(m.analysis->IsVarying(inst));
    }
}

// Every lane reaching a barrier reaches it together: its block is never
// under varying control, and its branch is not marked through it.
TEST(SCLaneVarianceAnalysisTest, ABarrierKeepsItsBlockOutOfVaryingControl) {
    LvNest n(true, true);
    LvMarks m(n.h, nullptr);
    EXPECT_TRUE(m.analysis->IsVarying(n.outerPhi));
    EXPECT_FALSE(m.analysis->IsUnderVaryingControl(n.b[2]));
    EXPECT_FALSE(m.analysis->IsVarying(n.inner));
    EXPECT_FALSE(m.analysis->IsVarying(n.innerPhi));
}

} // namespace

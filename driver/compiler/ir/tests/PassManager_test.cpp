#include "IRTestHarness.h"
#include "passes/PassManager.h"
#include "passes/Passes.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// An ALU opcode of two sources that no pass folds.
constexpr uint32_t kTwoSourceOp = 539;

class PassManagerTest : public ::testing::Test {
protected:
    PassManagerTest() : entry_(h.Graph(1, {})[0]), manager_(h.compiler()) {
        // t0 = #1; t1 = mov t0; t2 = op t1, t0 (kept): copy propagation
        // folds one source and removes the move.
        SCInst* constant = h.Add(entry_, h.Def(kTwoSourceOp));
        constant->SetSrcImmed(0, 1);
        constant->SetSrcImmed(1, 0);
        SCInst* move = h.Add(entry_, h.Def(SCOpVectorMove));
        move->SetSrcOperand(0, constant->GetDst(0));
        SCInst* user = h.Add(entry_, h.Def(kTwoSourceOp));
        user->SetSrcOperand(0, move->GetDst(0));
        user->SetSrcOperand(1, constant->GetDst(0));
        h.cfg().FindOrAddInstById(user);
        before_ = DumpIR(h.cfg());
    }

    IRTestHarness h;
    SCBlock* entry_;
    PassManager manager_;
    std::string before_;
};

TEST_F(PassManagerTest, APassRunsAndItsCountersShowInTheListing) {
    EXPECT_TRUE(manager_.Run(kPropagateCopiesPass));
    EXPECT_EQ(DumpIR(h.cfg()), "B0:\n"
                               "  t0 = op539 #0x1, #0x0\n"
                               "  t2 = op539 t0, t0\n");
    EXPECT_EQ(manager_.Statistics().Format(), "pass propagate-copies: sources folded 1\n"
                                              "pass propagate-copies: instructions removed 1\n");
    EXPECT_EQ(manager_.Statistics().Value("propagate-copies", "phis removed"), 0u);

    // A run that changes nothing leaves the sums as they are.
    EXPECT_FALSE(manager_.Run(kPropagateCopiesPass));
    EXPECT_EQ(manager_.Statistics().Value("propagate-copies", "sources folded"), 1u);
}

TEST_F(PassManagerTest, APassSwitchedOffByNameLeavesTheIRUnchanged) {
    manager_.Disable("propagate-copies");
    EXPECT_FALSE(manager_.Enabled(kPropagateCopiesPass));
    EXPECT_FALSE(manager_.Run(kPropagateCopiesPass));
    EXPECT_EQ(DumpIR(h.cfg()), before_);
    EXPECT_EQ(manager_.Statistics().Format(), "");
}

// The compile parameter that skips copy propagation names runs of the pass
// order (the back end's test), not the pass: a run the order makes folds.
TEST_F(PassManagerTest, CopyPropagationRunsWhateverTheSkipParameterSays) {
    CompileParams params{};
    ShaderInput input{};
    input.params = &params;
    h.compiler().SetStageEntry(h.compiler().CurrentStage(), &input);

    params.flags = 2;
    EXPECT_TRUE(manager_.Enabled(kPropagateCopiesPass));
    EXPECT_TRUE(manager_.Run(kPropagateCopiesPass));
    EXPECT_NE(DumpIR(h.cfg()), before_);
    h.compiler().SetStageEntry(h.compiler().CurrentStage(), nullptr);
}

} // namespace

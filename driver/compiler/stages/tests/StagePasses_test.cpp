/*
 * Checks that opcode 559 is rewritten to 556 by the late expander pass alone, and that disabling
 * "expand-late" leaves it untouched.
 */
#include "IRTestHarness.h"
#include "StagePasses.h"
#include "StageTestTarget.h"
#include "passes/PassManager.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

TEST(StagePasses, TheManagerRunsAStageAndCanSwitchItOff) {
    for (bool off : {false, true}) {
        IRTestHarness h;
        // The native set stays empty, so the target reports no opcode as one the hardware can
        // encode.
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* shift = h.Add(b, h.Def(559));
        shift->SetSrcImmed(0, 1);
        shift->SetSrcImmed(1, 2);
        PassManager manager(h.compiler());
        if (off) manager.Disable("expand-late");
        EXPECT_FALSE(manager.Run(kExpanderFirstPass));
        EXPECT_FALSE(manager.Run(kExpanderEarlyPass));
        EXPECT_EQ(manager.Run(kExpanderLatePass), !off);
        EXPECT_EQ(b->FirstInst()->opcode, off ? 559u : 556u);
    }
}

} // namespace

/*
 * Checks that one call to LinkInterfaceMerges both assigns blocks to functions and adds the merge
 * operand to indexed reads. The graph is built first, with its reads in two different functions,
 * and the pass runs once over it. Running with and without a stage merge shows that the function
 * assignment does not depend on one.
 */
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

constexpr int32_t kTypeVLI = 46;

IRInst* Read(FrontEndHarness& h, Block* block, VRegInfo* from, int32_t dst) {
    IRInst* move = IRInst::CreateUnary(IrMovFloat, h.cfg()->FindOrCreateVReg(0, dst, 0), IRInst::kWriteAll, from,
                                       IRInst::kIdentitySwizzle, h.compiler());
    h.cfg()->AppendInst(move, block);
    return move;
}

// Every block names its function, the main program's entry or the
// subroutine entry before it; reads of indexed interface registers also
// read the stage's merge, once one exists.
TEST(InterfaceMerges, FunctionsAndMergeReads) {
    for (bool withMerge : {false, true}) {
        FrontEndHarness h;
        h.BeginStage(1);
        CFG* cfg = h.cfg();
        // The blocks end up in the order entry, main, subroutine, body, exit. That order decides
        // the functions, which is why the exit block is expected to name the subroutine.
        Block* main = cfg->NewBlockAfter(cfg->EntryBlock());
        Block* subroutine = Block::Create(Block::Kind::kSubrEntry, cfg, h.compiler());
        cfg->InsertBlockAfter(main, subroutine);
        Block* body = cfg->NewBlockAfter(subroutine);
        IRInst* merge = nullptr;
        if (withMerge) {
            // An ordinary move serves as the merge here, since SetStageMerge is what makes it one;
            // it must be set before the pass runs.
            merge = IRInst::Create(IrMovFloat, h.compiler(), true);
            merge->SetOperandVReg(0, cfg->FindOrCreateVReg(0, 90, 0), h.compiler());
            cfg->AppendInst(merge, cfg->EntryBlock());
            cfg->SetStageMerge(merge);
        }
        IRInst* indexed = Read(h, main, cfg->FindOrCreateVReg(kTypeVLI, 0, 0), 1);
        IRInst* plain = Read(h, body, cfg->FindOrCreateVReg(0, 5, 0), 2);
        cfg->LinkInterfaceMerges();
        EXPECT_EQ(cfg->EntryBlock()->Function(), cfg->EntryBlock());
        EXPECT_EQ(main->Function(), cfg->EntryBlock());
        EXPECT_EQ(subroutine->Function(), subroutine);
        EXPECT_EQ(body->Function(), subroutine);
        EXPECT_EQ(cfg->ExitBlock()->Function(), subroutine);
        EXPECT_EQ(plain->OperandCount(), 1);
        // The move starts with one source, so the merge becomes operand 2.
        EXPECT_EQ(indexed->OperandCount(), withMerge ? 2 : 1);
        if (withMerge) EXPECT_EQ(indexed->GetOperandDef(2), merge);
    }
}

} // namespace

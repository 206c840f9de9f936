#include "IRTestHarness.h"
#include "TestOperands.h"
#include "legalize/SCCleanCFExec.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kMove = 448, kAnd = 339, kAndNot = 335, kExecZero = 374, kVectorMove = 824, kPhi = 311;

// Builders of the tests' blocks on one harness.
struct Builder {
    explicit Builder(uint32_t chip = IRTestHarness::kChipFamily7) : h(chip) {}
    SCInst* Exec(SCBlock* b, uint32_t opcode, std::initializer_list<const SCOperand*> sources) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_EXEC, 0, 8);
        uint32_t i = 0;
        for (const SCOperand* s : sources) inst->SetSrcOperand(i++, const_cast<SCOperand*>(s));
        return h.Add(b, inst);
    }
    SCInst* Mask(SCBlock* b, uint32_t opcode, std::initializer_list<const SCOperand*> sources) {
        SCInst* inst = h.Add(b, h.Def(opcode, OPERAND_LANE_MASK_TEMP, 8));
        uint32_t i = 0;
        for (const SCOperand* s : sources) inst->SetSrcOperand(i++, const_cast<SCOperand*>(s));
        return inst;
    }
    // A lane-mask compare of two zero immediates: the condition a skip
    // branch's narrowing ands in.
    SCInst* Compare(SCBlock* b, uint32_t opcode) {
        SCInst* inst = Mask(b, opcode, {});
        inst->SetSrcImmed(0, 0);
        inst->SetSrcImmed(1, 0);
        return inst;
    }
    SCInst* SkipTo(SCBlock* b, SCBlock* target, const SCInst* exec) {
        SCInst* branch = SCInst::Create(h.compiler(), kExecZero);
        branch->SetDst(0, OPERAND_NONE, 0, 4);
        branch->SetSrcBlock(0, target);
        branch->SetSrcOperand(1, const_cast<SCOperand*>(exec->GetDst(0)));
        return h.Add(b, branch);
    }
    void Vector(SCBlock* b) { h.Add(b, h.Def(kVectorMove))->SetSrcImmed(0, 1); }
    // A skip's save-and-narrow: EXEC and-ed with the condition, the mask it
    // held saved in lane-mask temporary 1. Not linked: the caller places it.
    SCInst* Narrow(const SCInst* cond, const SCInst* entry) {
        SCInst* narrow = SCInst::Create(h.compiler(), 340);
        narrow->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8);
        narrow->SetDst(1, OPERAND_EXEC, 0, 8);
        narrow->SetSrcOperand(0, const_cast<SCOperand*>(cond->GetDst(0)));
        narrow->SetSrcOperand(1, const_cast<SCOperand*>(entry->GetDst(0)));
        return narrow;
    }
    SCInst* EntryExec(SCBlock* b) {
        SCInst* entry = h.Add(b, SCInst::Create(h.compiler(), 320));
        entry->SetDst(0, OPERAND_EXEC, 0, 8);
        return entry;
    }
    // EXEC at the block's entry, saved, and code running on its lanes: what
    // a trailing write of EXEC follows. The entry and the save.
    std::pair<SCInst*, SCInst*> EntrySavedAndRun(SCBlock* b) {
        SCInst* entry = EntryExec(b);
        SCInst* save = Mask(b, kMove, {entry->GetDst(0)});
        Vector(b);
        return {entry, save};
    }
    // Both arms run on their lanes, and the join restores the saved EXEC,
    // or narrows it by the condition's lanes again when it reads them.
    void ArmsAndJoin(const std::vector<SCBlock*>& b, const SCInst* save, const SCInst* cond, bool readAfter) {
        Vector(b[1]);
        Vector(b[2]);
        if (readAfter)
            Exec(b[2], kAnd, {save->GetDst(0), cond->GetDst(0)});
        else
            Exec(b[2], kMove, {save->GetDst(0)});
    }
    // Functions that each close the block, in list order: true for the main
    // function, false for a subroutine.
    void CloseBy(SCBlock* b, const std::vector<bool>& mains) {
        for (const bool main : mains) h.cfg().AddFunction(b, b)->mainMarker = main ? 1 : 0;
    }
    std::string Run(uint32_t index) {
        SCCleanCFExec(h.compiler(), index).Run();
        return DumpIR(h.cfg());
    }

    IRTestHarness h;
};

// A skip branch to the block that follows is removed after allocation; on
// virtual registers a join (two predecessors) stops it.
TEST(SCCleanCFExec, BranchToTheNextBlockIsRemovedUnlessAJoinStopsIt) {
    for (uint32_t index : {0u, 1u}) {
        Builder t;
        auto b = t.h.Graph(4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}});
        t.SkipTo(b[0], b[2], t.EntryExec(b[0]));
        t.Vector(b[2]);
        const std::string out = t.Run(index);
        const bool kept = out.find("op374") != std::string::npos;
        EXPECT_EQ(kept, index == 0) << out;
    }
}

// A skip branch from b0 over b1 to b2: after allocation it goes when b1 is
// empty (falling through runs b2 next, as the jump does) and stays where b1
// holds code; on virtual registers it stays.
TEST(SCCleanCFExec, BranchOverAnEmptyArmGoesAfterAllocation) {
    struct Case {
        uint32_t index;
        bool skippedHoldsCode;
        bool targetHoldsCode;
        bool kept;
    };
    for (const Case& c : {Case{1, false, false, false}, Case{1, false, true, false}, Case{1, true, false, true},
                          Case{0, false, false, true}}) {
        Builder t;
        auto b = t.h.Graph(5, {{0, 1}, {0, 2}, {1, 3}, {2, 3}, {3, 4}});
        t.SkipTo(b[0], b[2], t.EntryExec(b[0]));
        if (c.skippedHoldsCode) t.Vector(b[1]);
        if (c.targetHoldsCode) t.Vector(b[2]);
        t.Vector(b[3]);
        const std::string out = t.Run(c.index);
        EXPECT_EQ(out.find("op374") != std::string::npos, c.kept)
            << c.index << " " << c.skippedHoldsCode << " " << c.targetHoldsCode << "\n"
            << out;
    }
}

// S = mov EXEC, then EXEC = mov S with neither written between (in one
// block, or across empty blocks into a join only this block enters after
// allocation): the restore goes. A write of EXEC or of S between keeps it,
// as does a second way into the join.
TEST(SCCleanCFExec, ARestoreOfTheExecJustSavedGoes) {
    struct Case {
        const char* what;
        bool acrossBlocks;
        int between; // 0 nothing, 1 an EXEC write, 2 a write of S, 3 a second way into the join
        bool kept;
    };
    const Case cases[] = {
        {"in one block", false, 0, false},
        {"in one block, EXEC written between", false, 1, true},
        {"in one block, S written between", false, 2, true},
        {"into the join", true, 0, false},
        {"into a join with a second way in", true, 3, true},
    };
    for (const Case& c : cases) {
        Builder t;
        // b0 -> b1 -> b2 -> b3; the last block b3 branches back to b2 too in
        // the last case.
        std::vector<std::pair<int, int>> edges = {{0, 1}, {1, 2}, {2, 3}};
        if (c.between == 3) edges.push_back({3, 2});
        auto b = t.h.Graph(4, edges);
        SCInst* entry = t.EntryExec(b[0]);
        SCInst* save = SCInst::Create(t.h.compiler(), kMove);
        save->SetDst(0, OPERAND_SCALAR_REG, 8, 8);
        save->SetSrcOperand(0, entry->GetDst(0));
        t.h.Add(b[0], save);
        if (c.between == 1) t.Exec(b[0], kAnd, {entry->GetDst(0), save->GetDst(0)});
        if (c.between == 2) {
            SCInst* clobber = SCInst::Create(t.h.compiler(), kMove);
            clobber->SetDst(0, OPERAND_SCALAR_REG, 9, 4);
            clobber->SetSrcImmed(0, 0);
            t.h.Add(b[0], clobber);
        }
        SCBlock* join = c.acrossBlocks ? b[2] : b[0];
        SCInst* restore = SCInst::Create(t.h.compiler(), kMove);
        restore->SetDst(0, OPERAND_EXEC, 0, 8);
        restore->SetSrcOperand(0, save->GetDst(0));
        t.h.Add(join, restore);
        t.Vector(b[3]);
        // The second way in: a branch from b3 back to the join.
        if (c.between == 3) t.SkipTo(b[3], join, entry);
        t.Run(1);
        EXPECT_EQ(restore->IsLinked(), c.kept) << c.what << "\n" << DumpIR(t.h.cfg());
        EXPECT_TRUE(save->IsLinked()) << c.what;
    }
}

// The clean-up searches for restores only in the blocks that came to hold
// an instruction writing EXEC (an input definition aside), and nowhere where
// the graph has none: a restore given EXEC as its destination only once in
// its block is noted too, and so is one that came with a block merged into
// the one it is in. Each still goes.
TEST(SCCleanCFExec, ARestoreGivenItsExecInItsBlockStillGoes) {
    enum class Given { BeforeLinking, BySetDstLinked, ByOperandLinked, InAMergedBlock };
    for (uint32_t index : {0u, 1u})
        for (Given given :
             {Given::BeforeLinking, Given::BySetDstLinked, Given::ByOperandLinked, Given::InAMergedBlock}) {
            Builder t;
            auto b = t.h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
            t.EntryExec(b[0]);
            SCInst* save = SCInst::Create(t.h.compiler(), kMove);
            save->SetDst(0, OPERAND_SCALAR_REG, 8, 8);
            save->SetSrcOperand(0, Reg(t.h, OPERAND_EXEC, 0, 8));
            t.h.Add(b[1], save);
            SCInst* restore = SCInst::Create(t.h.compiler(), kMove);
            restore->SetDst(0,
                            given == Given::BySetDstLinked || given == Given::ByOperandLinked ? OPERAND_SCALAR_REG
                                                                                              : OPERAND_EXEC,
                            0, 8);
            restore->SetSrcOperand(0, save->GetDst(0));
            t.h.Add(given == Given::InAMergedBlock ? b[2] : b[1], restore);
            if (given == Given::BySetDstLinked) restore->SetDst(0, OPERAND_EXEC, 0, 8);
            if (given == Given::ByOperandLinked) restore->SetDstOperand(0, Reg(t.h, OPERAND_EXEC, 0, 8));
            if (given == Given::InAMergedBlock) {
                t.h.cfg().BuildDominators();
                ASSERT_TRUE(t.h.cfg().MergeWithSuccessor(b[1], true));
            }
            t.Vector(b[3]);
            t.Run(index);
            EXPECT_FALSE(restore->IsLinked()) << "run " << index << ", way " << static_cast<int>(given) << "\n"
                                              << DumpIR(t.h.cfg());
        }
}

// Restores are found in the walk that counts the reads when a block ends
// as a compare fold needs (and, after allocation with the layout edges as
// built, in the walk that asks the block ends): in a join, a restore of the
// EXEC just saved goes and one after an EXEC write stays, in either run,
// and the fold is still made. So they do where the saved EXEC is a scalar
// pair, which leaves the join without a lane mask read for the count.
TEST(SCCleanCFExec, RestoresGoWhereverTheyAreFound) {
    struct Case {
        uint32_t index;
        bool foldAtEnd; // b0 ends in a compare, a save-and-narrow and a skip branch
        bool edgesBuilt;
        bool pairSaved;
    };
    for (const Case& c : {Case{0, true, false, false}, Case{1, true, false, false}, Case{1, true, true, false},
                          Case{1, false, true, false}, Case{0, true, false, true}, Case{1, true, false, true}}) {
        Builder t;
        auto b = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        SCInst* entry = t.EntryExec(b[0]);
        if (c.foldAtEnd) {
            SCInst* cond = t.Compare(b[0], 604);
            SCInst* narrow = t.Narrow(cond, entry);
            t.h.Add(b[0], narrow);
            t.SkipTo(b[0], b[2], narrow);
        }
        t.Vector(b[1]);
        SCInst* save = nullptr;
        if (c.pairSaved) {
            save = SCInst::Create(t.h.compiler(), kMove);
            save->SetDst(0, OPERAND_SCALAR_REG, 8, 8);
            save->SetSrcOperand(0, entry->GetDst(0));
            t.h.Add(b[2], save);
        } else {
            save = t.Mask(b[2], kMove, {entry->GetDst(0)});
        }
        SCInst* gone = t.Exec(b[2], kMove, {save->GetDst(0)});
        t.Vector(b[2]);
        t.Exec(b[2], kAndNot, {save->GetDst(0), entry->GetDst(0)});
        SCInst* kept = t.Exec(b[2], kMove, {save->GetDst(0)});
        if (c.edgesBuilt) SCWaveCFGen::RebuildAltEdges(t.h.cfg());
        const std::string out = t.Run(c.index);
        const std::string what = "run " + std::to_string(c.index) + (c.foldAtEnd ? ", fold" : "") +
                                 (c.edgesBuilt ? ", edges built" : "") + (c.pairSaved ? ", pair saved" : "") + "\n" +
                                 out;
        EXPECT_FALSE(gone->IsLinked()) << what;
        EXPECT_TRUE(kept->IsLinked()) << what;
        EXPECT_EQ(out.find("op592") != std::string::npos, c.foldAtEnd) << what;
    }
}

// EXEC = mov R; EXEC = EXEC and S becomes EXEC = R and S; S = mov EXEC;
// EXEC = S and C before a skip branch becomes one save-and-narrow (which
// the newest generation then folds into its compare, below).
TEST(SCCleanCFExec, MovesFoldIntoTheMaskOperations) {
    Builder t(IRTestHarness::kChipFamily4);
    auto b = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
    SCInst* entry = t.EntryExec(b[0]);
    SCInst* cond = t.Compare(b[0], 601);
    SCInst* save = t.Mask(b[0], kMove, {entry->GetDst(0)});
    SCInst* narrow = t.Exec(b[0], kAnd, {save->GetDst(0), cond->GetDst(0)});
    t.SkipTo(b[0], b[2], narrow);
    t.Vector(b[1]);
    t.Vector(b[2]);
    SCInst* restore = t.Exec(b[2], kMove, {save->GetDst(0)});
    t.Exec(b[2], kAnd, {restore->GetDst(0), cond->GetDst(0)});
    EXPECT_EQ(t.Run(1), "B0:\n  exec = op320\n  m0 = op601 #0x0, #0x0\n  m1, exec = op340 m0, exec\n"
                        "  k0:0 = op374 B2, exec\n"
                        "B1:\n  t0 = op824 #0x1\n"
                        "B2:\n  t1 = op824 #0x1\n  exec = op339 m1, m0\n");
}

// On the newest generation a compare whose lanes a save-and-narrow of EXEC
// takes right before a skip branch becomes the compare that writes EXEC too,
// after a plain save: its lane mask stays its destination when anything else
// reads it, else EXEC is its only result. The older generations, a compare
// without such a form (16-bit), a save in the register the compare reads and
// a compare whose result is the save keep both.
TEST(SCCleanCFExec, CompareFoldsIntoTheSaveAndNarrow) {
    struct Case {
        const char* what;
        uint32_t chip;
        uint32_t opcode;
        bool readAfter; // the join reads the compare's lanes
        bool saveOverSource; // the save is the scalar pair the compare reads
        const char* listing;
    };
    const Case cases[] = {
        {"lanes read at the join", IRTestHarness::kChipFamily7, 601, true, false,
         "B0:\n  exec = op320\n  m1 = op448 exec\n  m0, exec = op589 #0x0, #0x0\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op339 m1, m0\n"},
        {"lanes read only by the narrowing", IRTestHarness::kChipFamily7, 604, false, false,
         "B0:\n  exec = op320\n  m1 = op448 exec\n  exec, exec = op592 #0x0, #0x0\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 m1\n"},
        {"an older generation", IRTestHarness::kChipFamily4, 601, false, false,
         "B0:\n  exec = op320\n  m0 = op601 #0x0, #0x0\n  m1, exec = op340 m0, exec\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 m1\n"},
        {"a 16-bit compare", IRTestHarness::kChipFamily7, 600, false, false,
         "B0:\n  exec = op320\n  m0 = op600 #0x0, #0x0\n  m1, exec = op340 m0, exec\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 m1\n"},
        {"the save over the compare's source", IRTestHarness::kChipFamily7, 601, false, true,
         "B0:\n  exec = op320\n  s4 = op601 s0, #0x0\n  s0, exec = op340 s4, exec\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 s0\n"},
    };
    for (const Case& c : cases) {
        Builder t(c.chip);
        auto b = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        SCInst* entry = t.EntryExec(b[0]);
        SCInst* cond = t.Compare(b[0], c.opcode);
        if (c.saveOverSource) {
            cond->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
            cond->SetSrcOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 0, 8));
        }
        SCInst* save = SCInst::Create(t.h.compiler(), 340);
        if (c.saveOverSource)
            save->SetDst(0, OPERAND_SCALAR_REG, 0, 8);
        else
            save->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8);
        save->SetDst(1, OPERAND_EXEC, 0, 8);
        save->SetSrcOperand(0, cond->GetDst(0));
        save->SetSrcOperand(1, entry->GetDst(0));
        t.h.Add(b[0], save);
        SCInst* branch = SCInst::Create(t.h.compiler(), kExecZero);
        branch->SetDst(0, OPERAND_NONE, 0, 4);
        branch->SetSrcBlock(0, b[2]);
        branch->SetSrcOperand(1, save->GetDst(1));
        t.h.Add(b[0], branch);
        t.ArmsAndJoin(b, save, cond, c.readAfter);
        EXPECT_EQ(t.Run(1), c.listing) << c.what;
    }
}

// The run after allocation asks only the blocks the run before listed as
// ending in a skip branch whether one ends as a compare fold needs, while no
// block or branch was edited since: a vector move that stood between the
// compare and the save-and-narrow went between the runs (no branch edit),
// and the fold comes after allocation.
TEST(SCCleanCFExec, TheRunAfterAllocationAsksTheListedSkipBranchEnds) {
    Builder t(IRTestHarness::kChipFamily7);
    auto b = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
    SCInst* entry = t.EntryExec(b[0]);
    SCInst* cond = t.Compare(b[0], 604);
    SCInst* between = t.h.Add(b[0], t.h.Def(kVectorMove));
    between->SetSrcImmed(0, 1);
    SCInst* save = t.Narrow(cond, entry);
    t.h.Add(b[0], save);
    t.SkipTo(b[0], b[2], save);
    t.Vector(b[1]);
    t.Vector(b[2]);
    t.Exec(b[2], kMove, {save->GetDst(0)});
    SCWaveCFGen::RebuildAltEdges(t.h.cfg());
    const std::string before = t.Run(0);
    EXPECT_NE(before.find("op340"), std::string::npos) << before;
    b[0]->Unlink(between);
    ASSERT_TRUE(t.h.cfg().AltEdgesCurrent());
    ASSERT_NE(t.h.cfg().SkipBranchEnds(), nullptr);
    EXPECT_EQ(t.Run(1),
              "B0:\n  exec = op320\n  m1 = op448 exec\n  exec, exec = op592 #0x0, #0x0\n  k0:0 = op374 B2, m1\n"
              "B1:\n  t1 = op824 #0x1\nB2:\n  t2 = op824 #0x1\n  exec = op448 m1\n");
}

// The list the run before made does not stand in for what was edited
// since: after a layout edge was taken out the run after allocation builds
// the edges again (a join's trailing EXEC write goes, its successor
// overwriting EXEC first), and a skip branch put in since, the edges built
// again, is asked whether it ends as a compare fold needs.
TEST(SCCleanCFExec, TheRunAfterAllocationAsksWhatWasEditedSinceTheListing) {
    for (const bool branchPutIn : {false, true}) {
        Builder t(IRTestHarness::kChipFamily7);
        auto b = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        SCInst* entry = t.EntryExec(b[0]);
        SCInst* cond = t.Compare(b[0], 604);
        SCInst* save = t.Narrow(cond, entry);
        t.h.Add(b[0], save);
        if (!branchPutIn) t.SkipTo(b[0], b[2], save);
        t.Vector(b[1]);
        SCInst* trailing = t.Exec(b[1], kAndNot, {save->GetDst(0), entry->GetDst(0)});
        t.Exec(b[2], kMove, {save->GetDst(0)});
        t.Vector(b[2]);
        SCWaveCFGen::RebuildAltEdges(t.h.cfg());
        const std::string before = t.Run(0);
        ASSERT_TRUE(trailing->IsLinked()) << before;
        ASSERT_NE(t.h.cfg().SkipBranchEnds(), nullptr);
        if (branchPutIn) {
            t.SkipTo(b[0], b[2], save);
            SCWaveCFGen::RebuildAltEdges(t.h.cfg());
        } else {
            b[1]->RemoveAltSuccessor(b[2]);
        }
        const std::string after = t.Run(1);
        EXPECT_FALSE(trailing->IsLinked()) << branchPutIn << "\n" << after;
        EXPECT_NE(after.find("exec, exec = op592"), std::string::npos) << branchPutIn << "\n" << after;
    }
}

// Before allocation the count reads only the sources of instructions
// marked as reading a lane mask temporary. A second reader of the compare's
// lanes keeps them its destination wherever the count must still find it:
// a marked reader; readers that took the compare's destination before it
// became a lane mask in place (in a block, or out of one and put in after);
// and, when the compare writes a scalar pair, an unmarked reader in a block
// above the fold's, which the count catches up on: also where the skip
// branch's narrowing is a save and an and still to be fused (the and's
// second source is the compare's), and where the reader is a restore of
// EXEC that goes (in a block with no lane mask read) before the catch-up.
TEST(SCCleanCFExec, BeforeAllocationTheFoldFindsEverySecondReader) {
    enum class Reader {
        kNone,
        kMarked,
        kRenamedInBlock,
        kRenamedOutOfBlock,
        kScalarPairAbove,
        kScalarPairAboveOfAnAnd,
        kRestoreAbove
    };
    const struct {
        const char* what;
        Reader reader;
    } cases[] = {
        {"no other reader", Reader::kNone},
        {"a marked reader", Reader::kMarked},
        {"made a lane mask in place in its block", Reader::kRenamedInBlock},
        {"made a lane mask in place out of a block", Reader::kRenamedOutOfBlock},
        {"a scalar pair read in a block above", Reader::kScalarPairAbove},
        {"a scalar pair read above, the narrowing a save and an and", Reader::kScalarPairAboveOfAnAnd},
        {"a scalar pair read above by a restore that goes", Reader::kRestoreAbove},
    };
    for (const auto& c : cases) {
        Builder t;
        auto b = t.h.Graph(4, {{0, 1}, {1, 2}, {1, 3}, {2, 3}});
        SCInst* entry = t.EntryExec(b[0]);
        t.Vector(b[0]);
        SCInst* cond = SCInst::Create(t.h.compiler(), 601);
        const bool renamed = c.reader == Reader::kRenamedInBlock || c.reader == Reader::kRenamedOutOfBlock;
        const bool pair = c.reader == Reader::kScalarPairAbove || c.reader == Reader::kScalarPairAboveOfAnAnd ||
                          c.reader == Reader::kRestoreAbove;
        if (pair)
            cond->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
        else
            cond->SetDst(0, renamed ? OPERAND_SCALAR_TEMP : OPERAND_LANE_MASK_TEMP, 7, 8);
        cond->SetSrcImmed(0, 0);
        cond->SetSrcImmed(1, 0);
        if (c.reader != Reader::kRenamedOutOfBlock) t.h.Add(b[1], cond);
        SCInst* narrow = t.Narrow(cond, entry);
        SCInst* reader = SCInst::Create(t.h.compiler(), kVectorMove);
        reader->SetDst(0, OPERAND_VECTOR_TEMP, 9, 4);
        reader->SetSrcOperand(0, cond->GetDst(0));
        if (renamed) cond->SetDst(0, OPERAND_LANE_MASK_TEMP, 7, 8);
        if (c.reader == Reader::kRenamedOutOfBlock) t.h.Add(b[1], cond);
        if (c.reader == Reader::kScalarPairAboveOfAnAnd) {
            SCInst* save = SCInst::Create(t.h.compiler(), kMove);
            save->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8);
            save->SetSrcOperand(0, entry->GetDst(0));
            t.h.Add(b[1], save);
            narrow = t.Exec(b[1], kAnd, {save->GetDst(0), cond->GetDst(0)});
        } else {
            t.h.Add(b[1], narrow);
        }
        t.SkipTo(b[1], b[3], narrow);
        t.Vector(b[2]);
        SCInst* restore = nullptr;
        if (c.reader == Reader::kRestoreAbove) {
            SCInst* saved = SCInst::Create(t.h.compiler(), kMove);
            saved->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
            saved->SetSrcOperand(0, entry->GetDst(0));
            t.h.Add(b[0], saved);
            restore = t.Exec(b[0], kMove, {saved->GetDst(0)});
        } else if (pair) {
            t.h.Add(b[0], reader);
        } else if (c.reader != Reader::kNone) {
            t.h.Add(b[3], reader);
        }
        t.Vector(b[3]);
        const std::string out = t.Run(0);
        EXPECT_FALSE(narrow->IsLinked()) << c.what << "\n" << out;
        EXPECT_EQ(cond->GetDst(0)->kind != OPERAND_EXEC, c.reader != Reader::kNone) << c.what << "\n" << out;
        if (restore != nullptr) {
            EXPECT_FALSE(restore->IsLinked()) << c.what << "\n" << out;
        }
    }
}

// A debug build stops where the count would pass over a lane mask read: an
// instruction reading one unmarked, or a marked one in an unmarked block.
TEST(SCCleanCFExec, ALaneMaskReadLostToTheMarksStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check of the marks is compiled into debug builds only";
#else
    for (const bool blockLost : {false, true}) {
        Builder t;
        auto b = t.h.Graph(2, {{0, 1}});
        SCInst* entry = t.EntryExec(b[0]);
        SCInst* cond = t.Compare(b[0], 601);
        SCInst* narrow = t.Narrow(cond, entry);
        t.h.Add(b[0], narrow);
        t.SkipTo(b[0], b[1], narrow);
        if (blockLost)
            t.h.cfg().marksById.Data()[b[0]->id] &= ~SCCFG::kMarkLaneMaskRead;
        else
            narrow->flags &= ~static_cast<uint32_t>(SCInst::FlagMayReadLaneMask);
        EXPECT_DEATH(t.Run(0), blockLost ? "not marked for it" : "its instruction was not marked for") << blockLost;
    }
#endif
}

// A save of EXEC and an and before the skip branch become the
// save-and-narrow in the block's own turn, a restore of the saved EXEC
// between them going first, and the compare then folds into it: the reads
// are counted for a block that only comes to end so. The fold is made at
// once, the save kept and the compare put in the and's place; a generation
// whose compares do not write EXEC, and a save into the pair the compare
// reads (the compare may not move below it), keep the save-and-narrow.
TEST(SCCleanCFExec, CompareFoldsIntoASaveAndNarrowMadeInTheSameTurn) {
    struct Case {
        const char* what;
        uint32_t chip;
        bool readAfter; // the join reads the compare's lanes
        bool saveOverSource; // the save is the scalar pair the compare reads
        const char* listing;
    };
    const Case cases[] = {
        {"lanes read only by the narrowing", IRTestHarness::kChipFamily7, false, false,
         "B0:\n  exec = op320\n  m1 = op448 exec\n  exec, exec = op592 #0x0, #0x0\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 m1\n"},
        {"lanes read at the join", IRTestHarness::kChipFamily7, true, false,
         "B0:\n  exec = op320\n  m1 = op448 exec\n  m0, exec = op592 #0x0, #0x0\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op339 m1, m0\n"},
        {"an older generation: fused, no fold", IRTestHarness::kChipFamily4, false, false,
         "B0:\n  exec = op320\n  m0 = op604 #0x0, #0x0\n  m1, exec = op340 m0, exec\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 m1\n"},
        {"the save over the compare's source: fused, no fold", IRTestHarness::kChipFamily7, false, true,
         "B0:\n  exec = op320\n  s4 = op604 s0, #0x0\n  s0, exec = op340 s4, exec\n  k0:0 = op374 B2, exec\n"
         "B1:\n  t0 = op824 #0x1\nB2:\n  t1 = op824 #0x1\n  exec = op448 s0\n"},
    };
    for (const Case& c : cases)
        for (const bool restoreBetween : {false, true}) {
            Builder t(c.chip);
            auto b = t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
            SCInst* entry = t.EntryExec(b[0]);
            SCInst* cond = t.Compare(b[0], 604);
            SCInst* save = t.Mask(b[0], kMove, {entry->GetDst(0)});
            if (c.saveOverSource) {
                cond->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
                cond->SetSrcOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 0, 8));
                save->SetDst(0, OPERAND_SCALAR_REG, 0, 8);
            }
            if (restoreBetween) t.Exec(b[0], kMove, {save->GetDst(0)});
            SCInst* narrow = t.Exec(b[0], kAnd, {save->GetDst(0), cond->GetDst(0)});
            SCInst* branch = t.SkipTo(b[0], b[2], narrow);
            t.ArmsAndJoin(b, save, cond, c.readAfter);
            EXPECT_EQ(t.Run(1), c.listing) << c.what << ", restore between " << restoreBetween;
            if (c.chip != IRTestHarness::kChipFamily7 || c.saveOverSource) continue;
            // The save is kept and the compare itself writes EXEC before
            // the branch: no instruction was made for the fold.
            EXPECT_EQ(branch->PrevInBlock(), cond) << c.what;
            EXPECT_EQ(cond->PrevInBlock(), save) << c.what;
            // A save taken apart and made again has lost its destination.
            if (save->GetDst(0) == nullptr) {
                ADD_FAILURE() << c.what << ": the save was made again";
                continue;
            }
            EXPECT_EQ(save->GetDst(0)->Definer(), save) << c.what;
        }
}

// EXEC written at a block's end and overwritten unread by its successor
// goes; one the successor reads stays. A successor that neither reads nor
// writes EXEC passes on what its own successor does; one that runs on its
// lanes reads it.
TEST(SCCleanCFExec, TrailingExecWritesTheSuccessorOverwritesGo) {
    enum class Next { Overwrites, Reads, PassesOn, RunsOnLanes };
    for (Next next : {Next::Overwrites, Next::Reads, Next::PassesOn, Next::RunsOnLanes}) {
        Builder t;
        auto b = t.h.Graph(3, {{0, 1}, {1, 2}});
        auto [entry, save] = t.EntrySavedAndRun(b[0]);
        SCInst* trailing = t.Exec(b[0], kAndNot, {save->GetDst(0), entry->GetDst(0)});
        const bool between = next == Next::PassesOn || next == Next::RunsOnLanes;
        SCBlock* over = between ? b[2] : b[1];
        if (next == Next::RunsOnLanes) t.Vector(b[1]);
        if (next == Next::PassesOn) {
            SCInst* scalar = SCInst::Create(t.h.compiler(), kMove);
            scalar->SetDst(0, OPERAND_SCALAR_REG, 9, 4);
            scalar->SetSrcImmed(0, 0);
            t.h.Add(b[1], scalar);
        }
        if (next == Next::Reads)
            t.Exec(over, kAnd, {trailing->GetDst(0), save->GetDst(0)});
        else
            t.Exec(over, kMove, {save->GetDst(0)});
        t.Vector(over);
        const std::string out = t.Run(1);
        EXPECT_EQ(trailing->IsLinked(), next == Next::Reads || next == Next::RunsOnLanes)
            << static_cast<int>(next) << "\n"
            << out;
    }
}

// A trailing instruction that the successor's overwrite of EXEC makes dead
// goes only where EXEC is its one destination: one that also writes a
// register, or whose EXEC destination was set to another register since,
// stays.
struct TrailingWrite {
    const char* name;
    std::vector<uint32_t> dsts; // the kinds, in slot order
    bool rewritten; // the first destination set to a scalar register afterwards
    bool goes;
};
const TrailingWrite kTrailingWrites[] = {
    {"EXEC alone", {OPERAND_EXEC}, false, true},
    {"EXEC, then a scalar register", {OPERAND_EXEC, OPERAND_SCALAR_REG}, false, false},
    {"a scalar register, then EXEC", {OPERAND_SCALAR_REG, OPERAND_EXEC}, false, false},
    {"EXEC set to a scalar register since", {OPERAND_EXEC}, true, false},
};

TEST(SCCleanCFExec, OnlyATrailingWriteOfExecAloneGoes) {
    for (const TrailingWrite& c : kTrailingWrites) {
        Builder t;
        auto b = t.h.Graph(2, {{0, 1}});
        auto [entry, save] = t.EntrySavedAndRun(b[0]);
        SCInst* trailing = SCInst::Create(t.h.compiler(), kAndNot);
        for (uint32_t d = 0; d < c.dsts.size(); ++d)
            trailing->SetDst(d, c.dsts[d], c.dsts[d] == OPERAND_EXEC ? 0 : 10 + 2 * d, 8);
        if (c.rewritten) trailing->SetDst(0, OPERAND_SCALAR_REG, 20, 8);
        trailing->SetSrcOperand(0, save->GetDst(0));
        trailing->SetSrcOperand(1, entry->GetDst(0));
        t.h.Add(b[0], trailing);
        t.Exec(b[1], kMove, {save->GetDst(0)});
        t.Vector(b[1]);
        const std::string out = t.Run(1);
        EXPECT_EQ(trailing->IsLinked(), !c.goes) << c.name << "\n" << out;
    }
}

// Functions closing a block, in list order, and whether what a subroutine's
// close keeps is kept: the first function listed decides.
struct Closings {
    const char* name;
    std::vector<bool> closings; // each function's main marker, in list order
    bool kept;
};
const Closings kClosings[] = {
    {"no function closes it", {}, false},
    {"the main function closes it", {true}, false},
    {"a subroutine closes it", {false}, true},
    {"the main function, then a subroutine", {true, false}, false},
    {"a subroutine, then the main function", {false, true}, true},
};

// B0 ends writing EXEC, which B1 overwrites first, B0 closed by the given
// functions: the trailing write, and B0.
SCInst* TrailingWriteBeforeAnOverwrite(Builder& t, const std::vector<bool>& closings, SCBlock*& closed) {
    auto b = t.h.Graph(2, {{0, 1}});
    auto [entry, save] = t.EntrySavedAndRun(b[0]);
    SCInst* trailing = t.Exec(b[0], kAndNot, {save->GetDst(0), entry->GetDst(0)});
    t.Exec(b[1], kMove, {save->GetDst(0)});
    t.Vector(b[1]);
    t.CloseBy(b[0], closings);
    closed = b[0];
    return trailing;
}

// A subroutine's closing block keeps its trailing EXEC write (its caller
// reads EXEC after it); the main function's closing block loses it like any
// other. Where two functions close the same block, the first listed decides.
TEST(SCCleanCFExec, TrailingExecWritesStayWhereASubroutineCloses) {
    for (const Closings& c : kClosings) {
        Builder t;
        SCBlock* closed = nullptr;
        SCInst* trailing = TrailingWriteBeforeAnOverwrite(t, c.closings, closed);
        const std::string out = t.Run(1);
        EXPECT_EQ(trailing->IsLinked(), c.kept) << c.name << "\n" << out;
    }
}

// A debug build stops where the run's table of subroutine exits and the
// search of the function list disagree on a block its turn asks about:
// the table holding an exit the search does not find, or missing one.
TEST(SCCleanCFExec, ASubroutineExitTableUnlikeTheSearchStopsDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the check of the exit table is compiled into debug builds only";
#else
    for (const Closings& c : kClosings) {
        Builder t;
        SCBlock* closed = nullptr;
        TrailingWriteBeforeAnOverwrite(t, c.closings, closed);
        const uint32_t turned = closed->id;
        EXPECT_DEATH(
            {
                SCCleanCFExec::testTurnedExitId = turned;
                t.Run(1);
            },
            "a subroutine exit the run's table does not hold")
            << c.name;
    }
#endif
}

// A jump over an empty block to the block after it goes after allocation,
// unless the empty block closes a subroutine: its return runs there, so the
// jump does not only reach the next instruction.
TEST(SCCleanCFExec, AJumpOverAnEmptySubroutineCloseStays) {
    for (const Closings& c : kClosings) {
        Builder t;
        auto b = t.h.Graph(3, {{0, 2}, {1, 2}});
        t.Vector(b[0]);
        SCInst* jump = SCInst::Create(t.h.compiler(), 364);
        jump->SetSrcBlock(0, b[2]);
        t.h.Add(b[0], jump);
        t.Vector(b[2]);
        t.CloseBy(b[1], c.closings);
        const std::string out = t.Run(1);
        EXPECT_EQ(jump->IsLinked(), c.kept) << c.name << "\n" << out;
    }
}

// A trailing EXEC write before a block that overwrites EXEC first (past its
// phis) goes; on virtual registers a join that overwrites it keeps it, since
// another way in may read it, and after allocation the join lets it go.
TEST(SCCleanCFExec, TrailingExecWritesBeforeAnOverwritingJoinGoOnlyAfterAllocation) {
    struct Case {
        const char* name;
        uint32_t run;
        bool join;
        bool phi;
        bool kept;
    };
    const Case cases[] = {
        {"one way in", 0, false, false, false},
        {"one way in past a phi", 0, false, true, false},
        {"a join", 0, true, false, true},
        {"a join past a phi", 0, true, true, true},
        {"a join after allocation", 1, true, false, false},
    };
    for (const Case& c : cases) {
        Builder t;
        auto b = c.join ? t.h.Graph(3, {{0, 1}, {0, 2}, {1, 2}}) : t.h.Graph(3, {{0, 1}, {1, 2}});
        SCInst* entry = t.EntryExec(b[0]);
        SCInst* save = t.Mask(b[0], kMove, {entry->GetDst(0)});
        // The join's second way in, as a branch that wave control flow's
        // layout edges see.
        if (c.join) t.SkipTo(b[0], b[2], entry);
        t.Vector(b[1]);
        SCInst* trailing = t.Exec(b[1], kAndNot, {save->GetDst(0), entry->GetDst(0)});
        if (c.phi) t.h.Add(b[2], t.h.Def(kPhi, OPERAND_VECTOR_TEMP))->SetSrcImmed(0, 0);
        t.Exec(b[2], kMove, {save->GetDst(0)});
        t.Vector(b[2]);
        // Wave control flow leaves the layout edges built for the first run.
        SCWaveCFGen::RebuildAltEdges(t.h.cfg());
        const std::string out = t.Run(c.run);
        EXPECT_EQ(trailing->IsLinked(), c.kept) << c.name << "\n" << out;
    }
}

// A join's own trailing EXEC write, before a block with one way in that
// overwrites EXEC first: on virtual registers another way into the join may
// still need it, so it stays; after allocation it goes.
TEST(SCCleanCFExec, AJoinsTrailingExecWriteGoesOnlyAfterAllocation) {
    for (const uint32_t run : {0u, 1u}) {
        Builder t;
        auto b = t.h.Graph(4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}});
        SCInst* entry = t.EntryExec(b[0]);
        SCInst* save = t.Mask(b[0], kMove, {entry->GetDst(0)});
        t.SkipTo(b[0], b[2], entry);
        t.Vector(b[1]);
        t.Vector(b[2]);
        SCInst* trailing = t.Exec(b[2], kAndNot, {save->GetDst(0), entry->GetDst(0)});
        t.Exec(b[3], kMove, {save->GetDst(0)});
        t.Vector(b[3]);
        SCWaveCFGen::RebuildAltEdges(t.h.cfg());
        const std::string out = t.Run(run);
        EXPECT_EQ(trailing->IsLinked(), run == 0) << run << "\n" << out;
    }
}

// Before a branch on zero EXEC, after allocation: a copy of EXEC into the
// register EXEC was just restored from goes, and a save-and-narrow into it
// becomes one AND of the condition with that register; also across the
// end of a sole predecessor entered only from there. A vector instruction,
// a read of EXEC or a write of the register between keeps both.
TEST(SCCleanCFExec, CopiesOfARestoredExecGoBeforeASkipBranch) {
    enum Between { kNothing, kVector, kExecRead, kRegisterWritten };
    struct Case {
        const char* what;
        bool saveAndNarrow;
        bool acrossBlocks;
        Between between;
        const char* tail; // the last block's code
    };
    const Case cases[] = {
        {"copy", false, false, kNothing, "  exec = op448 s4\n  k0:0 = op374 B3, exec\n"},
        {"copy after the predecessor", false, true, kNothing, "  k0:0 = op374 B3, exec\n"},
        {"save and narrow", true, false, kNothing, "  exec = op339 s6, s4\n  k0:0 = op374 B3, exec\n"},
        {"save and narrow after the predecessor", true, true, kNothing,
         "  exec = op339 s6, s4\n  k0:0 = op374 B3, exec\n"},
        {"copy, a vector instruction between", false, false, kVector,
         "  exec = op448 s4\n  t0 = op824 #0x1\n  s4 = op448 exec\n  k0:0 = op374 B3, exec\n"},
        {"copy, EXEC read between", false, false, kExecRead,
         "  exec = op448 s4\n  s8 = op448 exec\n  s4 = op448 exec\n  k0:0 = op374 B3, exec\n"},
        {"save and narrow, the register written between", true, false, kRegisterWritten,
         "  exec = op448 s4\n  s4 = op448 #0x0\n  s4, exec = op340 s6, exec\n  k0:0 = op374 B3, exec\n"},
    };
    for (const Case& c : cases) {
        Builder t;
        auto b = t.h.Graph(4, {{0, 1}, {1, 2}, {1, 3}, {2, 3}});
        t.Exec(c.acrossBlocks ? b[0] : b[1], kMove, {Reg(t.h, OPERAND_SCALAR_REG, 4, 8)});
        SCBlock* at = b[1];
        switch (c.between) {
        case kNothing: break;
        case kVector: t.Vector(at); break;
        case kExecRead: {
            SCInst* read = t.h.Add(at, SCInst::Create(t.h.compiler(), kMove));
            read->SetDstOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 8, 8));
            read->SetSrcOperand(0, Reg(t.h, OPERAND_EXEC, 0, 8));
            break;
        }
        case kRegisterWritten: {
            SCInst* write = t.h.Add(at, SCInst::Create(t.h.compiler(), kMove));
            write->SetDstOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 4, 8));
            write->SetSrcImmed64(0, 0);
            break;
        }
        }
        SCInst* copy = t.h.Add(b[1], SCInst::Create(t.h.compiler(), c.saveAndNarrow ? 340 : kMove));
        copy->SetDstOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 4, 8));
        if (c.saveAndNarrow) {
            copy->SetDst(1, OPERAND_EXEC, 0, 8);
            copy->SetSrcOperand(0, Reg(t.h, OPERAND_SCALAR_REG, 6, 8));
            copy->SetSrcOperand(1, Reg(t.h, OPERAND_EXEC, 0, 8));
        } else {
            copy->SetSrcOperand(0, Reg(t.h, OPERAND_EXEC, 0, 8));
        }
        SCInst* skip = SCInst::Create(t.h.compiler(), kExecZero);
        skip->SetDst(0, OPERAND_NONE, 0, 4);
        skip->SetSrcBlock(0, b[3]);
        skip->SetSrcOperand(1, Reg(t.h, OPERAND_EXEC, 0, 8));
        t.h.Add(b[1], skip);
        t.Vector(b[2]);
        t.Vector(b[3]);
        const std::string out = t.Run(1);
        const std::string last = out.substr(out.find("B1:\n") + 4);
        EXPECT_EQ(last.substr(0, last.find("B2:")), c.tail) << c.what << "\n" << out;
    }
}

} // namespace

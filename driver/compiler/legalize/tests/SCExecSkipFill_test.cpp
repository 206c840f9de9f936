#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "legalize/SCCleanCFExec.h"
#include "legalize/SCExecSkipFill.h"
#include "SCCFG.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kExecZero = 374, kAndNot = 335, kVectorMove = 824, kScalarMove = 447, kCompareExec = 589;

// An EXEC write at the end of `block`.
SCInst* AddExecWrite(IRTestHarness& h, SCBlock* block, bool vectorWrite) {
    SCInst* write = h.Add(block, SCInst::Create(h.compiler(), vectorWrite ? kCompareExec : kAndNot));
    write->SetDst(0, OPERAND_EXEC, 0, 8);
    write->SetSrcImmed(0, 1);
    write->SetSrcImmed(1, 2);
    return write;
}

// Ends `block` with the branch to `target` taken when `write` left EXEC zero.
void AddSkipBranch(IRTestHarness& h, SCBlock* block, SCBlock* target, SCInst* write) {
    SCInst* branch = h.Add(block, SCInst::Create(h.compiler(), kExecZero));
    branch->SetDst(0, OPERAND_NONE, 0, 4);
    branch->SetSrcBlock(0, target);
    branch->SetSrcOperand(1, write->GetDst(0));
}

// Ends the block with an EXEC write and the branch taken when it is zero.
void EndWithSkip(IRTestHarness& h, SCBlock* block, SCBlock* target, bool vectorWrite) {
    AddSkipBranch(h, block, target, AddExecWrite(h, block, vectorWrite));
}

// b0 ends with an EXEC write and the branch over b1 to b2; b1 falls
// through to b2. Layout edges as the wave lowering leaves them.
struct Gap {
    explicit Gap(bool vectorWrite, int fallThroughMoves) {
        b = h.Graph(3, {{0, 1}, {0, 2}, {1, 2}});
        for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {0, 2}}) SCBlock::AddAltSuccessor(b[from], b[to]);
        EndWithSkip(h, b[0], b[2], vectorWrite);
        for (int i = 0; i < fallThroughMoves; ++i) h.Add(b[1], h.Def(kVectorMove))->SetSrcImmed(0, i);
    }
    // The instructions standing between the EXEC write and the branch.
    int Moved() {
        int n = 0;
        for (SCInst* i = b[0]->FirstInst()->NextInBlock(); i != nullptr && i->opcode != kExecZero; i = i->NextInBlock())
            ++n;
        return n;
    }
    bool BranchKept() const { return b[0]->LastInst()->opcode == kExecZero; }
    IRTestHarness h;
    std::vector<SCBlock*> b;
};

// `gaps` gaps one after another: block 2g jumps over 2g + 1 to 2g + 2, and
// the last block holds a scalar instruction. Layout edges as the wave
// lowering leaves them; the gaps' writes, branches and code are the test's.
std::vector<SCBlock*> GapsInARow(IRTestHarness& h, int gaps) {
    std::vector<std::pair<int, int>> edges;
    for (int g = 0; g < gaps; ++g)
        for (auto edge : {std::pair{2 * g, 2 * g + 1}, {2 * g + 1, 2 * g + 2}, {2 * g, 2 * g + 2}})
            edges.push_back(edge);
    auto b = h.Graph(2 * gaps + 1, edges);
    for (auto [from, to] : edges) SCBlock::AddAltSuccessor(b[from], b[to]);
    h.Add(b[2 * gaps], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 0);
    return b;
}

// Up to five vector instructions after a vector EXEC write, one after a
// scalar one; they keep their order and the rest stays. A branch left
// jumping over nothing goes.
TEST(SCExecSkipFill, TheFirstVectorInstructionsMoveInFrontOfTheBranch) {
    struct Case {
        bool vectorWrite;
        int available, moved;
    };
    for (const Case& c : {Case{true, 7, 5}, Case{true, 3, 3}, Case{false, 7, 1}}) {
        Gap g(c.vectorWrite, c.available);
        EXPECT_TRUE(HoistAboveExecSkipBranch(g.h.compiler()));
        EXPECT_EQ(g.Moved(), c.moved) << c.vectorWrite << " " << c.available;
        int expect = 0;
        EXPECT_EQ(g.BranchKept(), c.available > c.moved) << c.vectorWrite << " " << c.available;
        for (SCInst* i = g.b[0]->FirstInst()->NextInBlock(); i != nullptr && i->opcode != kExecZero;
             i = i->NextInBlock()) {
            EXPECT_EQ(i->GetSrcOperand(0)->payload, static_cast<uint64_t>(expect++));
            EXPECT_EQ(i->block, g.b[0]);
        }
        uint32_t left = 0;
        for (SCInst* i = g.b[1]->FirstInst(); i != nullptr; i = i->NextInBlock()) ++left;
        EXPECT_EQ(left, static_cast<uint32_t>(c.available - c.moved));
    }
}

// The fill asks of the code skipped first and of the write before the
// branch only where that code begins with a vector instruction: code moves
// only where both hold, with the write of either kind.
TEST(SCExecSkipFill, CodeMovesOnlyAfterAnExecWriteAndFromAVectorStart) {
    struct Case {
        bool vectorWrite, writesExec, scalarFirst, moves;
    };
    for (const Case& c :
         {Case{true, true, false, true}, Case{false, true, false, true}, Case{true, false, false, false},
          Case{false, false, false, false}, Case{true, true, true, false}, Case{false, true, true, false}}) {
        Gap g(c.vectorWrite, 0);
        if (c.scalarFirst) g.h.Add(g.b[1], g.h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 9);
        g.h.Add(g.b[1], g.h.Def(kVectorMove))->SetSrcImmed(0, 0);
        if (!c.writesExec) g.b[0]->FirstInst()->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
        EXPECT_EQ(HoistAboveExecSkipBranch(g.h.compiler()), c.moves)
            << c.vectorWrite << " " << c.writesExec << " " << c.scalarFirst;
        EXPECT_EQ(g.Moved(), c.moves ? 1 : 0) << c.vectorWrite << " " << c.writesExec << " " << c.scalarFirst;
        EXPECT_EQ(g.BranchKept(), !c.moves) << c.vectorWrite << " " << c.writesExec << " " << c.scalarFirst;
    }
}

// The fill asks the write's mark whether it writes EXEC: whichever way the
// write came to hold EXEC, or lost it, after it was linked, code moves
// exactly where one of its destinations is EXEC.
TEST(SCExecSkipFill, CodeMovesExactlyWhereTheWriteStillWritesExec) {
    struct Case {
        const char* name;
        void (*edit)(IRTestHarness& h, SCInst* write);
        bool moves;
    };
    const Case cases[] = {
        {"EXEC second of the write's destinations",
         [](IRTestHarness&, SCInst* w) {
             w->SetDst(0, OPERAND_VCC, 0, 8);
             w->SetDst(1, OPERAND_EXEC, 0, 8);
         },
         true},
        {"EXEC first, VCC second", [](IRTestHarness&, SCInst* w) { w->SetDst(1, OPERAND_VCC, 0, 8); }, true},
        {"EXEC set over, in the array",
         [](IRTestHarness&, SCInst* w) {
             w->SetDst(1, OPERAND_VCC, 0, 8);
             w->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
         },
         false},
        {"the EXEC operand taken by another instruction",
         [](IRTestHarness& h, SCInst* w) { SCInst::Create(h.compiler(), kScalarMove)->SetDstOperand(0, w->GetDst(0)); },
         false},
        {"the EXEC operand taken from the array",
         [](IRTestHarness& h, SCInst* w) {
             w->SetDst(1, OPERAND_VCC, 0, 8);
             SCInst::Create(h.compiler(), kScalarMove)->SetDstOperand(0, w->GetDst(0));
         },
         false},
        {"another's EXEC operand put in",
         [](IRTestHarness& h, SCInst* w) {
             w->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
             SCInst* other = SCInst::Create(h.compiler(), kScalarMove);
             other->SetDst(0, OPERAND_EXEC, 0, 8);
             w->SetDstOperand(1, other->GetDst(0));
         },
         true},
    };
    for (const Case& c : cases) {
        for (bool vectorWrite : {true, false}) {
            Gap g(vectorWrite, 0);
            g.h.Add(g.b[1], g.h.Def(kVectorMove))->SetSrcImmed(0, 0);
            c.edit(g.h, g.b[0]->FirstInst());
            EXPECT_EQ(g.h.cfg().Verify(), "") << c.name;
            EXPECT_EQ(HoistAboveExecSkipBranch(g.h.compiler()), c.moves) << c.name << " " << vectorWrite;
            EXPECT_EQ(g.Moved(), c.moves ? 1 : 0) << c.name << " " << vectorWrite;
        }
    }
}

// Nothing moves when the code may run other than after the branch alone
// (a second way in), or when moving would change what is read after the
// skip: a scalar instruction, a VCC write that is read.
TEST(SCExecSkipFill, NothingMovesWhereTheMoveWouldShowOnAnotherPath) {
    {
        Gap g(true, 0);
        g.h.Add(g.b[1], g.h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 1);
        EXPECT_FALSE(HoistAboveExecSkipBranch(g.h.compiler()));
    }
    for (bool read : {false, true}) {
        Gap g(true, 0);
        SCInst* compare = g.h.Add(g.b[1], g.h.Def(601, OPERAND_VCC, 8));
        compare->SetSrcImmed(0, 0);
        compare->SetSrcImmed(1, 0);
        SCInst* reader = g.h.Add(g.b[2], g.h.Def(609));
        reader->SetSrcImmed(0, 0);
        reader->SetSrcImmed(1, 1);
        if (read) {
            reader->SetSrcOperand(2, compare->GetDst(0));
        } else {
            // The skip target writes VCC before anything reads it.
            SCInst* other = SCInst::Create(g.h.compiler(), 601);
            other->SetDst(0, OPERAND_VCC, 0, 8);
            other->SetSrcImmed(0, 0);
            other->SetSrcImmed(1, 0);
            SCBlock::InsertBefore(g.b[2], reader, other);
            reader->SetSrcOperand(2, other->GetDst(0));
        }
        EXPECT_EQ(HoistAboveExecSkipBranch(g.h.compiler()), !read) << read;
    }
    {
        // A VCC the skip target reads without writing it first: the compare
        // would write it even with no lane left.
        Gap g(true, 0);
        SCInst* compare = g.h.Add(g.b[1], g.h.Def(601, OPERAND_VCC, 8));
        compare->SetSrcImmed(0, 0);
        compare->SetSrcImmed(1, 0);
        SCInst* vcc = SCInst::Create(g.h.compiler(), 320);
        vcc->SetDst(0, OPERAND_VCC, 0, 8);
        SCInst* reader = g.h.Add(g.b[2], g.h.Def(609));
        reader->SetSrcImmed(0, 0);
        reader->SetSrcImmed(1, 1);
        reader->SetSrcOperand(2, vcc->GetDst(0));
        EXPECT_FALSE(HoistAboveExecSkipBranch(g.h.compiler()));
    }
    {
        // A second way into the fall-through block.
        Gap g(true, 2);
        SCBlock::AddSuccessor(g.b[2], g.b[1]);
        EXPECT_FALSE(HoistAboveExecSkipBranch(g.h.compiler()));
    }
    for (bool vectorWrite : {false, true}) {
        // The code skipped is an empty block the walk cannot look through
        // (it leads nowhere): there is no first instruction to ask of.
        IRTestHarness h;
        auto b = h.Graph(3, {{0, 1}, {0, 2}});
        for (auto [from, to] : {std::pair{0, 1}, {0, 2}}) SCBlock::AddAltSuccessor(b[from], b[to]);
        EndWithSkip(h, b[0], b[2], vectorWrite);
        h.Add(b[2], h.Def(kVectorMove))->SetSrcImmed(0, 0);
        EXPECT_FALSE(HoistAboveExecSkipBranch(h.compiler())) << vectorWrite;
        EXPECT_EQ(b[0]->LastInst()->opcode, kExecZero) << vectorWrite;
    }
}

// Whether a VCC value is read is asked of the whole program, as it stands
// when the question comes: a read far away keeps the write where it is, a
// read moved by an earlier fill still counts, and a read in a branch that
// went before is no read. Two gaps, b0 over b1 and b2 over b3; the later one
// is filled first, and b1 starts with the compare asked about. Every skip
// target writes VCC before it reads it.
TEST(SCExecSkipFill, AVccWriteMovesOnlyWhenNothingLeftInTheProgramReadsIt) {
    enum class Read { Nowhere, AfterBoth, InCodeMovedFirst, InBranchRemovedFirst };
    struct Case {
        Read read;
        bool moves;
    };
    for (const Case& c : {Case{Read::Nowhere, true}, Case{Read::AfterBoth, false}, Case{Read::InCodeMovedFirst, false},
                          Case{Read::InBranchRemovedFirst, true}}) {
        IRTestHarness h;
        auto b = h.Graph(5, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}});
        for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {0, 2}, {2, 4}})
            SCBlock::AddAltSuccessor(b[from], b[to]);
        auto compare = [&](SCBlock* block) {
            SCInst* inst = h.Add(block, h.Def(601, OPERAND_VCC, 8));
            inst->SetSrcImmed(0, 0);
            inst->SetSrcImmed(1, 0);
            return inst->GetDst(0);
        };
        auto reader = [&](SCBlock* block, SCOperand* vcc) {
            SCInst* inst = h.Add(block, h.Def(609));
            inst->SetSrcImmed(0, 0);
            inst->SetSrcImmed(1, 1);
            inst->SetSrcOperand(2, vcc);
        };
        EndWithSkip(h, b[0], b[2], true);
        SCOperand* asked = compare(b[1]);
        SCOperand* own = compare(b[2]);
        EndWithSkip(h, b[2], b[4], true);
        // The later gap asks about its own compare before its branch goes.
        compare(b[3]);
        reader(b[3], c.read == Read::InCodeMovedFirst ? asked : own);
        compare(b[4]);
        if (c.read == Read::AfterBoth) reader(b[4], asked);
        if (c.read == Read::InBranchRemovedFirst) b[2]->LastInst()->SetSrcOperand(2, asked);
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        EXPECT_EQ(asked->Definer()->block == b[0], c.moves) << static_cast<int>(c.read);
        EXPECT_EQ(b[3]->FirstInst(), nullptr) << static_cast<int>(c.read);
    }
}

// An empty block with one edge in and out between the branch and the code
// is looked through.
TEST(SCExecSkipFill, AnEmptyBlockOnTheWayIsLookedThrough) {
    IRTestHarness h;
    auto b = h.Graph(4, {{0, 1}, {1, 2}, {0, 3}, {2, 3}});
    for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {0, 3}}) SCBlock::AddAltSuccessor(b[from], b[to]);
    EndWithSkip(h, b[0], b[3], true);
    h.Add(b[2], h.Def(kVectorMove))->SetSrcImmed(0, 0);
    EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
    EXPECT_EQ(b[2]->FirstInst(), nullptr);
}

// A skip branch alone in its block takes its EXEC write from the block
// leading there, and an empty block stands before the code; with blocks
// enough after them, the walk asks ahead of both while it is still short
// of them (the branch follows its block's head marker, the empty block's
// head links to its tail marker).
TEST(SCExecSkipFill, ABranchAloneInItsBlockIsFilledFromBehindAnEmptyBlock) {
    IRTestHarness h;
    auto b = h.Graph(6, {{0, 1}, {1, 2}, {1, 4}, {2, 3}, {3, 4}, {4, 5}});
    for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {1, 4}})
        SCBlock::AddAltSuccessor(b[from], b[to]);
    AddSkipBranch(h, b[1], b[4], AddExecWrite(h, b[0], true));
    SCInst* move = h.Add(b[3], h.Def(kVectorMove));
    move->SetSrcImmed(0, 7);
    h.Add(b[5], h.Def(kVectorMove))->SetSrcImmed(0, 8);
    EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
    EXPECT_EQ(b[1]->FirstInst(), move);
    EXPECT_EQ(b[3]->FirstInst(), nullptr);
}

// The exec clean-up lists the blocks ending in a skip branch, and the fill
// then asks only those: one the clean-up left so is filled, and a skip
// branch put in after the list was made is filled too (the list no longer
// holds every such block). Two gaps, b0 over b1 and b2 over b3.
TEST(SCExecSkipFill, TheBlocksTheCleanUpListedAndThoseEndedSoSinceAreFilled) {
    for (bool skipAddedAfterCleanUp : {false, true}) {
        IRTestHarness h;
        auto b = h.Graph(5, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}});
        EndWithSkip(h, b[0], b[2], true);
        for (int gap : {1, 3}) h.Add(b[gap], h.Def(kVectorMove))->SetSrcImmed(0, gap);
        if (!skipAddedAfterCleanUp) EndWithSkip(h, b[2], b[4], true);
        SCCleanCFExec(h.compiler(), 1).Run();
        ASSERT_NE(h.cfg().SkipBranchEnds(), nullptr);
        if (skipAddedAfterCleanUp) {
            EndWithSkip(h, b[2], b[4], true);
            SCBlock::AddAltSuccessor(b[2], b[4]);
            EXPECT_EQ(h.cfg().SkipBranchEnds(), nullptr);
        }
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        for (int gap : {1, 3}) EXPECT_EQ(b[gap]->FirstInst(), nullptr) << gap << " " << skipAddedAfterCleanUp;
    }
}

// The clean-up's list hands the fill each branch's target with the block,
// and the fill reads no label where it walks the list: a branch given
// another target after the list was made ends the list, and the fill then
// follows the branch as it stands. b0 skips over b1 to b2 (or, retargeted,
// to b3); b1's one move goes in front of the branch, which then jumps over
// nothing only if it still goes to b2 (b2 and b3 hold code).
TEST(SCExecSkipFill, ABranchRetargetedSinceTheListIsFilledAsItStands) {
    for (bool retargeted : {false, true}) {
        IRTestHarness h;
        auto b = h.Graph(4, {{0, 1}, {0, 2}, {1, 2}, {2, 3}});
        for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {0, 2}, {2, 3}}) SCBlock::AddAltSuccessor(b[from], b[to]);
        EndWithSkip(h, b[0], b[2], true);
        SCInst* move = h.Add(b[1], h.Def(kVectorMove));
        move->SetSrcImmed(0, 1);
        for (int after : {2, 3}) h.Add(b[after], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, after);
        SCCleanCFExec(h.compiler(), 1).Run();
        ASSERT_NE(h.cfg().SkipBranchEnds(), nullptr);
        if (retargeted) {
            b[0]->LastInst()->SetSrcBlock(0, b[3]);
            EXPECT_EQ(h.cfg().SkipBranchEnds(), nullptr);
        }
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        EXPECT_EQ(move->block, b[0]) << retargeted;
        SCInst* last = b[0]->LastInst();
        ASSERT_EQ(last->opcode == kExecZero, retargeted);
        if (retargeted) EXPECT_EQ(last->GetSrcOperand(0)->Block(), b[3]);
    }
}

// Each run of the clean-up lists the targets afresh, entry by entry with
// its blocks: where a later run lists fewer branches than the one before,
// the fill reads the later run's targets, not those the earlier one left
// in front. b0 skips over b1 to b2 and b2 over b3 to b4; the first run
// lists both, b2's branch then goes, and the second run lists b0's alone.
// b1's move goes in front of b0's branch, which then jumps over nothing
// (b2 holds its EXEC write, b4 code), so it goes; had the fill taken b4
// for b0's target, the branch would stay.
TEST(SCExecSkipFill, ALaterCleanUpListingFewerBranchesHandsOnlyItsOwnTargets) {
    IRTestHarness h;
    auto b = h.Graph(5, {{0, 1}, {0, 2}, {1, 2}, {2, 3}, {2, 4}, {3, 4}});
    for (auto [from, to] : {std::pair{0, 1}, {1, 2}, {0, 2}, {2, 3}, {3, 4}, {2, 4}})
        SCBlock::AddAltSuccessor(b[from], b[to]);
    EndWithSkip(h, b[0], b[2], true);
    EndWithSkip(h, b[2], b[4], true);
    for (int gap : {1, 3}) h.Add(b[gap], h.Def(kVectorMove))->SetSrcImmed(0, gap);
    h.Add(b[4], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 4);
    SCCleanCFExec(h.compiler(), 1).Run();
    ASSERT_NE(h.cfg().SkipBranchEnds(), nullptr);
    ASSERT_EQ(h.cfg().SkipBranchEnds()->Size(), 2u);
    b[2]->Unlink(b[2]->LastInst());
    b[2]->RemoveAltSuccessor(b[4]);
    SCCleanCFExec(h.compiler(), 1).Run();
    ASSERT_NE(h.cfg().SkipBranchEnds(), nullptr);
    ASSERT_EQ(h.cfg().SkipBranchEnds()->Size(), 1u);
    EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
    EXPECT_EQ(b[1]->FirstInst(), nullptr);
    EXPECT_NE(b[0]->LastInst()->opcode, kExecZero);
}

// A merge moves the skip branch of the block it takes out into the block
// before, with no branch edit: the clean-up's list then names the block
// gone (a walk of it would read a destroyed block) and not the one ending
// so now, and the fill walks the layout. b1 skips over b2 to b3 and is
// merged into b0.
TEST(SCExecSkipFill, ASkipBranchMovedByAMergeSinceTheListIsFilled) {
    IRTestHarness h;
    auto b = h.Graph(4, {{0, 1}, {1, 2}, {1, 3}, {2, 3}});
    EndWithSkip(h, b[1], b[3], true);
    h.Add(b[2], h.Def(kVectorMove))->SetSrcImmed(0, 2);
    auto* region = ir::InstArena(h.compiler()).New<SESERegion>(b[3], b[3]);
    for (SCBlock* block : {b[0], b[1]}) block->region = region;
    SCCleanCFExec(h.compiler(), 1).Run();
    // The layout edges of the block the merge takes out (and destroys) go
    // with it.
    while (b[1]->AltSuccessorCount() > 0) b[1]->RemoveAltSuccessor(b[1]->AltSuccessor(0));
    ASSERT_TRUE(h.cfg().MergeWithSuccessor(b[0], true));
    SCWaveCFGen::RebuildAltEdges(h.cfg());
    EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
    EXPECT_EQ(b[2]->FirstInst(), nullptr);
}

// Both walks ask ahead of their visits, through each skip branch, the
// instruction before it and the block after it, only once the walk has
// blocks enough ahead: a program of many gaps, in turn of each form (the
// code in the block after; the branch alone in its block; an empty block
// before the code), fills every gap as if it stood alone, whether the walk
// goes along the clean-up's list or down the layout. A gap is blocks p, s, m
// and the next gap's p, which joins them.
TEST(SCExecSkipFill, EveryGapOfALongProgramIsFilledAlongEitherWalk) {
    enum Form { kCodeAfter, kBranchAlone, kEmptyBefore };
    constexpr int kGaps = 21;
    for (bool listed : {true, false}) {
        IRTestHarness h;
        std::vector<std::pair<int, int>> edges;
        for (int g = 0; g < kGaps; ++g) {
            const int p = 3 * g, skipFrom = g % 3 == kBranchAlone ? p + 1 : p;
            for (auto edge : {std::pair{p, p + 1}, {p + 1, p + 2}, {p + 2, p + 3}, {skipFrom, p + 3}})
                edges.push_back(edge);
        }
        auto b = h.Graph(3 * kGaps + 1, edges);
        for (auto [from, to] : edges) SCBlock::AddAltSuccessor(b[from], b[to]);
        h.Add(b[3 * kGaps], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 0);
        std::vector<SCInst*> moves;
        for (int g = 0; g < kGaps; ++g) {
            SCBlock *p = b[3 * g], *s = b[3 * g + 1], *m = b[3 * g + 2], *join = b[3 * g + 3];
            if (g % 3 == kBranchAlone) {
                AddSkipBranch(h, s, join, AddExecWrite(h, p, true));
            } else {
                EndWithSkip(h, p, join, true);
            }
            // The code stands in s, with more in m that the branch still
            // jumps over, or in m.
            moves.push_back(h.Add(g % 3 == kCodeAfter ? s : m, h.Def(kVectorMove)));
            if (g % 3 == kCodeAfter) h.Add(m, h.Def(kVectorMove))->SetSrcImmed(0, g);
        }
        if (listed) SCCleanCFExec(h.compiler(), 1).Run();
        ASSERT_EQ(h.cfg().SkipBranchEnds() != nullptr, listed);
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        for (int g = 0; g < kGaps; ++g) {
            SCBlock* branchBlock = b[3 * g + (g % 3 == kBranchAlone ? 1 : 0)];
            EXPECT_EQ(moves[g]->block, branchBlock) << g << " " << listed;
            EXPECT_EQ(branchBlock->LastInst()->opcode == kExecZero, g % 3 == kCodeAfter) << g << " " << listed;
        }
    }
}

// The instructions that move after a vector write are asked for ahead one
// through another, while fills of the gaps visited before change the lists
// they stand in: a program of many gaps after vector writes, the code after
// each from none to more than can move, fills each gap as if it stood alone,
// in order, along either walk.
TEST(SCExecSkipFill, GapsOfEveryLengthAfterVectorWritesFillInOrderAlongEitherWalk) {
    constexpr int kGaps = 24, kLengths = 8, kLimit = 5;
    for (bool listed : {true, false}) {
        IRTestHarness h;
        auto b = GapsInARow(h, kGaps);
        std::vector<std::vector<SCInst*>> code(kGaps);
        for (int g = 0; g < kGaps; ++g) {
            EndWithSkip(h, b[2 * g], b[2 * g + 2], true);
            for (int n = 0; n < g % kLengths; ++n) code[g].push_back(h.Add(b[2 * g + 1], h.Def(kVectorMove)));
        }
        if (listed) SCCleanCFExec(h.compiler(), 1).Run();
        ASSERT_EQ(h.cfg().SkipBranchEnds() != nullptr, listed);
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        for (int g = 0; g < kGaps; ++g) {
            const int length = g % kLengths, moved = std::min(length, kLimit);
            SCBlock *from = b[2 * g], *after = b[2 * g + 1];
            SCInst* at = from->FirstInst()->NextInBlock();
            for (int n = 0; n < moved; ++n, at = at->NextInBlock()) {
                ASSERT_EQ(at, code[g][n]) << g << " " << n << " " << listed;
                EXPECT_EQ(at->block, from) << g << " " << n << " " << listed;
            }
            SCInst* left = after->FirstInst();
            for (int n = moved; n < length; ++n, left = left->NextInBlock())
                ASSERT_EQ(left, code[g][n]) << g << " " << n << " " << listed;
            EXPECT_EQ(left, nullptr) << g << " " << listed;
            // Only the branch may follow the moved code, and it goes once
            // nothing is left to jump over; an empty gap's is the clean-up's.
            if (length > 0) {
                EXPECT_EQ(at == nullptr, length <= kLimit) << g << " " << listed;
            }
            if (at != nullptr) {
                EXPECT_EQ(at->opcode, kExecZero) << g << " " << listed;
            }
            // The edges of the branches gone are mended after the walk,
            // more of them than it asks ahead for: the block keeps its
            // layout edge to the code alone, and the join its way in from it.
            if (length > 0) {
                SCBlock* join = b[2 * g + 2];
                EXPECT_EQ(from->AltSuccessorCount(), length <= kLimit ? 1u : 2u) << g << " " << listed;
                EXPECT_EQ(from->AltSuccessor(0), after) << g << " " << listed;
                EXPECT_EQ(join->AltPredecessorCount(), length <= kLimit ? 1u : 2u) << g << " " << listed;
                EXPECT_EQ(join->AltPredecessor(0), after) << g << " " << listed;
            }
        }
    }
}

// Along a program longer than the read-ahead, gaps after vector and scalar
// writes open on code of every kind the fill tells apart: none, a scalar
// instruction before vector ones, vector ones alone and vector ones before
// a scalar one. Each fills as if it stood alone, the read-ahead of the
// EXEC write and of a move's counts passing over those that move nothing,
// and the graph's counts by id stay those of the blocks every move edits.
TEST(SCExecSkipFill, GapsOpeningOnEveryKindOfCodeFillAsAloneAlongEitherWalk) {
    struct Opening {
        const char* name;
        int scalarBefore, vectors, scalarAfter;
    };
    constexpr Opening kOpenings[] = {{"no code", 0, 0, 0},
                                     {"a scalar instruction first", 1, 2, 0},
                                     {"vector code", 0, 3, 0},
                                     {"vector code before a scalar instruction", 0, 2, 1},
                                     {"more vector code than moves", 0, 7, 0}};
    constexpr int kOpeningCount = sizeof kOpenings / sizeof kOpenings[0], kGaps = 40;
    for (bool listed : {true, false}) {
        IRTestHarness h;
        auto b = GapsInARow(h, kGaps);
        std::vector<std::vector<SCInst*>> vectors(kGaps);
        for (int g = 0; g < kGaps; ++g) {
            const Opening& o = kOpenings[g % kOpeningCount];
            // The write's kind changes every other round of openings.
            EndWithSkip(h, b[2 * g], b[2 * g + 2], (g / kOpeningCount) % 2 == 0);
            for (int n = 0; n < o.scalarBefore; ++n)
                h.Add(b[2 * g + 1], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, g);
            for (int n = 0; n < o.vectors; ++n) vectors[g].push_back(h.Add(b[2 * g + 1], h.Def(kVectorMove)));
            for (int n = 0; n < o.scalarAfter; ++n)
                h.Add(b[2 * g + 1], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, g);
        }
        if (listed) SCCleanCFExec(h.compiler(), 1).Run();
        ASSERT_EQ(h.cfg().SkipBranchEnds() != nullptr, listed);
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        for (int g = 0; g < kGaps; ++g) {
            const Opening& o = kOpenings[g % kOpeningCount];
            const bool vectorWrite = (g / kOpeningCount) % 2 == 0;
            const int moved = o.scalarBefore > 0 ? 0 : std::min(o.vectors, vectorWrite ? 5 : 1);
            for (int n = 0; n < o.vectors; ++n)
                EXPECT_EQ(vectors[g][n]->block, b[2 * g + (n < moved ? 0 : 1)]) << o.name << " " << g << " " << listed;
            // The branch goes once nothing is left to jump over.
            if (o.vectors > 0) {
                EXPECT_EQ(b[2 * g]->LastInst()->opcode == kExecZero, moved < o.vectors + o.scalarBefore + o.scalarAfter)
                    << o.name << " " << g << " " << listed;
            }
        }
        EXPECT_EQ(h.cfg().Verify(), "") << listed;
    }
}

// The code a gap jumps over may end in the next gap's EXEC write: the
// read-ahead of the first gap walks that code while the fill of the second
// is still to come (down the layout it comes first, and moves code in
// front of the branch after the write), and stops at the write. b0 skips
// over b1 and b2 to b3, b1 over b2; the blocks after are walked first so
// that the read-ahead of b0 starts in time.
TEST(SCExecSkipFill, AGapWhoseCodeEndsInTheNextGapIsFilledUpToItsWrite) {
    constexpr int kBlocks = 13, kLimit = 5, kNextGap = 2;
    for (int length : {0, 1, kLimit - 1, kLimit, kLimit + 1}) {
        IRTestHarness h;
        std::vector<std::pair<int, int>> edges = {{0, 1}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
        for (int n = 3; n + 1 < kBlocks; ++n) edges.push_back({n, n + 1});
        auto b = h.Graph(kBlocks, edges);
        for (auto [from, to] : edges) SCBlock::AddAltSuccessor(b[from], b[to]);
        h.Add(b[kBlocks - 1], h.Def(kScalarMove, OPERAND_SCALAR_TEMP))->SetSrcImmed(0, 0);
        EndWithSkip(h, b[0], b[3], true);
        std::vector<SCInst*> code, next;
        for (int n = 0; n < length; ++n) code.push_back(h.Add(b[1], h.Def(kVectorMove)));
        EndWithSkip(h, b[1], b[3], true);
        for (int n = 0; n < kNextGap; ++n) next.push_back(h.Add(b[2], h.Def(kVectorMove)));
        EXPECT_TRUE(HoistAboveExecSkipBranch(h.compiler()));
        SCInst* at = b[0]->FirstInst()->NextInBlock();
        for (int n = 0; n < std::min(length, kLimit); ++n, at = at->NextInBlock())
            ASSERT_EQ(at, code[n]) << n << " " << length;
        EXPECT_EQ(at->opcode, kExecZero) << length;
        SCInst* left = b[1]->FirstInst();
        for (int n = kLimit; n < length; ++n, left = left->NextInBlock()) ASSERT_EQ(left, code[n]) << length;
        EXPECT_EQ(left->opcode, kCompareExec) << length;
        left = left->NextInBlock();
        for (SCInst* moved : next) {
            ASSERT_EQ(left, moved) << length;
            left = left->NextInBlock();
        }
        EXPECT_EQ(left, nullptr) << length;
        EXPECT_EQ(b[2]->FirstInst(), nullptr) << length;
    }
}

} // namespace

// Whether the first vector instruction skipped moves follows its
// destinations, however many it has: every one a vector value, or a VCC
// nothing reads, and none at all (nothing is written that a lane left off
// could see); a scalar value, a lane mask or a null slot among them keeps it.
TEST(SCExecSkipFill, TheFirstSkippedInstructionMovesByEveryOneOfItsDestinations) {
    struct Case {
        const char* name;
        std::vector<uint32_t> kinds;
        bool moves;
    };
    const Case cases[] = {
        {"none", {}, true},
        {"one vector temporary", {OPERAND_VECTOR_TEMP}, true},
        {"a vector register and a vector temporary", {OPERAND_VECTOR_REG, OPERAND_VECTOR_TEMP}, true},
        {"an unread VCC", {OPERAND_VCC}, true},
        {"a vector temporary and an unread VCC", {OPERAND_VECTOR_TEMP, OPERAND_VCC}, true},
        {"a scalar temporary", {OPERAND_SCALAR_TEMP}, false},
        {"a vector temporary and a scalar register", {OPERAND_VECTOR_TEMP, OPERAND_SCALAR_REG}, false},
        {"a lane mask", {OPERAND_LANE_MASK_TEMP}, false},
        {"an unread VCC and a lane mask", {OPERAND_VCC, OPERAND_LANE_MASK_TEMP}, false},
        {"a vector temporary and a null slot", {OPERAND_VECTOR_TEMP, OPERAND_NONE}, false},
    };
    for (const Case& c : cases) {
        Gap g(true, 0);
        // The skip target writes VCC before anything reads it.
        SCInst* vcc = g.h.Add(g.b[2], g.h.Def(601, OPERAND_VCC, 8));
        vcc->SetSrcImmed(0, 0);
        vcc->SetSrcImmed(1, 0);
        SCInst* x = g.h.Add(g.b[1], SCInst::Create(g.h.compiler(), kVectorMove));
        x->SetSrcImmed(0, 0);
        for (uint32_t d = 0; d < c.kinds.size(); ++d) x->SetDst(d, c.kinds[d], static_cast<int32_t>(d), 4);
        // A slot left empty, as a destination taken by another instruction
        // leaves it.
        for (uint32_t d = 0; d < c.kinds.size(); ++d)
            if (c.kinds[d] == OPERAND_NONE) SCInst::Create(g.h.compiler(), kVectorMove)->SetDstOperand(0, x->GetDst(d));
        const bool moved = HoistAboveExecSkipBranch(g.h.compiler());
        EXPECT_EQ(moved, c.moves) << c.name;
        EXPECT_EQ(x->block, g.b[c.moves ? 0 : 1]) << c.name;
    }
}

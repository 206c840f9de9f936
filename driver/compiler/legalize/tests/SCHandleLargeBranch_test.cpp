#include "CFRegion.h"
#include "IRContext.h"
#include "IRTestHarness.h"
#include "SCOpcodes.h"
#include "legalize/SCHandleLargeBranch.h"
#include "legalize/SCLegalizer.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kNop = 457, kPlainMove = 824, kKill = 299, kBranch = 364, kFork = 375, kSccZero = 378;
constexpr uint32_t kOptionShortReach = 15, kOptionForkBackJump = 113;

struct Program {
    explicit Program(size_t blocks = 4) {
        std::vector<std::pair<int, int>> edges;
        for (size_t i = 0; i + 1 < blocks; ++i) edges.push_back({static_cast<int>(i), static_cast<int>(i + 1)});
        b = h.Graph(blocks, edges);
    }
    // Instructions worth `dwords` in the size estimate: two an instruction,
    // an odd one made up by a call with one source, which counts a dword a
    // source. The filler is a no-op, of a class that answers as a branch (the
    // size walk reads such a block one instruction at a time), or a move (a
    // block of moves alone it takes at its counts).
    void Fill(SCBlock* block, int32_t dwords) {
        for (; dwords >= 2; dwords -= 2) h.Add(block, SCInst::Create(h.compiler(), filler));
        if (dwords != 0) Call(block, 1);
    }
    // A call of `sources` sources, which counts a dword each.
    SCInst* Call(SCBlock* block, uint32_t sources) {
        SCInst* call = SCInst::Create(h.compiler(), SCOpCallBlock);
        for (uint32_t s = 0; s < sources; ++s) call->SetSrcImmed(s, 0);
        return h.Add(block, call);
    }
    SCInst* Branch(SCBlock* block, uint32_t opcode, SCBlock* target) {
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetSrcBlock(0, target);
        return h.Add(block, inst);
    }
    bool Run() { return SCHandleLargeBranch(h.compiler()).Run(); }
    bool Marked(const SCInst* branch) const {
        return branch->GetDstCount() > 0 && branch->GetDstKind(0) == OPERAND_SCALAR_TEMP &&
               branch->GetDst(0)->size == 8;
    }

    IRTestHarness h;
    std::vector<SCBlock*> b;
    uint32_t filler = kNop;
};

// B0 ends with a branch over B1 (`distance` dwords) to B2; B3 makes the
// program `size` dwords.
struct ReachCase {
    bool shortReach;
    int32_t distance;
    int32_t size;
    bool marked;
};

TEST(SCHandleLargeBranch, BranchesBeyondTheReachAreMarkedAtTheEdge) {
    const ReachCase cases[] = {
        {false, 8191, 9000, false}, {false, 8192, 9000, true},  {true, 4095, 4200, false}, {true, 4096, 4200, true},
        {false, 9000, 9100, true},  {false, 8191, 8191, false}, {true, 4095, 4096, false}, {true, 4093, 4095, false},
    };
    for (const ReachCase& c : cases)
        for (uint32_t filler : {kNop, kPlainMove}) {
            Program p;
            p.filler = filler;
            if (c.shortReach) p.h.compiler().SetOption(kOptionShortReach);
            SCInst* branch = p.Branch(p.b[0], kSccZero, p.b[2]);
            p.Fill(p.b[1], c.distance);
            p.Fill(p.b[3], c.size - c.distance - 2);
            EXPECT_EQ(p.Run(), c.marked) << c.distance << " of " << c.size << " filled with " << filler;
            EXPECT_EQ(p.Marked(branch), c.marked) << c.distance << " of " << c.size << " filled with " << filler;
            for (SCBlock* block : p.b) EXPECT_EQ(block->passData, nullptr);
        }
}

TEST(SCHandleLargeBranch, BackwardBranchesReachOneDwordFurther) {
    for (const auto& [back, marked] : std::vector<std::pair<int32_t, bool>>{{8192, false}, {8193, true}}) {
        Program p;
        p.Fill(p.b[0], back - 2);
        SCInst* branch = p.Branch(p.b[1], kBranch, p.b[0]);
        p.Fill(p.b[3], 100);
        EXPECT_EQ(p.Run(), marked) << back;
        EXPECT_EQ(p.Marked(branch), marked) << back;
    }
}

// The size walk reads the blocks' counts from the graph's copy by id and the
// ids from the layout it took before: edits made after a first run, with
// the layout kept (the block list unchanged), count in the second. B0
// branches over B1 (8,190 dwords, just in reach) to B2; B3 holds spare
// instructions to move.
TEST(SCHandleLargeBranch, EditsBetweenTwoRunsCountInTheSecond) {
    struct EditCase {
        const char* name;
        void (*edit)(Program&);
        bool marked;
    };
    const EditCase cases[] = {
        {"one appended to the block branched over", [](Program& p) { p.Fill(p.b[1], 2); }, true},
        {"one moved into it",
         [](Program& p) { SCBlock::MoveBefore(p.b[3], p.b[3]->FirstInst(), p.b[1], p.b[1]->LastInst()); }, true},
        {"one moved out of it and one appended",
         [](Program& p) {
             SCBlock::MoveBefore(p.b[1], p.b[1]->FirstInst(), p.b[3], p.b[3]->LastInst());
             p.Fill(p.b[1], 2);
         },
         false},
        {"one unlinked from it and two put in",
         [](Program& p) {
             p.b[1]->Unlink(p.b[1]->LastInst());
             p.b[1]->Prepend(SCInst::Create(p.h.compiler(), kPlainMove));
             SCBlock::InsertAfter(p.b[1], p.b[1]->FirstInst(), SCInst::Create(p.h.compiler(), kPlainMove));
         },
         true},
        {"one put before the branch", [](Program& p) { p.b[0]->Prepend(SCInst::Create(p.h.compiler(), kNop)); }, false},
        // A call counts a dword a source.
        {"a one-source call put in the block branched over", [](Program& p) { p.Call(p.b[1], 1); }, false},
        {"a two-source call put in it", [](Program& p) { p.Call(p.b[1], 2); }, true},
    };
    for (const EditCase& c : cases)
        for (uint32_t filler : {kNop, kPlainMove}) {
            Program p;
            p.filler = filler;
            SCInst* branch = p.Branch(p.b[0], kSccZero, p.b[2]);
            p.Fill(p.b[1], 8190);
            p.Fill(p.b[3], 800);
            EXPECT_FALSE(p.Run()) << c.name;
            ASSERT_FALSE(p.Marked(branch)) << c.name;
            c.edit(p);
            EXPECT_EQ(p.Run(), c.marked) << c.name << " among " << filler;
            EXPECT_EQ(p.Marked(branch), c.marked) << c.name << " among " << filler;
            EXPECT_EQ(p.h.cfg().Verify(), "") << c.name;
        }
}

// The size walk reads a branch's slots past the first only where a label
// went into one (the rest hold its condition): every way a label gets past
// the first slot, made between two runs, counts in the second. B1 ends in a
// branch to B2, whose slot 1 holds a condition; B0 lies 9,000 dwords behind.
TEST(SCHandleLargeBranch, ALabelPutPastTheFirstSlotBetweenRunsCounts) {
    struct SlotCase {
        const char* name;
        // Leaves a label naming B0 in one of the branch's slots past the first.
        SCInst* (*edit)(Program&, SCInst* branch, SCInst* far);
    };
    const SlotCase cases[] = {
        {"a label set in slot 1",
         [](Program& p, SCInst* branch, SCInst*) {
             branch->SetSrcBlock(1, p.b[0]);
             return branch;
         }},
        {"a label set in slot 2",
         [](Program& p, SCInst* branch, SCInst*) {
             branch->SetSrcBlock(2, p.b[0]);
             return branch;
         }},
        {"a label operand copied into slot 1",
         [](Program&, SCInst* branch, SCInst* far) {
             branch->SetSrcOperand(1, far->GetSrcOperand(0));
             return branch;
         }},
        {"a label operand put in place of the condition's register",
         [](Program&, SCInst* branch, SCInst* far) {
             branch->ReplaceSrcRegister(1, far->GetSrcOperand(0));
             return branch;
         }},
        {"a label slot copied from another branch",
         [](Program& p, SCInst* branch, SCInst* far) {
             branch->CopySrcFrom(1, 0, far, p.h.compiler());
             return branch;
         }},
        {"a label slot swapped with the condition",
         [](Program& p, SCInst* branch, SCInst*) {
             branch->SetSrcBlock(0, p.b[0]);
             SCLegalizer::SwapSources01(branch);
             return branch;
         }},
        {"a branch cloned after a label went into slot 1",
         [](Program& p, SCInst* branch, SCInst*) {
             branch->SetSrcBlock(1, p.b[0]);
             SCInst* clone = branch->CloneWithOperands(branch->OwnArena(), p.h.compiler());
             SCBlock* block = branch->block;
             block->Unlink(branch);
             return p.h.Add(block, clone);
         }},
    };
    for (const SlotCase& c : cases) {
        Program p(5);
        p.Fill(p.b[0], 9000);
        SCInst* condition = p.h.Add(p.b[1], p.h.Def(kPlainMove, OPERAND_SCALAR_TEMP));
        SCInst* branch = p.Branch(p.b[1], kSccZero, p.b[2]);
        branch->SetSrcOperand(1, condition->GetDst(0));
        SCInst* far = p.Branch(p.b[3], kBranch, p.b[0]);
        p.Fill(p.b[4], 100);
        EXPECT_TRUE(p.Run()) << c.name;
        EXPECT_FALSE(p.Marked(branch)) << c.name;
        SCInst* edited = c.edit(p, branch, far);
        EXPECT_EQ(p.h.cfg().Verify(), "") << c.name;
        EXPECT_TRUE(p.Run()) << c.name;
        EXPECT_TRUE(p.Marked(edited)) << c.name;
    }
}

// A label made in place of a branch's condition, past every setter, leaves
// the branch unmarked: the graph's check tells.
TEST(SCHandleLargeBranch, TheGraphCheckFindsALabelPastTheFirstSlotUnmarked) {
    Program p;
    SCInst* branch = p.Branch(p.b[0], kSccZero, p.b[2]);
    branch->SetSrcImmed(1, 0);
    EXPECT_EQ(p.h.cfg().Verify(), "");
    SCOperand* condition = branch->GetSrcOperand(1);
    condition->kind = OPERAND_BLOCK_LABEL;
    condition->payload = reinterpret_cast<uint64_t>(p.b[3]);
    EXPECT_NE(p.h.cfg().Verify().find("holds a label in slot 1 without the mark"), std::string::npos);
}

// What the size walk takes from beside the blocks, the graph's copy of their
// counts and last instructions and the id a label keeps, stops a debug build
// where it went stale, each field alone.
TEST(SCHandleLargeBranch, StaleCopiesBesideTheBlocksStopDebugBuilds) {
#ifdef NDEBUG
    GTEST_SKIP() << "the checks of the copies are compiled into debug builds only";
#else
    struct StaleCase {
        const char* name;
        void (*spoil)(Program&, SCInst* branch);
        const char* message;
    };
    const StaleCase cases[] = {
        {"an instruction count", [](Program& p, SCInst*) { ++p.h.cfg().linkedById.At(p.b[1]->id).insts; },
         "copy of block 1's counts is stale"},
        {"a control count", [](Program& p, SCInst*) { ++p.h.cfg().linkedById.At(p.b[0]->id).controls; },
         "copy of block 0's counts is stale"},
        {"a last instruction",
         [](Program& p, SCInst*) { p.h.cfg().linkedById.At(p.b[1]->id).last = p.b[1]->FirstInst(); },
         "copy of block 1's counts is stale"},
        {"a label's id", [](Program&, SCInst* branch) { branch->GetSrcOperand(0)->number = 3; },
         "names block 2 and keeps the id 3"},
        {"a label put in slot 1 past its setters",
         [](Program& p, SCInst* branch) {
             SCOperand* condition = branch->GetSrcOperand(1);
             condition->kind = OPERAND_BLOCK_LABEL;
             condition->number = static_cast<int32_t>(p.b[3]->id);
             condition->payload = reinterpret_cast<uint64_t>(p.b[3]);
         },
         "holds a label in slot 1 unmarked"},
    };
    for (const StaleCase& c : cases) {
        Program p;
        SCInst* branch = p.Branch(p.b[0], kSccZero, p.b[2]);
        branch->SetSrcImmed(1, 0);
        p.Fill(p.b[1], 100);
        EXPECT_FALSE(p.Run()) << c.name;
        c.spoil(p, branch);
        EXPECT_DEATH(p.Run(), c.message) << c.name;
    }
#endif
}

// A loop's back edge that keeps the live lanes becomes four instructions
// (the mask narrowed, the exit branch, EXEC, the branch): a branch over it
// counts them, so the estimate stays an upper bound.
TEST(SCHandleLargeBranch, ABackEdgeKeepingTheLiveLanesCountsFourWords) {
    for (const auto& [fill, marked] : std::vector<std::pair<int32_t, bool>>{{8187, false}, {8188, true}}) {
        Program p;
        SCInst* branch = p.Branch(p.b[0], kSccZero, p.b[2]);
        p.Fill(p.b[1], fill);
        SCInst* back = p.Branch(p.b[1], kBranch, p.b[1]);
        back->SetSrcImmed64(1, 0);
        back->SetSrcImmed64(2, 0);
        back->SetSrcBlock(3, p.b[2]);
        p.Fill(p.b[3], 100);
        EXPECT_EQ(p.Run(), marked) << fill;
        EXPECT_EQ(p.Marked(branch), marked) << fill;
    }
}

// Calls and wide back edges count other than two dwords, in a block's body
// (a call of three sources before a filler instruction) or at its end (a
// back edge keeping the live lanes, a call of one source): every block
// after one starts that much further on or nearer. B0 branches forward to
// B5 and B5 back to B0, over B1 (the call of three and one filler), B2 (the
// back edge, to B1 and B3), B3 (`fill` dwords) and B4 (the call of one):
// forward 5 + 4 + fill + 1 dwords, backward those and B0's and B5's two.
struct ShiftCase {
    int32_t fill;
    bool forwardMarked;
    bool backwardMarked;
};

void ExpectMarks(Program& p, const ShiftCase& c, const SCInst* forward, const SCInst* backward) {
    EXPECT_EQ(p.Run(), c.forwardMarked || c.backwardMarked) << c.fill << " filled with " << p.filler;
    EXPECT_EQ(p.Marked(forward), c.forwardMarked) << c.fill << " filled with " << p.filler;
    EXPECT_EQ(p.Marked(backward), c.backwardMarked) << c.fill << " filled with " << p.filler;
}

TEST(SCHandleLargeBranch, BlocksAfterCallsAndWideBackEdgesStartWhereTheirWordsEnd) {
    const ShiftCase cases[] = {{8178, false, false}, {8179, false, true}, {8181, false, true}, {8182, true, true}};
    for (const ShiftCase& c : cases)
        for (uint32_t filler : {kNop, kPlainMove}) {
            Program p(6);
            p.filler = filler;
            SCInst* forward = p.Branch(p.b[0], kSccZero, p.b[5]);
            p.Call(p.b[1], 3);
            p.Fill(p.b[1], 2);
            SCInst* back = p.Branch(p.b[2], kBranch, p.b[1]);
            back->SetSrcImmed64(1, 0);
            back->SetSrcImmed64(2, 0);
            back->SetSrcBlock(3, p.b[3]);
            p.Fill(p.b[3], c.fill);
            p.Fill(p.b[4], 1);
            SCInst* backward = p.Branch(p.b[5], kBranch, p.b[0]);
            ExpectMarks(p, c, forward, backward);
            EXPECT_FALSE(p.Marked(back)) << c.fill << " filled with " << filler;
        }
}

// The same over 700 blocks of one filler instruction each, which the walk
// takes some hundred blocks at a time: B0 branches forward to B699 and
// B699 back to B0, over a call of three sources in B300 and `fill` dwords
// more in B500: forward 2 * 698 + 3 + fill dwords, backward those and the
// two branches' four.
TEST(SCHandleLargeBranch, BranchesOverHundredsOfBlocksAreMarkedAtTheEdge) {
    const ShiftCase cases[] = {{6789, false, false}, {6790, false, true}, {6792, false, true}, {6793, true, true}};
    for (const ShiftCase& c : cases)
        for (uint32_t filler : {kNop, kPlainMove}) {
            Program p(700);
            p.filler = filler;
            SCInst* forward = p.Branch(p.b[0], kSccZero, p.b[699]);
            for (size_t i = 1; i < 699; ++i) p.Fill(p.b[i], 2);
            p.Call(p.b[300], 3);
            p.Fill(p.b[500], c.fill);
            ExpectMarks(p, c, forward, p.Branch(p.b[699], kBranch, p.b[0]));
        }
}

// A label on a block that itself counts other than two dwords an
// instruction starts where the blocks before it end: moved by what came
// before, not by its own call. B0 holds a call of three sources (one dword
// more) and branches forward to B3 over B1 (`before` dwords) and B2 (two);
// B3 holds a call of five sources (three more) and a filler; B5 branches
// back to B3 over B4 (`after` dwords): forward `before` + 2 dwords,
// backward `after` + 9.
struct OwnShiftCase {
    int32_t before;
    int32_t after;
    bool forwardMarked;
    bool backwardMarked;
};

TEST(SCHandleLargeBranch, ALabelOnABlockHoldingACallIsReachedAtItsStart) {
    const OwnShiftCase cases[] = {
        {8188, 0, false, false}, {8189, 0, false, false}, {8190, 0, true, false},
        {0, 8183, false, false}, {0, 8184, false, true},
    };
    for (const OwnShiftCase& c : cases)
        for (uint32_t filler : {kNop, kPlainMove}) {
            Program p(6);
            p.filler = filler;
            p.Call(p.b[0], 3);
            SCInst* forward = p.Branch(p.b[0], kSccZero, p.b[3]);
            p.Fill(p.b[1], c.before);
            p.Fill(p.b[2], 2);
            p.Call(p.b[3], 5);
            p.Fill(p.b[3], 2);
            p.Fill(p.b[4], c.after);
            SCInst* backward = p.Branch(p.b[5], kBranch, p.b[3]);
            const std::string what =
                std::to_string(c.before) + "/" + std::to_string(c.after) + " filled with " + std::to_string(filler);
            EXPECT_EQ(p.Run(), c.forwardMarked || c.backwardMarked) << what;
            EXPECT_EQ(p.Marked(forward), c.forwardMarked) << what;
            EXPECT_EQ(p.Marked(backward), c.backwardMarked) << what;
        }
}

// Under the back-jump workaround a fork is rewritten when its label lies at
// or before its own block, also where calls before it count more than two
// dwords and its label lies in the next window of blocks the size walk
// takes. B0 holds a call of nine sources (seven dwords more); every other
// block a filler, B`from` the fork to B`to`.
TEST(SCHandleLargeBranch, AForkAfterWideCallsJumpsBackOnlyToItsOwnBlockOrEarlier) {
    struct ForkCase {
        size_t from;
        size_t to;
        bool back;
    };
    const ForkCase cases[] = {
        {10, 11, false}, {255, 256, false}, {300, 600, false}, {256, 256, true}, {300, 255, true}, {1, 0, true},
    };
    for (const ForkCase& c : cases) {
        Program p(700);
        p.h.compiler().SetOption(kOptionForkBackJump);
        p.Call(p.b[0], 9);
        for (size_t i = 1; i < 700; ++i) p.Fill(p.b[i], 2);
        SCInst* fork = p.Branch(p.b[c.from], kFork, p.b[c.to]);
        fork->SetDst(0, OPERAND_LANE_MASK_TEMP, 3, 8);
        EXPECT_EQ(p.Run(), c.back) << c.from << " to " << c.to;
        EXPECT_EQ(p.Marked(fork), c.back) << c.from << " to " << c.to;
    }
}

// A branch naming two labels takes the long form once when either is far
// or both are: a second mark would move the pair to destination 1 and take
// another. B1 ends in the branch; B0 is far behind it, B2 near, B4 far ahead.
TEST(SCHandleLargeBranch, ABranchWithFarLabelsIsMarkedOnce) {
    const std::pair<int, int> labels[] = {{2, 4}, {4, 2}, {0, 4}};
    for (const auto& [first, second] : labels) {
        Program p(5);
        p.Fill(p.b[0], 9000);
        SCInst* fork = SCInst::Create(p.h.compiler(), kFork);
        fork->SetSrcBlock(0, p.b[first]);
        fork->SetSrcBlock(1, p.b[second]);
        p.h.Add(p.b[1], fork);
        p.Fill(p.b[3], 9000);
        EXPECT_TRUE(p.Run()) << first << second;
        EXPECT_TRUE(p.Marked(fork)) << first << second;
        EXPECT_EQ(fork->GetDstCount(), 1u) << first << second;
    }
}

// Three blocks hold no branch worth marking, whatever their size.
TEST(SCHandleLargeBranch, ThreeBlocksAreNeverChanged) {
    Program p(3);
    SCInst* branch = p.Branch(p.b[0], kBranch, p.b[2]);
    p.Fill(p.b[1], 20000);
    EXPECT_FALSE(p.Run());
    EXPECT_EQ(branch->GetDstCount(), 0u);
}

// What a marked branch already wrote stays as destination 1; the long
// conditional form clobbers VCC, which becomes destination 2.
TEST(SCHandleLargeBranch, AWriteOfTheBranchIsKeptBesideThePairAndVcc) {
    Program p;
    SCInst* branch = p.Branch(p.b[0], kSccZero, p.b[2]);
    branch->SetDst(0, OPERAND_SCALAR_TEMP, 7, 4);
    const SCOperand* kept = branch->GetDst(0);
    p.Fill(p.b[1], 9000);
    ASSERT_TRUE(p.Run());
    ASSERT_EQ(branch->GetDstCount(), 3u);
    EXPECT_TRUE(p.Marked(branch));
    EXPECT_NE(branch->GetDst(0)->number, 7);
    EXPECT_EQ(branch->GetDst(1), kept);
    EXPECT_EQ(branch->GetDst(1)->Definer(), branch);
    EXPECT_EQ(branch->GetDstKind(2), static_cast<uint32_t>(OPERAND_VCC));
    EXPECT_EQ(branch->GetDst(2)->size, 8);
}

// A jump-table branch goes long as soon as the program is large, however
// near its target; the kill pseudo gets its pair then too, whether it ends
// its block or stands before a jump or before a plain instruction (where
// the size walk has to read the block's instructions to find it).
TEST(SCHandleLargeBranch, JumpTableBranchesAndKillsTakeTheLongFormInALargeProgram) {
    for (uint32_t after : {0u, kBranch, kNop})
        for (int32_t size : {8191, 8192}) {
            Program p;
            auto* table =
                ir::PassArena(p.h.compiler()).New<JumpTableRegion>(&ir::PassArena(p.h.compiler()), p.b[1], p.b[2]);
            p.b[1]->region = table;
            SCInst* kill = p.h.Add(p.b[0], SCInst::Create(p.h.compiler(), kKill));
            if (after == kBranch) p.Branch(p.b[0], kBranch, p.b[1]);
            if (after == kNop) p.h.Add(p.b[0], SCInst::Create(p.h.compiler(), kNop));
            SCInst* branch = p.Branch(p.b[1], kBranch, p.b[2]);
            p.Fill(p.b[3], size - (after != 0 ? 6 : 4));
            const bool large = size > 8191;
            EXPECT_EQ(p.Run(), large) << after << " " << size;
            EXPECT_EQ(p.Marked(branch), large) << after << " " << size;
            EXPECT_EQ(kill->GetDstCount() > 1 && kill->GetDstKind(1) == OPERAND_SCALAR_TEMP, large)
                << after << " " << size;
        }
}

// With the back-jump workaround a fork that branches backwards gets its
// pair in any program, once: a second run leaves it as it is.
TEST(SCHandleLargeBranch, BackwardForkIsRewrittenOnceUnderTheWorkaround) {
    for (bool workaround : {false, true}) {
        Program p;
        if (workaround) p.h.compiler().SetOption(kOptionForkBackJump);
        p.Fill(p.b[0], 10);
        SCInst* fork = p.Branch(p.b[1], kFork, p.b[0]);
        fork->SetDst(0, OPERAND_LANE_MASK_TEMP, 3, 8);
        SCInst* forward = p.Branch(p.b[2], kFork, p.b[3]);
        EXPECT_EQ(p.Run(), workaround);
        EXPECT_EQ(p.Marked(fork), workaround);
        EXPECT_FALSE(p.Marked(forward));
        if (!workaround) continue;
        ASSERT_EQ(fork->GetDstCount(), 3u);
        EXPECT_EQ(fork->GetDstKind(1), static_cast<uint32_t>(OPERAND_LANE_MASK_TEMP));
        const int32_t pair = fork->GetDst(0)->number;
        // Large now: the fork is far as well, and still keeps its pair.
        p.Fill(p.b[1], 9000);
        p.Run();
        EXPECT_EQ(fork->GetDst(0)->number, pair);
        EXPECT_EQ(fork->GetDstCount(), 3u);
    }
}

// Under the workaround a fork that jumps back, to its own block as well,
// gets one pair in one run and keeps its mask beside it, also in a large
// program where the same fork is far from its label.
TEST(SCHandleLargeBranch, ABackwardForkGetsOnePairInOneRun) {
    // The fork's label, and the dwords laid out before the fork's block.
    const std::pair<int, int32_t> cases[] = {{1, 10}, {1, 9000}, {0, 9000}};
    for (const auto& [target, before] : cases) {
        Program p;
        p.h.compiler().SetOption(kOptionForkBackJump);
        p.Fill(p.b[0], before);
        SCInst* fork = p.Branch(p.b[1], kFork, p.b[target]);
        fork->SetDst(0, OPERAND_LANE_MASK_TEMP, 3, 8);
        EXPECT_TRUE(p.Run()) << target << " " << before;
        EXPECT_TRUE(p.Marked(fork)) << target << " " << before;
        ASSERT_EQ(fork->GetDstCount(), 3u) << target << " " << before;
        EXPECT_EQ(fork->GetDstKind(1), static_cast<uint32_t>(OPERAND_LANE_MASK_TEMP)) << target << " " << before;
    }
}

} // namespace

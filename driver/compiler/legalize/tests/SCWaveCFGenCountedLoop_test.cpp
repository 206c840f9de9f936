#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstInternal.h"
#include "SCWaveEvaluator.h"
#include "TestOperands.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCompareU32 = 607, kAdd = 545, kMove = 824, kPhi = 311;
constexpr uint32_t kIfZero = 283, kIfNonZero = 284;
constexpr uint32_t kGreaterEqual = 4, kLess = 5, kEqual = 1;

// A loop stepping `counter` up by one from 0 against the bound in vector
// register 0 (an entry value above the loop) and counting its iterations in
// `total`. The header holds the step's phis, the block before the test's
// if the compare; the if's header holds the branch alone; the steps stand
// in the if's join.
// 283 leaves where the compare fails (counter < bound), 284 where it
// holds (counter >= bound).
// With `arm`, the loop stands in the then-arm of an if on those lanes.
struct CountingLoop {
    CountingLoop(IRTestHarness& h, uint32_t branchOpcode, const uint64_t* arm = nullptr) {
        fn = h.Graph(2, {{0, 1}});
        bound = h.Add(fn[0], h.Def(kMove));
        bound->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0, 4));
        SCBlock* into = fn[0];
        if (arm != nullptr) {
            SCInst* mask = h.Add(fn[0], h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
            mask->SetSrcImmed64(0, *arm);
            h.cfg().BuildDominators();
            IfThenElse* outer = h.cfg().InsertIfThenElse(fn[0], nullptr);
            h.Add(outer->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, mask->GetDst(0));
            into = outer->header->Successor(0);
        }
        SCInst* at = h.Add(into, h.Def(kMove));
        at->SetSrcImmed(0, 7);
        h.cfg().BuildDominators();
        loop = h.cfg().InsertWhileLoop(into, at, false);
        brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
        counter = h.Def(kPhi);
        total = h.Def(kPhi);
        loop->header->Prepend(total);
        loop->header->Prepend(counter);
        test = static_cast<SCInstVectorOpc*>(
            h.Add(brk->header->Predecessor(0), h.Def(kCompareU32, OPERAND_LANE_MASK_TEMP, 8)));
        test->compareCondition = branchOpcode == kIfZero ? kLess : kGreaterEqual;
        test->SetSrcOperand(0, counter->GetDst(0));
        test->SetSrcOperand(1, bound->GetDst(0));
        branch = h.Add(brk->header, SCInst::Create(h.compiler(), branchOpcode));
        branch->SetSrcOperand(0, test->GetDst(0));
        step = h.Add(brk->closing, h.Def(kAdd));
        step->SetSrcOperand(0, counter->GetDst(0));
        step->SetSrcImmed(1, 1);
        SCInst* more = h.Add(brk->closing, h.Def(kAdd));
        more->SetSrcOperand(0, total->GetDst(0));
        more->SetSrcImmed(1, 1);
        counter->SetSrcImmed(0, 0);
        counter->SetSrcOperand(1, step->GetDst(0));
        total->SetSrcImmed(0, 0);
        total->SetSrcOperand(1, more->GetDst(0));
        out = h.Add(loop->closing, h.Def(kMove));
        out->SetSrcOperand(0, total->GetDst(0));
    }
    std::vector<SCBlock*> fn;
    WhileLoop* loop;
    IfWithBreak* brk;
    SCInst* bound;
    SCInst* counter;
    SCInst* total;
    SCInstVectorOpc* test;
    SCInst* branch;
    SCInst* step;
    SCInst* out;
};

// The test narrows EXEC itself: where it leaves on a failed compare (283)
// the compare right before it writes EXEC too; where it leaves on a held
// one (284) EXEC keeps the lanes whose bit is clear. The way out is a skip
// branch on EXEC, the back edge a plain jump, and the exit restores the
// EXEC saved before the loop: no loop mask, no break pseudo.
TEST(SCWaveCFGenCountedLoop, TheTestNarrowsExecAndTheBreakSkipsOnIt) {
    struct Case {
        uint32_t branch;
        const char* listing;
    };
    // Before the loop the save of EXEC; the header's phis; the block
    // before the test's if with the compare; the if's header; the arm
    // that leaves; the if's join with the steps and the jump to the latch.
    const std::string before = "B0:\n  exec = op320\n  t0 = op824 v0\n  m1 = op448 exec\n"
                               "B3:\n  t2 = op311 #0x0, t4\n  t3 = op311 #0x0, t5\n";
    const std::string after = "B8:\n  k0:0 = op374 B6, exec\n"
                              "B9:\n  t4 = op545 t2, #0x1\n  t5 = op545 t3, #0x1\n  k0:0 = op364 B5\n"
                              "B5:\n  k0:0 = op364 B3\n"
                              "B6:\n  exec = op448 m1\n  t6 = op824 t3\n"
                              "B2:\n  t1 = op824 #0x7\n"
                              "B1:\n  k0:0 = op404 #0x0\n";
    const Case cases[] = {
        {kIfZero, "B4:\n  m0, exec = op595 t2, t0\nB7:\n"},
        {kIfNonZero, "B4:\n  m0 = op607 t2, t0\nB7:\n  exec = op335 exec, m0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        CountingLoop g(h, c.branch);
        EXPECT_TRUE(SCWaveCFGen::IsCountedLoop(g.loop)) << c.branch;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << DumpIR(h.cfg());
        EXPECT_EQ(DumpIR(h.cfg()), before + c.listing + after) << c.branch;
    }
}

// Loops that are not counted keep their loop masks: the break pseudo and
// the mask on the back edge.
TEST(SCWaveCFGenCountedLoop, OtherLoopsKeepTheirMasks) {
    struct Case {
        const char* what;
        void (*change)(IRTestHarness&, CountingLoop&);
    };
    const Case cases[] = {
        // Equality: a lane that left on it may not stay out.
        {"an equality test", [](IRTestHarness&, CountingLoop& g) { g.test->compareCondition = kEqual; }},
        // The bound is made in the loop.
        {"a bound the loop makes",
         [](IRTestHarness& h, CountingLoop& g) {
             SCInst* bound = h.Def(kMove);
             bound->SetSrcOperand(0, g.bound->GetDst(0));
             SCBlock::InsertBefore(g.test->block, g.test, bound);
             g.test->SetSrcOperand(1, bound->GetDst(0));
         }},
        // The counter steps by a value the loop changes: the total.
        {"a step the loop changes",
         [](IRTestHarness&, CountingLoop& g) { g.step->SetSrcOperand(1, g.total->GetDst(0)); }},
        // The test's block holds more than its branch.
        {"a test block with work",
         [](IRTestHarness& h, CountingLoop& g) {
             SCInst* extra = h.Def(kMove);
             extra->SetSrcImmed(0, 3);
             g.brk->header->Prepend(extra);
         }},
        // The arm that leaves does work first.
        {"an arm that works before it leaves",
         [](IRTestHarness& h, CountingLoop& g) {
             SCInst* extra = h.Def(kMove);
             extra->SetSrcImmed(0, 3);
             g.brk->header->Successor(0)->Prepend(extra);
         }},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        CountingLoop g(h, kIfZero);
        c.change(h, g);
        EXPECT_FALSE(SCWaveCFGen::IsCountedLoop(g.loop)) << c.what;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        const std::string listing = DumpIR(h.cfg());
        EXPECT_NE(listing.find("op270"), std::string::npos) << c.what << "\n" << listing;
    }
}

// The steps a counter may take: adds from either side, subtractions only
// from the phi by their form.
TEST(SCWaveCFGenCountedLoop, InductionStepsByOpcodeAndSide) {
    struct Case {
        uint32_t opcode;
        bool phiFirst;
        bool step;
    };
    const Case cases[] = {{545, true, true},  {545, false, true},  {329, false, true}, {540, true, true},
                          {959, true, true},  {959, false, false}, {965, true, true},  {953, false, true},
                          {956, true, false}, {824, true, false}};
    for (const Case& c : cases) {
        IRTestHarness h;
        CountingLoop g(h, kIfZero);
        SCInst* add = h.Def(c.opcode);
        add->SetSrcOperand(c.phiFirst ? 0 : 1, g.counter->GetDst(0));
        add->SetSrcImmed(c.phiFirst ? 1 : 0, 1);
        h.Add(g.brk->closing, add);
        EXPECT_EQ(SCWaveCFGen::IsInductionStep(add, g.counter, c.phiFirst ? 1 : 0, c.phiFirst ? 0 : 1, g.loop), c.step)
            << c.opcode << " " << c.phiFirst;
        // The phi read on the side the invariant should be on.
        EXPECT_FALSE(SCWaveCFGen::IsInductionStep(add, g.counter, c.phiFirst ? 0 : 1, c.phiFirst ? 1 : 0, g.loop));
    }
}

// Counted loops on random waves, alone or inside a per-lane if: every lane
// runs its own bound's number of iterations, a lane outside the if none,
// whichever way the test leaves.
TEST(SCWaveCFGenCountedLoop, EveryLaneRunsItsOwnCount) {
    std::mt19937_64 random(47);
    for (int program = 0; program < 40; ++program) {
        const uint32_t opcode = program % 2 == 0 ? kIfZero : kIfNonZero;
        const bool underIf = program % 4 >= 2;
        const uint64_t lanes = random() | 1u;
        const uint64_t arm = random();
        IRTestHarness h;
        CountingLoop g(h, opcode, underIf ? &arm : nullptr);
        ASSERT_TRUE(SCWaveCFGen::IsCountedLoop(g.loop)) << program;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << program;
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.find("op270"), std::string::npos) << listing;
        SCWaveEvaluator wave;
        std::vector<uint32_t> counts(SCWaveEvaluator::kLanes);
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            counts[l] = static_cast<uint32_t>(random() % 7);
            wave.Lane(l).SetRegister(0, counts[l]);
        }
        ASSERT_TRUE(wave.Run(h.cfg(), lanes)) << program << ": " << wave.Error() << "\n" << listing;
        const uint64_t ran = underIf ? lanes & arm : lanes;
        EXPECT_EQ(wave.RanOn(g.out), ran) << program << "\n" << listing;
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            if (((ran >> l) & 1u) == 0) continue;
            EXPECT_EQ(wave.Lane(l).Value(g.out->GetDst(0)), counts[l]) << program << " lane " << l << "\n" << listing;
        }
    }
}

} // namespace

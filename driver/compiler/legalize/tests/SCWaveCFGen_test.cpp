#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCInstHsaMem.h"
#include "SCBlockLayout.h"
#include "SCInstInternal.h"
#include "SCWaveEvaluator.h"
#include "TestOperands.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCompare = 601;
constexpr uint32_t kIfZero = 283;
constexpr uint32_t kIfNonZero = 284;
constexpr uint32_t kMove = 824;

// The graph's layout after the lowering, which the lowering's own walk
// recorded as it added blocks, and the list it must follow.
std::vector<SCBlock*> LayoutOf(SCCFG& cfg) {
    std::vector<SCBlock*> blocks;
    cfg.Layout().Forward([&](SCBlock* b) { blocks.push_back(b); });
    return blocks;
}

std::vector<SCBlock*> ListOf(const SCCFG& cfg) {
    std::vector<SCBlock*> blocks;
    for (SCBlock* b = cfg.FirstBlock(); b != nullptr; b = b->NextBlock()) blocks.push_back(b);
    return blocks;
}

// entry -> header (branch on a compare) -> then | else -> join -> exit.
struct IfGraph {
    explicit IfGraph(IRTestHarness& h, uint32_t branchOpcode, bool withBranch = true) {
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* cond = h.Add(fn[0], h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
        cond->SetSrcImmed(0, 0);
        cond->SetSrcImmed(1, 0);
        h.cfg().BuildDominators();
        region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        if (withBranch) {
            SCInst* branch = h.Add(region->header, SCInst::Create(h.compiler(), branchOpcode));
            branch->SetSrcOperand(0, cond->GetDst(0));
        }
        for (uint32_t arm = 0; arm < 2; ++arm) h.Add(region->header->Successor(arm), h.Def(kMove))->SetSrcImmed(0, arm);
    }
    IfThenElse* region;
};

// The then-arm runs where the condition is set (and) or clear (and-not);
// the split block before the else-arm switches to the other saved lanes and
// skips the arm when none is left; the join restores EXEC; the program ends.
TEST(SCWaveCFGen, DivergentIfBecomesExecMasking) {
    struct Case {
        uint32_t branch;
        const char* narrow;
    };
    for (const Case& c : {Case{kIfNonZero, "op339"}, Case{kIfZero, "op335"}}) {
        IRTestHarness h;
        IfGraph g(h, c.branch);
        h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); });
        ASSERT_EQ(h.compiler().ErrorCode(), 0);
        const std::string expected = std::string("B0:\n  exec = op320\n  m0 = op601 #0x0, #0x0\n"
                                                 "B2:\n  m1 = op448 exec\n  exec = ") +
                                     c.narrow +
                                     " m1, m0\n  k0:0 = op374 B6, exec\n"
                                     "B3:\n  t0 = op824 #0x0\n"
                                     "B6:\n  exec = op335 m1, exec\n  k0:0 = op374 B5, exec\n"
                                     "B4:\n  t1 = op824 #0x1\n"
                                     "B5:\n  exec = op448 m1\n"
                                     "B1:\n  k0:0 = op404 #0x0\n";
        EXPECT_EQ(DumpIR(h.cfg()), expected) << c.branch;
        // Layout edges: the then-arm falls into the split block, which also
        // reaches the join past the else-arm.
        SCBlock* split = g.region->header->Successor(1);
        EXPECT_GE(g.region->header->Successor(0)->AltSuccessorIndex(split), 0);
        EXPECT_GE(split->AltSuccessorIndex(g.region->closing), 0);
        EXPECT_TRUE(h.cfg().flagWord.test(SCCFG::kStateWaveLowered));
        EXPECT_EQ(LayoutOf(h.cfg()), ListOf(h.cfg())) << c.branch;
    }
}

// A break inside a masked if: the lanes that take it leave the loop mask
// (a break pseudo naming the exit and the mask), the if's other lanes and
// its join are narrowed to the mask again, the back edge carries the mask,
// and the exit restores the EXEC the loop was entered with.
TEST(SCWaveCFGen, DivergentBreakLeavesTheLoopMask) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    // A compare of each lane's own register value: lanes may differ.
    SCInst* cond = h.Add(fn[0], h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
    cond->SetSrcOperand(0, h.Def(kMove, OPERAND_VECTOR_REG, 4)->GetDst(0));
    cond->SetSrcImmed(1, 0);
    SCInst* body = h.Add(fn[0], h.Def(kMove));
    body->SetSrcImmed(0, 1);
    h.cfg().BuildDominators();
    WhileLoop* loop = h.cfg().InsertWhileLoop(fn[0], body, false);
    IfWithBreak* brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
    h.Add(brk->header, SCInst::Create(h.compiler(), kIfZero))->SetSrcOperand(0, cond->GetDst(0));
    SCBlock* breaking = brk->header->Successor(0);
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << DumpIR(h.cfg());

    SCInst* pseudo = breaking->LastInst();
    ASSERT_NE(pseudo, nullptr);
    EXPECT_EQ(pseudo->opcode, 270u);
    EXPECT_EQ(pseudo->GetSrcOperand(0)->Block(), loop->closing);
    const SCOperand* mask = pseudo->GetSrcOperand(1);
    // The mask and the loop's save are copies of EXEC made before the loop.
    EXPECT_EQ(mask->Definer()->opcode, 448u);
    EXPECT_NE(mask->Definer()->block->id, loop->header->id);
    SCInst* back = loop->latch->LastInst();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->opcode, 364u);
    EXPECT_EQ(back->GetSrcOperand(0)->Block(), loop->header);
    EXPECT_EQ(back->GetSrcOperand(1), mask);
    // The join of the break's if: EXEC restored, then narrowed to the mask.
    SCInst* restore = brk->closing->FirstNonPhiInst();
    ASSERT_NE(restore, nullptr);
    EXPECT_EQ(restore->opcode, 448u);
    EXPECT_EQ(restore->NextInBlock()->opcode, 339u);
    EXPECT_EQ(restore->NextInBlock()->GetSrcOperand(1), mask);
    SCInst* exitRestore = loop->closing->FirstNonPhiInst();
    ASSERT_NE(exitRestore, nullptr);
    EXPECT_EQ(exitRestore->GetDstKind(0), static_cast<uint32_t>(OPERAND_EXEC));
    EXPECT_NE(exitRestore->GetSrcOperand(0), mask);
}

// A loop's test that every running lane answers alike (an integer compare
// of constants, scalar values and loop counters that start and step alike)
// becomes a scalar compare of the first running lane's values and a branch
// on SCC, and the break a plain jump, with no loop mask; a test on a value
// of each lane's own (a register, a counter started from one, a value
// merged after a per-lane if) or a float compare keeps the break pseudo.
TEST(SCWaveCFGen, ALoopTestEveryLaneAnswersAlikeLeavesOnAScalarBranch) {
    constexpr uint32_t kCompareU32 = 607;
    enum Value { kScalar, kCounter, kMergedAlike, kFloat, kLaneRegister, kLaneCounter, kLaneStep, kMergedPerLane };
    struct Case {
        const char* what;
        Value value;
        bool uniform;
    };
    const Case cases[] = {
        {"a scalar value", kScalar, true},
        {"a counter", kCounter, true},
        {"merged after an if every lane takes alike", kMergedAlike, true},
        {"a float compare of a counter", kFloat, false},
        {"a lane's register", kLaneRegister, false},
        {"a counter from a lane's value", kLaneCounter, false},
        // The header's phi is met before its step varies: only the way
        // round the loop tells.
        {"a counter stepped by a lane's value", kLaneStep, false},
        {"merged after a per-lane if", kMergedPerLane, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* lane = h.Def(kMove, OPERAND_VECTOR_REG, 4);
        SCInst* body = h.Add(fn[0], h.Def(kMove));
        body->SetSrcImmed(0, 1);
        h.cfg().BuildDominators();
        if (c.value == kMergedPerLane || c.value == kMergedAlike) {
            // A value each arm of an if sets, merged at its join; the if
            // tests a lane's own value or a scalar one.
            SCInst* per = h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8);
            SCBlock::InsertBefore(fn[0], body, per);
            if (c.value == kMergedPerLane)
                per->SetSrcOperand(0, lane->GetDst(0));
            else
                per->SetSrcOperand(0, h.Def(447, OPERAND_SCALAR_TEMP, 4)->GetDst(0));
            per->SetSrcImmed(1, 0);
            IfThenElse* arms = h.cfg().InsertIfThenElse(fn[0], body);
            h.Add(arms->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, per->GetDst(0));
            SCInst* a = h.Add(arms->header->Successor(0), h.Def(kMove));
            a->SetSrcImmed(0, 1);
            SCInst* b = h.Add(arms->header->Successor(1), h.Def(kMove));
            b->SetSrcImmed(0, 2);
            SCInst* phi = h.Def(311);
            phi->SetSrcOperand(0, a->GetDst(0));
            phi->SetSrcOperand(1, b->GetDst(0));
            arms->closing->Prepend(phi);
            lane = phi;
            h.cfg().BuildDominators();
        }
        WhileLoop* loop = h.cfg().InsertWhileLoop(body->block, body, false);
        IfWithBreak* brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
        SCInst* cond = h.Add(brk->header, h.Def(c.value == kFloat ? kCompare : kCompareU32, OPERAND_LANE_MASK_TEMP, 8));
        static_cast<SCInstVectorOpc*>(cond)->compareCondition = 1;
        cond->SetSrcImmed(1, 0);
        if (c.value == kScalar) cond->SetSrcOperand(0, h.Def(447, OPERAND_SCALAR_TEMP, 4)->GetDst(0));
        if (c.value == kLaneRegister || c.value == kMergedPerLane || c.value == kMergedAlike)
            cond->SetSrcOperand(0, lane->GetDst(0));
        if (c.value == kCounter || c.value == kLaneCounter || c.value == kLaneStep || c.value == kFloat) {
            // counter = phi(start, step(counter)) at the loop's header.
            SCInst* counter = h.Def(311);
            loop->header->Prepend(counter);
            SCInst* step = h.Add(loop->header, h.Def(c.value == kLaneStep ? 545 : kMove));
            step->SetSrcOperand(0, counter->GetDst(0));
            if (c.value == kLaneStep) {
                SCInst* own = h.Def(kMove);
                own->SetSrcOperand(0, lane->GetDst(0));
                SCBlock::InsertBefore(loop->header, step, own);
                step->SetSrcOperand(1, own->GetDst(0));
            }
            if (c.value == kLaneCounter)
                counter->SetSrcOperand(0, lane->GetDst(0));
            else
                counter->SetSrcImmed(0, 0);
            counter->SetSrcOperand(1, step->GetDst(0));
            cond->SetSrcOperand(0, counter->GetDst(0));
        }
        h.Add(brk->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, cond->GetDst(0));
        SCBlock* breaking = brk->header->Successor(0);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        const std::string listing = DumpIR(h.cfg());
        ASSERT_NE(breaking->LastInst(), nullptr) << c.what << "\n" << listing;
        EXPECT_EQ(breaking->LastInst()->opcode, c.uniform ? 364u : 270u) << c.what << "\n" << listing;
        EXPECT_EQ(listing.find("op270") == std::string::npos, c.uniform) << c.what << "\n" << listing;
        EXPECT_EQ(listing.find("op391 s") != std::string::npos, c.uniform) << c.what << "\n" << listing;
        // A vector value is read from the first running lane.
        const bool vectorValue = c.value != kScalar;
        EXPECT_EQ(listing.find("op922") != std::string::npos, c.uniform && vectorValue) << c.what << "\n" << listing;
    }
}

// A loop counting `counter` down to 0 and `total` up from 0: the break test
// (counter equal to 0) ends the if-with-break's header, the two steps stand
// in its join; the counter's start is the test's to give.
struct CountedLoop {
    static constexpr uint32_t kCompareU32 = 607, kAdd = 545;
    explicit CountedLoop(IRTestHarness& h) {
        fn = h.Graph(2, {{0, 1}});
        SCInst* body = h.Add(fn[0], h.Def(kMove));
        body->SetSrcImmed(0, 1);
        Build(h, fn[0], body);
    }
    // The loop in `block`, in front of `at`.
    CountedLoop(IRTestHarness& h, SCBlock* block, SCInst* at) { Build(h, block, at); }
    void Build(IRTestHarness& h, SCBlock* block, SCInst* at) {
        h.cfg().BuildDominators();
        loop = h.cfg().InsertWhileLoop(block, at, false);
        brk = h.cfg().InsertIfWithBreak(loop, loop->header->Successor(0), nullptr);
        counter = h.Def(311);
        total = h.Def(311);
        loop->header->Prepend(total);
        loop->header->Prepend(counter);
        auto* cond = static_cast<SCInstVectorOpc*>(h.Add(brk->header, h.Def(kCompareU32, OPERAND_LANE_MASK_TEMP, 8)));
        cond->compareCondition = 1;
        cond->SetSrcOperand(0, counter->GetDst(0));
        cond->SetSrcImmed(1, 0);
        h.Add(brk->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, cond->GetDst(0));
        SCInst* down = h.Add(brk->closing, h.Def(kAdd));
        down->SetSrcOperand(0, counter->GetDst(0));
        down->SetSrcImmed(1, 0xFFFFFFFFu);
        SCInst* more = h.Add(brk->closing, h.Def(kAdd));
        more->SetSrcOperand(0, total->GetDst(0));
        more->SetSrcImmed(1, 1);
        counter->SetSrcOperand(1, down->GetDst(0));
        total->SetSrcImmed(0, 0);
        total->SetSrcOperand(1, more->GetDst(0));
    }
    std::vector<SCBlock*> fn;
    WhileLoop* loop;
    IfWithBreak* brk;
    SCInst* counter;
    SCInst* total;
};

// A two-armed if on a compare every lane answers alike (of a scalar value)
// branches on SCC: the arm it picks runs on every lane, the other on none,
// and no EXEC is saved or narrowed; on a lane's own value it stays masked.
TEST(SCWaveCFGen, AnIfEveryLaneAnswersAlikeBranchesOnSCC) {
    constexpr uint32_t kCompareU32 = 607;
    struct Case {
        const char* what;
        bool uniform;
        uint32_t value;
    };
    const Case cases[] = {{"scalar, equal", true, 5}, {"scalar, not equal", true, 4}, {"a lane's register", false, 5}};
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCOperand* value = nullptr;
        if (c.uniform) {
            SCInst* s = h.Add(fn[0], h.Def(447, OPERAND_SCALAR_TEMP, 4));
            s->SetSrcImmed(0, c.value);
            value = s->GetDst(0);
        } else {
            value = Reg(h, OPERAND_VECTOR_REG, 0, 4);
        }
        auto* cond = static_cast<SCInstVectorOpc*>(h.Add(fn[0], h.Def(kCompareU32, OPERAND_LANE_MASK_TEMP, 8)));
        cond->compareCondition = 1;
        cond->SetSrcOperand(0, value);
        cond->SetSrcImmed(1, 5);
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        h.Add(region->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, cond->GetDst(0));
        SCInst* thenMove = h.Add(region->header->Successor(0), h.Def(kMove));
        thenMove->SetSrcImmed(0, 1);
        SCInst* elseMove = h.Add(region->header->Successor(1), h.Def(kMove));
        elseMove->SetSrcImmed(0, 2);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.find("op391") != std::string::npos, c.uniform) << c.what << "\n" << listing;
        // Masked: EXEC saved and narrowed, a branch when no lane is left.
        EXPECT_EQ(listing.find("op374") == std::string::npos, c.uniform) << c.what << "\n" << listing;
        SCWaveEvaluator wave;
        constexpr uint64_t kLanes = 0x0F0F0F0F0F0F0F0Full;
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) wave.Lane(l).SetRegister(0, l % 2 == 0 ? 5u : 6u);
        ASSERT_TRUE(wave.Run(h.cfg(), kLanes)) << c.what << ": " << wave.Error() << "\n" << listing;
        const uint64_t even = 0x5555555555555555ull & kLanes;
        const uint64_t thenLanes = c.uniform ? (c.value == 5 ? kLanes : 0) : even;
        EXPECT_EQ(wave.RanOn(thenMove), thenLanes) << c.what << "\n" << listing;
        EXPECT_EQ(wave.RanOn(elseMove), kLanes & ~thenLanes) << c.what << "\n" << listing;
    }
}

// A loaded value is alike in every lane only when the data is never
// written while the shader runs (a constant buffer's, as an interface
// call's table id) and every lane reads it at one address: then the if on
// it branches on SCC; a writable buffer's load, or a lane's own address,
// keeps the if masked.
TEST(SCWaveCFGen, AnIfOnAReadOnlyLoadAtOneAddressBranchesOnSCC) {
    constexpr uint32_t kCompareU32 = 607, kTypedLoad4 = 519;
    struct Case {
        const char* what;
        bool readOnly;
        bool sharedAddress;
        bool uniform;
    };
    const Case cases[] = {{"read-only data, one address", true, true, true},
                          {"writable data, one address", false, true, false},
                          {"read-only data, a lane's own address", true, false, false}};
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCOperand* address = nullptr;
        if (c.sharedAddress) {
            SCInst* s = h.Add(fn[0], h.Def(447, OPERAND_SCALAR_TEMP, 4));
            s->SetSrcImmed(0, 16);
            address = s->GetDst(0);
        } else {
            address = Reg(h, OPERAND_VECTOR_REG, 0, 4);
        }
        SCInst* bytes = h.Add(fn[0], h.Def(kMove));
        bytes->SetSrcOperand(0, address);
        SCInst* resource = h.Add(fn[0], h.Def(447, OPERAND_SCALAR_TEMP, 16));
        resource->SetSrcImmed(0, 0);
        auto* load = static_cast<SCInstMemBuf*>(h.Add(fn[0], h.Def(kTypedLoad4, OPERAND_VECTOR_TEMP, 16)));
        load->readOnlyData = c.readOnly ? 1 : 0;
        load->SetSrcOperand(0, bytes->GetDst(0));
        load->SetSrcImmed(1, 0);
        load->SetSrcOperand(2, resource->GetDst(0));
        auto* cond = static_cast<SCInstVectorOpc*>(h.Add(fn[0], h.Def(kCompareU32, OPERAND_LANE_MASK_TEMP, 8)));
        cond->compareCondition = 1;
        cond->SetSrcOperandSub(0, load->GetDst(0), 0, 4, h.compiler(), 0);
        cond->SetSrcImmed(1, 1);
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        h.Add(region->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, cond->GetDst(0));
        h.Add(region->header->Successor(0), h.Def(kMove))->SetSrcImmed(0, 1);
        h.Add(region->header->Successor(1), h.Def(kMove))->SetSrcImmed(0, 2);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.find("op391") != std::string::npos, c.uniform) << c.what << "\n" << listing;
        EXPECT_EQ(listing.find("op374") == std::string::npos, c.uniform) << c.what << "\n" << listing;
    }
}

// A kill can leave an arm with no lane running, and a test that read the
// first lane then would steer the wave by a lane that steps nothing: in a
// pixel shader whose arm kills every lane it runs before a counted loop,
// the loop keeps its masks (and is left at once); without the kill it runs
// on the scalar test. The same holds with the arm 40 ifs deep, where each
// region's facts build on its parent's. The analysis notes its facts in the
// regions' pass-data and leaves them null (later passes take a null one as
// none made yet).
TEST(SCWaveCFGen, AScalarTestStandsInNoArmOfAShaderThatKills) {
    constexpr uint32_t kKill = 300;
    for (const uint32_t depth : {1u, 40u})
        for (bool kill : {false, true}) {
            IRTestHarness h;
            h.compiler().SetCurrentStage(1);
            std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
            SCInst* armMask = h.Add(fn[0], h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
            armMask->SetSrcImmed64(0, 0xFF);
            SCBlock* arm = fn[0];
            for (uint32_t level = 0; level < depth; ++level) {
                h.cfg().BuildDominators();
                IfThenElse* region = h.cfg().InsertIfThenElse(arm, nullptr);
                h.Add(region->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, armMask->GetDst(0));
                arm = region->header->Successor(0);
            }
            if (kill) h.Add(arm, SCInst::Create(h.compiler(), kKill))->SetSrcImmed64(0, 0);
            SCInst* body = h.Add(arm, h.Def(kMove));
            body->SetSrcImmed(0, 1);
            CountedLoop counted(h, arm, body);
            counted.counter->SetSrcImmed(0, 3);
            ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr) << kill << depth;
            ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << kill << depth;
            const std::string listing = DumpIR(h.cfg());
            EXPECT_EQ(listing.find("op391") == std::string::npos, kill) << depth << listing;
            EXPECT_EQ(listing.find("op270") != std::string::npos, kill) << depth << listing;
            SCWaveEvaluator wave;
            ASSERT_TRUE(wave.Run(h.cfg(), 0xFFFF)) << kill << depth << ": " << wave.Error() << "\n" << listing;
            for (SCBlock* b = h.cfg().FirstBlock(); b != nullptr; b = b->NextBlock())
                for (const CFRegion* r = b->region; r != nullptr; r = r->parent)
                    EXPECT_EQ(r->passData, nullptr) << kill << depth;
        }
}

// A counted loop on the wave: a counter from 3 down to 0 whose test every
// lane answers alike runs its body three times on every lane that entered
// (the scalar compare reads the first running lane), and the code after the
// loop on the lanes that entered it, for full and partial waves.
TEST(SCWaveCFGen, AUniformlyCountedLoopRunsItsCountOnEveryLane) {
    for (uint64_t lanes : {~uint64_t{0}, uint64_t{0x00F0F0F0F0F0F0F1}}) {
        IRTestHarness h;
        CountedLoop counted(h);
        counted.counter->SetSrcImmed(0, 3);
        WhileLoop* loop = counted.loop;
        SCInst* total = counted.total;
        SCInst* after = h.Add(loop->closing, h.Def(kMove));
        after->SetSrcOperand(0, total->GetDst(0));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.find("op270"), std::string::npos) << listing;
        // The vector compare only the test read goes.
        EXPECT_EQ(listing.find("op607"), std::string::npos) << listing;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), lanes)) << wave.Error() << "\n" << listing;
        EXPECT_EQ(wave.RanOn(after), lanes) << listing;
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            if ((lanes >> l) & 1u) {
                EXPECT_EQ(wave.Lane(l).Value(after->GetDst(0)), 3u) << l << "\n" << listing;
            }
        }
    }
}

// Random counted loops with a per-lane if in the body, run on random waves:
// a count that starts alike in every lane (a constant) runs the loop on a
// scalar test, one that starts from each lane's own register on the loop's
// masks; either way every lane ends with its own number of iterations and
// the count of those its if's arm took.
TEST(SCWaveCFGen, CountedLoopsGiveEveryLaneItsOwnIterations) {
    constexpr uint32_t kAdd = CountedLoop::kAdd;
    std::mt19937_64 random(31);
    for (int program = 0; program < 60; ++program) {
        const bool uniform = program % 2 == 0;
        const uint64_t lanes = random() | 1u;
        const uint64_t arm = random();
        const uint32_t start = 1 + static_cast<uint32_t>(random() % 5);
        IRTestHarness h;
        CountedLoop counted(h);
        SCInst* armMask = h.Add(counted.fn[0], h.Def(448, OPERAND_LANE_MASK_TEMP, 8));
        armMask->SetSrcImmed64(0, arm);
        WhileLoop* loop = counted.loop;
        IfWithBreak* brk = counted.brk;
        SCInst* counter = counted.counter;
        SCInst* total = counted.total;
        SCInst* taken = h.Def(311);
        loop->header->Prepend(taken);
        h.cfg().BuildDominators();
        IfThenElse* inner = h.cfg().InsertIfThenElse(brk->closing, nullptr);
        h.Add(inner->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, armMask->GetDst(0));
        SCInst* plus = h.Add(inner->header->Successor(0), h.Def(kAdd));
        plus->SetSrcOperand(0, taken->GetDst(0));
        plus->SetSrcImmed(1, 1);
        SCInst* same = h.Add(inner->header->Successor(1), h.Def(kMove));
        same->SetSrcOperand(0, taken->GetDst(0));
        SCInst* joined = h.Def(311);
        joined->SetSrcOperand(0, plus->GetDst(0));
        joined->SetSrcOperand(1, same->GetDst(0));
        inner->closing->Prepend(joined);
        if (uniform)
            counter->SetSrcImmed(0, start);
        else
            counter->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 0, 4));
        taken->SetSrcImmed(0, 0);
        taken->SetSrcOperand(1, joined->GetDst(0));
        SCInst* outTotal = h.Add(loop->closing, h.Def(kMove));
        outTotal->SetSrcOperand(0, total->GetDst(0));
        SCInst* outTaken = h.Add(loop->closing, h.Def(kMove));
        outTaken->SetSrcOperand(0, taken->GetDst(0));
        ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr) << program;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << program;
        const std::string listing = DumpIR(h.cfg());
        EXPECT_EQ(listing.find("op270") == std::string::npos, uniform) << program << "\n" << listing;
        SCWaveEvaluator wave;
        std::vector<uint32_t> counts(SCWaveEvaluator::kLanes);
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            counts[l] = uniform ? start : 1 + static_cast<uint32_t>(random() % 6);
            wave.Lane(l).SetRegister(0, counts[l]);
        }
        ASSERT_TRUE(wave.Run(h.cfg(), lanes)) << program << ": " << wave.Error() << "\n" << listing;
        for (int l = 0; l < SCWaveEvaluator::kLanes; ++l) {
            if (((lanes >> l) & 1u) == 0) continue;
            EXPECT_EQ(wave.Lane(l).Value(outTotal->GetDst(0)), counts[l]) << program << " lane " << l << "\n"
                                                                          << listing;
            EXPECT_EQ(wave.Lane(l).Value(outTaken->GetDst(0)), (arm >> l) & 1u ? counts[l] : 0u)
                << program << " lane " << l << "\n"
                << listing;
        }
    }
}

// A header without its branch is no if: an internal error, nothing read
// from an absent condition.
// The layout edges are made again from the order and the branches: each
// block falls through to the next (the function's exit to none) and reaches
// its branch's target. Edges left from before go; of an edge with a block
// taken out of the list, only the listed block's end goes.
TEST(SCWaveCFGen, LayoutEdgesAreMadeAgainFromTheOrderAndTheBranches) {
    for (const bool withOut : {false, true}) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 2}, {2, 1}, {2, 3}});
        SCBlock* out = nullptr;
        if (withOut) {
            out = h.cfg().AppendNewBlock();
            h.cfg().RemoveBlock(out);
            SCBlock::AddAltSuccessor(out, b[1]);
            SCBlock::AddAltSuccessor(b[2], out);
        }
        for (auto [from, to] : {std::pair{3, 0}, {0, 2}, {1, 2}}) SCBlock::AddAltSuccessor(b[from], b[to]);
        SCInst* back = h.Add(b[2], SCInst::Create(h.compiler(), 374));
        back->SetDst(0, OPERAND_NONE, 0, 4);
        back->SetSrcBlock(0, b[1]);
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        const auto names = [&](const SCEdgeList& list) {
            std::string text;
            for (uint32_t i = 0; i < list.Size(); ++i)
                for (uint32_t k = 0; k < b.size(); ++k) text += list.Data()[i] == b[k] ? std::to_string(k) : "";
            for (uint32_t i = 0; i < list.Size(); ++i) text += out != nullptr && list.Data()[i] == out ? "x" : "";
            return text;
        };
        const char* successors[] = {"1", "2", "31", ""};
        const char* predecessors[] = {"", withOut ? "02x" : "02", "1", "2"};
        for (uint32_t k = 0; k < b.size(); ++k) {
            EXPECT_EQ(names(b[k]->altSuccessors), successors[k]) << k << " " << withOut;
            EXPECT_EQ(names(b[k]->altPredecessors), predecessors[k]) << k << " " << withOut;
        }
        if (!withOut) continue;
        // The out-of-list block's own edge stays, at the front of its target's.
        EXPECT_EQ(b[1]->AltPredecessor(0), out);
        EXPECT_EQ(names(out->altSuccessors), "1");
        EXPECT_EQ(names(out->altPredecessors), "");
    }
}

// The rebuild empties a block's old lists when it first reaches it, also as
// the target of a branch from above, and keeps the edges it made there; a
// block only a later branch comes back to takes no edge from its region's
// header, one nothing reaches does; a join's two ways in follow its graph
// ways in unless a later branch adds a third.
TEST(SCWaveCFGen, LayoutEdgesFromBranchesAboveAndBelowEachBlock) {
    IRTestHarness h;
    std::vector<SCBlock*> b = h.Graph(7, {{0, 1}, {2, 3}, {0, 3}, {4, 5}, {1, 5}, {3, 6}, {5, 6}, {6, 4}, {0, 2}});
    for (auto [from, to] : {std::pair{3, 0}, {5, 3}, {6, 3}, {2, 4}}) SCBlock::AddAltSuccessor(b[from], b[to]);
    // 0 skips to 3; 1 and 3 jump away; 5 branches to itself, 6 back to 4.
    for (auto [from, to, opcode] : {std::tuple{0, 3, 374u}, {1, 5, 364u}, {3, 6, 364u}, {5, 5, 374u}, {6, 4, 374u}}) {
        SCInst* branch = h.Add(b[from], SCInst::Create(h.compiler(), opcode));
        branch->SetDst(0, OPERAND_NONE, 0, 4);
        branch->SetSrcBlock(0, b[to]);
    }
    SCWaveCFGen::RebuildAltEdges(h.cfg());
    const auto names = [&](const SCEdgeList& list) {
        std::string text;
        for (uint32_t i = 0; i < list.Size(); ++i)
            for (uint32_t k = 0; k < b.size(); ++k) text += list.Data()[i] == b[k] ? std::to_string(k) : "";
        return text;
    };
    const char* successors[] = {"132", "5", "3", "6", "5", "65", "4"};
    const char* predecessors[] = {"", "0", "0", "20", "6", "145", "35"};
    for (uint32_t k = 0; k < b.size(); ++k) {
        EXPECT_EQ(names(b[k]->altSuccessors), successors[k]) << k;
        EXPECT_EQ(names(b[k]->altPredecessors), predecessors[k]) << k;
    }
}

// A rebuild with nothing edited since the last is skipped: each edit of an
// edge, of the block list or of how a block ends gets the next one made,
// the same edges as a rebuild that is made whatever the edits.
TEST(SCWaveCFGen, LayoutEdgesAreMadeAgainAfterEachEditTheyFollow) {
    using Edit = void (*)(IRTestHarness&, const std::vector<SCBlock*>&, SCInst*, SCInst*);
    const std::pair<const char*, Edit> edits[] = {
        {"branch put in",
         [](IRTestHarness& h, const std::vector<SCBlock*>& b, SCInst*, SCInst*) {
             SCInst* branch = h.Add(b[3], SCInst::Create(h.compiler(), 374));
             branch->SetDst(0, OPERAND_NONE, 0, 4);
             branch->SetSrcBlock(0, b[0]);
         }},
        {"branch taken out",
         [](IRTestHarness&, const std::vector<SCBlock*>& b, SCInst* back, SCInst*) { b[2]->Unlink(back); }},
        {"target changed",
         [](IRTestHarness&, const std::vector<SCBlock*>& b, SCInst* back, SCInst*) { back->SetSrcBlock(0, b[3]); }},
        {"target copied from another branch", [](IRTestHarness&, const std::vector<SCBlock*>&, SCInst* back,
                                                 SCInst* jump) { back->SetSrcOperand(0, jump->GetSrcOperand(0)); }},
        {"target overwritten",
         [](IRTestHarness&, const std::vector<SCBlock*>&, SCInst* back, SCInst*) { back->SetSrcImmed(0, 0); }},
        {"instruction put after a jump",
         [](IRTestHarness& h, const std::vector<SCBlock*>& b, SCInst*, SCInst*) { h.Add(b[1], h.Def(kMove)); }},
        {"edge split",
         [](IRTestHarness&, const std::vector<SCBlock*>& b, SCInst*, SCInst*) { b[1]->SplitEdgeTo(b[3], true); }},
        {"block moved", [](IRTestHarness& h, const std::vector<SCBlock*>& b, SCInst*,
                           SCInst*) { h.cfg().MoveBlockAfter(b[1], b[2]); }},
    };
    for (const auto& [name, edit] : edits) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(4, {{0, 1}, {1, 2}, {1, 3}, {2, 3}, {2, 1}});
        // 1 jumps to 3, 2 branches back to 1.
        SCInst* back = h.Add(b[2], SCInst::Create(h.compiler(), 374));
        back->SetDst(0, OPERAND_NONE, 0, 4);
        back->SetSrcBlock(0, b[1]);
        SCInst* jump = h.Add(b[1], SCInst::Create(h.compiler(), 364));
        jump->SetDst(0, OPERAND_NONE, 0, 4);
        jump->SetSrcBlock(0, b[3]);
        const auto edges = [&] {
            std::string text;
            for (SCBlock* x = h.cfg().FirstBlock(); x != nullptr; x = x->NextBlock()) {
                text += std::to_string(x->id) + ">";
                for (uint32_t i = 0; i < x->AltSuccessorCount(); ++i) text += std::to_string(x->AltSuccessor(i)->id);
                text += "<";
                for (uint32_t i = 0; i < x->AltPredecessorCount(); ++i)
                    text += std::to_string(x->AltPredecessor(i)->id);
                text += " ";
            }
            return text;
        };
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        const std::string before = edges();
        edit(h, b, back, jump);
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        const std::string after = edges();
        h.cfg().NoteEdgeEdit();
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        EXPECT_EQ(after, edges()) << name;
        EXPECT_NE(after, before) << name;
    }
}

// Once a block's branch goes (the block ending in other code), the edges
// mended on the block and its target alone are those a rebuild makes: the
// edge goes, a join whose third way in went takes its graph order, a block
// falling into its target keeps the edge; a target left with no way in is
// refused, as only a rebuild places its edge from the region's header.
TEST(SCWaveCFGen, ADroppedBranchLeavesTheLayoutEdgesARebuildMakes) {
    struct Case {
        const char* what;
        size_t blocks;
        std::vector<std::pair<int, int>> edges;
        // (from, to, opcode); the first is the branch that goes.
        std::vector<std::tuple<int, int, uint32_t>> branches;
        bool mended;
    };
    const Case cases[] = {
        {"the edge goes", 3, {{0, 1}, {1, 2}, {0, 2}}, {{0, 2, 374u}}, true},
        {"a join's two ways in",
         6,
         {{0, 1}, {1, 2}, {4, 3}, {2, 3}, {3, 4}, {4, 5}},
         {{0, 3, 374u}, {4, 3, 374u}},
         true},
        {"falling into the target", 3, {{0, 1}, {1, 2}}, {{0, 1, 374u}}, true},
        {"no way in left", 4, {{0, 1}, {0, 2}, {1, 3}, {2, 3}}, {{0, 2, 374u}, {1, 3, 364u}}, false},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> b = h.Graph(c.blocks, c.edges);
        std::vector<SCInst*> branches;
        for (auto [from, to, opcode] : c.branches) {
            h.Add(b[from], h.Def(kMove))->SetSrcImmed(0, 0);
            SCInst* branch = h.Add(b[from], SCInst::Create(h.compiler(), opcode));
            branch->SetDst(0, OPERAND_NONE, 0, 4);
            branch->SetSrcBlock(0, b[to]);
            branches.push_back(branch);
        }
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        const auto [from, to, opcode] = c.branches[0];
        b[from]->Unlink(branches[0]);
        const auto edges = [&] {
            std::string text;
            for (SCBlock* block : b) {
                for (const SCEdgeList* list : {&block->altSuccessors, &block->altPredecessors}) {
                    for (SCBlock* other : *list) text += std::to_string(other->id) + ",";
                    text += ";";
                }
                text += " ";
            }
            return text;
        };
        const bool mended = SCWaveCFGen::DropBranchAltEdge(b[from], b[to]);
        EXPECT_EQ(mended, c.mended) << c.what;
        if (!mended) continue;
        const std::string dropped = edges();
        SCWaveCFGen::RebuildAltEdges(h.cfg());
        EXPECT_EQ(dropped, edges()) << c.what;
    }
}

TEST(SCWaveCFGen, IfHeaderWithoutBranchIsAnInternalError) {
    IRTestHarness h;
    IfGraph g(h, kIfNonZero, false);
    EXPECT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), CompileSession::kErrorGeneric);
}

TEST(SCWaveCFGen, NamesTheControlFlowItDoesNotLower) {
    IRTestHarness h;
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    SCInst* perLane = h.Add(fn[0], h.Def(kMove));
    perLane->SetSrcImmed(0, 0);
    h.cfg().BuildDominators();
    EXPECT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr);
    JumpTableRegion* table =
        ir::NewInArena<JumpTableRegion>(ir::InstArena(h.compiler()), &ir::InstArena(h.compiler()), fn[0], fn[1]);
    fn[0]->region = table;
    SCInst* select = h.Add(fn[0], SCInst::Create(h.compiler(), 321));
    select->SetDst(0, OPERAND_NONE, 0, 4);
    select->SetSrcOperand(0, perLane->GetDst(0));
    EXPECT_STREQ(SCWaveCFGen::Unsupported(h.cfg()), "wave control flow: jump tables on a per-lane selector");
}

// An if on a value every lane holds alike: one compare and a branch to the
// else-arm when the condition fails; the then-arm jumps over the else-arm;
// EXEC is untouched.
TEST(SCWaveCFGen, UniformIfBecomesACompareAndBranch) {
    struct Case {
        const char* what;
        uint32_t pseudo;
        uint32_t kind0, kind1; // 0: an immediate
        uint32_t condition;
        const char* header; // the header's lowered instructions (the arms made t1, t2)
        uint32_t testCondition;
    };
    const Case cases[] = {
        {"scalar unsigned, not equal: equal and branch on SCC set", 291, OPERAND_SCALAR_TEMP, OPERAND_SCALAR_TEMP, 2,
         "  k6:0 = op391 st0, st1\n  k0:0 = op379 B4, k6:0\n", 1},
        {"scalar unsigned, less", 291, OPERAND_SCALAR_TEMP, 0, 5, "  k6:0 = op391 st0, #0x7\n  k0:0 = op378 B4, k6:0\n",
         5},
        {"scalar signed", 289, OPERAND_SCALAR_TEMP, OPERAND_SCALAR_TEMP, 1,
         "  k6:0 = op390 st0, st1\n  k0:0 = op378 B4, k6:0\n", 1},
        {"a vector value: vector compare, branch on VCC zero", 291, OPERAND_VECTOR_TEMP, 0, 2,
         "  t3 = op824 #0x7\n  vcc = op607 t0, t3\n  k0:0 = op381 B4, vcc\n", 2},
        {"vector and scalar: the scalar moves to a vector register", 289, OPERAND_VECTOR_TEMP, OPERAND_SCALAR_TEMP, 3,
         "  t3 = op824 st0\n  vcc = op604 t0, t3\n  k0:0 = op381 B4, vcc\n", 3},
        {"a lane mask with EXEC", 294, OPERAND_LANE_MASK_TEMP, 0, 0, "  vcc = op339 m0, exec\n  k0:0 = op380 B4, vcc\n",
         0},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        const auto value = [&](uint32_t kind) -> SCInst* {
            if (kind == 0) return nullptr;
            SCInst* def = h.Add(fn[0], h.Def(kind == OPERAND_LANE_MASK_TEMP ? kCompare : kMove, kind,
                                             kind == OPERAND_LANE_MASK_TEMP ? 8 : 4));
            def->SetSrcImmed(0, 3);
            if (kind == OPERAND_LANE_MASK_TEMP) def->SetSrcImmed(1, 0);
            return def;
        };
        SCInst* a = value(c.kind0);
        SCInst* b = value(c.kind1);
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        SCInst* branch = h.Add(region->header, SCInst::Create(h.compiler(), c.pseudo));
        branch->SetSrcOperand(0, a->GetDst(0));
        if (c.pseudo != 294) {
            if (b != nullptr)
                branch->SetSrcOperand(1, b->GetDst(0));
            else
                branch->SetSrcImmed(1, 7);
        }
        branch->AsInternalCF()->condition = c.condition;
        for (uint32_t arm = 0; arm < 2; ++arm) h.Add(region->header->Successor(arm), h.Def(kMove))->SetSrcImmed(0, arm);
        SCBlock* header = region->header;
        SCBlock* elseArm = header->Successor(1);
        ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr) << c.what;
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << c.what;
        std::string lowered;
        for (SCInst* inst = header->FirstInst(); inst != nullptr; inst = inst->NextInBlock())
            lowered += "  " + DumpInst(*inst) + "\n";
        EXPECT_EQ(lowered, c.header) << c.what << "\n" << DumpIR(h.cfg());
        EXPECT_EQ(elseArm->id, 4u) << c.what;
        const SCInst* test = header->LastInst()->GetSrcOperand(1)->Definer();
        EXPECT_EQ(test->GetCondition(), c.testCondition) << c.what;
        // The then-arm's end jumps to the join; nothing writes EXEC.
        const SCBlock* over = elseArm->PrevBlock();
        ASSERT_NE(over->LastInst(), nullptr) << c.what;
        EXPECT_EQ(over->LastInst()->opcode, 364u) << c.what;
        EXPECT_EQ(over->LastInst()->GetSrcOperand(0)->Block(), region->closing) << c.what;
        EXPECT_EQ(DumpIR(h.cfg()).find("exec = op"), DumpIR(h.cfg()).find("exec = op320")) << c.what;
        EXPECT_EQ(LayoutOf(h.cfg()), ListOf(h.cfg())) << c.what;
    }
}

// Lowered, a uniform if still takes the arm its condition picks: every lane
// of a wave, run on the lowered graph, ends with the value the structured
// graph gives, on both sides of the condition and for each compare form.
TEST(SCWaveCFGen, UniformIfTakesTheArmItsConditionPicks) {
    struct Case {
        uint32_t pseudo, condition, left;
        bool vector;
    };
    const Case cases[] = {{291, 2, 3, false}, {291, 2, 7, false}, {291, 5, 3, false}, {291, 5, 9, false},
                          {289, 1, 7, false}, {291, 4, 7, true},  {291, 4, 3, true}};
    for (const Case& c : cases) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* left =
            h.Add(fn[0], h.Def(c.vector ? kMove : 447, c.vector ? OPERAND_VECTOR_TEMP : OPERAND_SCALAR_TEMP));
        left->SetSrcImmed(0, c.left);
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        SCInst* branch = h.Add(region->header, SCInst::Create(h.compiler(), c.pseudo));
        branch->SetSrcOperand(0, left->GetDst(0));
        branch->SetSrcImmed(1, 7);
        branch->AsInternalCF()->condition = c.condition;
        SCInst* arms[2];
        for (uint32_t arm = 0; arm < 2; ++arm) {
            arms[arm] = h.Add(region->header->Successor(arm), h.Def(kMove));
            arms[arm]->SetSrcImmed(0, 10 + arm);
        }
        SCInst* phi = h.Add(region->closing, h.Def(311));
        for (uint32_t p = 0; p < 2; ++p) {
            const SCBlock* from = region->closing->Predecessor(p);
            phi->SetSrcOperand(p, arms[from == region->header->Successor(0) ? 0 : 1]->GetDst(0));
        }
        SCEvaluator structured;
        ASSERT_TRUE(structured.Run(h.cfg())) << structured.Error();
        const uint64_t expected = structured.Value(phi->GetDst(0));
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), 0x00ff00ff00ff00ffull)) << wave.Error() << "\n" << DumpIR(h.cfg());
        for (int l : {0, 7, 16, 48}) // live lanes
            EXPECT_EQ(wave.Lane(l).Value(phi->GetDst(0)), expected)
                << c.pseudo << " " << c.condition << " " << c.left << " lane " << l << "\n"
                << DumpIR(h.cfg());
    }
}

// A scalar value merged at a join would give every lane one arm's value.
// Where every lane arrives along one edge it is the wave's one value: the
// join of a branch on one scalar compare, the header of a loop every lane
// leaves together.
TEST(SCWaveCFGen, RefusesValuesTheWaveCannotKeepPerLane) {
    constexpr uint32_t kUniformCompare = 291;
    const char* const refusal = "wave control flow: scalar values merged at a join";
    for (const bool uniform : {false, true}) {
        IRTestHarness h;
        IfGraph g(h, kIfNonZero);
        if (uniform) {
            SCInst* branch = g.region->header->LastInst();
            g.region->header->Unlink(branch);
            SCInst* scalar = h.Add(g.region->header, SCInst::Create(h.compiler(), kUniformCompare));
            scalar->SetSrcImmed(0, 1);
            scalar->SetSrcImmed(1, 2);
        }
        SCInst* phi = h.Add(g.region->closing, h.Def(311, OPERAND_SCALAR_TEMP, 4));
        phi->SetSrcImmed(0, 0);
        phi->SetSrcImmed(1, 1);
        EXPECT_STREQ(SCWaveCFGen::Unsupported(h.cfg()), uniform ? nullptr : refusal) << uniform;
    }
    // A loop counter: every lane leaves at a uniform break; a lane that
    // leaves at a divergent one would read the count of the lanes that ran on.
    for (const bool uniform : {false, true}) {
        IRTestHarness h;
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        h.cfg().BuildDominators();
        WhileLoop* loop = h.cfg().InsertWhileLoop(fn[0], nullptr, false);
        SCBlock* body = loop->header->Successor(0);
        IfWithBreak* exit = h.cfg().InsertIfWithBreak(loop, body, nullptr);
        SCInst* branch = h.Add(exit->header, SCInst::Create(h.compiler(), uniform ? kUniformCompare : kIfNonZero));
        branch->SetSrcImmed(0, 1);
        branch->SetSrcImmed(1, 2);
        SCInst* phi = h.Add(loop->header, h.Def(311, OPERAND_SCALAR_TEMP, 4));
        phi->SetSrcImmed(0, 0);
        phi->SetSrcImmed(1, 1);
        EXPECT_STREQ(SCWaveCFGen::Unsupported(h.cfg()), uniform ? nullptr : refusal) << uniform << DumpIR(h.cfg());
    }
}

// A loop whose body makes a lane mask, read in the loop, after it, or both.
struct LoopMask {
    LoopMask(IRTestHarness& h, uint32_t maskOpcode, std::initializer_list<bool> readsAfter) {
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* body = h.Add(fn[0], h.Def(kMove));
        body->SetSrcImmed(0, 1);
        h.cfg().BuildDominators();
        loop = h.cfg().InsertWhileLoop(fn[0], body, false);
        mask = h.Add(loop->header->Successor(0), h.Def(maskOpcode, OPERAND_LANE_MASK_TEMP, 8));
        mask->SetSrcImmed(0, 0);
        mask->SetSrcImmed(1, 0);
        for (bool after : readsAfter) {
            SCInst* select = h.Add(after ? loop->closing : loop->latch, h.Def(609));
            select->SetSrcImmed(0, 0);
            select->SetSrcImmed(1, 1);
            select->SetSrcOperand(2, mask->GetDst(0));
            selects.push_back(select);
        }
    }
    WhileLoop* loop;
    SCInst* mask;
    std::vector<SCInst*> selects;
};

// Lanes leave a loop at different iterations: a lane mask read after its
// loop is merged per lane through an accumulator carried around the loop
// (a header phi from 0, then acc andn2 EXEC or the mask after the mask's
// definition), which the reads after the loop share; reads inside the loop,
// and masks read only there, are left alone.
TEST(SCWaveCFGen, LaneMaskLeavingItsLoopIsMergedPerLane) {
    {
        IRTestHarness h;
        LoopMask l(h, kCompare, {false});
        ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr);
        ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0);
        const std::string out = DumpIR(h.cfg());
        EXPECT_EQ(out.find("op311"), std::string::npos) << out;
        EXPECT_EQ(out.find("op468"), std::string::npos) << out;
    }
    IRTestHarness h;
    LoopMask l(h, kCompare, {false, true, true});
    ASSERT_EQ(SCWaveCFGen::Unsupported(h.cfg()), nullptr);
    ASSERT_EQ(h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); }), 0) << DumpIR(h.cfg());
    SCInst* acc = l.loop->header->FirstInst();
    ASSERT_NE(acc, nullptr);
    ASSERT_TRUE(acc->IsPhi());
    SCInst* kept = l.mask->NextInBlock();
    SCInst* merged = kept->NextInBlock();
    EXPECT_EQ(DumpInst(*acc), "st0 = op311 #0x0, " + DumpInst(*merged).substr(0, 2));
    EXPECT_EQ(DumpInst(*kept), "m1 = op335 st0, exec");
    EXPECT_EQ(DumpInst(*merged), "m2 = op468 m0, m1");
    EXPECT_EQ(l.selects[0]->GetSrcOperand(2), l.mask->GetDst(0));
    EXPECT_EQ(l.selects[1]->GetSrcOperand(2), merged->GetDst(0));
    EXPECT_EQ(l.selects[2]->GetSrcOperand(2), merged->GetDst(0));
}

// A mask a scalar instruction makes in the loop is not one the merge
// keeps per lane: refused, by name, when read after the loop.
TEST(SCWaveCFGen, ScalarMadeMaskLeavingItsLoopIsRefused) {
    IRTestHarness h;
    LoopMask l(h, 339, {true});
    EXPECT_STREQ(SCWaveCFGen::Unsupported(h.cfg()), "wave control flow: lane masks leaving loops");
}

} // namespace

namespace {

// The lane-mask operations by generic operation: each the 64-bit scalar
// opcode the wave passes make; an operation without one answers 310.
TEST(SCWaveCFGen, LaneMaskOperationsByGenericOperation) {
    const std::pair<uint32_t, uint32_t> table[] = {{4, 462},  {6, 448},  {9, 340},  {11, 469}, {14, 501},
                                                   {16, 468}, {17, 339}, {18, 335}, {3, 465},  {19, 506}};
    for (const auto& [generic, opcode] : table) EXPECT_EQ(SCWaveCFGen::LaneMaskOpcode(generic), opcode) << generic;
    for (const uint32_t none : {0u, 1u, 2u, 5u, 7u, 8u, 10u, 12u, 13u, 15u, 20u})
        EXPECT_EQ(SCWaveCFGen::LaneMaskOpcode(none), 310u) << none;
}

} // namespace

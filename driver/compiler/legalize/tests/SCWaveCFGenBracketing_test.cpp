#include "IRTestHarness.h"
#include "SCWaveEvaluator.h"
#include "ir/SCInstScalarAlu.h"
#include "legalize/SCWaveCFGen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kStageVertex = 0, kStagePixel = 1, kStageGeometry = 2;
constexpr uint32_t kCompare = 601, kMove = 824, kMaskMove = 448, kIfNonZero = 284;
constexpr uint32_t kBallot = 343, kWholeWave = 719, kMessage = 478;
constexpr uint32_t kLoad = 10, kStore = 39, kScratch = 24;

SCInst* Message(IRTestHarness& h, uint32_t kind, SCOperand* mask, bool allOnes) {
    auto* message = static_cast<SCInstScalarOppMisc*>(SCInst::Create(h.compiler(), kMessage));
    message->oppArgA = kind;
    message->SetDst(0, 19, 0, 4);
    message->SetSrcImmed(0, 0);
    message->SetSrcImmed(1, 0);
    if (mask != nullptr)
        message->SetSrcOperand(2, mask);
    else if (allOnes)
        message->SetSrcImmed64(2, ~uint64_t{0});
    return message;
}

std::string Lowered(IRTestHarness& h, int* code = nullptr) {
    const int result = h.compiler().RunGuarded([&] { SCWaveCFGen(h.compiler()).Run(); });
    if (code != nullptr) *code = result;
    return DumpIR(h.cfg());
}

// An emit or cut carrying a lane mask runs on those lanes: EXEC saved and
// narrowed before it, restored after it; a mask of every lane is only
// dropped; other messages, and messages outside the geometry stage, keep
// what they read.
TEST(SCWaveCFGenBracketing, EmitsAndCutsRunOnTheirLaneMask) {
    struct Case {
        const char* what;
        uint32_t stage;
        uint32_t kind;
        int mask; // 0: none, 1: a lane mask, 2: all ones
        const char* listing;
    };
    const Case cases[] = {
        {"emit with a mask", kStageGeometry, 2, 1,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  m1, exec = op340 m0, exec\n  k19:0 = op478 #0x0, #0x0\n"
         "  exec = op448 m1\nB1:\n  k0:0 = op404 #0x0\n"},
        {"emit-and-cut with a mask", kStageGeometry, 4, 1,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  m1, exec = op340 m0, exec\n  k19:0 = op478 #0x0, #0x0\n"
         "  exec = op448 m1\nB1:\n  k0:0 = op404 #0x0\n"},
        {"every lane", kStageGeometry, 2, 2,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  k19:0 = op478 #0x0, #0x0\nB1:\n  k0:0 = op404 #0x0\n"},
        {"no mask", kStageGeometry, 2, 0,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  k19:0 = op478 #0x0, #0x0\nB1:\n  k0:0 = op404 #0x0\n"},
        {"another message", kStageGeometry, 3, 1,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  k19:0 = op478 #0x0, #0x0, m0\nB1:\n  k0:0 = op404 #0x0\n"},
        {"vertex stage", kStageVertex, 2, 1,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  k19:0 = op478 #0x0, #0x0, m0\nB1:\n  k0:0 = op404 #0x0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(c.stage);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* mask = h.Add(fn[0], h.Def(kMaskMove, OPERAND_LANE_MASK_TEMP, 8));
        mask->SetSrcImmed64(0, 0xf0);
        h.Add(fn[0], Message(h, c.kind, c.mask == 1 ? mask->GetDst(0) : nullptr, c.mask == 2));
        int code = -1;
        EXPECT_EQ(Lowered(h, &code), c.listing) << c.what;
        EXPECT_EQ(code, 0) << c.what;
    }
}

// Under the scratch bounds check a scratch access whose last source is a
// lane mask runs on those lanes: EXEC saved and narrowed, restored after it;
// a load's result goes through a select that gives the other lanes 0.
// Without the check, or for an access of other memory, nothing changes.
TEST(SCWaveCFGenBracketing, PredicatedScratchAccessesRunOnTheirLanes) {
    struct Case {
        const char* what;
        bool check;
        uint32_t opcode;
        uint32_t memory;
        const char* listing;
    };
    const Case cases[] = {
        {"load", true, kLoad, kScratch,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  m1, exec = op340 m0, exec\n  t1 = op10 #0x0, k24:0\n"
         "  exec = op448 m1\n  t0 = op609 #0x0, t1, m0\nB1:\n  k0:0 = op404 #0x0\n"},
        {"store", true, kStore, kScratch,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  m1, exec = op340 m0, exec\n  t0 = op39 #0x0, k24:0\n"
         "  exec = op448 m1\nB1:\n  k0:0 = op404 #0x0\n"},
        {"no check", false, kLoad, kScratch,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  t0 = op10 #0x0, k24:0, m0\nB1:\n  k0:0 = op404 #0x0\n"},
        {"other memory", true, kLoad, 20,
         "B0:\n  exec = op320\n  m0 = op448 #0xf0\n  t0 = op10 #0x0, k20:0, m0\nB1:\n  k0:0 = op404 #0x0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(kStageVertex);
        if (c.check) h.compiler().SetOption(194);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* mask = h.Add(fn[0], h.Def(kMaskMove, OPERAND_LANE_MASK_TEMP, 8));
        mask->SetSrcImmed64(0, 0xf0);
        SCInst* token = SCInst::Create(h.compiler(), 297);
        token->SetDst(0, c.memory, 0, 4);
        SCInst* access = h.Add(fn[0], h.Def(c.opcode));
        access->SetSrcImmed(0, 0);
        access->SetSrcOperand(1, token->GetDst(0));
        access->SetSrcOperand(2, mask->GetDst(0));
        int code = -1;
        EXPECT_EQ(Lowered(h, &code), c.listing) << c.what;
        EXPECT_EQ(code, 0) << c.what;
    }
}

// A whole-wave instruction runs on every lane, also inside an if whose
// condition left some out; EXEC is what it was right after it.
TEST(SCWaveCFGenBracketing, AWholeWaveInstructionRunsOnEveryLane) {
    IRTestHarness h;
    h.compiler().SetCurrentStage(kStageVertex);
    std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
    SCInst* cond = h.Add(fn[0], h.Def(kMaskMove, OPERAND_LANE_MASK_TEMP, 8));
    cond->SetSrcImmed64(0, 0x00ff);
    h.cfg().BuildDominators();
    IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
    h.Add(region->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, cond->GetDst(0));
    SCBlock* then = region->header->Successor(0);
    SCInst* wave = h.Add(then, h.Def(kWholeWave));
    wave->SetSrcImmed(0, 0);
    SCInst* after = h.Add(then, h.Def(kMove));
    after->SetSrcImmed(0, 1);
    int code = -1;
    const std::string listing = Lowered(h, &code);
    ASSERT_EQ(code, 0) << listing;
    EXPECT_NE(listing.find("st0, exec = op469 #0xffffffffffffffff, exec\n  t0 = op719 #0x0\n  exec = op448 st0\n"),
              std::string::npos)
        << listing;
    // The evaluator runs a move in its place: what is checked is the lanes.
    wave->opcode = kMove;
    SCWaveEvaluator run;
    ASSERT_TRUE(run.Run(h.cfg(), 0xffff)) << run.Error() << "\n" << listing;
    EXPECT_EQ(run.RanOn(wave), ~uint64_t{0}) << listing;
    EXPECT_EQ(run.RanOn(after), 0x00ffu) << listing;
}

// A ballot becomes the lanes where its condition holds among those running:
// all running lanes for a condition of all ones, a vector compare's own
// result under the same EXEC, otherwise the condition ANDed with EXEC (also
// a compare with an EXEC write between); with the live mask as a source it
// keeps the live lanes of them. Each runs in an if's arm on part of the wave.
TEST(SCWaveCFGenBracketing, BallotsAreTheirConditionOnTheRunningLanes) {
    constexpr uint64_t kWave = 0xffff, kArm = 0x0ff0, kCondition = 0x3c3c, kLive = 0x00ff;
    enum Condition { kAllOnes, kOwnCompare, kCompareBeforeExecWrite, kLaneMask, kWithLiveMask };
    struct Case {
        const char* what;
        Condition condition;
        const char* lowered; // the ballot's replacement, in the arm
        uint64_t lanes; // for a compare: of the compare's lanes
    };
    const Case cases[] = {
        {"all ones", kAllOnes, "st100 = op448 exec", kArm},
        {"a compare under the same EXEC", kOwnCompare, "st100 = op448 m2", kArm},
        {"a compare before an EXEC write", kCompareBeforeExecWrite, "st100 = op339 m2, exec", kArm & kCondition},
        {"another lane mask", kLaneMask, "st100 = op339 m1, exec", kArm & kCondition},
        {"with the live mask", kWithLiveMask, "st100 = op339 st0, k29:0", kArm & kCondition & kLive},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        h.compiler().SetCurrentStage(c.condition == kWithLiveMask ? kStagePixel : kStageVertex);
        std::vector<SCBlock*> fn = h.Graph(2, {{0, 1}});
        SCInst* arm = h.Add(fn[0], h.Def(kMaskMove, OPERAND_LANE_MASK_TEMP, 8));
        arm->SetSrcImmed64(0, kArm);
        SCInst* condition = h.Add(fn[0], h.Def(kMaskMove, OPERAND_LANE_MASK_TEMP, 8));
        condition->SetSrcImmed64(0, kCondition);
        // The live lanes, as a kill would have left them.
        SCInst* live = h.Add(fn[0], h.Def(kMaskMove, OPERAND_KIND_29, 8));
        live->SetSrcImmed64(0, kLive);
        h.cfg().BuildDominators();
        IfThenElse* region = h.cfg().InsertIfThenElse(fn[0], nullptr);
        h.Add(region->header, SCInst::Create(h.compiler(), kIfNonZero))->SetSrcOperand(0, arm->GetDst(0));
        SCBlock* then = region->header->Successor(0);
        SCOperand* y = condition->GetDst(0);
        SCInst* cmp = nullptr;
        if (c.condition == kOwnCompare || c.condition == kCompareBeforeExecWrite) {
            cmp = h.Add(then, h.Def(kCompare, OPERAND_LANE_MASK_TEMP, 8));
            cmp->SetSrcImmed(0, 0);
            cmp->SetSrcImmed(1, 0);
            y = cmp->GetDst(0);
            // EXEC written to what it holds: the compare's EXEC is not
            // known to be the ballot's.
            if (c.condition == kCompareBeforeExecWrite) {
                SCInst* same = h.Add(then, SCInst::Create(h.compiler(), 339));
                same->SetDst(0, OPERAND_EXEC, 0, 8);
                same->SetSrcOperand(0, y);
                same->SetSrcImmed64(1, ~uint64_t{0});
            }
        }
        SCInst* ballot = h.Add(then, SCInst::Create(h.compiler(), kBallot));
        ballot->SetDst(0, OPERAND_SCALAR_TEMP, 100, 8);
        if (c.condition == kAllOnes)
            ballot->SetSrcImmed64(0, ~uint64_t{0});
        else
            ballot->SetSrcOperand(0, y);
        if (c.condition == kWithLiveMask) ballot->SetSrcOperand(1, live->GetDst(0));
        const SCOperand* result = ballot->GetDst(0);
        int code = -1;
        const std::string listing = Lowered(h, &code);
        ASSERT_EQ(code, 0) << c.what << "\n" << listing;
        EXPECT_EQ(listing.find("op343"), std::string::npos) << c.what << "\n" << listing;
        EXPECT_NE(listing.find(std::string("  ") + c.lowered + "\n"), std::string::npos) << c.what << "\n" << listing;
        SCWaveEvaluator wave;
        ASSERT_TRUE(wave.Run(h.cfg(), kWave)) << c.what << ": " << wave.Error() << "\n" << listing;
        const uint64_t expected = cmp != nullptr ? c.lanes & wave.Mask(cmp->GetDst(0)) : c.lanes;
        EXPECT_EQ(wave.Mask(result), expected) << c.what << "\n" << listing;
    }
}

} // namespace

// The early stage's receive-lane visit, by listing: the predication made
// explicit once, the predicate-is-mask form without a mask reduced to a
// zero for the other lanes, a lowered instruction left alone.
#include "IRTestHarness.h"
#include "SCExpanderEarly.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <string>

using namespace sc;

namespace {

constexpr uint32_t kReceiveLane = 924;

TEST(EarlyReceiveLane, PredicationBecomesInstructions) {
    struct Case {
        const char* what;
        bool present; // source 3 a lane mask rather than the immediate 0
        uint8_t predicateIsMask;
        uint8_t lowered;
        bool changed;
        const char* listing;
    };
    const Case cases[] = {
        {"predicate and mask", true, 0, 0, true,
         "B0:\n  m1, t4 = op303 t1\n  m2 = op68 m0, m1\n  t5 = op924 t0, t1, t2, m0\n  t3 = op609 t5, t2, m2\n"},
        {"the mask alone", true, 1, 0, true, "B0:\n  t4 = op924 t0, t1, t2, m0\n  t3 = op609 t4, t2, m0\n"},
        {"the predicate alone", false, 0, 0, true,
         "B0:\n  m1, t4 = op303 t1\n  t5 = op924 t0, t1, t2, #0x0\n  t3 = op609 t2, t5, m1\n"},
        {"predicate-is-mask without one", false, 1, 0, false, "B0:\n  t3 = op924 t0, t1, #0x0, #0x0\n"},
        {"lowered already", true, 0, 1, false, "B0:\n  t3 = op924 t0, t1, t2, m0\n"},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        SCInst* values[3];
        for (SCInst*& v : values) v = h.Add(b, h.Def(539));
        SCInst* mask = h.Add(b, h.Def(539, OPERAND_LANE_MASK_TEMP, 8));
        auto* lane = static_cast<SCInstVectorOp3ReceiveLane*>(h.Add(b, h.Def(kReceiveLane)));
        for (uint32_t i = 0; i < 3; ++i) lane->SetSrcOperand(i, values[i]->GetDst(0));
        if (c.present)
            lane->SetSrcOperand(3, mask->GetDst(0));
        else
            lane->SetSrcImmed(3, 0);
        lane->receiveLaneMode = c.predicateIsMask;
        lane->receiveLaneSkip = c.lowered;
        // Only the receive-lane instruction and what the visit adds are listed.
        for (SCInst* v : values) b->Unlink(v);
        b->Unlink(mask);
        SCExpanderEarly early(h.compiler());
        EXPECT_EQ(early.Run(), c.changed) << c.what;
        EXPECT_EQ(DumpIR(h.cfg()), c.listing) << c.what;
        if (c.changed) {
            SCExpanderEarly again(h.compiler());
            EXPECT_FALSE(again.Run()) << c.what << ": lowered once";
        }
    }
}

} // namespace

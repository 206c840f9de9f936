#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "SCShaderInfo.h"
#include "SCStageDescriptor.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

using namespace sc;

namespace {

uint32_t F(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

const std::vector<uint32_t> kInputs = {0,           0x80000000u, F(1.0f),     F(-1.0f),    F(2.0f),   F(0.5f),
                                       0x7f800000u, 0xff800000u, 0x00000001u, 0x7f7fffffu, F(3e-39f), F(-7.25f)};

// dst = opcode of sources read from input registers 0, 2, 4.
struct FloatCase {
    FloatCase(uint32_t opcode, uint32_t sources, uint8_t negMask = 0) {
        UseTestTarget(h);
        SCBlock* b = h.Graph(1, {})[0];
        inst = h.Add(b, h.Def(opcode));
        for (uint32_t i = 0; i < sources; ++i)
            inst->SetSrcOperand(i, InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4));
        inst->AsVectorAlu()->negMask = negMask;
        result = inst->GetDst(0);
    }
    uint32_t Eval(uint32_t a, uint32_t b = 0, uint32_t c = 0) {
        SCEvaluator ev;
        ev.SetRegister(0, a);
        ev.SetRegister(2, b);
        ev.SetRegister(4, c);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error();
        return static_cast<uint32_t>(ev.Value(result));
    }
    bool Expand() {
        SCExpanderLate late(h.compiler());
        return late.Run();
    }
    IRTestHarness h;
    SCInst* inst;
    SCOperand* result;
};

TEST(FloatEdgeValues, OneSourceFormsKeepTheirMeaning) {
    for (uint32_t opcode : {915u, 921u, 928u, 933u, 732u}) {
        for (uint8_t neg : {0, 1}) {
            FloatCase before(opcode, 1, neg), after(opcode, 1, neg);
            ASSERT_TRUE(after.Expand());
            EXPECT_EQ(after.h.cfg().Verify(), "");
            for (uint32_t x : kInputs) EXPECT_EQ(after.Eval(x), before.Eval(x)) << "op" << opcode << " of " << x;
        }
    }
}

TEST(FloatEdgeValues, DefinedResultsAtZeroAndInfinity) {
    FloatCase rcpZero(921, 1);
    ASSERT_TRUE(rcpZero.Expand());
    EXPECT_EQ(rcpZero.Eval(0), 0u);
    EXPECT_EQ(rcpZero.Eval(0x80000000u), 0u);
    EXPECT_EQ(rcpZero.Eval(F(2.0f)), F(0.5f));
    FloatCase rcpClamp(915, 1);
    ASSERT_TRUE(rcpClamp.Expand());
    EXPECT_EQ(rcpClamp.Eval(0), 0x7f7fffffu);
    EXPECT_EQ(rcpClamp.Eval(0x80000000u), 0xff7fffffu);
    FloatCase log(732, 1);
    ASSERT_TRUE(log.Expand());
    EXPECT_EQ(log.Eval(0), 0xff7fffffu);
    EXPECT_EQ(log.Eval(F(8.0f)), F(3.0f));
    EXPECT_EQ(DumpIR(log.h.cfg()), "B0:\n"
                                   "  t1 = op734 v0\n"
                                   "  m0 = op601 v0, #0x0\n"
                                   "  t0 = op609 t1, #0xff7fffff, m0\n");
}

TEST(FloatEdgeValues, TheGuardedMultiplyGivesTheLowestFiniteValueForABadGuard) {
    FloatCase before(830, 3), after(830, 3);
    ASSERT_TRUE(after.Expand());
    for (uint32_t a : kInputs)
        for (uint32_t b : kInputs)
            for (uint32_t g : {F(1.0f), F(-1.0f), 0u, 0x80000000u, 0x7fc00000u})
                ASSERT_EQ(after.Eval(a, b, g), before.Eval(a, b, g)) << a << " " << b << " " << g;
    EXPECT_EQ(after.Eval(F(2.0f), F(3.0f), F(-1.0f)), 0xff7fffffu);
    EXPECT_EQ(after.Eval(F(2.0f), F(3.0f), 0u), 0xff7fffffu);
    EXPECT_EQ(after.Eval(F(2.0f), F(3.0f), 0x7fc00000u), 0xff7fffffu);
    EXPECT_EQ(after.Eval(F(2.0f), F(3.0f), F(1.0f)), F(6.0f));
}

// The correctly rounded square root from the refined estimate: the same
// bits as the exact root over the whole range, the tiny inputs at and
// around 2^-96 (scaled below it, not at it), denormals, zeros of both signs
// and infinity passed through, NaN for negative inputs; a negated or
// absolute source is the modified value's root.
TEST(FloatEdgeValues, CorrectlyRoundedSquareRoot) {
    std::vector<uint32_t> inputs = kInputs;
    for (uint32_t bits : {0x0f800000u, 0x0f7fffffu, 0x0f800001u, 0x00800000u, 0x007fffffu, F(4.0f), F(2e30f),
                          0x7f800001u, F(1e-30f), F(0.1f)})
        inputs.push_back(bits);
    for (uint32_t i = 1; i < 4000; ++i) inputs.push_back(i * 0x0001ffffu);
    const auto exact = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, 4);
        return F(std::sqrt(f));
    };
    for (uint8_t mode : {0, 6}) {
        FloatCase c(950, 1);
        c.inst->AsVectorAlu()->denormMode = mode;
        ASSERT_TRUE(c.Expand());
        EXPECT_EQ(c.h.cfg().Verify(), "");
        for (uint32_t x : inputs) {
            const uint32_t got = c.Eval(x), want = exact(x);
            if ((want & 0x7fffffffu) > 0x7f800000u)
                EXPECT_GT(got & 0x7fffffffu, 0x7f800000u) << std::hex << x;
            else
                EXPECT_EQ(got, want) << std::hex << x;
        }
        // The input's scaling and the result's take the modes of the table.
        uint32_t scalings = 0;
        for (SCInst* i = c.h.cfg().FirstBlock()->FirstInst(); i != nullptr; i = i->NextInBlock())
            if (i->opcode == 728) {
                const uint8_t want = scalings++ == 0 ? (mode == 6 ? 5 : 0) : (mode == 6 ? 2 : 0);
                EXPECT_EQ(i->AsVectorAlu()->denormMode, want) << int{mode};
            }
        EXPECT_EQ(scalings, 2u);
    }
    for (const auto& [neg, abs] : {std::pair<uint8_t, uint8_t>{1, 0}, std::pair<uint8_t, uint8_t>{0, 1}}) {
        FloatCase c(950, 1, neg);
        c.inst->AsVectorAlu()->absMask = abs;
        ASSERT_TRUE(c.Expand());
        EXPECT_EQ(c.Eval(F(-4.0f)), F(2.0f)) << int{neg};
        EXPECT_EQ(c.Eval(0), neg ? 0x80000000u : 0u) << int{neg};
        EXPECT_EQ(c.Eval(0x80000000u), 0u) << int{neg};
    }
}

// The fraction by the target's rules, outside the pixel stage (which takes
// the hardware's in place on every target): in place where the hardware's
// needs no clamp or the source is a magnitude; x - floor(x) on the target
// that prefers it, the hardware's under round toward zero there; and the
// result clamped below 1.0 (by the legacy minimum where the target has it),
// a NaN fraction let through by the select in IEEE stages. Every form
// evaluates as the fraction does, below 1.0 for a tiny negative source too
// (NaN fractions aside where the stage is not IEEE).
TEST(FloatEdgeValues, TheFractionFollowsTheTargetsRules) {
    struct Case {
        const char* what;
        uint32_t stage;
        bool clamp, floor, legacyMin, ieee;
        uint8_t neg, abs, roundMode;
        const char* listing;
    };
    const Case cases[] = {
        {"pixel stage", 1, true, false, false, true, 1, 0, 1, "B0:\n  t0 = op710 -v0\n"},
        {"no clamp needed", 0, false, false, false, true, 1, 0, 1, "B0:\n  t0 = op710 -v0\n"},
        {"a magnitude stays below 1.0", 0, true, false, false, true, 0, 1, 1, "B0:\n  t0 = op710 |v0|\n"},
        {"clamped, IEEE", 0, true, false, false, true, 1, 0, 1,
         "B0:\n  t1 = op710 -v0\n  t2 = op807 #0x3f7fffff, t1\n  m0 = op598 t1, #0x3\n  t0 = op609 t2, t1, m0\n"},
        {"clamped by the legacy minimum, not IEEE", 0, true, false, true, false, 1, 1, 1,
         "B0:\n  t1 = op710 -|v0|\n  t0 = op811 #0x3f7fffff, t1\n"},
        {"floor and subtract", 0, false, true, false, false, 0, 0, 1,
         "B0:\n  t1 = op698 v0\n  t2 = op962 v0, t1\n  t0 = op807 #0x3f7fffff, t2\n"},
        {"the hardware's under round toward zero", 0, false, true, false, false, 0, 0, 4,
         "B0:\n  t1 = op710 v0\n  t0 = op807 #0x3f7fffff, t1\n"},
    };
    for (const Case& c : cases) {
        FloatCase before(705, 1, c.neg), after(705, 1, c.neg);
        StageTestTarget& t = UseTestTarget(after.h);
        t.fractNeedsClamp = c.clamp;
        t.prefersFloorFract = c.floor;
        if (c.legacyMin) t.native.insert(811);
        after.h.compiler().SetCurrentStage(c.stage);
        SCStageDescriptor descriptor{};
        SCShaderInfo* info = CreateShaderInfo(after.h.compiler(), descriptor);
        after.h.compiler().SetShaderInfo(info);
        if (!c.ieee) after.h.compiler().SetOption(23);
        for (FloatCase* fc : {&before, &after}) {
            fc->inst->AsVectorAlu()->absMask = c.abs;
            fc->inst->AsVectorAlu()->fpRoundMode = c.roundMode;
        }
        EXPECT_TRUE(after.Expand()) << c.what;
        EXPECT_EQ(after.h.cfg().Verify(), "") << c.what;
        EXPECT_EQ(DumpIR(after.h.cfg()), c.listing) << c.what;
        for (uint32_t x : kInputs) {
            const uint32_t want = before.Eval(x);
            // Without IEEE rules the minimum may replace a NaN fraction.
            if (!c.ieee && (want & 0x7fffffffu) > 0x7f800000u) continue;
            EXPECT_EQ(after.Eval(x), want) << c.what << " of " << x;
        }
        if (c.ieee) EXPECT_GT(after.Eval(0x7f800000u) & 0x7fffffffu, 0x7f800000u) << "infinity has no fraction";
        // The fraction of the modified source, below 1.0.
        const auto fraction = [&](float x) {
            if (c.abs) x = std::fabs(x);
            if (c.neg) x = -x;
            return F(std::fmin(x - std::floor(x), 0.99999994f));
        };
        for (float x : {7.25f, -7.25f, 1e-10f, -1e-10f, 2.0f, -0.0f, 1e20f})
            EXPECT_EQ(after.Eval(F(x)), fraction(x)) << c.what << " of " << x;
        after.h.compiler().SetShaderInfo(nullptr);
    }
}

TEST(FloatEdgeValues, ATargetThatEncodesThemKeepsThem) {
    for (uint32_t opcode : {915u, 921u, 928u, 933u, 732u, 950u, 705u}) {
        IRTestHarness h;
        StageTestTarget& t = UseTestTarget(h);
        t.native.insert(opcode);
        SCBlock* b = h.Graph(1, {})[0];
        h.Add(b, h.Def(opcode))->SetSrcOperand(0, InputRegister(h.compiler(), 0, 4));
        SCExpanderLate late(h.compiler());
        EXPECT_FALSE(late.Run()) << opcode;
    }
}

} // namespace

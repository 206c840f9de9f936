// The 24-bit multiplies and multiply-adds with a clamp the generation cannot
// encode: one of the two stages builds the exact product, by whether the
// target has the 64-bit multiply-add, and the result saturates to 32 bits.
#include "IRTestHarness.h"
#include "SCEvaluator.h"
#include "SCExpanderEarly.h"
#include "SCExpanderLate.h"
#include "SCInstVectorAlu.h"
#include "StageTestTarget.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

using namespace sc;

namespace {

// Shifting left by 8 drops the top byte and puts bit 23 in the sign position, and the signed shift
// back copies it down: 0x800000 becomes -8388608, and 0xff000005 becomes 5.
int64_t Low24Signed(uint32_t v) { return static_cast<int32_t>(v << 8) >> 8; }

// What the clamped instruction means.
uint32_t Reference(uint32_t opcode, uint32_t a, uint32_t b, uint32_t c) {
    // The unsigned pair. The addend keeps its full 32 bits while the factors are cut to 24, and
    // the largest sum stays below 2^49, so the 64-bit arithmetic is exact. 0x10000 times 0x10000
    // is 2^32 and saturates to all ones.
    if (opcode == 846 || opcode == 773) {
        uint64_t p = uint64_t{a & 0xffffffu} * (b & 0xffffffu) + (opcode == 773 ? c : 0);
        return p > 0xffffffffu ? 0xffffffffu : static_cast<uint32_t>(p);
    }
    // The signed pair saturates at both ends. 46341 squared is 2147488281, just above INT32_MAX,
    // so it gives 0x7fffffff.
    int64_t p = Low24Signed(a) * Low24Signed(b) + (opcode == 761 ? int64_t{static_cast<int32_t>(c)} : 0);
    if (p > INT32_MAX) return 0x7fffffffu;
    if (p < INT32_MIN) return 0x80000000u;
    return static_cast<uint32_t>(static_cast<int32_t>(p));
}

// One multiply or multiply-add alone in a block, on a target whose abilities the flags choose. The
// constructor runs no stage: a test runs those it wants on h.compiler() and then calls Eval, which
// reads the original result operand from the rewritten graph.
struct Mul24Program {
    Mul24Program(uint32_t op, bool clamp, bool has64BitMad, bool clampNative) : opcode(op) {
        StageTestTarget& t = UseTestTarget(h);
        if (has64BitMad) t.native.insert(776);
        if (clampNative) t.integerClamp.insert(op);
        SCBlock* b = h.Graph(1, {})[0];
        inst = h.Add(b, h.Def(op));
        // 761 and 773 take an addend as third source. The sources sit in registers 0, 2 and 4,
        // which Eval fills.
        const uint32_t sources = (op == 761 || op == 773) ? 3 : 2;
        for (uint32_t i = 0; i < sources; ++i)
            inst->SetSrcOperand(i, InputRegister(h.compiler(), static_cast<int32_t>(2 * i), 4));
        inst->AsVectorAlu()->SetClamp(clamp);
        result = inst->GetDst(0);
    }
    // Register 4 is set for two-source opcodes too, where nothing reads it. Evaluation can be
    // repeated with other inputs on the same graph.
    uint32_t Eval(uint32_t a, uint32_t b, uint32_t c) {
        SCEvaluator ev;
        ev.SetRegister(0, a);
        ev.SetRegister(2, b);
        ev.SetRegister(4, c);
        EXPECT_TRUE(ev.Run(h.cfg())) << ev.Error();
        return static_cast<uint32_t>(ev.Value(result));
    }
    uint32_t opcode;
    IRTestHarness h;
    SCInst* inst;
    SCOperand* result;
};

// Values on both sides of bit 23, where the signed reading changes sign, and values with bits
// above the low 24 that must be ignored: 0x1000000 counts as 0. The fixed seed keeps the six
// random ones the same in each run.
std::vector<uint32_t> Operands() {
    std::vector<uint32_t> v = {0,           1,           0xffffffu,   0x7fffffu,   0x800000u,   0x800001u,   0x1000000u,
                               0xff000005u, 0xffffffffu, 0x80000000u, 0x7fffffffu, 0x12345678u, 0x00ffff00u, 46341u};
    std::mt19937 rng(24);
    for (int i = 0; i < 6; ++i) v.push_back(static_cast<uint32_t>(rng()));
    return v;
}

TEST(ClampedMul24, OneStageBuildsTheSaturatingProduct) {
    const std::vector<uint32_t> values = Operands();
    const std::vector<uint32_t> addends = {0, 1, 0xffffffffu, 0x80000000u, 0x7fffffffu, 0xfffffffeu};
    for (uint32_t op : {839u, 846u, 761u, 773u}) {
        for (bool has64BitMad : {false, true}) {
            const std::string what = "op" + std::to_string(op) + (has64BitMad ? " with" : " without") + " 776";
            Mul24Program p(op, true, has64BitMad, false);
            SCExpanderEarly early(p.h.compiler());
            // Early acts just when 776 is missing. Late has work in both cases: it either builds
            // the product itself or expands the 64-bit multiply and add that early left.
            EXPECT_EQ(early.Run(), !has64BitMad) << what;
            SCExpanderLate late(p.h.compiler());
            EXPECT_TRUE(late.Run()) << what;
            EXPECT_EQ(p.h.cfg().Verify(), "") << what;
            const std::string listing = DumpIR(p.h.cfg());
            EXPECT_EQ(listing.find("op" + std::to_string(op) + " "), std::string::npos) << what << "\n" << listing;
            // The target lists only 776, but the signed forms come out as 764, so either one shows
            // that the multiply-add was used.
            EXPECT_EQ(listing.find("op776") != std::string::npos || listing.find("op764") != std::string::npos,
                      has64BitMad)
                << what << "\n"
                << listing;
            // The graph is expanded once and evaluated for each combination: 20 by 20 operands,
            // times six addends where there is a third source.
            for (uint32_t a : values)
                for (uint32_t b : values)
                    for (uint32_t c : (op == 761 || op == 773) ? addends : std::vector<uint32_t>{0})
                        ASSERT_EQ(p.Eval(a, b, c), Reference(op, a, b, c))
                            << what << " of " << a << ", " << b << ", " << c << "\n"
                            << listing;
        }
    }
}

TEST(ClampedMul24, WhatTheTargetClampsOrNoClampStays) {
    struct Case {
        const char* what;
        uint32_t opcode;
        bool clamp;
        bool clampNative;
    } const cases[] = {
        {"a signed multiply without clamp", 839, false, false},
        {"an unsigned multiply-add without clamp", 773, false, false},
        {"a clamp the target encodes", 846, true, true},
        {"a multiply-add clamp the target encodes", 761, true, true},
    };
    for (const Case& c : cases) {
        // Both settings of the multiply-add are tried, because they decide which of the two stages
        // would otherwise act.
        for (bool has64BitMad : {false, true}) {
            Mul24Program p(c.opcode, c.clamp, has64BitMad, c.clampNative);
            const std::string before = DumpIR(p.h.cfg());
            SCExpanderEarly early(p.h.compiler());
            EXPECT_FALSE(early.Run()) << c.what;
            SCExpanderLate late(p.h.compiler());
            EXPECT_FALSE(late.Run()) << c.what;
            EXPECT_EQ(DumpIR(p.h.cfg()), before) << c.what;
        }
    }
}

TEST(ClampedMul24, Listings) {
    {
        // Early, without the 64-bit multiply-add: the 64-bit multiply and add
        // the late stage expands.
        Mul24Program p(773, true, false, false);
        // The factors are cut to 24 bits (0x18) and widened with a zero high dword. The sum
        // overflows 32 bits exactly when its high dword is not 0, and then the last select takes
        // all ones in place of the low dword.
        SCExpanderEarly early(p.h.compiler());
        EXPECT_TRUE(early.Run());
        EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  t1 = op572 v0, #0x0, #0x18\n  t2 = op307 t1, #0x0\n"
                                     "  t3 = op572 v2, #0x0, #0x18\n  t4 = op307 t3, #0x0\n  t5 = op847 t2, t4\n"
                                     "  t6 = op307 v4, #0x0\n  t7 = op538 t5, t6\n  m0 = op607 #0x0, t7[4:4]\n"
                                     "  t0 = op609 #0xffffffff, t7[0:4], m0\n");
    }
    {
        // Late, with it: the signed form, the addend's sign its high dword.
        Mul24Program p(761, true, true, false);
        // A 64-bit value fits in 32 signed bits when its high dword repeats the sign of the low
        // one. For 46341 squared the high dword is 0 but the low one, 0x80001219, has its sign bit
        // set, so the bound t6 is taken, chosen by the sign of the high dword: 0x7fffffff.
        SCExpanderLate late(p.h.compiler());
        EXPECT_TRUE(late.Run());
        EXPECT_EQ(DumpIR(p.h.cfg()), "B0:\n  t1 = op571 v0, #0x0, #0x18\n  t2 = op571 v2, #0x0, #0x18\n"
                                     "  t4 = op556 #0x1f, v4\n  t3 = op307 v4, t4\n  t5 = op764 t1, t2, t3\n"
                                     "  m0 = op604 #0x0, t5[4:4]\n  t6 = op609 #0x7fffffff, #0x80000000, m0\n"
                                     "  t7 = op556 #0x1f, t5[0:4]\n  m1 = op607 t5[4:4], t7\n"
                                     "  t0 = op609 t6, t5[0:4], m1\n");
    }
}

} // namespace

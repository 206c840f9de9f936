/*
 * Checks that selects between two integers one apart, steered by a lane mask m, turn into one add
 * or subtract that takes m as its carry or borrow. A row's builder makes a small program from the
 * inputs a and b and the mask, and ExpectRow holds the result to the listing and the samples
 * given. A select yields its first arm where m is clear and its second where m is set, so a +
 * select(1, 0, m) is a + 1 - m, which op958 forms as a - (-1) - m. Rows with a null listing are
 * near misses that must stay as built.
 */
#include "PatternRowTest.h"
#include "IRContext.h"
#include "SCInstVectorAlu.h"
#include "SCTargetInfo.h"
#include "core/target/TargetInfos.h"
#include "support/Arena.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCompare = 604, kSelect = 609, kAdd = 545, kSub = 965;
constexpr uint32_t kMinusOne = 0xFFFFFFFF;
// Distinct from kMinusOne in an int64_t arm: that one is unsigned and widens to 4294967295, so
// Select can still tell the immediate -1 from the input a.
constexpr int64_t kValueA = -1; // an arm or operand that is the input a

// Integer limits and the values around them, for a; b picks the lanes (the
// lane mask m = (b > 5)).
const std::vector<uint32_t> kSamples = {0, 1, 5, 6, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};

class CarryBorrowPatternsTest : public PatternRowTest {
public:
    // The compare is signed: of kSamples, 6 and 0x7FFFFFFF set the mask, while 0x80000000 and
    // above count as negative and leave it clear. Both states of m are thus tried with every a.
    SCOperand* Mask() {
        SCInst* cmp = Op(kCompare, {b}, OPERAND_LANE_MASK_TEMP, 8);
        Imm(1, cmp, 5);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = 3;
        return cmp->GetDst(0);
    }
    // select(arm0, arm1, m), each arm an immediate or a (kValueA).
    SCOperand* Select(int64_t arm0, int64_t arm1, SCOperand* m) {
        SCInst* sel = Op(kSelect, {nullptr, nullptr, m});
        const int64_t arms[2] = {arm0, arm1};
        for (uint32_t i = 0; i < 2; ++i)
            if (arms[i] == kValueA)
                sel->SetSrcOperand(i, a);
            else
                Imm(i, sel, static_cast<uint32_t>(arms[i]));
        return sel->GetDst(0);
    }
    SCInst* Binary(uint32_t opcode, SCOperand* x, SCOperand* y) { return Op(opcode, {x, y}); }
    // select(a - 1, a + 0 + (m and n), m), n = (a > 5); or under b > 6,
    // neither of the two ANDed.
    SCOperand* MaskedCarrySelect(SCOperand* m, bool underM) {
        SCInst* n = Op(kCompare, {a}, OPERAND_LANE_MASK_TEMP, 8);
        Imm(1, n, 5);
        static_cast<SCInstVectorOpc*>(n)->compareCondition = 3;
        // The sum is a + (m and n). Where m is clear it is a, and adding -1 gives a - 1; where m
        // is set, the -1 and the carry-in cancel and a + n is left. So sum + -1 + m equals the
        // select, and the sum itself is kept.
        SCInst* both = Op(60, {m, n->GetDst(0)}, OPERAND_LANE_MASK_TEMP, 8);
        SCInst* sum = Op(536, {a, nullptr, both->GetDst(0)});
        Imm(1, sum, 0);
        // The carry-out is a second destination and takes a fresh lane mask number, so that it
        // does not share a register with m, n or their AND.
        const auto carry = static_cast<int32_t>(ir::NextRegNumber(harness.compiler(), OPERAND_LANE_MASK_TEMP));
        sum->SetDst(1, OPERAND_LANE_MASK_TEMP, carry, 8);
        SCInst* less = Binary(kAdd, a, nullptr);
        Imm(1, less, kMinusOne);
        SCOperand* mask = m;
        // With b = 6, m is set but b > 6 is not. For a = 6 the select gives 5, while sum + -1 + 0
        // would give 7 - 1 = 6, so this form must not be rewritten.
        if (!underM) {
            SCInst* other = Op(kCompare, {b}, OPERAND_LANE_MASK_TEMP, 8);
            Imm(1, other, 6);
            static_cast<SCInstVectorOpc*>(other)->compareCondition = 3;
            mask = other->GetDst(0);
        }
        return Op(kSelect, {less->GetDst(0), sum->GetDst(0), mask})->GetDst(0);
    }
    // select(a op k, other, m), or select(other, a op k, m) when the step
    // is second.
    SCOperand* StepSelect(uint32_t opcode, uint32_t k, bool stepFirst, SCOperand* other, SCOperand* m) {
        SCInst* step = Binary(opcode, a, nullptr);
        Imm(1, step, k);
        SCOperand* arms[2] = {step->GetDst(0), other};
        // Exchanging the arms exchanges carry and borrow: select(a - 1, a, m) is a - 1 + m, but
        // select(a, a - 1, m) is a - m.
        if (!stepFirst) std::swap(arms[0], arms[1]);
        return Op(kSelect, {arms[0], arms[1], m})->GetDst(0);
    }
};

struct Row {
    const char* what;
    // A plain function pointer, so a builder can capture nothing and reaches a, b and the helpers
    // through t.
    SCOperand* (*build)(CarryBorrowPatternsTest& t, SCOperand* m);
    const char* after; // null: unchanged
};

TEST_F(CarryBorrowPatternsTest, SelectsOfValuesOneApartBecomeCarriesAndBorrows) {
    using T = CarryBorrowPatternsTest;
    const Row rows[] = {
        {"a + select(0, 1, m)", [](T& t, SCOperand* m) { return t.Binary(kAdd, t.a, t.Select(0, 1, m))->GetDst(0); },
         "op536 a, #0x0, m"},
        {"select(0, 1, m) + a", [](T& t, SCOperand* m) { return t.Binary(kAdd, t.Select(0, 1, m), t.a)->GetDst(0); },
         "op536 a, #0x0, m"},
        {"a - select(0, 1, m)", [](T& t, SCOperand* m) { return t.Binary(kSub, t.a, t.Select(0, 1, m))->GetDst(0); },
         "op958 a, #0x0, m"},
        {"select(0, 1, m) - a: the select is no subtrahend",
         [](T& t, SCOperand* m) { return t.Binary(kSub, t.Select(0, 1, m), t.a)->GetDst(0); }, nullptr},
        {"a + select(1, 0, m)", [](T& t, SCOperand* m) { return t.Binary(kAdd, t.a, t.Select(1, 0, m))->GetDst(0); },
         "op958 a, #0xffffffff, m"},
        {"a + select(0, -1, m)",
         [](T& t, SCOperand* m) { return t.Binary(kAdd, t.a, t.Select(0, kMinusOne, m))->GetDst(0); },
         "op958 a, #0x0, m"},
        {"a - select(-1, 0, m)",
         [](T& t, SCOperand* m) { return t.Binary(kSub, t.a, t.Select(kMinusOne, 0, m))->GetDst(0); },
         "op958 a, #0xffffffff, m"},
        {"a + select(-1, 0, m)",
         [](T& t, SCOperand* m) { return t.Binary(kAdd, t.a, t.Select(kMinusOne, 0, m))->GetDst(0); },
         "op536 a, #0xffffffff, m"},
        {"a + select(0, 2, m): not one apart",
         [](T& t, SCOperand* m) { return t.Binary(kAdd, t.a, t.Select(0, 2, m))->GetDst(0); }, nullptr},
        {"select(a + 1, a, m)", [](T& t, SCOperand* m) { return t.StepSelect(kAdd, 1, true, t.a, m); },
         "op958 a, #0xffffffff, m"},
        {"select(a - 1, a + 0 + (m and n), m): one more add with carry of the kept one",
         [](T& t, SCOperand* m) { return t.MaskedCarrySelect(m, true); }, "op536 op536, #0xffffffff, m"},
        {"select(a - 1, a + 0 + (m and n), b > 6): a mask not ANDed",
         [](T& t, SCOperand* m) { return t.MaskedCarrySelect(m, false); }, nullptr},
        {"select(a, 1 + a, m)",
         [](T& t, SCOperand* m) {
             // The constant stands in slot 0 here, so the pattern has to accept the add's sources
             // in either order.
             SCInst* step = t.Binary(kAdd, nullptr, t.a);
             t.Imm(0, step, 1);
             return t.Op(kSelect, {t.a, step->GetDst(0), m})->GetDst(0);
         },
         "op536 a, #0x0, m"},
        {"select(a - 1, a, m)", [](T& t, SCOperand* m) { return t.StepSelect(kSub, 1, true, t.a, m); },
         "op536 a, #0xffffffff, m"},
        {"select(a, a - 1, m)", [](T& t, SCOperand* m) { return t.StepSelect(kSub, 1, false, t.a, m); },
         "op958 a, #0x0, m"},
        {"select(a + -1, a, m)", [](T& t, SCOperand* m) { return t.StepSelect(kAdd, kMinusOne, true, t.a, m); },
         "op536 a, #0xffffffff, m"},
        {"select(a, a + -1, m)", [](T& t, SCOperand* m) { return t.StepSelect(kAdd, kMinusOne, false, t.a, m); },
         "op958 a, #0x0, m"},
        {"select(a + 1, b, m): another value", [](T& t, SCOperand* m) { return t.StepSelect(kAdd, 1, true, t.b, m); },
         nullptr},
    };
    // The generation's own description: every one has the carry-in forms.
    harness.compiler().SetTargetInfo(CreateTargetInfo(ir::InstArena(harness.compiler()), harness.compiler().Family()));
    for (const Row& row : rows) {
        // The new program comes before the mask, which reads its b. Passing m under a name lets
        // the listing say m where it would otherwise give the opcode of the compare.
        NewProgram();
        SCOperand* m = Mask();
        ExpectRow(row.build(*this, m), {row.what, row.after, {{m, "m"}}, kSamples, kSamples});
    }
}

} // namespace

#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCmpI32 = 604, kCmpU32 = 607, kSelect = 609, kSub = 965, kAshr = 559, kAdd = 545, kXor = 998;
constexpr uint32_t kGT = 3, kGE = 4, kLT = 5, kLE = 6, kEQ = 0;

const std::vector<uint32_t> kSamples = {0, 1, 5, 6, 7, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 0xFFFFFFFE};

class AbsMinMaxPatternsTest : public PatternRowTest {
public:
    SCInst* Compare(uint32_t opcode, uint32_t condition, SCOperand* x, SCOperand* y) {
        SCInst* cmp = Op(opcode, {x, y}, OPERAND_LANE_MASK_TEMP, 8);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = condition;
        return cmp;
    }
    // select(0 - a, a, a ? 0), or with the arms exchanged.
    SCOperand* Absolute(uint32_t condition, bool negatedFirst, SCOperand* a) {
        SCInst* cmp = Compare(kCmpI32, condition, a, nullptr);
        Imm(1, cmp, 0);
        SCInst* neg = Op(kSub, {nullptr, a});
        Imm(0, neg, 0);
        SCOperand* negated = neg->GetDst(0);
        return Op(kSelect, {negatedFirst ? negated : a, negatedFirst ? a : negated, cmp->GetDst(0)})->GetDst(0);
    }
    // select(a, k2, a > k1).
    SCOperand* BoundedSelect(uint32_t compare, uint32_t k1, uint32_t k2, SCOperand* a) {
        SCInst* cmp = Compare(compare, kGT, a, nullptr);
        Imm(1, cmp, k1);
        SCInst* sel = Op(kSelect, {a, nullptr, cmp->GetDst(0)});
        Imm(1, sel, k2);
        return sel->GetDst(0);
    }
    // select(a, b, a ? b), or select(b, a, a ? b) when swapped.
    SCOperand* SelectOfCompare(uint32_t compare, uint32_t condition, bool swapped, SCOperand* a, SCOperand* b) {
        SCInst* cmp = Compare(compare, condition, a, b);
        return Op(kSelect, {swapped ? b : a, swapped ? a : b, cmp->GetDst(0)})->GetDst(0);
    }
    // (a + (a >> amount)) xor (a >> amount).
    SCOperand* ShiftAbsolute(uint32_t amount, SCOperand* a) {
        SCInst* sign = Op(kAshr, {a});
        Imm(1, sign, amount);
        SCInst* sum = Op(kAdd, {sign->GetDst(0), a});
        return Op(kXor, {sum->GetDst(0), sign->GetDst(0)})->GetDst(0);
    }
};

struct Row {
    const char* what;
    // Builds the program from the inputs a and b; returns the value a reader keeps.
    std::function<SCOperand*(AbsMinMaxPatternsTest&, SCOperand* a, SCOperand* b)> build;
    const char* after; // the result's instruction after the pass, opcodes of it and its new sources; null: unchanged
};

TEST_F(AbsMinMaxPatternsTest, SelectsOfComparesBecomeMinimaAndMaxima) {
    using T = AbsMinMaxPatternsTest;
    const Row rows[] = {
        {"select(0 - a, a, a >= 0)", [](T& t, SCOperand* a, SCOperand*) { return t.Absolute(kGE, true, a); },
         "op787 a, op965"},
        {"select(0 - a, a, a > 0): GT is not GE",
         [](T& t, SCOperand* a, SCOperand*) { return t.Absolute(kGT, true, a); }, nullptr},
        {"select(a, 0 - a, a < 0)", [](T& t, SCOperand* a, SCOperand*) { return t.Absolute(kLT, false, a); },
         "op787 a, op965"},
        {"select(a, 6, a > 5), signed",
         [](T& t, SCOperand* a, SCOperand*) { return t.BoundedSelect(kCmpI32, 5, 6, a); }, "op810 a, #0x6"},
        {"select(a, 6, a > 5), unsigned",
         [](T& t, SCOperand* a, SCOperand*) { return t.BoundedSelect(kCmpU32, 5, 6, a); }, "op813 a, #0x6"},
        {"select(a, 7, a > 5): not one above",
         [](T& t, SCOperand* a, SCOperand*) { return t.BoundedSelect(kCmpI32, 5, 7, a); }, nullptr},
        // The compare never holds, so the select is a; the wrapped bound is
        // the smallest value.
        {"select(a, INT_MIN, a > INT_MAX): the bound wraps",
         [](T& t, SCOperand* a, SCOperand*) { return t.BoundedSelect(kCmpI32, 0x7FFFFFFF, 0x80000000, a); }, nullptr},
        {"select(a, 0, a > UINT_MAX): the bound wraps",
         [](T& t, SCOperand* a, SCOperand*) { return t.BoundedSelect(kCmpU32, 0xFFFFFFFF, 0, a); }, nullptr},
        {"select(a, b, a > b), signed",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpI32, kGT, false, a, b); }, "op810 a, b"},
        {"select(a, b, a >= b), unsigned",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpU32, kGE, false, a, b); }, "op813 a, b"},
        {"select(a, b, a == b)",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpI32, kEQ, false, a, b); }, nullptr},
        {"select(a, b, a < b)",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpI32, kLT, false, a, b); }, "op787 a, b"},
        {"select(a, b, a <= b), unsigned",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpU32, kLE, false, a, b); }, "op790 a, b"},
        {"select(b, a, a > b)",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpI32, kGT, true, a, b); }, "op787 a, b"},
        {"select(b, a, a <= b)",
         [](T& t, SCOperand* a, SCOperand* b) { return t.SelectOfCompare(kCmpI32, kLE, true, a, b); }, "op810 a, b"},
        {"(a + (a >> 31)) xor (a >> 31)", [](T& t, SCOperand* a, SCOperand*) { return t.ShiftAbsolute(31, a); },
         "op787 op965, a"},
        {"(a + (a >> 30)) xor (a >> 30)", [](T& t, SCOperand* a, SCOperand*) { return t.ShiftAbsolute(30, a); },
         nullptr},
    };
    for (const Row& row : rows) {
        NewProgram();
        ExpectRow(row.build(*this, a, b), {row.what, row.after, {}, kSamples, kSamples});
    }
}

// The compare a minimum replaces is dead once the select goes; a compare
// the graph registers (it is named from outside the blocks) stays linked,
// whatever ids the program's other registered instructions have.
TEST_F(AbsMinMaxPatternsTest, ADeadSourceTheGraphRegistersStays) {
    for (const bool registered : {false, true}) {
        NewProgram();
        // Registered instructions on both sides of the compare's id.
        harness.cfg().FindOrAddInstById(Op(kInput, {a}));
        SCInst* cmp = Compare(kCmpI32, kGT, a, b);
        SCOperand* min = Op(kSelect, {a, b, cmp->GetDst(0)})->GetDst(0);
        harness.cfg().FindOrAddInstById(Op(kInput, {b}));
        if (registered) harness.cfg().FindOrAddInstById(cmp);
        ExpectRow(min, {"select(a, b, a > b)", "op810 a, b", {}, kSamples, kSamples});
        EXPECT_EQ(cmp->block != nullptr, registered) << registered;
    }
}

} // namespace

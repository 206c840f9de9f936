/*
 * Builds small programs of compares, selects and mask operations over the inputs a and b, and
 * checks which of them collapse into a simpler compare or mask operation. The fixture's helpers
 * assemble each pattern, and ExpectRow takes the final mask with the expected shape and the sample
 * inputs. Near misses carry a null shape and must stay as built. The result operand is fetched
 * before ExpectRow and its definer read afterwards, so a rewrite has to keep that operand and
 * change only what defines it.
 */
#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCmpI32 = 604, kCmpU32 = 607, kCmpF32 = 601, kSelect = 609, kAddF32 = 540, kMaskOr = 67;
// Two more codes appear as bare numbers below: 9 is the complement of kGE and 11 the complement of
// kLE. They are not kLT and kGT, because a NaN satisfies the complement but fails every ordered
// test.
constexpr uint32_t kEQ = 1, kNE = 2, kGT = 3, kGE = 4, kLT = 5, kLE = 6;
constexpr uint32_t kOne = 0x3F800000, kMinusOne = 0xBF800000, kMinusHalf = 0xBF000000, kNaN = 0x7FC00000,
                   kMinusZero = 0x80000000;
// Both zeros are sampled because they compare equal with different bits, and NaN because it
// separates a complement from the opposite ordering.
const std::vector<uint32_t> kFloats = {0, kMinusZero, kOne, kMinusOne, kNaN};

class CompareCombinePatternsTest : public PatternRowTest {
protected:
    // The cast is unchecked, so the opcode must be one that creates an SCInstVectorOpc. A null
    // source leaves its slot for the caller to fill with Imm, as CompareWith does for slot 1.
    SCInst* Compare(uint32_t opcode, uint32_t condition, SCOperand* x, SCOperand* y) {
        SCInst* cmp = Op(opcode, {x, y}, OPERAND_LANE_MASK_TEMP, 8);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = condition;
        return cmp;
    }
    SCInst* CompareWith(uint32_t opcode, uint32_t condition, SCOperand* x, uint32_t k) {
        SCInst* cmp = Compare(opcode, condition, x, nullptr);
        Imm(1, cmp, k);
        return cmp;
    }
    // select(0.0, 1.0, mask), or (1.0, 0.0) with `swapped`.
    SCInst* ZeroOne(SCOperand* mask, bool swapped = false) {
        // A lane whose mask bit is set takes source 1, a clear one source 0.
        SCInst* sel = Op(kSelect, {nullptr, nullptr, mask});
        Imm(0, sel, swapped ? kOne : 0);
        Imm(1, sel, swapped ? 0 : kOne);
        return sel;
    }
    // The expected shapes print opcode and sources but not the condition, so the tests check it
    // through this. A result without a definer gives 0, which matches none of the codes and fails
    // the expectation instead of dereferencing null.
    static uint32_t ConditionOf(const SCOperand* result) {
        return result->Definer() != nullptr ? result->Definer()->GetCondition() : 0;
    }
};

// (a < 0) or (b < 0) is (a | b) < 0; only two less-than tests of zero.
TEST_F(CompareCombinePatternsTest, TwoSignTestsAreOneSignTestOfTheirOr) {
    // The pair a = 1, b = 0 shows why only b < 0 may fold: b <= 0 and b < 1 both hold there, yet 1
    // | 0 is not negative.
    const std::vector<uint32_t> samples = {0x80000000u, 0, 1, 2, 0xFFFFFFFFu, 0x7FFFFFFFu};
    struct Row {
        const char* what;
        uint32_t secondCondition, secondBound;
        const char* after;
    };
    const Row rows[] = {
        {"(a < 0) or (b < 0)", kLT, 0, "op604 op851, #0x0"},
        {"(a < 0) or (b <= 0)", kLE, 0, nullptr},
        {"(a < 0) or (b < 1)", kLT, 1, nullptr},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCInst* first = CompareWith(kCmpI32, kLT, a, 0);
        SCInst* second = CompareWith(kCmpI32, row.secondCondition, b, row.secondBound);
        SCInst* either = Op(kMaskOr, {first->GetDst(0), second->GetDst(0)}, OPERAND_LANE_MASK_TEMP, 8);
        Check check{row.what, row.after, {}, samples, samples};
        check.laneMask = true;
        SCOperand* result = either->GetDst(0);
        ExpectRow(result, check);
        if (row.after != nullptr) {
            EXPECT_EQ(ConditionOf(result), kLT) << row.what;
        }
    }
}

// compare(k, b) is compare(b, k) under the mirrored condition.
TEST_F(CompareCombinePatternsTest, AnImmediateFirstSourceMovesSecond) {
    struct Row {
        const char* what;
        uint32_t opcode, condition, k;
        bool bImmediate;
        uint32_t swapped; // the new condition; 0: unchanged
        std::vector<uint32_t> samples;
    };
    const std::vector<uint32_t> ints = {0, 4, 5, 6, 0xFFFFFFFFu, 0x80000000u};
    // Mirroring swaps the sides and does not negate: at b = 5 both 5 > b and b < 5 are false,
    // while the negation would be true. Equal and not-equal are their own mirrors.
    const Row rows[] = {
        {"5 > b: b < 5", kCmpI32, kGT, 5, false, kLT, ints},
        {"5 == b stays equal", kCmpI32, kEQ, 5, false, kEQ, ints},
        {"5 >= b: b <= 5", kCmpI32, kGE, 5, false, kLE, ints},
        {"unsigned 5 < b: b > 5", kCmpU32, kLT, 5, false, kGT, ints},
        {"1.0 <= b: b >= 1.0, NaN false both ways", kCmpF32, kLE, kOne, false, kGE, kFloats},
        {"1.0 != b stays unordered-or-unequal", kCmpF32, kNE, kOne, false, kNE, kFloats},
        {"5 > 7: both immediates", kCmpI32, kGT, 5, true, 0, ints},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCInst* cmp = Compare(row.opcode, row.condition, nullptr, b);
        Imm(0, cmp, row.k);
        // With immediates on both sides a swap would still leave one in front, so this row expects
        // no change.
        if (row.bImmediate) Imm(1, cmp, 7);
        char after[64] = {};
        std::snprintf(after, sizeof after, "op%u b, #0x%x", row.opcode, row.k);
        Check check{row.what, row.swapped != 0 ? after : nullptr, {}, {0}, row.samples};
        check.laneMask = true;
        SCOperand* result = cmp->GetDst(0);
        ExpectRow(result, check);
        if (row.swapped != 0) {
            EXPECT_EQ(ConditionOf(result), row.swapped) << row.what;
        }
    }
}

// select(0.0, 1.0, -a >= 0.0) compared unequal to its own negation is
// a <= 0.0; with the arms the other way round it is the complement, which
// a NaN satisfies.
TEST_F(CompareCombinePatternsTest, ASelectOfACompareTestedAgainstItsNegationIsTheCompare) {
    struct Row {
        const char* what;
        bool swapped;
        bool extraReaders;
        uint32_t testCondition;
        const char* after;
        uint32_t condition;
    };
    const Row rows[] = {
        {"select(0.0, 1.0): a <= 0.0", false, false, kGE, "op601 a, #0x0", kLE},
        {"select(1.0, 0.0): not a <= 0.0", true, false, kGE, "op601 a, #0x0", 11},
        {"the select read elsewhere stays", false, true, kGE, "op601 a, #0x0", kLE},
        {"-a > 0.0 is another test", false, false, kGT, nullptr, 0},
    };
    for (const Row& row : rows) {
        NewProgram();
        // Bit i of negMask negates source i, so 1 gives -a here and 2 negates the second read of
        // the select below. For a = -1.0 the test holds, the select gives 1.0, and 1.0 != -1.0 is
        // true. For a = 1.0 it gives 0.0, which equals -0.0, so the result is false.
        SCInst* test = CompareWith(kCmpF32, row.testCondition, a, 0);
        test->AsVectorAlu()->negMask = 1;
        SCInst* sel = ZeroOne(test->GetDst(0), row.swapped);
        SCInst* cmp = Compare(kCmpF32, kNE, sel->GetDst(0), sel->GetDst(0));
        cmp->AsVectorAlu()->negMask = 2;
        if (row.extraReaders) {
            // These reads keep the select in use beyond the compare. The compare must still fold,
            // but the select has to remain the definer of its own result.
            for (int k = 0; k < 2; ++k) harness.cfg().FindOrAddInstById(Op(kInput, {sel->GetDst(0)}));
        }
        Check check{row.what, row.after, {}, kFloats, {0}};
        check.laneMask = true;
        SCOperand* result = cmp->GetDst(0);
        ExpectRow(result, check);
        if (row.after != nullptr) {
            EXPECT_EQ(ConditionOf(result), row.condition) << row.what;
        }
        if (row.extraReaders) {
            EXPECT_EQ(sel->GetDst(0)->Definer(), sel) << row.what << ": the select stays";
        }
    }
}

// (select(0.0, 1.0, b >= 0.0) - select(0.0, 1.0, a >= 0.0) - 0.5) < 0.0 is
// not (b >= 0.0) or (a >= 0.0): a NaN b makes both true.
TEST_F(CompareCombinePatternsTest, TheDifferenceOfTwoSelectsTestedBelowAHalfIsAnOr) {
    // With B and A the 0 or 1 chosen by b and a, B - A - 0.5 is negative except for B = 1, A = 0,
    // where it is 0.5. Adding 0.5 instead leaves only B = 0, A = 1 negative, which is not this or,
    // so that variant must stay.
    for (const bool minusHalf : {true, false}) {
        NewProgram();
        SCInst* aTest = CompareWith(kCmpF32, kGE, a, 0);
        SCInst* s1 = ZeroOne(aTest->GetDst(0));
        SCInst* bTest = CompareWith(kCmpF32, kGE, b, 0);
        SCInst* s3 = ZeroOne(bTest->GetDst(0));
        SCInst* difference = Op(kAddF32, {s3->GetDst(0), s1->GetDst(0)});
        difference->AsVectorAlu()->negMask = 2;
        SCInst* less = Op(kAddF32, {difference->GetDst(0)});
        Imm(1, less, minusHalf ? kMinusHalf : 0x3F000000u);
        SCInst* cmp = CompareWith(kCmpF32, kLT, less->GetDst(0), 0);
        Check check{
            minusHalf ? "minus 0.5" : "plus 0.5", minusHalf ? "op67 op601, op601" : nullptr, {}, kFloats, kFloats};
        check.laneMask = true;
        SCOperand* result = cmp->GetDst(0);
        ExpectRow(result, check);
        if (minusHalf) {
            const SCInst* either = result->Definer();
            // Comparing operand pointers proves that the existing mask of a is reused. The test of
            // b needs a complemented compare, since a plain b < 0.0 would lose the NaN case.
            EXPECT_EQ(either->GetSrcOperand(1), aTest->GetDst(0)) << "the mask of a >= 0.0 is read as it is";
            EXPECT_EQ(either->GetSrcOperand(0)->Definer()->GetCondition(), 9u) << "not b >= 0.0";
        }
    }
}

// Whether the lane index is the first set bit of all lanes masked by m: the
// one-bit mask of that bit ANDed with the masked value, 64 lanes wide.
TEST_F(CompareCombinePatternsTest, TheFirstSetLaneIsAOneBitMask) {
    // The pattern is matched only with the first set bit as source 0; the same equality with its
    // sources exchanged is expected to stay.
    for (const bool laneFirst : {false, true}) {
        NewProgram();
        SCOperand* m = Op(kInput, {}, OPERAND_KIND_29, 8)->GetDst(0);
        SCInst* masked = Op(343, {nullptr, m}, OPERAND_SCALAR_TEMP, 8);
        masked->SetSrcImmed64(0, ~uint64_t{0});
        SCInst* first = Op(408, {masked->GetDst(0)}, OPERAND_SCALAR_TEMP, 4);
        SCInst* lane = Op(304, {});
        SCInst* cmp = laneFirst ? Compare(kCmpI32, kEQ, lane->GetDst(0), first->GetDst(0))
                                : Compare(kCmpI32, kEQ, first->GetDst(0), lane->GetDst(0));
        Check check{laneFirst ? "the lane index first" : "the first set bit first",
                    laneFirst ? nullptr : "op60 op432, op343",
                    {},
                    {},
                    {}};
        // No samples are given and evaluation is off, so this test covers the shape alone.
        check.evaluate = false;
        ExpectRow(cmp->GetDst(0), check);
    }
}

} // namespace

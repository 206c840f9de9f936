/*
 * Checks the rewrites that turn compares of selects, and nested selects, into operations on lane
 * masks. The tests build a small graph per case: a mask comes from Below, Select and Compare put
 * instructions on top of it, and the last result goes to ExpectRow with the expected text and
 * sample inputs. The text names masks listed in the Check and shows other computed sources by
 * opcode. The last two tests switch off the rest of the family through AllBut, so a row shows one
 * pattern's work; the first leaves the whole family on.
 */
#include "PatternRowTest.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace sc;

namespace {

constexpr uint32_t kCmpI32 = 604, kCmpU32 = 607, kCmpF32 = 601, kSelect = 609;
constexpr uint32_t kEQ = 1, kNE = 2, kGT = 3, kLT = 5;
// Bit patterns of 32-bit floats: 1.0, a quiet NaN, -0.0 and the smallest positive denormal.
constexpr uint32_t kOne = 0x3F800000, kNaN = 0x7FC00000, kMinusZero = 0x80000000, kDenormal = 1;
// Arms are 64 bits wide so that this marker cannot clash with an immediate: 0xFFFFFFFF is held as
// 4294967295, not as -1.
constexpr int64_t kA = -1; // the input a, not an immediate
// Values for a compare's denormMode; a row holding 0 leaves the mode as the compare was built.
constexpr uint8_t kKeepDenormals = 4, kFlushInputs = 3;

// A pattern added to this family belongs in this list too, or it stays on in rows meant to show
// another pattern alone.
const char* const kFamily[] = {
    "PatternCndmaskCmpToMovL",           "PatternCndmaskCmpToNotL",          "PatternCndmaskCmpToTrueL",
    "PatternCndmaskCmpToFalseL",         "PatternCndmaskCndmaskCmpToAndIU",  "PatternCndmaskCndmaskCmpToAndF",
    "PatternCndmaskCndmaskCmpToAndN2IU", "PatternCndmaskCndmaskCmpToAndN2F", "PatternCndmaskCndmaskToAndCndmask",
    "PatternCndmask0xCmpEQToCmpOrN2",    "PatternCndmaskx0CmpEQToCmpOr",     "PatternCndmask0xCmpNEToCmpAnd",
    "PatternCndmaskx0CmpNEToCmpAndN2",
};

// Every pattern of the family but `name`: each row shows its own pattern,
// not the chain the others would start.
std::vector<const char*> AllBut(const char* name) {
    std::vector<const char*> off;
    for (const char* other : kFamily)
        if (std::string(other) != name) off.push_back(other);
    // A select of one immediate twice would be a move first.
    off.push_back("PatternCndmaskToMov");
    return off;
}

class SelectOfComparePatternsTest : public PatternRowTest {
protected:
    // Source 0 is the value where the mask is clear, source 1 where it is set. The mask goes in
    // first and the arms are filled in afterwards, each with the input a or a 32-bit immediate.
    SCInst* Select(int64_t arm0, int64_t arm1, SCOperand* mask) {
        SCInst* sel = Op(kSelect, {nullptr, nullptr, mask});
        const int64_t arms[2] = {arm0, arm1};
        for (uint32_t i = 0; i < 2; ++i) {
            if (arms[i] == kA)
                sel->SetSrcOperand(i, a);
            else
                Imm(i, sel, static_cast<uint32_t>(arms[i]));
        }
        return sel;
    }
    // Compares x with the immediate k, always in source 1, and writes an 8-byte lane mask. The
    // cast is unchecked, so the opcode must be one of the compares.
    SCInst* Compare(uint32_t opcode, uint32_t condition, SCOperand* x, uint32_t k) {
        SCInst* cmp = Op(opcode, {x}, OPERAND_LANE_MASK_TEMP, 8);
        Imm(1, cmp, k);
        static_cast<SCInstVectorOpc*>(cmp)->compareCondition = condition;
        return cmp;
    }
};

// compare(select(i0, i1, m), k): each arm's compare is known, so the result
// is m, NOT m, all lanes or none.
TEST_F(SelectOfComparePatternsTest, ACompareOfAnImmediateSelectIsItsMaskOrAConstant) {
    struct Row {
        const char* what;
        int64_t i0, i1;
        uint32_t opcode, condition, k;
        const char* after;
    };
    // With arms 0 and 0xffffffff against 1, the unsigned compare gives false and true, which is m
    // itself; the signed one reads -1 and is false for both arms, so no lane is set. A null text
    // stands for a graph that must stay as it is.
    const Row rows[] = {
        {"select(0, 1) > 0", 0, 1, kCmpI32, kGT, 0, "op63 m"},
        {"select(0, 1) == 0", 0, 1, kCmpI32, kEQ, 0, "op66 m"},
        {"select(2, 3) > 1: every lane", 2, 3, kCmpI32, kGT, 1, "op63 #0xffffffffffffffff"},
        {"select(2, 3) > 5: no lane", 2, 3, kCmpI32, kGT, 5, "op63 #0x0"},
        {"unsigned select(0, 0xffffffff) > 1", 0, 0xFFFFFFFF, kCmpU32, kGT, 1, "op63 m"},
        {"signed select(0, -1) > 1: no lane", 0, 0xFFFFFFFF, kCmpI32, kGT, 1, "op63 #0x0"},
        {"float select(0.0, NaN) != 0.0: unordered holds", 0, kNaN, kCmpF32, kNE, 0, "op63 m"},
        {"float select(0.0, NaN) == 0.0: ordered fails", 0, kNaN, kCmpF32, kEQ, 0, "op66 m"},
        {"select(a, 1) > 0: an arm in a register", kA, 1, kCmpI32, kGT, 0, nullptr},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCOperand* m = Below(a, 5);
        SCInst* cmp = Compare(row.opcode, row.condition, Select(row.i0, row.i1, m)->GetDst(0), row.k);
        // The samples 0 and 9 lie on either side of the 5 in Below, so the rewritten code is tried
        // with both arms selected.
        Check check{row.what, row.after, {{m, "m"}}, {0u, 9u}, {0u}};
        check.laneMask = true;
        ExpectRow(cmp->GetDst(0), check);
    }
}

// Two nested selects with zero arms tested for non-zero: true where both
// masks are set (or the first set and the second clear).
TEST_F(SelectOfComparePatternsTest, NestedSelectsTestedForNonZeroAreTheirMasksAnded) {
    struct Row {
        const char* what;
        const char* pattern;
        bool isFloat, clearSecond;
        uint32_t i0, k, j, zero; // select(select(i0, k, c0) ...j...), compared with zero
        uint8_t floatMode;
        const char* after;
    };
    // With k = 7 the outer value is 7 only where both selects pick the inner non-zero arm, hence
    // the AND. With k = 0 it is zero in every lane, so an AND of the masks would be wrong. For
    // floats the test is by value: -0.0 equals zero, NaN is unequal to it, and the denormal 1
    // counts as non-zero only while inputs are not flushed.
    const Row rows[] = {
        {"select(0, select(0, 7, c0), c1) != 0", "PatternCndmaskCndmaskCmpToAndIU", false, false, 0, 7, 0, 0, 0,
         "op60 c0, c1"},
        {"k = 0: never true", "PatternCndmaskCndmaskCmpToAndIU", false, false, 0, 0, 0, 0, 0, nullptr},
        {"select(select(0, 7, c0), 0, c1) != 0", "PatternCndmaskCndmaskCmpToAndN2IU", false, true, 0, 7, 0, 0, 0,
         "op61 c0, c1"},
        {"float select(0.0, select(0.0, 1.0, c0), c1) != 0.0", "PatternCndmaskCndmaskCmpToAndF", true, false, 0, kOne,
         0, 0, 0, "op60 c0, c1"},
        {"float, i0 = -0.0 is a zero", "PatternCndmaskCndmaskCmpToAndF", true, false, kMinusZero, kOne, 0, 0, 0,
         "op60 c0, c1"},
        {"float, i1 = -0.0 is a zero", "PatternCndmaskCndmaskCmpToAndF", true, false, 0, kMinusZero, 0, 0, 0, nullptr},
        {"float, i1 = NaN is not a zero", "PatternCndmaskCndmaskCmpToAndF", true, false, 0, kNaN, 0, 0, 0,
         "op60 c0, c1"},
        {"float, a denormal i1 where denormals are kept", "PatternCndmaskCndmaskCmpToAndF", true, false, 0, kDenormal,
         0, 0, kKeepDenormals, "op60 c0, c1"},
        {"float, a denormal i1 where inputs are flushed", "PatternCndmaskCndmaskCmpToAndF", true, false, 0, kDenormal,
         0, 0, kFlushInputs, nullptr},
        {"float, compared with 1.0", "PatternCndmaskCndmaskCmpToAndF", true, false, 0, kOne, 0, kOne, 0, nullptr},
        {"float select(select(0.0, 1.0, c0), 0.0, c1) != 0.0", "PatternCndmaskCndmaskCmpToAndN2F", true, true, 0, kOne,
         0, 0, 0, "op61 c0, c1"},
    };
    for (const Row& row : rows) {
        NewProgram();
        SCOperand* c0 = Below(a, 5);
        SCOperand* c1 = Below(b, 5);
        SCInst* inner = Op(kSelect, {nullptr, nullptr, c0});
        Imm(0, inner, row.i0);
        Imm(1, inner, row.k);
        SCInst* outer = Op(kSelect, {nullptr, nullptr, c1});
        // In source 0 the inner select is reached where c1 is clear, which is why those rows
        // expect c0 and not c1 (op61) instead of the plain AND (op60).
        outer->SetSrcOperand(row.clearSecond ? 0 : 1, inner->GetDst(0));
        Imm(row.clearSecond ? 1 : 0, outer, row.j);
        SCInst* cmp = Compare(row.isFloat ? kCmpF32 : kCmpI32, kNE, outer->GetDst(0), row.zero);
        if (row.floatMode != 0) cmp->AsVectorAlu()->denormMode = row.floatMode;
        // c0 depends on a alone and c1 on b alone, so two samples of each cover all four
        // combinations of the masks.
        Check check{row.what, row.after, {{c0, "c0"}, {c1, "c1"}}, {0u, 9u}, {0u, 9u}};
        check.laneMask = true;
        check.off = AllBut(row.pattern);
        ExpectRow(cmp->GetDst(0), check);
    }
}

// select(0, select(0, x, c0), c1) is select(0, x, c0 and c1); a select of x
// and zero tested against zero is the test of x joined to the mask.
TEST_F(SelectOfComparePatternsTest, ZeroArmsJoinTheirMasks) {
    NewProgram();
    {
        SCOperand* c0 = Below(a, 5);
        SCOperand* c1 = Below(b, 5);
        SCOperand* inner = Select(0, kA, c0)->GetDst(0);
        // The second zero only holds the place: Select takes immediates or a, so the inner result
        // is set as source 1 afterwards.
        SCInst* outer = Select(0, 0, c1);
        outer->SetSrcOperand(1, inner);
        // No names are given, so the joined mask shows as op60, the instruction that writes it.
        // The sample a = 3 matters because it is both below 5 and non-zero; with a = 0 the result
        // is zero whatever the masks are.
        Check check{"select(0, select(0, a, c0), c1)", "op609 #0x0, a, op60", {}, {0u, 3u, 9u}, {0u, 9u}};
        check.off = AllBut("PatternCndmaskCndmaskToAndCndmask");
        ExpectRow(outer->GetDst(0), check);
    }
    struct Row {
        const char* what;
        const char* pattern;
        bool zeroFirst;
        uint32_t opcode, condition;
        const char* after;
    };
    // Where the mask picks the zero arm, == 0 holds and != 0 fails. So select(0, a, m) == 0 is (a
    // == 0) or not m, while select(0, a, m) != 0 is (a != 0) and m; swapping the arms inverts m.
    // The surviving compare keeps its opcode, seen as op604, op607 or op601.
    const Row rows[] = {
        {"select(0, a, m) == 0", "PatternCndmask0xCmpEQToCmpOrN2", true, kCmpI32, kEQ, "op68 op604, m"},
        {"select(a, 0, m) == 0", "PatternCndmaskx0CmpEQToCmpOr", false, kCmpI32, kEQ, "op67 op604, m"},
        {"select(0, a, m) != 0", "PatternCndmask0xCmpNEToCmpAnd", true, kCmpI32, kNE, "op60 op604, m"},
        {"select(a, 0, m) != 0", "PatternCndmaskx0CmpNEToCmpAndN2", false, kCmpI32, kNE, "op61 op604, m"},
        {"unsigned select(0, a, m) != 0", "PatternCndmask0xCmpNEToCmpAnd", true, kCmpU32, kNE, "op60 op607, m"},
        {"float select(0, a, m) == 0.0, a NaN among the samples", "PatternCndmask0xCmpEQToCmpOrN2", true, kCmpF32, kEQ,
         "op68 op601, m"},
        {"float select(a, 0, m) != 0.0", "PatternCndmaskx0CmpNEToCmpAndN2", false, kCmpF32, kNE, "op61 op601, m"},
        {"select(0, a, m) > 0: not a zero test", "PatternCndmask0xCmpNEToCmpAnd", true, kCmpI32, kGT, nullptr},
    };
    for (const Row& row : rows) {
        NewProgram();
        // The mask is taken from b, not a, so that every sample of a meets it both set and clear.
        SCOperand* m = Below(b, 5);
        SCInst* sel = row.zeroFirst ? Select(0, kA, m) : Select(kA, 0, m);
        SCInst* cmp = Compare(row.opcode, row.condition, sel->GetDst(0), 0);
        // NaN and -0.0 separate the float rows from the integer ones: -0.0 equals 0.0 as a float,
        // but its bits 0x80000000 are a non-zero integer.
        Check check{row.what, row.after, {{m, "m"}}, {0u, 3u, kNaN, kMinusZero, kOne}, {0u, 9u}};
        check.laneMask = true;
        check.off = AllBut(row.pattern);
        ExpectRow(cmp->GetDst(0), check);
    }
}

} // namespace

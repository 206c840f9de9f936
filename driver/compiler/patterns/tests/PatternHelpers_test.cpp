/*
 * Checks the helper functions that peephole patterns ask about compares and value widths. The
 * compare tests use raw opcode and condition numbers: fixed tables pin the inverse and the operand
 * swap, then the inverse is run through the evaluator, which must give the opposite answer. The
 * evaluator itself is held to a table of special operands and, for halves, to its own answer on
 * the same values widened to float. The width tests begin with immediates and go on to instruction
 * results, where the answer follows from the opcode and from what is known of the sources.
 */
#include "IRTestHarness.h"
#include "PatternCompareEval.h"
#include "PatternKnownBits.h"
#include "SCInst.h"
#include "SCInstVectorAlu.h"
#include "SCOperand.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace sc;
using namespace sc::patterns;

namespace {

TEST(InverseCompareCondition, FloatAndIntegerCodes) {
    struct Row {
        uint32_t opcode;
        uint32_t code;
        uint32_t inverse;
    };
    // Float opcodes 600 to 602 pair 1 with 2 and 3 to 7 with 8 to 12, five apart. Integer opcodes
    // 603 to 608 pair 1 with 2, 3 with 6 and 4 with 5. A code outside these pairs, such as 0,
    // float 13 or integer 7, comes back unchanged.
    const std::vector<Row> rows = {
        {601, 1, 2}, {601, 2, 1},  {601, 3, 8},  {601, 4, 9},  {601, 5, 10}, {601, 6, 11},  {601, 7, 12}, {601, 8, 3},
        {601, 9, 4}, {601, 10, 5}, {601, 11, 6}, {601, 12, 7}, {601, 0, 0},  {601, 13, 13}, {600, 5, 10}, {602, 12, 7},
        {604, 1, 2}, {604, 2, 1},  {604, 3, 6},  {604, 6, 3},  {604, 4, 5},  {604, 5, 4},   {604, 7, 7},  {604, 10, 10},
        {604, 0, 0}, {607, 3, 6},  {605, 5, 4},  {608, 4, 5},  {603, 6, 3},  {606, 2, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(InverseCompareCondition(row.opcode, row.code), row.inverse)
            << "opcode " << row.opcode << " code " << row.code;
}

// The inverse condition holds exactly where the condition does not, NaN
// operands included.
TEST(InverseCompareCondition, NegatesEveryEvaluatedResult) {
    const uint64_t nan = 0x7fc00000u;
    const uint64_t inf = 0x7f800000u;
    // As 32-bit float bits: both zeros, one and minus one, both infinities, a quiet NaN and the
    // smallest denormal.
    const std::vector<uint64_t> floats = {0, 0x80000000u, 0x3f800000u, 0xbf800000u, inf, 0xff800000u, nan, 1};
    // Edges of both integer widths. The 16-bit signed compare 603 reads the low half, so
    // 0xffffffff and 0xffff are equal to it though they differ as 32-bit values.
    const std::vector<uint64_t> ints = {0, 1, 0xffffffffu, 0x7fffffffu, 0x80000000u, 0xffffu, 0x8000u};
    struct Family {
        uint32_t opcode;
        // The loop must stop at the last code that has a partner. Integer code 7 is its own
        // inverse, so both evaluations would agree and EXPECT_NE would fail.
        uint32_t lastCode;
        const std::vector<uint64_t>* samples;
    };
    for (const Family& family : {Family{601, 12, &floats}, Family{604, 6, &ints}, Family{607, 6, &ints},
                                 Family{603, 6, &ints}, Family{606, 6, &ints}})
        for (uint32_t code = 1; code <= family.lastCode; ++code)
            for (uint64_t a : *family.samples)
                for (uint64_t b : *family.samples) {
                    // The opcode decides the partner. Float code 5, less than, is false on a NaN,
                    // so its inverse has to be true there; that is why it is 10 and not the
                    // greater-or-equal an integer compare may use.
                    const uint32_t inverse = InverseCompareCondition(family.opcode, code);
                    EXPECT_NE(EvaluateCompareCode(family.opcode, code, a, b, false, false),
                              EvaluateCompareCode(family.opcode, inverse, a, b, false, false))
                        << "opcode " << family.opcode << " code " << code << " a " << a << " b " << b;
                }
}

// Swapping the operands is not inverting: a > b, code 3, becomes b < a, code 5, while its integer
// inverse is code 6. The negated float codes move the same way, 8 with 10 and 9 with 11. The
// function takes no opcode, so one table serves floats and integers.
TEST(SwapCompareCondition, MirrorsOnlyTheOrderedRelations) {
    const std::vector<std::pair<uint32_t, uint32_t>> rows = {{0, 0},  {1, 1},  {2, 2},   {3, 5},  {4, 6},
                                                             {5, 3},  {6, 4},  {7, 7},   {8, 10}, {9, 11},
                                                             {10, 8}, {11, 9}, {12, 12}, {13, 13}};
    for (const auto& [code, swapped] : rows) EXPECT_EQ(SwapCompareCondition(code), swapped) << code;
}

TEST(EvaluateCompareCode, NaNsNarrowIntegersAndFlushedDenormals) {
    struct Row {
        const char* what;
        uint32_t opcode;
        uint32_t code;
        // Operands are raw bits, 64 wide so that a double fits. A narrower compare ignores the
        // upper bits: 0x10001 equals 1 in 16 bits.
        uint64_t a;
        uint64_t b;
        // With flush set a denormal operand counts as zero, so 0x00000001 equals 0 as a float;
        // without it the two differ.
        bool flush;
        bool quiet;
        // False is also the answer for what cannot be evaluated as a compare, such as integer code
        // 7 or opcode 545.
        bool result;
    };
    const uint64_t nan = 0x7fc00000u;
    const uint64_t denormal = 0x00000001u;
    const std::vector<Row> rows = {
        {"NaN EQ NaN", 601, 1, nan, nan, false, false, false},
        {"NaN NEU NaN", 601, 2, nan, nan, false, false, true},
        {"16-bit -1 GT 1", 603, 3, 0xffff, 1, false, false, false},
        {"16-bit unsigned 0xffff GT 1", 606, 3, 0xffff, 1, false, false, true},
        {"16-bit compare reads the low half", 603, 1, 0x10001, 1, false, false, true},
        {"denormal EQ 0, flushed", 601, 1, denormal, 0, true, false, true},
        {"denormal EQ 0, kept", 601, 1, denormal, 0, false, false, false},
        {"negative denormal EQ -0, flushed", 601, 1, 0x80000001u, 0x80000000u, true, false, true},
        {"half denormal EQ 0, flushed", 600, 1, 0x0001, 0, true, false, true},
        {"double denormal LT 0, flushed", 602, 5, 1, 0, true, false, false},
        {"integer code 7", 604, 7, 1, 2, false, false, false},
        {"not a compare", 545, 1, 1, 1, false, false, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(EvaluateCompareCode(row.opcode, row.code, row.a, row.b, row.flush, row.quiet), row.result)
            << row.what;
}

// A half compares as its float widening does: every half, against halves
// at the edges of its classes (zeros of both signs, the smallest denormal,
// the largest finite, infinities, NaNs quiet and signaling), under each
// code. The widening is made bit by bit, apart from the half decoding.
TEST(EvaluateCompareCode, EveryHalfComparesAsItsFloat) {
    // Moves the sign from bit 15 to bit 31 and rebiases a normal exponent by 112, which is 127 -
    // 15. For example 0x3C00 has exponent 15 and fraction 0, giving exponent 127 and 0x3F800000,
    // which is 1.0 in both formats.
    const auto widened = [](uint32_t h) -> uint64_t {
        const uint32_t sign = (h & 0x8000u) << 16;
        uint32_t exponent = (h >> 10) & 0x1Fu;
        uint32_t fraction = h & 0x3FFu;
        // The fraction keeps its place below the exponent, so a signaling NaN stays signaling:
        // 0x7C01 becomes 0x7F802000, with the top fraction bit still clear.
        if (exponent == 0x1Fu) return sign | 0x7F800000u | (fraction << 13);
        if (exponent == 0) {
            // Zero has to leave here: the loop below shifts until bit 10 is set and would never
            // end on a zero fraction.
            if (fraction == 0) return sign;
            // A half denormal is a normal float. It starts from 113, the widened exponent of the
            // smallest normal half, and loses one for each shift: 0x0001 takes ten shifts, ends at
            // exponent 103 and gives 0x33800000, which is 2^-24.
            exponent = 113;
            while ((fraction & 0x400u) == 0) {
                fraction <<= 1;
                --exponent;
            }
            // The mask drops the leading one that the loop moved to bit 10, since a normal float
            // does not store it.
            return sign | (exponent << 23) | ((fraction & 0x3FFu) << 13);
        }
        return sign | ((exponent + 112) << 23) | (fraction << 13);
    };
    const uint32_t pivots[] = {0x0000, 0x8000, 0x0001, 0x8001, 0x03FF, 0x0400, 0x3C00,
                               0x7BFF, 0xFBFF, 0x7C00, 0xFC00, 0x7E00, 0x7C01, 0xFE00};
    // This makes about 22 million comparisons, so ASSERT_EQ ends the test at the first mismatch.
    // Flushing stays off: it would turn half denormals into zero, while their widened forms are
    // normal floats and would keep their value.
    for (uint32_t h = 0; h <= 0xFFFFu; ++h)
        for (const uint32_t pivot : pivots)
            for (uint32_t code = 1; code <= 12; ++code)
                for (const bool quiet : {false, true})
                    ASSERT_EQ(EvaluateCompareCode(600, code, h, pivot, false, quiet),
                              EvaluateCompareCode(601, code, widened(h), widened(pivot), false, quiet))
                        << "half " << h << " pivot " << pivot << " code " << code;
}

// This form takes the opcode and the condition from the instruction, so the same code 5 inverts to
// 10 on the float compare and to 4 on the integer one.
TEST(InverseCompareCondition, OfACompareInstruction) {
    IRTestHarness harness;
    SCInst* fcmp = harness.Def(601, OPERAND_LANE_MASK_TEMP, 8);
    static_cast<SCInstVectorOpc*>(fcmp)->compareCondition = 5;
    SCInst* icmp = harness.Def(604, OPERAND_LANE_MASK_TEMP, 8);
    static_cast<SCInstVectorOpc*>(icmp)->compareCondition = 5;
    EXPECT_EQ(GetInverseCompareCondition(*fcmp), 10u);
    EXPECT_EQ(GetInverseCompareCondition(*icmp), 4u);
}

TEST(FitsImmediate, SignAndZeroExtensionAtTheEdges) {
    struct Row {
        uint32_t value;
        int bits;
        bool fitsSigned;
        bool fitsUnsigned;
    };
    // With n bits the signed range is -2^(n-1) to 2^(n-1) - 1 and the unsigned range 0 to 2^n - 1.
    // In 8 bits 0x7f fits both, 0x80 only the unsigned, 0xffffff80 (-128) only the signed and
    // 0xffffff7f (-129) neither. Zero bits hold just the value 0, and 32 bits or more hold any
    // value.
    const std::vector<Row> rows = {
        {0, 0, true, true},
        {1, 0, false, false},
        {0xffffffffu, 0, false, false},
        {1, 1, false, true},
        {0xffffffffu, 1, true, false},
        {0x7f, 8, true, true},
        {0x80, 8, false, true},
        {0xff, 8, false, true},
        {0x100, 8, false, false},
        {0xffffff80u, 8, true, false},
        {0xffffff7fu, 8, false, false},
        {0x3fffffffu, 31, true, true},
        {0x40000000u, 31, false, true},
        {0xc0000000u, 31, true, false},
        {0x80000000u, 31, false, false},
        {0x80000000u, 32, true, true},
        {0xffffffffu, 40, true, true},
    };
    IRTestHarness harness;
    SCInst* holder = harness.Def(447);
    for (const Row& row : rows) {
        holder->SetSrcImmed(0, row.value);
        // Fetched again after each SetSrcImmed, so the test does not depend on an operand from an
        // earlier row.
        const SCOperand* imm = holder->GetSrcOperand(0);
        EXPECT_EQ(FitsSigned(imm, row.bits), row.fitsSigned) << row.value << " in " << row.bits;
        EXPECT_EQ(FitsUnsigned(imm, row.bits), row.fitsUnsigned) << row.value << " in " << row.bits;
    }
    // A null operand fits nowhere, even in 32 bits, where any immediate would.
    EXPECT_FALSE(FitsSigned(nullptr, 32));
    EXPECT_FALSE(FitsUnsigned(nullptr, 32));
}

// A source of a row: an immediate, the result of an instruction of its own
// (`opcode` with no sources), or an input nothing is known of.
struct Src {
    enum Kind { kImm, kDef, kInput } kind;
    // The immediate's value for kImm, the defining opcode for kDef, and unused for kInput.
    uint32_t value;
};
Src Imm(uint32_t value) { return {Src::kImm, value}; }
Src Def(uint32_t opcode) { return {Src::kDef, opcode}; }
const Src kIn = {Src::kInput, 0};

class ResultFitsSignedTest : public ::testing::Test {
protected:
    // Gives each source that is not an immediate a defining instruction of its own, so two
    // Def(117) sources are separate values that share a known range. Inputs are defined by opcode
    // 0, about which the helper can say no more than that the value has 32 bits.
    SCInst* Build(uint32_t opcode, const std::vector<Src>& sources) {
        SCInst* inst = harness.Def(opcode);
        for (uint32_t i = 0; i < sources.size(); ++i) {
            const Src& src = sources[i];
            if (src.kind == Src::kImm)
                inst->SetSrcImmed(i, src.value);
            else
                inst->SetSrcOperand(i, harness.Def(src.kind == Src::kDef ? src.value : 0)->GetDst(0));
        }
        return inst;
    }
    IRTestHarness harness;
};

// 117 and 116 sign-extend a byte and a half; 120 and 123 zero-extend a half
// and a byte.
TEST_F(ResultFitsSignedTest, ByOpcodeAtTheEdges) {
    struct Row {
        std::string what;
        uint32_t opcode;
        std::vector<Src> sources;
        int bits;
        // A bound must hold for any value the unknown sources may take. Two signed bytes add up to
        // between -256 and 254, which needs 9 bits, and an unsigned byte also needs 9, because 255
        // read as signed has to leave room for a zero sign bit.
        bool fits;
    };
    // Shift amounts count modulo 32, so 40 acts as 8 and 56 as 24; the reversed shifts take the
    // amount from source 0. A half shifted right arithmetically by 8 keeps 16 - 8 = 8 bits. An AND
    // is bounded by one small nonnegative source whatever the other holds, but a small negative
    // source bounds it only if the other is small too. Max and select return one of their value
    // sources, so both of these must fit.
    const std::vector<Row> rows = {
        {"unknown value in 32", 0, {}, 32, true},
        {"unknown value in 31", 0, {}, 31, false},
        {"signed byte", 117, {}, 8, true},
        {"signed byte in 7", 117, {}, 7, false},
        {"signed half", 116, {}, 16, true},
        {"signed half in 15", 116, {}, 15, false},
        {"unsigned half", 120, {}, 17, true},
        {"unsigned half in 16", 120, {}, 16, false},
        {"unsigned byte", 123, {}, 9, true},
        {"unsigned byte in 8", 123, {}, 8, false},
        {"compare result", 604, {kIn, kIn}, 1, true},
        {"add of bytes", 545, {Def(117), Def(117)}, 9, true},
        {"add of bytes in 8", 545, {Def(117), Def(117)}, 8, false},
        {"add of an unknown", 329, {Def(117), kIn}, 31, false},
        {"max of a byte and 127", 435, {Def(117), Imm(0x7f)}, 8, true},
        {"max of a byte and 128", 435, {Def(117), Imm(0x80)}, 8, false},
        {"select of bytes", 609, {Def(117), Def(117), kIn}, 8, true},
        {"unsigned max of 127 and 63", 436, {Imm(0x7f), Imm(0x3f)}, 8, true},
        {"unsigned max of 128", 436, {Imm(0x80), Imm(0)}, 8, false},
        {"move of a byte", 447, {Def(117)}, 8, true},
        {"and with 127", 553, {Imm(0x7f), kIn}, 8, true},
        {"and with 255", 553, {Imm(0xff), kIn}, 8, false},
        {"and of two small negatives", 553, {Imm(0xffffff80u), Imm(0xfffffff0u)}, 8, true},
        // -1 fits in one bit, but -1 AND x is x.
        {"and with -1", 553, {Imm(0xffffffffu), kIn}, 8, false},
        {"and of a byte with -1", 338, {Def(117), Imm(0xffffffffu)}, 8, true},
        {"ashr of a half by 8", 559, {Def(116), Imm(8)}, 8, true},
        {"ashr of a half by 8 in 7", 559, {Def(116), Imm(8)}, 7, false},
        {"ashr by 40 shifts by 8", 341, {Def(116), Imm(40)}, 8, true},
        // An amount of 32 shifts by nothing.
        {"ashr by 32", 559, {Def(116), Imm(32)}, 8, false},
        {"ashr of a half by an unknown", 559, {Def(116), kIn}, 16, true},
        {"ashr of a half by an unknown in 8", 559, {Def(116), kIn}, 8, false},
        {"reversed ashr of a half by 8", 556, {Imm(8), Def(116)}, 8, true},
        {"lshr by 24", 748, {kIn, Imm(24)}, 9, true},
        {"lshr by 24 in 8", 748, {kIn, Imm(24)}, 8, false},
        {"lshr by 56 shifts by 24", 433, {kIn, Imm(56)}, 9, true},
        {"reversed lshr by 24", 745, {Imm(24), kIn}, 9, true},
        {"reversed lshr by 24 in 8", 745, {Imm(24), kIn}, 8, false},
        {"signed field of 8", 571, {kIn, kIn, Imm(8)}, 8, true},
        {"signed field of 8 in 7", 571, {kIn, kIn, Imm(8)}, 7, false},
        {"signed field of a byte ending at bit 20", 571, {Def(117), Imm(4), Imm(16)}, 8, true},
        {"signed field of a byte ending at bit 32", 571, {Def(117), Imm(16), Imm(16)}, 8, true},
        // -1 from bit 16, 31 bits wide, reads 0xffff.
        {"signed field of a byte past bit 31", 571, {Def(117), Imm(16), Imm(31)}, 8, false},
        {"signed field of a byte at an unknown offset", 571, {Def(117), kIn, Imm(16)}, 8, false},
        {"unsigned field of 7", 572, {kIn, kIn, Imm(7)}, 8, true},
        {"unsigned field of 8", 572, {kIn, kIn, Imm(8)}, 8, false},
        {"unsigned field of an unsigned byte", 572, {Def(123), kIn, kIn}, 9, true},
        {"unsigned field of a signed byte", 572, {Def(117), kIn, kIn}, 9, false},
        {"multiply", 452, {Imm(1), Imm(1)}, 31, false},
    };
    for (const Row& row : rows) {
        const SCInst* inst = Build(row.opcode, row.sources);
        EXPECT_EQ(ResultFitsSigned(*inst, row.bits), row.fits) << row.what;
        // Asking through the result operand has to reach the same answer as asking the instruction
        // itself.
        EXPECT_EQ(FitsSigned(inst->GetDst(0), row.bits), row.fits) << row.what << " (operand)";
    }
}

TEST_F(ResultFitsSignedTest, FitsUnsignedAsksTheDefinition) {
    const SCInst* byte = Build(123, {});
    EXPECT_TRUE(FitsUnsigned(byte->GetDst(0), 8));
    EXPECT_FALSE(FitsUnsigned(byte->GetDst(0), 7));
    // A signed byte may be negative, and -1 is 0xffffffff as an unsigned value, so no width below
    // 32 can hold it.
    EXPECT_FALSE(FitsUnsigned(Build(117, {})->GetDst(0), 16));
}

} // namespace

/*
 * Checks the per-opcode table entry that an instruction reaches through Info(), from two sides.
 * One test runs EvalConstant on raw 32-bit source patterns and compares the folded bits exactly,
 * so signed zeros and NaN results are told apart. The other reads the static properties of integer
 * opcodes that must refuse to fold. Both create a bare instruction per table row with the
 * harness's compiler and attach no operands, since the source values go straight to EvalConstant.
 */
#include "FrontEndHarness.h"

#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"

#include <bit>
#include <gtest/gtest.h>

using namespace sc;

namespace {

uint32_t B(float f) { return std::bit_cast<uint32_t>(f); }

constexpr uint32_t kNaN = 0x7FC00000u;

TEST(OpcodeInfo, ConstantFolding) {
    FrontEndHarness h;
    struct Case {
        int32_t opcode;
        uint32_t a, b, c;
        bool folds;
        uint32_t expected;
    };
    // Similar opcodes differ at the edges: IrMulFloat turns 0 times NaN into 0, while IrMul turns
    // NaN times 0 into all ones. IrCndEFloat picks b (11) for +0.0 but c (22) for -0.0. The Dx10
    // comparisons give all ones for true.
    const Case cases[] = {
        {IrAddFloat, B(1.5f), B(2.0f), 0, true, B(3.5f)},
        {IrAddFloat, kNaN, B(2.0f), 0, true, 0xFFFFFFFFu},
        {IrMulFloat, 0, kNaN, 0, true, 0}, // +0.0 checked before NaN
        {IrMulFloat, 0x80000000u, B(2.0f), 0, true, B(-0.0f)},
        {IrMul, kNaN, 0, 0, true, 0xFFFFFFFFu},
        {IrTruncFloat, B(-1.5f), 0, 0, true, B(-1.0f)},
        {IrTruncFloat, B(2.7f), 0, 0, true, B(2.0f)},
        {IrCndEFloat, 0, 11, 22, true, 11},
        {IrCndEFloat, 0x80000000u, 11, 22, true, 22},
        {IrMovFloat, 77, 0, 0, true, 77},
        {IrLogIEEE, B(8.0f), 0, 0, true, B(3.0f)},
        {IrLogIEEE, B(1.0f), 0, 0, true, 0},
        {IrLogIEEE, B(-2.0f), 0, 0, false, 0},
        {IrSetE, B(0.0f), B(-0.0f), 0, true, 0}, // bit patterns differ
        {IrSetE_Dx10, B(0.0f), B(-0.0f), 0, true, 0xFFFFFFFFu},
        {IrSetNE, kNaN, B(1.0f), 0, true, 0},
        {IrSetNE_Dx10, kNaN, B(1.0f), 0, true, 0xFFFFFFFFu},
        {IrSetGE_Dx10, B(1.0f), B(1.0f), 0, true, 0xFFFFFFFFu},
        {IrSetGTDx10, B(1.0f), B(1.0f), 0, true, 0},
        {IrMaxInt, 0xFFFFFFFFu, 1, 0, true, 1}, // signed max
        {IrMaxUInt, 0xFFFFFFFFu, 1, 0, true, 0xFFFFFFFFu},
        {IrSubInt, 1, 2, 0, true, 0xFFFFFFFFu},
        {IrSetGTInt, 0xFFFFFFFFu, 0, 0, true, 0}, // -1 > 0 is false
        {IrSetGTUint, 0xFFFFFFFFu, 0, 0, true, 0xFFFFFFFFu},
        {IrNotInt, 0x0F0F0F0Fu, 0, 0, true, 0xF0F0F0F0u},
        {IrCountbitsInt, 0xF0F0F0F0u, 0, 0, true, 16},
        {IrCountbitsInt16, 0xF0F0F0F0u, 0, 0, true, 8},
        {IrMulAddFloat, 1, 2, 3, false, 0}, // IrMulAddFloat does not fold
    };
    for (const Case& c : cases) {
        IRInst* inst = IRInst::Create(c.opcode, h.compiler(), false);
        // Asserted rather than expected, because the pointer is dereferenced below.
        ASSERT_NE(inst->Info(), nullptr) << c.opcode;
        // Sources start at index 1, the numbering operands use, where 0 is the destination.
        uint64_t values[4] = {0, c.a, c.b, c.c};
        // A recognisable start value exposes a fold that reports success without writing its
        // result; no row expects it.
        uint32_t result = 0xDEADBEEFu;
        EXPECT_EQ(inst->Info()->EvalConstant(&result, values, h.compiler()), c.folds) << c.opcode;
        // Rows that do not fold carry 0 in expected only as filler, so the result is not compared.
        if (c.folds) {
            EXPECT_EQ(result, c.expected) << c.opcode << " " << std::hex << c.a << " " << c.b;
        }
    }
}

} // namespace

namespace {

// The 24-bit unsigned multiplies and the 16-bit shifts with their packed
// forms: each a plain ALU instruction with one destination, read by the
// generic emitter; a packed shift takes both lanes' sources.
TEST(OpcodeInfo, IntegerMultiplyAndShortShiftRows) {
    FrontEndHarness h;
    struct Case {
        int32_t opcode;
        const char* className;
        int32_t operandClass;
        int32_t sources;
        bool multiplyGroup; // flag byte 9 bit 1
    };
    const Case cases[] = {
        {362, "IrMulUint24", 0, 2, true},  {363, "IrMulAddUint24", 0, 3, false}, {635, "IrI16shl", 28, 2, false},
        {636, "IrI16shr", 28, 2, false},   {637, "IrU16shr", 28, 2, false},      {798, "PackI16shl", 28, 4, false},
        {799, "PackI16shr", 28, 4, false}, {800, "PackU16shr", 28, 4, false},
    };
    for (const Case& c : cases) {
        IRInst* inst = IRInst::Create(c.opcode, h.compiler(), false);
        const OpcodeInfo* info = inst->Info();
        // Stops the test here, since every later check reads through info.
        ASSERT_NE(info, nullptr) << c.opcode;
        EXPECT_EQ(info->Opcode(), c.opcode);
        EXPECT_STREQ(info->ClassName(), c.className);
        EXPECT_EQ(info->OperandClass(), c.operandClass) << c.opcode;
        EXPECT_EQ(info->PropertyWord(), 0u) << c.opcode; // not float arithmetic
        EXPECT_TRUE(info->Flag(0, 7)) << c.opcode;
        EXPECT_FALSE(info->Flag(0, 5)) << c.opcode; // no memory access
        EXPECT_EQ(info->Flag(9, 1), c.multiplyGroup) << c.opcode;
        // The table's count and the new instruction's own count are checked separately, so they
        // cannot drift apart: IrMulAddUint24 must give 3 in both.
        EXPECT_EQ(info->GetOperandCount(inst), c.sources) << c.opcode;
        EXPECT_EQ(inst->OperandCount(), c.sources) << c.opcode;
        // The property and the evaluator must agree: an opcode that says it does not fold must
        // also return false when handed constant sources.
        EXPECT_FALSE(info->Folds()) << c.opcode;
        uint32_t result = 0;
        uint64_t values[4] = {0, 3, 4, 5};
        EXPECT_FALSE(info->EvalConstant(&result, values, h.compiler())) << c.opcode;
    }
}

} // namespace

// Scalar compares into SCC, encoded alone on each generation and listed by
// the project's disassembler: the hardware opcode follows the opcode's
// signedness and width and the condition; one literal is taken, a second
// different one fails the encoding, and a condition the form lacks too. A
// compare-select is the compare and then the select by SCC, as wide as its
// destination.
#include "EncodeAlone.h"
#include "IRTestHarness.h"
#include "SCInstScalarAlu.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kCompareI32 = 390, kCompareU32 = 391;

TEST(SCAssemblerScalarCompare, EachConditionPicksItsCompare) {
    struct Case {
        uint32_t opcode;
        uint32_t condition;
        uint64_t second; // an immediate, or ~0 for s3
        uint32_t third; // a second immediate for the first source, or 0 for s2
        const char* listing;
    };
    constexpr uint64_t kRegister = ~uint64_t{0};
    const Case cases[] = {
        {kCompareI32, 1, 0, 0, "s_cmp_eq_i32 s2, 0"},
        {kCompareI32, 2, kRegister, 0, "s_cmp_lg_i32 s2, s3"},
        {kCompareI32, 5, 0x12345, 0, "s_cmp_lt_i32 s2, 0x00012345"},
        {kCompareI32, 6, 64, 0, "s_cmp_le_i32 s2, 64"},
        {kCompareU32, 3, kRegister, 0, "s_cmp_gt_u32 s2, s3"},
        {kCompareU32, 4, 0, 0, "s_cmp_ge_u32 s2, 0"},
        {kCompareU32, 1, 0x12345, 0x12345, "s_cmp_eq_u32 0x00012345, 0x00012345"},
        {kCompareU32, 1, 0x12345, 0x6789A, "failed"},
        {kCompareI32, 7, 0, 0, "failed"},
        {kCompareU32, 6, kRegister, 0, "s_cmp_le_u32 s2, s3"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(IRTestHarness::kChipFamily7);
        SCBlock* block = h.Graph(1, {})[0];
        auto* test = static_cast<SCInstScalarOpc*>(SCInst::Create(h.compiler(), c.opcode));
        test->compareCondition = c.condition;
        test->SetDst(0, OPERAND_SCC, 0, 4);
        const uint16_t bytes = 4;
        if (c.third != 0)
            test->SetSrcImmed(0, c.third);
        else
            test->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 2, bytes));
        if (c.second == kRegister)
            test->SetSrcOperand(1, Reg(h, OPERAND_SCALAR_REG, 3, bytes));
        else
            test->SetSrcImmed(1, static_cast<uint32_t>(c.second));
        h.Add(block, test);
        // The listing's first instruction: the lister reads a literal word
        // once more as an instruction of its own.
        std::string listing = EncodeAlone(h, block, test, ZR4_ARDO4);
        listing = listing.substr(0, listing.find(" | "));
        while (!listing.empty() && listing.back() == '\n') listing.pop_back();
        EXPECT_EQ(listing, c.listing) << c.opcode << " " << c.condition;
    }
}

TEST(SCAssemblerScalarCompare, CompareSelectsWriteTheCompareThenTheSelect) {
    constexpr uint32_t kSelectSigned = 384, kSelectUnsigned = 386, kSelectWide = 387;
    struct Case {
        uint32_t opcode;
        uint32_t condition;
        uint16_t bytes; // of the destination and the selected values
        const char* listing;
    };
    const Case cases[] = {
        {kSelectSigned, 5, 4, "s_cmp_lt_i32 s2, 64 | s_cselect_b32 s0, -1, s4"},
        {kSelectUnsigned, 1, 4, "s_cmp_eq_u32 s2, 64 | s_cselect_b32 s0, -1, s4"},
        // The merged programs' EXEC set-up: all lanes for a full wave.
        {kSelectWide, 1, 8, "s_cmp_eq_u32 s2, 64 | s_cselect_b64 s[0:1], -1, s[4:5]"},
        {kSelectWide, 13, 8, "failed"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(IRTestHarness::kChipFamily7);
        SCBlock* block = h.Graph(1, {})[0];
        auto* select = static_cast<SCInstScalarOpc*>(SCInst::Create(h.compiler(), c.opcode));
        select->compareCondition = c.condition;
        select->SetDstOperand(0, Reg(h, OPERAND_SCALAR_REG, 0, c.bytes));
        select->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 2, 4));
        select->SetSrcImmed(1, 64);
        if (c.bytes == 8)
            select->SetSrcImmed64(2, ~uint64_t{0});
        else
            select->SetSrcImmed(2, ~uint32_t{0});
        select->SetSrcOperand(3, Reg(h, OPERAND_SCALAR_REG, 4, c.bytes));
        h.Add(block, select);
        EXPECT_EQ(EncodeAlone(h, block, select, ZR4_ARDO4), c.listing) << c.opcode << " " << c.condition;
    }
}

} // namespace
} // namespace sc

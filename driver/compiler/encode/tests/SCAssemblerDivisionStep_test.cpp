// The scalar division loop's step, encoded alone on each generation and
// listed by the project's disassembler: a subtract whose borrow picks the
// remainder and the quotient's bit (it used to produce no word at all, so
// the loop ran without its steps).
#include "EncodeAlone.h"
#include "IRTestHarness.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

namespace sc {
namespace {

TEST(SCAssemblerDivisionStep, SubtractsAndSelectsOnTheBorrow) {
    struct Case {
        uint32_t chip;
        int backend;
    };
    for (const Case& c : {Case{IRTestHarness::kChipFamily1, ZR4_YB}, Case{IRTestHarness::kChipFamily4, ZR4_YD},
                          Case{IRTestHarness::kChipFamily7, ZR4_ARDO4}}) {
        IRTestHarness h(c.chip);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* step = SCInst::Create(h.compiler(), 276);
        for (uint32_t d = 0; d < 4; ++d) step->SetDst(d, OPERAND_SCALAR_REG, static_cast<int32_t>(4 + d), 4);
        for (uint32_t s = 0; s < 3; ++s) step->SetSrcOperand(s, Reg(h, OPERAND_SCALAR_REG, static_cast<int32_t>(s)));
        h.Add(block, step);
        EXPECT_EQ(EncodeAlone(h, block, step, c.backend),
                  "s_sub_u32 s6, s1, s2 | s_cselect_b32 s5, s1, s6 | s_cselect_b32 s7, 0, 1 | s_add_u32 s4, s0, s7")
            << c.chip;
    }
}

} // namespace
} // namespace sc

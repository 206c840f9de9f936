// Registers read and written through a scalar index, encoded alone and
// listed by the project's disassembler: the register-index mode on the
// generations that have it, moves relative to M0 before them, with M0
// saved and put back when the instruction names a register for it. The
// lister prints the index mode as its immediate (1 source 0, 8 destination).
#include "EncodeAlone.h"
#include "IRTestHarness.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>

namespace sc {
namespace {

constexpr uint32_t kIndexedRead = 314, kIndexedWrite = 327;

TEST(SCAssemblerIndexedMoves, ThroughTheIndexModeOrM0) {
    struct Case {
        uint32_t chip;
        int backend;
        uint32_t opcode;
        bool savesM0;
        const char* listing;
    };
    const Case cases[] = {
        {IRTestHarness::kChipFamily7, ZR4_ARDO4, kIndexedRead, false,
         "s_set_gpr_idx_on s4, 0x01 | v_mov_b32 v6, v8 | s_set_gpr_idx_off"},
        {IRTestHarness::kChipFamily7, ZR4_ARDO4, kIndexedWrite, false,
         "s_set_gpr_idx_on s4, 0x08 | v_mov_b32 v8, v6 | s_set_gpr_idx_off"},
        {IRTestHarness::kChipFamily4, ZR4_YD, kIndexedRead, true,
         "s_mov_b32 s5, m0 | s_set_gpr_idx_on s4, 0x01 | v_mov_b32 v6, v8 | s_set_gpr_idx_off | "
         "s_mov_b32 m0, s5"},
        {IRTestHarness::kChipFamily1, ZR4_YB, kIndexedRead, false, "s_mov_b32 m0, s4 | v_movrels_b32 v6, v8"},
        {IRTestHarness::kChipFamily1, ZR4_YB, kIndexedWrite, true,
         "s_mov_b32 s5, m0 | s_mov_b32 m0, s4 | v_movreld_b32 v8, v6 | s_mov_b32 m0, s5"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* inst = SCInst::Create(h.compiler(), c.opcode);
        const bool read = c.opcode == kIndexedRead;
        // A read moves a dword of the array v8-v11 into v6; a write moves v6 into one.
        inst->SetDst(0, OPERAND_VECTOR_REG, read ? 6 : 8, read ? 4 : 16);
        if (c.savesM0) inst->SetDst(1, OPERAND_SCALAR_REG, 5, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 4));
        inst->SetSrcOperand(1, read ? Reg(h, OPERAND_VECTOR_REG, 8, 16) : Reg(h, OPERAND_VECTOR_REG, 6));
        if (!read) inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 8, 16));
        h.Add(block, inst);
        EXPECT_EQ(EncodeAlone(h, block, inst, c.backend), c.listing) << c.chip << " " << c.opcode;
    }
}

// Through an index each lane holds its own of: a loop over the distinct
// values, skipped when no lane runs; each turn takes the first remaining
// lane's index, narrows EXEC to the lanes holding it, moves, and goes on
// while lanes remain; EXEC comes back at the end.
TEST(SCAssemblerIndexedMoves, PerLaneIndexLoopsOverItsValues) {
    struct Case {
        uint32_t chip;
        int backend;
        uint32_t opcode;
        const char* listing;
    };
    // Labels count words from the instruction after the branch, plus one:
    // the skip reaches the word after the last, the loop's branch the
    // first-lane read at word 2. (The newest generation's index mode is
    // checked through the scratch transform, whose targets know its
    // compares.)
    const Case cases[] = {
        {IRTestHarness::kChipFamily1, ZR4_YB, 313,
         "s_cbranch_execz label_000D | s_mov_b64 s[10:11], exec | v_readfirstlane_b32 s4, v2 | s_mov_b32 m0, s4 | "
         "s_mov_b64 s[6:7], exec | v_cmpx_eq_i32 s[8:9], s4, v2 | s_andn2_b64 s[6:7], s[6:7], s[8:9] | "
         "v_movrels_b32 v6, v8 | v_movrels_b32 v7, v9 | s_mov_b64 exec, s[6:7] | s_cbranch_execnz label_FFF7 | "
         "s_mov_b64 exec, s[10:11]"},
        {IRTestHarness::kChipFamily1, ZR4_YB, 326,
         "s_cbranch_execz label_000D | s_mov_b64 s[10:11], exec | v_readfirstlane_b32 s4, v2 | s_mov_b32 m0, s4 | "
         "s_mov_b64 s[6:7], exec | v_cmpx_eq_i32 s[8:9], s4, v2 | s_andn2_b64 s[6:7], s[6:7], s[8:9] | "
         "v_movreld_b32 v8, v6 | v_movreld_b32 v9, v7 | s_mov_b64 exec, s[6:7] | s_cbranch_execnz label_FFF7 | "
         "s_mov_b64 exec, s[10:11]"},
    };
    for (const Case& c : cases) {
        IRTestHarness h(c.chip);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* inst = SCInst::Create(h.compiler(), c.opcode);
        const bool read = c.opcode == 313;
        // Two dwords of the array v8-v11 into v6-v7, or v6-v7 into it.
        inst->SetDst(0, OPERAND_VECTOR_REG, read ? 6 : 8, read ? 8 : 16);
        inst->SetDst(1, OPERAND_SCALAR_REG, 4, 4);
        inst->SetDst(2, OPERAND_SCALAR_REG, 6, 8);
        inst->SetDst(3, OPERAND_SCALAR_REG, 8, 8);
        inst->SetDst(4, OPERAND_SCALAR_REG, 10, 8);
        inst->SetSrcOperand(0, Reg(h, OPERAND_VECTOR_REG, 2));
        inst->SetSrcOperand(1, read ? Reg(h, OPERAND_VECTOR_REG, 8, 16) : Reg(h, OPERAND_VECTOR_REG, 6, 8));
        if (!read) inst->SetSrcOperand(2, Reg(h, OPERAND_VECTOR_REG, 8, 16));
        h.Add(block, inst);
        EXPECT_EQ(EncodeAlone(h, block, inst, c.backend), c.listing) << c.chip << " " << c.opcode;
    }
}

// A control-flow pseudo that an earlier pass lowers and that still
// reaches the encoder fails it, rather than losing its branch without a
// word: the loop break and continue, the ifs and uniform branches, the jump
// table's selector.
TEST(SCAssemblerIndexedMoves, PseudosLoweredEarlierFailTheEncoding) {
    for (uint32_t opcode : {270u, 275u, 282u, 283u, 291u, 294u, 321u}) {
        IRTestHarness h(IRTestHarness::kChipFamily7);
        SCBlock* block = h.Graph(1, {})[0];
        SCInst* inst = SCInst::Create(h.compiler(), opcode);
        inst->SetDst(0, OPERAND_NONE, 0, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 4));
        h.Add(block, inst);
        EXPECT_EQ(EncodeAlone(h, block, inst, ZR4_ARDO4), "failed") << opcode;
    }
}

} // namespace
} // namespace sc

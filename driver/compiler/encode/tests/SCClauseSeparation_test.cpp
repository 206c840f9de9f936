// Marked memory clauses are kept apart from the memory instructions around
// them by a wait state, within a block and across block boundaries.
#include "IRContext.h"
#include "IRTestHarness.h"
#include "ProgramListing.h"
#include "SCAssembler.h"
#include "SCClauseSeparation.h"
#include "SCInstHsaMem.h"
#include "SCInstInternal.h"
#include "SCInstScalarMem.h"
#include "TestOperands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sc {
namespace {

// Checks where SCClauseSeparation asks for wait states, first alone and then through the
// assembler. Make turns one character into an instruction, so a string spells a whole run. The
// walk carries state: EnterBlock seeds it with how the block before ended, and WaitStatesBefore
// both answers for an instruction and moves past it, so each goes in once, in program order.
constexpr uint32_t kOpNote = 308;
constexpr uint32_t kOpScalarLoad = 426;
constexpr uint32_t kOpEndProgram = 404;

// Steps of a walk: a note kind (2-9), 'V' a vector-memory load, 'S' a
// scalar load, 'A' an ALU instruction, 'T' the pseudo that leaves the
// state alone.
SCInst* Make(IRTestHarness& h, char step) {
    Arena& arena = ir::InstArena(h.compiler());
    const auto id = static_cast<int32_t>(ir::NextInstId(h.compiler()));
    switch (step) {
    case 'V': return SCInstUbufLoad::Create(arena, h.compiler(), 508, id);
    case 'S': return SCInstScalarMemLoad::Create(arena, h.compiler(), kOpScalarLoad, id);
    case 'A': return SCInst::Create(h.compiler(), 540);
    case 'T': return SCInst::Create(h.compiler(), 325);
    default: {
        SCInst* note = SCInstInternalNote::Create(arena, h.compiler(), kOpNote, id);
        // Step '8' becomes note kind 8. A character without a case of its own lands here too, so a
        // new step letter needs its own case.
        static_cast<SCInstInternalNote*>(note)->noteKind = static_cast<uint32_t>(step - '0');
        return note;
    }
    }
}

TEST(ClauseSeparation, WaitStatesAroundMarkedClauses) {
    struct Case {
        const char* name;
        const char* steps;
        const char* waits; // '1' where a wait state comes before the step
        bool vectorNoteBefore = false;
        bool scalarNoteBefore = false;
    };
    // In "V8VV9" the free V puts a wait before note 8, the loads up to note 9 belong to the
    // clause, and the result is 01000. Vector and scalar memory don't affect each other, so "S8V9"
    // owes nothing.
    const Case cases[] = {
        {"unmarked loads join freely", "VVSS", "0000"},
        {"a free load before a marked clause", "V8VV9", "01000"},
        {"a free load right after a marked clause", "8VV9V", "00001"},
        {"an ALU instruction in between separates them", "8V9AV", "00000"},
        {"two marked clauses back to back", "8V98V9", "000100"},
        {"scalar clause after a free scalar load", "S4SS5S", "010001"},
        {"a vector note after a free scalar load needs none", "S8V9", "0000"},
        {"a free scalar load after a vector clause needs none", "8V9S", "0000"},
        {"the transparent pseudo does not break the run", "8V9TV", "00001"},
        {"region notes count as clause notes", "V2V3V", "01001"},
        {"a block after a vector clause note", "V", "1", true, false},
        {"a block after a scalar clause note", "S", "1", false, true},
        {"vector memory wins over scalar at entry", "S", "0", true, true},
    };
    for (const Case& c : cases) {
        IRTestHarness h;
        SCClauseSeparation walk;
        walk.EnterBlock(c.vectorNoteBefore, c.scalarNoteBefore);
        std::string waits;
        // A non-zero answer becomes '1': the table fixes where a wait falls, not how long it is.
        for (const char* s = c.steps; *s != '\0'; ++s) waits += walk.WaitStatesBefore(*Make(h, *s)) ? '1' : '0';
        EXPECT_EQ(waits, c.waits) << c.name;
    }
}

TEST(ClauseSeparation, BlockEndState) {
    IRTestHarness h;
    SCClauseSeparation walk;
    walk.EnterBlock(false, false);
    walk.WaitStatesBefore(*Make(h, '9'));
    EXPECT_TRUE(walk.EndsWithVectorNote());
    // The walk goes on from note 9: the scalar note replaces the vector one, and the ALU
    // instruction below clears that in turn.
    walk.WaitStatesBefore(*Make(h, '5'));
    EXPECT_FALSE(walk.EndsWithVectorNote());
    EXPECT_TRUE(walk.EndsWithScalarNote());
    walk.WaitStatesBefore(*Make(h, 'A'));
    EXPECT_FALSE(walk.EndsWithScalarNote());
}

// Through the assembler: a scalar clause marked by notes in one block and
// a free load starting the next both get their no-op.
TEST(ClauseSeparation, AssembledProgram) {
    IRTestHarness h;
    auto b = h.Graph(2, {{0, 1}});
    // The four loads write s4 to s7, one dword each, and stop short of s[8:9], the address they
    // read.
    int32_t next = 4;
    auto load = [&](SCBlock* block) {
        SCInst* inst = Make(h, 'S');
        inst->SetDst(0, OPERAND_SCALAR_REG, next++, 4);
        inst->SetSrcOperand(0, Reg(h, OPERAND_SCALAR_REG, 8, 8));
        inst->SetSrcSlotSize(0, 8);
        SCOperand* offset = Reg(h, OPERAND_IMMEDIATE, 0, 4);
        offset->payload = 16;
        inst->SetSrcOperand(1, offset);
        inst->SetSrcSlotSize(1, 4);
        h.Add(block, inst);
    };
    load(b[0]);
    h.Add(b[0], Make(h, '4'));
    load(b[0]);
    load(b[0]);
    h.Add(b[0], Make(h, '5'));
    // This block holds no note. Its no-op comes from note 5 at the end of block 0, carried over
    // the edge between them.
    load(b[1]);
    SCInst* end = SCInst::Create(h.compiler(), kOpEndProgram);
    end->SetSrcImmed(0, 0);
    h.Add(b[1], end);
    auto* assembler = ir::PassArena(h.compiler()).New<SCAssembler>(&h.compiler());
    // Run returns true on failure, and then there is no listing worth comparing.
    ASSERT_FALSE(assembler->Run());
    EXPECT_EQ(ListWords(assembler->Program(), assembler->ProgramDwords(), ZR4_ARDO4),
              "s_load_dword s4, s[8:9], 0x10 | s_nop 0x0000 | s_load_dword s5, s[8:9], 0x10 | "
              "s_load_dword s6, s[8:9], 0x10 | s_nop 0x0000 | s_load_dword s7, s[8:9], 0x10 | s_endpgm");
}

} // namespace
} // namespace sc

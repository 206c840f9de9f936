/*
 * Checks SCInst, the compiler's machine instruction, through its life: creation and ids, setting
 * destinations and sources, immediates, operand sizes, cloning, and the growth of the source slot
 * list. Much of it concerns state held twice, such as flag bits that sum up the kinds of the
 * destinations, block and graph notes about lane masks and branch labels, and counts of the
 * instructions made; edits have to keep these in step with the operands. The table-driven tests
 * make new instructions, and often a new harness, for each case, so that one case's edits do not
 * reach the next.
 */
#include "IRTestHarness.h"
#include "SCOpcodeInfo.h"
#include "SCInstOperandTable.h"
#include "SCInstScalarAlu.h"
#include "SCInstScalarMem.h"
#include "SCInstVectorAlu.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

using namespace sc;

namespace {

class SCInstTest : public ::testing::Test {
protected:
    // Returns null for an opcode that has no class, as 310 shows below; a test that sweeps the
    // opcodes must check for it.
    SCInst* Make(uint32_t opcode) { return SCInst::Create(h.compiler(), opcode); }

    IRTestHarness h;
};

TEST_F(SCInstTest, FreshInstructionState) {
    SCInst* inst = Make(539);
    EXPECT_EQ(inst->opcode, 539u);
    EXPECT_EQ(inst->flags, 0x80000000u);
    EXPECT_TRUE(inst->IsLinked()) << "bit 0 is clear before the first insertion";
    EXPECT_EQ(inst->GetDstCount(), 0u);
    EXPECT_EQ(inst->SrcSlotCount(), 0u);
    // The three slots held inside the instruction count as capacity from the start, though none is
    // in use yet.
    EXPECT_EQ(inst->srcs.Capacity(), 3u);
    EXPECT_EQ(inst->block, nullptr);
    EXPECT_EQ(inst->sourceLocation[0], -1);
    EXPECT_EQ(inst->sourceLocation[1], -1);
    EXPECT_EQ(inst->stamp, 0u);
}

TEST_F(SCInstTest, IdsComeFromTheCounterUnlessGiven) {
    SCInst* a = Make(539);
    SCInst* b = Make(539);
    EXPECT_EQ(b->id, a->id + 1);
    // A given id leaves the counter alone, so the next plain creation still gets b->id + 1.
    SCInst* given = SCInst::CreateWithId(ir::InstArena(h.compiler()), h.compiler(), 539, 5);
    EXPECT_EQ(given->id, 5);
    EXPECT_EQ(Make(539)->id, b->id + 1);
    // Opcode 310 has no class: nothing is made, the id is used up all the same.
    EXPECT_EQ(Make(310), nullptr);
    // b->id + 1 went to the plain creation above and b->id + 2 was spent on opcode 310, so this
    // one gets b->id + 3.
    EXPECT_EQ(Make(539)->id, b->id + 3);
}

TEST_F(SCInstTest, SecondDestinationSwitchesToAnArray) {
    SCInst* inst = Make(539);
    inst->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
    SCOperand* first = inst->GetDst(0);
    // Setting slot 2 while only slot 0 exists makes the count 3 and leaves slot 1 null, so code
    // that walks the destinations must allow for empty slots. The operand already in slot 0 goes
    // into the array as the same object, which keeps its readers valid.
    inst->SetDst(2, OPERAND_VCC, 0, 8);
    EXPECT_TRUE(inst->flags & SCInst::FlagDstArray);
    EXPECT_EQ(inst->GetDstCount(), 3u);
    EXPECT_EQ(inst->GetDst(0), first);
    EXPECT_EQ(inst->GetDst(1), nullptr);
    EXPECT_EQ(inst->GetDst(2)->kind, OPERAND_VCC);
    EXPECT_EQ(inst->GetDst(2)->Definer(), inst);
}

TEST_F(SCInstTest, SetDstReusesTheOperandObject) {
    SCInst* def = Make(SCOpVectorMove);
    def->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
    SCOperand* op = def->GetDst(0);
    SCInst* user = Make(539);
    user->SetSrcOperand(0, op);
    // The reader holds a pointer to the operand object, not a copy, so a change of kind and number
    // in place reaches it without touching the reader.
    def->SetDst(0, OPERAND_VECTOR_REG, 12, 4);
    EXPECT_EQ(def->GetDst(0), op);
    EXPECT_EQ(user->GetSrcOperand(0)->kind, OPERAND_VECTOR_REG) << "readers see the new register";
    EXPECT_EQ(user->GetSrcOperand(0)->number, 12);
}

TEST_F(SCInstTest, SetDstOperandTakesTheOperandFromItsDefiner) {
    SCInst* old = Make(SCOpVectorMove);
    old->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
    SCOperand* op = old->GetDst(0);
    SCInst* fresh = Make(SCOpVectorMove);
    // An operand has one definer. Taking it over therefore clears the old instruction's slot and
    // redirects the definer, or two instructions would both claim to write the same value.
    fresh->SetDstOperand(0, op);
    EXPECT_EQ(old->GetDst(0), nullptr);
    EXPECT_EQ(fresh->GetDst(0), op);
    EXPECT_EQ(op->Definer(), fresh);
}

// A value-reference destination keeps the front end's value record where a
// register keeps its definer: moving it must not overwrite the record, and
// turning it into a register must not read the record as an instruction.
TEST_F(SCInstTest, ValueReferenceDestinationsKeepTheirRecord) {
    alignas(16) static uint64_t record[128] = {};
    SCInst* a = Make(SCOpVectorMove);
    a->SetDstValue(0, record);
    SCOperand* op = a->GetDst(0);
    SCInst* b = Make(SCOpVectorMove);
    b->SetDstOperand(0, op);
    EXPECT_EQ(b->GetDstValue(0), record);

    b->SetDst(0, OPERAND_VECTOR_TEMP, 7, 4);
    EXPECT_EQ(b->GetDst(0), op) << "the operand object is reused in place";
    EXPECT_EQ(op->kind, OPERAND_VECTOR_TEMP);
    EXPECT_EQ(op->Definer(), b);
}

TEST_F(SCInstTest, ImmediatesAreCopiedIntoEachInstruction) {
    SCInst* a = Make(539);
    a->SetSrcImmed(0, 42);
    SCInst* b = Make(539);
    // Unlike a register, an immediate is not shared when it is set as a source: b gets its own
    // operand. Otherwise the 7 written through b below would also change a's 42.
    b->SetSrcOperand(0, a->GetSrcOperand(0));
    EXPECT_NE(a->GetSrcOperand(0), b->GetSrcOperand(0));
    b->SetSrcImmed(0, 7);
    EXPECT_EQ(a->GetSrcOperand(0)->payload, 42u);
    EXPECT_EQ(b->GetSrcOperand(0)->payload, 7u);
    EXPECT_EQ(b->SrcSlotSize(0), 4);
}

TEST_F(SCInstTest, ImmediateSetters) {
    struct Case {
        void (*set)(SCInst*);
        uint16_t size;
        uint64_t payload;
    };
    const Case cases[] = {
        {[](SCInst* i) { i->SetSrcImmed16(0, 0xabcd); }, 2, 0xabcd},
        {[](SCInst* i) { i->SetSrcImmed(0, 0xffffffffu); }, 4, 0xffffffffull},
        {[](SCInst* i) { i->SetSrcImmedFloat(0, 1.0f); }, 4, 0x3f800000},
        {[](SCInst* i) { i->SetSrcImmed64(0, 0x123456789ull); }, 8, 0x123456789ull},
        {[](SCInst* i) { i->SetSrcImmedDouble(0, 1.0); }, 8, 0x3ff0000000000000ull},
    };
    for (const Case& c : cases) {
        SCInst* inst = Make(539);
        // Fills all 64 bits of the payload first. A setter that wrote only its own width would
        // leave ones above it; the 16-bit case would then read 0xffffffffffffabcd instead of
        // 0xabcd.
        inst->SetSrcImmed64(0, ~0ull);
        c.set(inst);
        EXPECT_EQ(inst->GetSrcOperand(0)->kind, OPERAND_IMMEDIATE);
        EXPECT_EQ(inst->GetSrcOperand(0)->size, c.size);
        EXPECT_EQ(inst->GetSrcOperand(0)->payload, c.payload) << "the payload is cleared first";
        EXPECT_EQ(inst->SrcSlotSize(0), c.size);
    }
}

TEST_F(SCInstTest, SubReadOfAWideImmediate) {
    SCInst* holder = Make(539);
    holder->SetSrcImmed64(0, 0x8765432112345678ull);
    SCOperand* wide = holder->GetSrcOperand(0);

    SCInst* high = Make(539);
    // Byte offset 4 and size 4 take the upper half, 0x8765432112345678 >> 32 = 0x87654321. The
    // part is stored as an immediate of its own, so the slot's offset is 0 and the shift is not
    // applied a second time.
    high->SetSrcOperandSub(0, wide, 4, 4, h.compiler(), 0);
    EXPECT_EQ(high->GetSrcOperand(0)->payload, 0x87654321u);
    EXPECT_EQ(high->SrcSlotSize(0), 4);
    EXPECT_EQ(high->SrcSubLoc(0), 0);

    SCInst* top = Make(539);
    // Offset 6 takes 0x8765, whose top bit is set, so mode 2 widens it to 0xffff8765; the
    // extension stops at 32 bits.
    top->SetSrcOperandSub(0, wide, 6, 2, h.compiler(), 2);
    EXPECT_EQ(top->GetSrcOperand(0)->payload, 0xffff8765u) << "top 16 bits, sign-extended";
}

// A whole value's immediate (16 bytes, as a 0 merged into a loaded value
// is) read a dword at a time: its low eight bytes are the payload's, the
// rest zero; never an empty slot.
TEST_F(SCInstTest, SubReadOfAnImmediateWiderThanEightBytes) {
    SCInst* holder = Make(539);
    holder->SetSrcImmedSized(0, 0x8765432112345678ull, 16);
    SCOperand* whole = holder->GetSrcOperand(0);
    // Dwords 2 and 3 lie past the 64-bit payload. Shifting a 64-bit value by 64 bits or more is
    // undefined in C++, so a read at byte offset 8 or 12 has to be answered without such a shift.
    const uint64_t expected[] = {0x12345678u, 0x87654321u, 0, 0};
    for (uint32_t dword = 0; dword < 4; ++dword) {
        SCInst* part = Make(539);
        part->SetSrcOperandSub(0, whole, static_cast<int32_t>(4 * dword), 4, h.compiler(), 0);
        ASSERT_NE(part->GetSrcOperand(0), nullptr) << dword;
        EXPECT_EQ(part->GetSrcKind(0), OPERAND_IMMEDIATE) << dword;
        EXPECT_EQ(part->GetSrcOperand(0)->payload, expected[dword]) << dword;
        EXPECT_EQ(part->SrcSlotSize(0), 4) << dword;
    }
    SCInst* holder16 = Make(539);
    holder16->SetSrcImmed16(0, 0xBEEF);
    SCInst* low = Make(539);
    low->SetSrcOperandSub(0, holder16->GetSrcOperand(0), 1, 1, h.compiler(), 0);
    ASSERT_NE(low->GetSrcOperand(0), nullptr);
    EXPECT_EQ(low->GetSrcOperand(0)->payload, 0xBEu) << "a 2-byte immediate's high byte";
}

TEST_F(SCInstTest, ExtractImmediatePart) {
    // The arguments are the value, the extension mode (0 none, 1 zero, 2 sign), the byte offset
    // and the size in bytes. In the last case the value is shifted right by 8, and since only
    // three bytes remain for a 4-byte read, the top byte is 0.
    EXPECT_EQ(ExtractImmediatePart(0x12345680u, 2, 0, 1), 0xffffff80u);
    EXPECT_EQ(ExtractImmediatePart(0x12345680u, 1, 0, 1), 0x80u);
    EXPECT_EQ(ExtractImmediatePart(0x80001234u, 2, 2, 2), 0xffff8000u);
    EXPECT_EQ(ExtractImmediatePart(0x80001234u, 0, 1, 4), 0x00800012u);
}

TEST_F(SCInstTest, RemoveSrcMovesModifierBits) {
    auto* alu = static_cast<SCInstVectorAlu*>(Make(852));
    for (uint32_t i = 0; i < 3; ++i) alu->SetSrcImmed(i, i);
    // Bit n belongs to source n in both masks. Removing source 1 keeps the bits below it and moves
    // those above down by one: the negation stays with source 0, and the absolute value of source
    // 2, bit 2, becomes bit 1. Without the move a modifier would apply to no source or to the
    // wrong one.
    alu->negMask = 0x1;
    alu->absMask = 0x4;
    alu->RemoveSrc(1);
    EXPECT_EQ(alu->SrcSlotCount(), 2u);
    EXPECT_EQ(alu->GetSrcOperand(1)->payload, 2u);
    EXPECT_EQ(alu->negMask, 0x1);
    EXPECT_EQ(alu->absMask, 0x2) << "slot 2's bit moved to slot 1 and slot 2 is clear";
}

TEST_F(SCInstTest, ExtensionModes) {
    SCInst* inst = Make(539);
    // Slot 9 takes no mode: the write is dropped and the read gives 0.
    inst->SetSrcExtend(9, 1);
    EXPECT_EQ(inst->GetSrcExtend(9), 0);
    inst->SetSrcExtend(1, 1);
    EXPECT_EQ(inst->GetSrcExtend(1), 1);
    // Zero and sign extension exclude one another: setting mode 2 must also clear the mark left by
    // mode 1, or the slot would carry both.
    inst->SetSrcExtend(1, 2);
    EXPECT_EQ(inst->GetSrcExtend(1), 2);
    inst->SetSrcExtend(1, 5);
    EXPECT_EQ(inst->GetSrcExtend(1), 2) << "unknown modes change nothing";
    inst->SetSrcExtend(1, 0);
    EXPECT_EQ(inst->GetSrcExtend(1), 0);
    EXPECT_EQ(Make(447)->GetSrcExtend(0), 0) << "scalar instructions have no modifiers";
}

// Renaming a read's register keeps what the keeping call keeps: the slot's
// size and offset, a vector source's extension, and clears the extension of
// a slot past the instruction's own sources as that call does. A read
// renamed to a lane mask marks its instruction and its block as that call
// does, so each starts from a read of another kind.
TEST_F(SCInstTest, RenamingARegisterReadKeepsWhatTheKeepingCallKeeps) {
    struct Case {
        const char* name;
        uint32_t opcode;
        bool vector; // the opcode makes a vector instruction
        bool pastSources; // the slot renamed is the first past the sources
        int extension;
        uint32_t readKind;
        uint32_t renamedKind;
    };
    const Case cases[] = {
        {"a vector source, sign-extended", SCOpVectorMove, true, false, 2, OPERAND_VECTOR_TEMP, OPERAND_VECTOR_TEMP},
        {"a vector source, zero-extended", SCOpVectorMove, true, false, 1, OPERAND_VECTOR_TEMP, OPERAND_VECTOR_TEMP},
        {"a vector source without extension", SCOpVectorMove, true, false, 0, OPERAND_SCALAR_TEMP, OPERAND_SCALAR_TEMP},
        {"a slot past a vector instruction's sources", SCOpVectorMove, true, true, 2, OPERAND_VECTOR_TEMP,
         OPERAND_VECTOR_TEMP},
        {"a read renamed to a lane mask", SCOpVectorMove, true, false, 0, OPERAND_SCALAR_TEMP, OPERAND_LANE_MASK_TEMP},
        {"a two-source vector instruction", 539, true, false, 0, OPERAND_SCALAR_TEMP, OPERAND_SCALAR_TEMP},
        {"a scalar instruction", 447, false, false, 0, OPERAND_SCALAR_TEMP, OPERAND_SCALAR_TEMP},
        {"a scalar instruction's read renamed to a lane mask", 447, false, false, 0, OPERAND_SCALAR_TEMP,
         OPERAND_LANE_MASK_TEMP},
    };
    for (const Case& c : cases) {
        IRTestHarness own;
        // Each of the two instructions gets a block of its own, since the lane mask note is kept
        // per block; in a shared block the first edit's note would hide a missing one from the
        // second.
        const std::vector<SCBlock*> blocks = own.Graph(2, {{0, 1}});
        SCInst* def = SCInst::Create(own.compiler(), SCOpVectorMove);
        def->SetDst(0, c.readKind, 3, 4);
        SCInst* renamed = SCInst::Create(own.compiler(), SCOpVectorMove);
        renamed->SetDst(0, c.renamedKind, 4, 4);
        // Two instructions alike in opcode, operands and extension: the first is edited with
        // SetSrcOperandKeep and serves as the reference, the second with ReplaceSrcRegister.
        // Comparing the two states avoids spelling out the expected masks and flags for each case.
        SCInst* insts[2] = {SCInst::Create(own.compiler(), c.opcode), SCInst::Create(own.compiler(), c.opcode)};
        ASSERT_EQ(insts[0]->IsVectorAlu(), c.vector) << c.name;
        // GetNumSrcs gives the instruction's own source count, so used as an index it names the
        // first slot past them.
        const uint32_t slot = c.pastSources ? static_cast<uint32_t>(insts[0]->GetNumSrcs()) : 0;
        ASSERT_LT(slot, 8u) << c.name;
        ASSERT_TRUE(c.pastSources || insts[0]->GetNumSrcs() > 0 || !insts[0]->IsVectorAlu()) << c.name;
        for (uint32_t k = 0; k < 2; ++k) {
            SCInst* inst = insts[k];
            // Fills the slots up to the tested one, so none before it is empty. Offset 2 and size
            // 2 differ from the whole 4-byte register, so a rename that reset them to 0 and 4
            // would show.
            for (uint32_t i = 0; i <= slot; ++i) inst->SetSrcOperandSub(i, def->GetDst(0), 2, 2, own.compiler(), 0);
            inst->SetSrcExtend(slot, c.extension);
            own.Add(blocks[k], inst);
        }
        insts[0]->SetSrcOperandKeep(slot, renamed->GetDst(0), own.compiler());
        insts[1]->ReplaceSrcRegister(slot, renamed->GetDst(0));
        const SCInst* kept = insts[0];
        const SCInst* replaced = insts[1];
        EXPECT_EQ(replaced->GetSrcOperand(slot), renamed->GetDst(0)) << c.name;
        EXPECT_EQ(replaced->SrcSlotSize(slot), kept->SrcSlotSize(slot)) << c.name;
        EXPECT_EQ(replaced->SrcSubLoc(slot), kept->SrcSubLoc(slot)) << c.name;
        EXPECT_EQ(replaced->SrcSubLoc(slot), 2u) << c.name;
        EXPECT_EQ(replaced->GetSrcExtend(slot), kept->GetSrcExtend(slot)) << c.name;
        EXPECT_EQ(replaced->flags, kept->flags) << c.name;
        const bool laneMask = c.renamedKind == OPERAND_LANE_MASK_TEMP;
        EXPECT_EQ((replaced->flags & SCInst::FlagMayReadLaneMask) != 0, laneMask) << c.name;
        EXPECT_EQ(replaced->block->LaneMaskRead(), kept->block->LaneMaskRead()) << c.name;
        EXPECT_EQ(replaced->block->LaneMaskRead(), laneMask) << c.name;
        if (const SCInstVectorAlu* alu = replaced->AsVectorAlu()) {
            EXPECT_EQ(alu->sextMask, kept->AsVectorAlu()->sextMask) << c.name;
            EXPECT_EQ(alu->zextMask, kept->AsVectorAlu()->zextMask) << c.name;
        }
    }
}

// A register renamed in a branch's slot notes a branch edit when a label
// leaves the slot or goes into it, as the setting call notes it: the
// layout edges and the list of skip branches then read as stale. A slot of
// an instruction that is no branch notes nothing.
TEST_F(SCInstTest, ARenamedBranchSlotNotesALabelGoingInOrOut) {
    constexpr uint32_t kJump = 364, kMove = 824;
    struct Case {
        const char* name;
        uint32_t opcode;
        bool labelBefore; // the slot holds a label before the edit
        bool labelAfter; // the operand put in is a label
        bool noted;
    };
    // An edit is noted when the instruction is a branch and a label was in the slot before or is
    // put in. A register for a register changes no target, and the move is no branch, so neither
    // is noted. A label replacing a label counts, even though both here name the same block.
    const Case cases[] = {
        {"a register in place of a register", kJump, false, false, false},
        {"a register in place of a label", kJump, true, false, true},
        {"a label in place of a register", kJump, false, true, true},
        {"a label in place of a label", kJump, true, true, true},
        {"a label in a move's slot", kMove, false, true, false},
    };
    for (const Case& c : cases) {
        IRTestHarness own;
        const std::vector<SCBlock*> blocks = own.Graph(2, {{0, 1}});
        SCInst* def = own.Def(kMove, OPERAND_SCALAR_TEMP, 8);
        // A jump that stays outside the graph and only supplies a label operand to hand to the
        // calls under test.
        SCInst* far = SCInst::Create(own.compiler(), kJump);
        far->SetSrcBlock(0, blocks[1]);
        SCOperand* put = c.labelAfter ? far->GetSrcOperand(0) : def->GetDst(0);
        SCInst* insts[2] = {SCInst::Create(own.compiler(), c.opcode), SCInst::Create(own.compiler(), c.opcode)};
        ASSERT_EQ(insts[0]->IsBranch(), c.opcode == kJump) << c.name;
        for (SCInst* inst : insts) {
            if (c.labelBefore)
                inst->SetSrcBlock(0, blocks[1]);
            else
                inst->SetSrcOperand(0, def->GetDst(0));
            own.Add(blocks[0], inst);
        }
        bool seen[2];
        for (uint32_t k = 0; k < 2; ++k) {
            // Marks the layout edges and the skip branch list as current before each edit. The
            // setup above and the first of the two edits may have made them stale, and a note from
            // this edit could not be told apart from theirs.
            own.cfg().NoteAltEdgesBuilt();
            own.cfg().StartSkipBranchEnds(1);
            own.cfg().NoteSkipBranchEndsListed();
            if (k == 0)
                insts[k]->SetSrcOperand(0, put);
            else
                insts[k]->ReplaceSrcRegister(0, put);
            // Both derived structures must go stale together: the edges stop being current and the
            // list is no longer handed out.
            seen[k] = !own.cfg().AltEdgesCurrent();
            EXPECT_EQ(own.cfg().SkipBranchEnds() == nullptr, seen[k]) << c.name;
        }
        EXPECT_EQ(seen[0], c.noted) << c.name << ": the setting call";
        EXPECT_EQ(seen[1], c.noted) << c.name;
    }
}

TEST_F(SCInstTest, DestinationSizes) {
    SCInst* carry = Make(537);
    carry->SetDst(0, OPERAND_VECTOR_TEMP, 0, 4);
    // Only one destination is set, so there is no carry-out index yet, but the opcode still
    // implies the second result, and its size can be asked for in slot 1.
    EXPECT_EQ(carry->GetCarryOutDstIndex(), -1);
    EXPECT_EQ(carry->GetDstSize(0, h.compiler()), 4);
    EXPECT_EQ(carry->GetDstSize(1, h.compiler()), 8) << "the implicit carry-out has the VCC size";
    EXPECT_TRUE(carry->NeedsCarryOutSlot());
    // The three instructions from here on have no destination set; their size comes from the
    // opcode.
    EXPECT_EQ(Make(63)->GetDstSize(0, h.compiler()), 8) << "lane-mask sized result";
    EXPECT_EQ(Make(SCOpVectorMove64)->GetDstSize(0, h.compiler()), 8);
    EXPECT_EQ(Make(823)->GetDstSize(0, h.compiler()), 2);
}

// A carry lacks its destination until it has a second one; VCC written
// needs the slot without any carry; a data-parallel form answers for the
// operation it carries out, whatever its own opcode's row says.
TEST_F(SCInstTest, ACarryLacksItsDestinationUntilItHasOne) {
    SCInst* add = Make(537);
    add->SetDst(0, OPERAND_VECTOR_TEMP, 0, 4);
    EXPECT_TRUE(add->LacksCarryOutDst());
    add->SetDst(1, OPERAND_LANE_MASK_TEMP, 0, 8);
    EXPECT_FALSE(add->LacksCarryOutDst());
    EXPECT_FALSE(add->NeedsCarryOutSlot());

    // The two queries differ here: a compare has no carry to miss, yet its VCC result still needs
    // the slot.
    SCInst* compare = Make(601);
    compare->SetDst(0, OPERAND_VCC, 0, 8);
    EXPECT_FALSE(compare->LacksCarryOutDst());
    EXPECT_TRUE(compare->NeedsCarryOutSlot());

    // The opcode of the data-parallel instruction stays 551; the answer follows dppOpcode, 537
    // with a carry and 824 without.
    for (uint32_t operation : {537u, 824u}) {
        SCInst* dpp = Make(551);
        static_cast<SCInstVectorAluDPP*>(dpp->AsVectorAlu())->dppOpcode = operation;
        dpp->SetDst(0, OPERAND_VECTOR_TEMP, 0, 4);
        EXPECT_EQ(dpp->LacksCarryOutDst(), operation == 537) << operation;
        EXPECT_EQ(dpp->NeedsCarryOutSlot(), operation == 537) << operation;
    }
}

TEST_F(SCInstTest, SourceSizes) {
    SCInst* phi = Make(SCOpPhi);
    // The size comes from the phi's destination, 12 bytes, and holds for each source, since a phi
    // passes on one whole value from one of its predecessors.
    phi->SetDst(0, OPERAND_VECTOR_TEMP, 0, 12);
    for (uint32_t i = 0; i < 3; ++i) phi->SetSrcImmed(i, 0);
    EXPECT_EQ(phi->GetSrcSize(2, h.compiler()), 12) << "every phi slot has the phi's size";

    SCInst* combine = Make(SCOpCombine);
    // The opcode fixes no size for a combine's source, even when the slot holds a 4-byte
    // immediate, so a 0 from this query does not mean an empty slot.
    combine->SetSrcImmed(0, 0);
    EXPECT_EQ(combine->GetSrcSize(0, h.compiler()), 0);

    SCInst* select = Make(609);
    EXPECT_EQ(select->GetSrcSize(2, h.compiler()), 8) << "condition source";
    EXPECT_EQ(select->GetSrcSize(0, h.compiler()), 4);
    EXPECT_EQ(select->GetSrcSize(3, h.compiler()), 0) << "beyond the fixed sources";

    SCInst* wide = Make(SCOpInterfaceRead);
    for (uint32_t i = 0; i < 10; ++i) wide->SetSrcImmed(i, i);
    EXPECT_EQ(wide->GetSrcSize(9, h.compiler()), 4);

    SCInst* bitAnd = Make(559);
    EXPECT_EQ(bitAnd->GetSrcSize(1, h.compiler()), 1);

    // These calls read sizes straight from a flag word. Bit 21 gives 6 for source 2 but 0 for
    // source 1, so a bit speaks for a certain source, and a source without one has size 0.
    EXPECT_EQ(SCOpcodeInfo::SourceSizeFromFlags(1ull << 21, 2, 8), 6);
    EXPECT_EQ(SCOpcodeInfo::SourceSizeFromFlags(1ull << 4, 0, 8), 3);
    EXPECT_EQ(SCOpcodeInfo::SourceSizeFromFlags(1ull << 21, 1, 8), 0);
    EXPECT_EQ(SCOpcodeInfo::SourceSizeFromFlags(1ull << 30, 3, 8), 8);
}

TEST_F(SCInstTest, CloneCopiesFlagsButNotTheDestinationArrayBit) {
    SCInst* inst = Make(537);
    inst->SetDst(0, OPERAND_VECTOR_TEMP, 0, 4);
    inst->SetDst(1, OPERAND_LANE_MASK_TEMP, 0, 8);
    inst->flags |= SCInst::FlagExecDependent;
    // The bare clone has no destinations, and the array bit says how destinations are stored, so
    // copying that bit would make the clone read its empty destination field as an array.
    // FlagExecDependent does not describe that storage and carries over.
    SCInst* bare = inst->Clone(ir::InstArena(h.compiler()), h.compiler());
    EXPECT_EQ(bare->flags & SCInst::FlagDstArray, 0u);
    EXPECT_TRUE(bare->flags & SCInst::FlagExecDependent);
    EXPECT_EQ(bare->GetDstCount(), 0u);

    // Here the destinations are copied too, so the array bit is set. The operands are new objects
    // with the same numbers; sharing them would give one operand two definers.
    SCInst* copy = inst->CloneWithOperands(ir::InstArena(h.compiler()), h.compiler());
    EXPECT_TRUE(copy->flags & SCInst::FlagDstArray);
    EXPECT_EQ(copy->GetDstCount(), 2u);
    EXPECT_NE(copy->GetDst(0), inst->GetDst(0));
    EXPECT_EQ(copy->GetDst(0)->number, inst->GetDst(0)->number);
}

// The mark of an EXEC destination follows every way a destination is set,
// taken or cloned: each edit below leaves `a` and `b` marked exactly where
// one of their destinations is EXEC.
TEST_F(SCInstTest, TheExecDestinationMarkFollowsEveryDestinationEdit) {
    struct Case {
        const char* name;
        // Takes references to the pointers because the clone cases make b point at a new
        // instruction.
        void (*edit)(MachineSession& compiler, SCInst*& a, SCInst*& b);
        bool aMarked, bMarked;
    };
    const Case cases[] = {
        {"EXEC alone", [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_EXEC, 0, 8); }, true, false},
        {"EXEC second, in the array",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_EXEC, 0, 8);
         },
         true, false},
        {"EXEC set over by VCC",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             a->SetDst(0, OPERAND_VCC, 0, 8);
         },
         false, false},
        {"EXEC first of the array set over",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             a->SetDst(1, OPERAND_VCC, 0, 8);
             a->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
         },
         false, false},
        {"one of two EXEC destinations set over",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             a->SetDst(1, OPERAND_EXEC, 0, 8);
             // After slot 1 is overwritten, slot 0 still writes EXEC, so the mark cannot simply be
             // cleared when one EXEC destination goes; the ones left have to be looked at.
             a->SetDst(1, OPERAND_VCC, 0, 8);
         },
         true, false},
        {"a value reference set over EXEC",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             alignas(16) static uint64_t record[16] = {};
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             a->SetDstValue(0, record);
         },
         false, false},
        {"the EXEC operand taken by another",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             b->SetDstOperand(0, a->GetDst(0));
         },
         false, true},
        {"the EXEC operand taken from an array",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_EXEC, 0, 8);
             b->SetDst(0, OPERAND_VECTOR_TEMP, 2, 4);
             b->SetDstOperand(1, a->GetDst(1));
         },
         false, true},
        {"a scalar operand put in place of EXEC",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             b->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
             a->SetDstOperand(0, b->GetDst(0));
         },
         false, false},
        {"a bare clone of an EXEC writer",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             // The clone has no destinations, so it must not inherit a's mark along with the other
             // flags.
             b = a->Clone(ir::InstArena(compiler), compiler);
         },
         true, false},
        {"a clone with the operands",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_EXEC, 0, 8);
             b = a->CloneWithOperands(ir::InstArena(compiler), compiler);
         },
         true, true},
        {"a clone with new temporaries",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             b = a->CloneWithNewTemps(ir::InstArena(compiler), compiler);
         },
         true, true},
        {"a clone of a writer whose EXEC was set over",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_EXEC, 0, 8);
             a->SetDst(0, OPERAND_VCC, 0, 8);
             b = a->CloneWithOperands(ir::InstArena(compiler), compiler);
         },
         false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness g;
        SCInst* a = SCInst::Create(g.compiler(), 537);
        SCInst* b = SCInst::Create(g.compiler(), 537);
        c.edit(g.compiler(), a, b);
        // Each instruction is asked twice, through HasExecDst and through DstsIncludeExec; both
        // must give the same answer after each edit.
        EXPECT_EQ(a->HasExecDst(), c.aMarked) << c.name;
        EXPECT_EQ(b->HasExecDst(), c.bMarked) << c.name;
        EXPECT_EQ(a->DstsIncludeExec(), c.aMarked) << c.name;
        EXPECT_EQ(b->DstsIncludeExec(), c.bMarked) << c.name;
    }
    // What copies another instruction's flags keeps its own marks of its
    // destinations.
    EXPECT_NE(SCInst::kOwnOperandFlags & SCInst::FlagExecDst, 0u);
}

// An EXEC destination made in place, past every setter, leaves the
// instruction unmarked, and a mark left after its EXEC went likewise: the
// graph's check tells both.
TEST_F(SCInstTest, TheGraphCheckFindsAnExecMarkThatIsWrong) {
    SCBlock* b = h.cfg().AppendNewBlock();
    SCInst* unmarked = Make(537);
    unmarked->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
    SCInst* marked = Make(537);
    marked->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
    marked->SetDst(1, OPERAND_EXEC, 0, 8);
    b->Append(unmarked);
    b->Append(marked);
    // The graph must pass before the kinds are changed, so that what the later report holds comes
    // from those two writes.
    EXPECT_EQ(h.cfg().Verify(), "");
    // Writes the kind field directly, which updates no flags. The one report must name both
    // instructions, so the check may not stop at its first finding.
    unmarked->GetDst(0)->kind = OPERAND_EXEC;
    marked->GetDst(1)->kind = OPERAND_VCC;
    const std::string report = h.cfg().Verify();
    EXPECT_NE(report.find("instruction " + std::to_string(unmarked->id) + " writes EXEC without the mark"),
              std::string::npos)
        << report;
    EXPECT_NE(report.find("instruction " + std::to_string(marked->id) + " is marked as writing EXEC and does not"),
              std::string::npos)
        << report;
}

// The marks of the destinations' side follow every way a destination is
// set, taken, cloned or changed in place: each edit below leaves `a` and
// `b` marked as vector writers exactly where they have destinations and all
// are vector registers or temporaries, and as VCC or mask writers exactly
// where one is VCC or a lane mask temporary.
TEST_F(SCInstTest, TheSideMarksFollowEveryDestinationEdit) {
    struct Case {
        const char* name;
        void (*edit)(MachineSession& compiler, SCInst*& a, SCInst*& b);
        bool aVector, aMask, bVector, bMask;
    };
    const Case cases[] = {
        {"none yet", [](MachineSession&, SCInst*&, SCInst*&) {}, false, false, false, false},
        {"a vector temporary", [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4); },
         true, false, false, false},
        {"a vector register", [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_VECTOR_REG, 1, 4); },
         true, false, false, false},
        {"a scalar temporary", [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_SCALAR_TEMP, 1, 4); },
         false, false, false, false},
        {"VCC", [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_VCC, 0, 8); }, false, true, false,
         false},
        {"a lane mask temporary",
         [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8); }, false, true, false,
         false},
        {"EXEC is neither", [](MachineSession&, SCInst*& a, SCInst*&) { a->SetDst(0, OPERAND_EXEC, 0, 8); }, false,
         false, false, false},
        {"a vector value and a carry in VCC",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             // The VCC destination sets the mask mark and, not being a vector, takes away the
             // vector-only mark that slot 0 had earned.
             a->SetDst(1, OPERAND_VCC, 0, 8);
         },
         false, true, false, false},
        {"two vector values",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_VECTOR_REG, 2, 4);
         },
         true, false, false, false},
        {"a second slot left empty",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             // Slot 1 stays null, and an empty slot counts against the vector-only mark even
             // though both filled slots are vector temporaries.
             a->SetDst(2, OPERAND_VECTOR_TEMP, 2, 4);
         },
         false, false, false, false},
        {"the carry set over by a vector value",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_VCC, 0, 8);
             // With VCC gone both destinations are vectors, so the mask mark must go and the
             // vector mark come back, which takes a look at both slots.
             a->SetDst(1, OPERAND_VECTOR_TEMP, 2, 4);
         },
         true, false, false, false},
        {"a mask set over by a scalar",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8);
             a->SetDst(0, OPERAND_SCALAR_REG, 4, 8);
         },
         false, false, false, false},
        {"a value reference set over a vector value",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             alignas(16) static uint64_t record[16] = {};
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDstValue(0, record);
         },
         false, false, false, false},
        {"the mask taken by another",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_LANE_MASK_TEMP, 1, 8);
             // Here a loses its mask mark and gains no vector mark: taking operand 1 leaves a null
             // in slot 1 beside the vector value.
             b->SetDstOperand(0, a->GetDst(1));
         },
         false, false, false, true},
        {"the only vector value taken by another",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             // With its only destination gone a has none, and an instruction without destinations
             // is not marked as a vector writer.
             b->SetDstOperand(0, a->GetDst(0));
         },
         false, false, true, false},
        {"the scalar beside a vector value taken by another",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_SCALAR_TEMP, 1, 4);
             b->SetDstOperand(0, a->GetDst(1));
         },
         false, false, false, false},
        {"a clone with the operands",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_VCC, 0, 8);
             b = a->CloneWithOperands(ir::InstArena(compiler), compiler);
         },
         false, true, false, true},
        {"a bare clone",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             b = a->Clone(ir::InstArena(compiler), compiler);
         },
         true, false, false, false},
        {"a clone with new temporaries",
         [](MachineSession& compiler, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8);
             b = a->CloneWithNewTemps(ir::InstArena(compiler), compiler);
         },
         false, true, false, true},
        {"a vector temporary made scalar in place through its reader",
         [](MachineSession&, SCInst*& a, SCInst*& b) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             b->SetSrcOperand(0, a->GetDst(0));
             // The change starts from a reader's slot, b's source, but the marks to correct are on
             // the definer, which is reached through the operand.
             SCInst::ChangeKindInPlace(b->GetSrcOperand(0), OPERAND_SCALAR_TEMP);
         },
         false, false, false, false},
        {"a scalar phi's value made vector in place",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_SCALAR_TEMP, 1, 4);
             SCInst::ChangeKindInPlace(a->GetDst(0), OPERAND_VECTOR_TEMP);
         },
         true, false, false, false},
        {"a mask made a scalar pair in place",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
             a->SetDst(1, OPERAND_LANE_MASK_TEMP, 1, 8);
             // The mask mark goes, but slot 1 is now a scalar, so the vector-only mark does not
             // appear in its place.
             SCInst::ChangeKindInPlace(a->GetDst(1), OPERAND_SCALAR_TEMP);
         },
         false, false, false, false},
        {"a mask given VCC through its setter",
         [](MachineSession&, SCInst*& a, SCInst*&) {
             a->SetDst(0, OPERAND_LANE_MASK_TEMP, 1, 8);
             a->SetDst(0, OPERAND_VCC, 0, 8);
         },
         false, true, false, false},
    };
    for (const Case& c : cases) {
        IRTestHarness g;
        SCInst* a = SCInst::Create(g.compiler(), 537);
        SCInst* b = SCInst::Create(g.compiler(), 537);
        c.edit(g.compiler(), a, b);
        EXPECT_EQ(a->HasOnlyVectorDsts(), c.aVector) << c.name;
        EXPECT_EQ(a->HasVccOrMaskDst(), c.aMask) << c.name;
        EXPECT_EQ(b->HasOnlyVectorDsts(), c.bVector) << c.name;
        EXPECT_EQ(b->HasVccOrMaskDst(), c.bMask) << c.name;
        // Compares the marks derived from the destinations with the two bits stored in flags; the
        // other flag bits are masked off.
        EXPECT_EQ(a->DstSideMarksOfDsts(), a->flags & (SCInst::FlagVectorDsts | SCInst::FlagVccOrMaskDst)) << c.name;
        EXPECT_EQ(b->DstSideMarksOfDsts(), b->flags & (SCInst::FlagVectorDsts | SCInst::FlagVccOrMaskDst)) << c.name;
    }
    // What copies another instruction's flags keeps its own marks.
    EXPECT_EQ(SCInst::kOwnOperandFlags & SCInst::kDstKindMarks, SCInst::kDstKindMarks);
}

// A destination's side changed in place past the setters leaves the marks
// wrong both ways: the graph's check tells each.
TEST_F(SCInstTest, TheGraphCheckFindsASideMarkThatIsWrong) {
    SCBlock* b = h.cfg().AppendNewBlock();
    SCInst* vector = Make(537);
    vector->SetDst(0, OPERAND_VECTOR_TEMP, 1, 4);
    SCInst* scalar = Make(537);
    scalar->SetDst(0, OPERAND_SCALAR_TEMP, 2, 4);
    SCInst* mask = Make(537);
    mask->SetDst(0, OPERAND_LANE_MASK_TEMP, 3, 8);
    b->Append(vector);
    b->Append(scalar);
    b->Append(mask);
    EXPECT_EQ(h.cfg().Verify(), "");
    // Each write bypasses the setters and leaves the flags as they were: the first instruction's
    // vector mark is now false, the second lacks one, and the third's mask mark is false. One
    // report has to name all three.
    vector->GetDst(0)->kind = OPERAND_SCALAR_TEMP;
    scalar->GetDst(0)->kind = OPERAND_VECTOR_TEMP;
    mask->GetDst(0)->kind = OPERAND_SCALAR_TEMP;
    const std::string report = h.cfg().Verify();
    const std::pair<const SCInst*, const char*> expected[] = {
        {vector, " is marked as writing vector values only and does not"},
        {scalar, " writes vector values only without the mark"},
        {mask, " is marked as writing VCC or a lane mask and does not"},
    };
    for (const auto& [inst, text] : expected)
        EXPECT_NE(report.find("instruction " + std::to_string(inst->id) + text), std::string::npos) << report;
    // The instruction still carries neither mark, so changing its kind again turns the missing
    // mark from the vector one into the VCC one.
    scalar->GetDst(0)->kind = OPERAND_VCC;
    EXPECT_NE(h.cfg().Verify().find("instruction " + std::to_string(scalar->id) +
                                    " writes VCC or a lane mask without the mark"),
              std::string::npos);
}

TEST_F(SCInstTest, CloneWithNewTempsRenumbersTemporaries) {
    SCInst* inst = Make(447);
    inst->SetDst(0, OPERAND_KIND_12, 3, 4);
    inst->SetSrcImmed(0, 9);
    // Read before the clone, since the number it returns is the one that the clone's new temporary
    // takes.
    const uint32_t nextScalar = h.compiler().RegisterCounter(OPERAND_SCALAR_TEMP);
    SCInst* copy = inst->CloneWithNewTemps(ir::InstArena(h.compiler()), h.compiler());
    EXPECT_EQ(copy->GetDst(0)->kind, OPERAND_KIND_12);
    EXPECT_EQ(copy->GetDst(0)->number, static_cast<int32_t>(nextScalar)) << "kind 12 numbers from the kind-10 counter";
    EXPECT_NE(copy->GetSrcOperand(0), inst->GetSrcOperand(0));
    EXPECT_EQ(copy->GetSrcOperand(0)->payload, 9u);

    SCInst* phys = Make(SCOpVectorMove);
    phys->SetDst(0, OPERAND_VECTOR_REG, 5, 4);
    // A physical register keeps its number 5 in the clone, as renumbering would name a different
    // register; only the operand object is new.
    SCInst* physCopy = phys->CloneWithNewTemps(ir::InstArena(h.compiler()), h.compiler());
    EXPECT_EQ(physCopy->GetDst(0)->number, 5);
    EXPECT_NE(physCopy->GetDst(0), phys->GetDst(0));
}

TEST_F(SCInstTest, CloningAnOperandTableGivesAFreshTable) {
    SCInst* table = Make(309);
    SCInst* copy = table->CloneWithNewTemps(ir::InstArena(h.compiler()), h.compiler());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->opcode, 309u);
    EXPECT_NE(copy->id, table->id);
    EXPECT_NE(table->CloneWithOperands(ir::InstArena(h.compiler()), h.compiler()), nullptr);
}

// The passes that skip their walk of a graph where no instruction of their
// kind was made trust these counts: every opcode's instruction counts where
// its class is of that kind, however it is made.
TEST_F(SCInstTest, TheGraphCountsTheAccessesMadeWhileItIsCurrent) {
    SCCFG& cfg = h.cfg();
    // Reads the four counters in the order used by expected below; the two lists must be kept in
    // step.
    const auto counts = [&] {
        return std::array<uint32_t, 4>{cfg.imageOrBufferAccessesMade, cfg.scalarMemoryLoadsMade, cfg.laneSelectsMade,
                                       cfg.packedTwoHalfMade};
    };
    for (uint32_t opcode = 0; opcode < SCOpcodeInfo::kOpcodeCount; ++opcode) {
        const std::array<uint32_t, 4> before = counts();
        SCInst* inst = Make(opcode);
        if (inst == nullptr) continue;
        // This kind is told by a flag in the opcode's row, not by asking the instruction as for
        // the other three.
        const bool packsTwo = (SCOpcodeInfo::Row(opcode).flagWord & SCOpcodeInfo::FlagPacksTwo) != 0;
        const uint32_t expected[4] = {inst->IsImage() || inst->IsBufferMemory() ? 1u : 0u,
                                      dynamic_cast<SCInstScalarMemLoad*>(inst) != nullptr ? 1u : 0u,
                                      dynamic_cast<SCInstVectorOp2Cndmask*>(inst) != nullptr ? 1u : 0u,
                                      packsTwo ? 1u : 0u};
        // Makes the second and third instruction of this opcode after the one from Make: cloning
        // and creating with a given id must count as well. Each count therefore rises by 3 or by
        // 0; one path that skipped the count would give 2.
        inst->CloneWithOperands(ir::InstArena(h.compiler()), h.compiler());
        SCInst::CreateWithId(ir::InstArena(h.compiler()), h.compiler(), opcode, 7);
        const std::array<uint32_t, 4> after = counts();
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(after[k] - before[k], 3 * expected[k]) << "opcode " << opcode << ", count " << k;
    }
}

TEST_F(SCInstTest, FindPrecedingInstSkipsPhisAndEmptyBlocks) {
    // A chain of four blocks: block 0 ends in a move, block 1 stays empty and block 2 holds only a
    // phi.
    auto blocks = h.Graph(4, {{0, 1}, {1, 2}, {2, 3}});
    SCInst* last0 = h.Add(blocks[0], h.Def(SCOpVectorMove));
    h.Add(blocks[2], h.Def(SCOpPhi));
    SCInst* phi3 = h.Add(blocks[3], h.Def(SCOpPhi));
    SCInst* first3 = h.Add(blocks[3], h.Def(SCOpVectorMove));
    EXPECT_EQ(first3->FindPrecedingInst(), nullptr) << "only a phi precedes it in its block";
    SCInst* second3 = h.Add(blocks[3], h.Def(SCOpVectorMove));
    EXPECT_EQ(second3->FindPrecedingInst(), first3);
    // With the phi gone first3 heads its block, and the search goes on into earlier blocks.
    // Before, the phi ahead of it ended the search with null.
    blocks[3]->Unlink(phi3);
    EXPECT_EQ(first3->FindPrecedingInst(), last0) << "block 2 ends with a phi and block 1 is empty";
}

TEST_F(SCInstTest, Accessors) {
    SCInst* def = Make(SCOpVectorMove64);
    def->SetDst(0, OPERAND_VECTOR_TEMP, 4, 8);
    SCInst* user = Make(539);
    user->SetSrcOperandSub(0, def->GetDst(0), 4, 4, h.compiler(), 0);
    user->SetSrcImmed(1, 3);
    EXPECT_EQ(user->GetSrcDefInst(0), def);
    EXPECT_EQ(user->GetSrcDefInst(1), nullptr);
    EXPECT_EQ(user->GetSrcDwordOffset(0), 1u);
    // Byte offset 2 is inside the first dword: 2 / 4 = 0, where offset 4 gave 1.
    user->SetSrcByteOffset(0, 2);
    EXPECT_EQ(user->GetSrcDwordOffset(0), 0u);
    EXPECT_EQ(def->GetDstRegNumber(0), 4);
    EXPECT_EQ(def->GetDstDwordCount(0), 2u);
    // Dword counts round up: 2 bytes take one dword, 0 bytes none.
    def->GetDst(0)->size = 2;
    EXPECT_EQ(def->GetDst(0)->GetDwordCount(), 1u);
    def->GetDst(0)->size = 0;
    EXPECT_EQ(def->GetDst(0)->GetDwordCount(), 0u);
    for (uint32_t op : {295u, 298u, 311u, 320u}) EXPECT_TRUE(Make(op)->IsFixedOrderOpcode()) << op;
    for (uint32_t op : {299u, 307u}) EXPECT_FALSE(Make(op)->IsFixedOrderOpcode()) << op;
}

TEST_F(SCInstTest, RealInstructions) {
    EXPECT_FALSE(Make(SCOpPhi)->IsRealInstruction());
    EXPECT_FALSE(Make(SCOpInternalDef)->IsRealInstruction());
    EXPECT_TRUE(Make(316)->IsRealInstruction()) << "opcode 316 is an internal branch";
    EXPECT_FALSE(Make(317)->IsRealInstruction());
    SCInst* setup = Make(539);
    // A first source location of -2 takes an ordinary opcode out of the real instructions; a fresh
    // instruction has -1 and counts as real.
    setup->sourceLocation[0] = -2;
    EXPECT_FALSE(setup->IsRealInstruction());
    EXPECT_TRUE(Make(539)->IsRealInstruction());
}

} // namespace

namespace {

TEST(SCSrcVectorTest, GrowthIntoTheArena) {
    IRTestHarness h;
    SCInst* inst = SCInst::Create(h.compiler(), SCOpInterfaceRead);
    // Forty sources are far past the three inline slots; the payloads read back below show that
    // growth carries over the slots filled earlier.
    for (uint32_t i = 0; i < 40; ++i) inst->SetSrcImmed(i, i);
    EXPECT_EQ(inst->SrcSlotCount(), 40u);
    EXPECT_GE(inst->srcs.Capacity(), 40u);
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(inst->GetSrcOperand(i)->payload, i);
    // Setting a slot past the end extends the list to 46. Slots 40 to 44 were not set by any call,
    // so growth has to clear them: a null operand and size 0.
    inst->SetSrcOperand(45, nullptr);
    EXPECT_EQ(inst->SrcSlotCount(), 46u);
    EXPECT_EQ(inst->GetSrcOperand(42), nullptr) << "new slots are empty";
    EXPECT_EQ(inst->SrcSlotSize(42), 0);
}

// The destination lies just before the slot list and the id just after it,
// the source location further on, and the record's tail padding holds the
// first field of a derived class: a slot list growing into the arena,
// losing a slot or being rewritten must leave them all as they were, and
// each slot's size and offset beside its operand.
TEST(SCSrcVectorTest, SlotEditsLeaveTheFieldsPackedBesideTheList) {
    IRTestHarness h;
    // A vector ALU, a scalar ALU and a base-class instruction; 3 slots fit
    // inside the instruction, 4 and 40 grow into the arena.
    for (uint32_t opcode : {852u, 447u, uint32_t{SCOpInterfaceRead}}) {
        for (uint32_t count : {1u, 3u, 4u, 40u}) {
            SCInst* inst = SCInst::Create(h.compiler(), opcode);
            auto* vector = inst->AsVectorAlu();
            auto* scalar = dynamic_cast<SCInstScalarAlu*>(inst);
            ASSERT_EQ(vector != nullptr, opcode == 852u);
            ASSERT_EQ(scalar != nullptr, opcode == 447u);
            if (vector) vector->resultSignExtend = 0xA5u;
            if (scalar) scalar->fpRoundMode = 0x5A5A5A5Au;
            // Distinct nonzero patterns in the neighbouring fields, so that a slot write running
            // past the list would change what is read back below.
            inst->sourceLocation[0] = 0x7FFFFFFF;
            inst->sourceLocation[1] = -7;
            inst->id = 0x2468ACE1;
            inst->SetDst(0, OPERAND_VECTOR_TEMP, 77, 4);
            const SCOperand* dst = inst->GetDst();
            for (uint32_t i = 0; i < count; ++i) {
                inst->SetSrcImmed(i, 100 + i);
                // Set after the immediate, because SetSrcImmed gives the slot its own size of 4.
                // The values use the top bit of the 16-bit fields, so a narrower or signed store
                // would show.
                inst->SetSrcSlotSize(i, static_cast<uint16_t>(0xFFF0 + i % 16));
                inst->SetSrcByteOffset(i, static_cast<uint16_t>(0x8000 + i));
            }
            inst->RemoveSrc(0);
            ASSERT_EQ(inst->SrcSlotCount(), count - 1) << opcode << " " << count;
            // After the removal slot i holds what was in slot i + 1: payload 101 + i, and the size
            // and offset made from i + 1. With a count of 1 the list is empty and the loop does
            // not run.
            for (uint32_t i = 0; i + 1 < count; ++i) {
                EXPECT_EQ(inst->GetSrcOperand(i)->payload, 101 + i) << opcode << " " << count;
                EXPECT_EQ(inst->SrcSlotSize(i), 0xFFF0 + (i + 1) % 16) << opcode << " " << count;
                EXPECT_EQ(inst->SrcSubLoc(i), 0x8001 + i) << opcode << " " << count;
            }
            EXPECT_EQ(inst->sourceLocation[0], 0x7FFFFFFF) << opcode << " " << count;
            EXPECT_EQ(inst->sourceLocation[1], -7) << opcode << " " << count;
            EXPECT_EQ(inst->id, 0x2468ACE1) << opcode << " " << count;
            EXPECT_EQ(inst->GetDst(), dst) << opcode << " " << count;
            if (vector) {
                EXPECT_EQ(vector->resultSignExtend, 0xA5u) << count;
            }
            if (scalar) {
                EXPECT_EQ(scalar->fpRoundMode, 0x5A5A5A5Au) << count;
            }
        }
    }
}

// The grown array's pointer takes the room of the inline slots: three slots
// stay inside the record, the fourth moves all four into the arena with the
// first three as they were, and a list that shrinks again keeps reading the
// arena's array (its capacity, not its count, tells the two apart). The
// pointer's write touches neither neighbour of the list (the destination
// before it, the id after it) nor the fields further on.
TEST(SCSrcVectorTest, InlineSlotsGiveWayToTheGrownArrayAtTheFourth) {
    IRTestHarness h;
    SCInst* inst = SCInst::Create(h.compiler(), SCOpInterfaceRead);
    const auto* record = reinterpret_cast<const char*>(inst);
    // True when the slot's bytes lie wholly inside the instruction record, which tells inline
    // storage from an array in the arena.
    auto inside = [&](uint32_t slot) {
        const auto* at = reinterpret_cast<const char*>(&inst->srcs[slot]);
        return at >= record && at + sizeof(SCSrcSlot) <= record + sizeof(SCInst);
    };
    int marker = 0;
    inst->passData = &marker;
    inst->id = 0x1234567;
    inst->SetDst(0, OPERAND_VECTOR_TEMP, 78, 4);
    const SCOperand* dst = inst->GetDst();
    inst->sourceLocation[0] = 0x13579BDF;
    inst->sourceLocation[1] = -3;
    for (uint32_t i = 0; i < SCSrcVector::kInlineSlots; ++i) {
        inst->SetSrcImmed(i, 500 + i);
        inst->SetSrcSlotSize(i, static_cast<uint16_t>(4 + i));
        inst->SetSrcByteOffset(i, static_cast<uint16_t>(8 * i));
    }
    EXPECT_EQ(inst->srcs.Capacity(), 3u);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(inside(i)) << i;
    // The fourth slot does not fit. Since the array's pointer shares its room with the inline
    // slots, their contents must be copied out before the pointer is written over them.
    inst->SetSrcImmed(3, 503);
    EXPECT_GT(inst->srcs.Capacity(), 3u);
    ASSERT_EQ(inst->SrcSlotCount(), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_FALSE(inside(i)) << i;
        EXPECT_EQ(inst->GetSrcOperand(i)->payload, 500 + i) << i;
    }
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(inst->SrcSlotSize(i), 4 + i) << i;
        EXPECT_EQ(inst->SrcSubLoc(i), 8 * i) << i;
    }
    EXPECT_EQ(inst->passData, &marker);
    EXPECT_EQ(inst->id, 0x1234567);
    EXPECT_EQ(inst->GetDst(), dst);
    EXPECT_EQ(inst->sourceLocation[0], 0x13579BDF);
    EXPECT_EQ(inst->sourceLocation[1], -3);
    // Kept to show that later edits neither move the array nor return to the inline slots.
    const SCSrcSlot* grown = &inst->srcs[0];
    // Each removal takes the front slot, so the operand with 503 moves down from slot 3 to 2, 1
    // and 0 and is the last one at each turn.
    for (uint32_t left = 3; left >= 1; --left) {
        inst->RemoveSrc(0);
        ASSERT_EQ(inst->SrcSlotCount(), left);
        EXPECT_EQ(&inst->srcs[0], grown) << left;
        EXPECT_EQ(inst->GetSrcOperand(left - 1)->payload, 503u) << left;
    }
    // One slot is in use, so writing slot 3 takes the count back to 4, which the grown array
    // already has room for.
    inst->SetSrcImmed(3, 700);
    EXPECT_EQ(&inst->srcs[0], grown) << "the grown array has room for four again";
    EXPECT_EQ(inst->GetSrcOperand(0)->payload, 503u);
    EXPECT_EQ(inst->GetSrcOperand(3)->payload, 700u);
}

TEST(SCSrcVectorTest, ImpossibleSizeEndsTheCompile) {
    IRTestHarness h;
    SCInst* inst = SCInst::Create(h.compiler(), SCOpInterfaceRead);
    // The failed request does not return to the caller: it leaves through RunGuarded, which turns
    // it into the error code checked here. Resize is given the instruction's own arena.
    EXPECT_EQ(h.compiler().RunGuarded([&] { inst->srcs.Resize(1ull << 40, inst->OwnArena()); }),
              CompilerBase::kErrorOutOfMemory);
}

} // namespace

/*
 * Exercises the life of an IR instruction: creation from an opcode, operand editing, use counting,
 * cloning, and removal when dead. Each test builds its own harness, which supplies the compiler
 * and the CFG that instructions, registers and blocks belong to. Operand 0 is the destination and
 * sources start at 1, while the operand count covers sources only. Creation can leave by a
 * non-local exit, so tests that expect this, or must rule it out, run the work inside RunGuarded
 * and check what it left behind. Descriptors are shared per opcode and stage, whereas operands and
 * kind words belong to an instruction.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/Durnok.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/OpcodeInfo.h"
#include "frontend/VRegInfo.h"
#include "support/SCDebugMap.h"

#include <gtest/gtest.h>

using namespace sc;

namespace {

// Operand defaults depend on the position: an unset destination has register type 127 and writes
// every component, while an unset source has type 128 and the identity swizzle. Code that walks
// operands must expect null past the last slot, as for index 4 here.
TEST(IRInst, NewInstructionHasItsDescriptorAndDefaults) {
    FrontEndHarness h;
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    ASSERT_NE(add->Info(), nullptr);
    EXPECT_STREQ(add->Info()->ClassName(), "IrAddFloat");
    EXPECT_STREQ(add->Info()->BaseName(), "IrForTwoInputType");
    EXPECT_EQ(add->Opcode(), IrAddFloat);
    EXPECT_TRUE(add->HasDestination());
    EXPECT_EQ(add->OperandCount(), 2);
    EXPECT_EQ(add->Info()->GetOperandCount(add), 2);
    EXPECT_TRUE(add->Flags() & IRInst::kFlagLive);
    EXPECT_EQ(add->GetOperand(0)->component, IRInst::kWriteAll);
    EXPECT_EQ(add->GetOperand(0)->regType, 127);
    EXPECT_EQ(add->GetOperand(1)->component, IRInst::kIdentitySwizzle);
    EXPECT_EQ(add->GetOperand(1)->regType, 128);
    EXPECT_EQ(add->ILPosition(), -1);
    EXPECT_EQ(add->GetOperand(4), nullptr);
    EXPECT_TRUE(add->Info()->Flag(0, 7));
    EXPECT_TRUE(add->Info()->Folds());

    // Numbers are handed out in creation order, so the check below holds only while nothing else
    // is created between the two adds.
    IRInst* second = IRInst::Create(IrAddFloat, h.compiler(), false);
    EXPECT_EQ(second->Info(), add->Info()); // one descriptor per opcode and stage
    EXPECT_EQ(second->Number(), add->Number() + 1);
}

// These opcodes still produce an instruction, but with a null descriptor and no operands, so code
// that reads Info() must allow for null. Opcodes whose row is not built behave differently and end
// the compile, as the last test shows.
TEST(IRInst, OpcodesWithoutDescriptor) {
    FrontEndHarness h;
    for (int32_t opcode : {0, 12, 276, 277}) {
        IRInst* inst = IRInst::Create(opcode, h.compiler(), false);
        EXPECT_EQ(inst->Info(), nullptr) << opcode;
        EXPECT_EQ(inst->OperandCount(), 0);
    }
}

// Creation alone both sets the flag and enters the instruction in the CFG's marked set; no
// separate call is needed. Membership is asked of the CFG, so UnmarkInst is checked there.
TEST(IRInst, MarkingInitialiserEntersTheMarkedSet) {
    FrontEndHarness h;
    IRInst* kill = IRInst::Create(IrKillEFloat, h.compiler(), false);
    EXPECT_TRUE(kill->Flags() & IRInst::kFlagMarked);
    EXPECT_TRUE(h.cfg()->IsMarked(kill));
    EXPECT_EQ(h.cfg()->HighestMarkedNumber(), kill->Number());
    h.cfg()->UnmarkInst(kill);
    EXPECT_FALSE(h.cfg()->IsMarked(kill));
}

TEST(IRInst, CreatingOffTheFrontEndPathRestartsTheCompile) {
    FrontEndHarness h;
    // With the front-end mode off, creation called with false must not hand back an instruction.
    h.compiler()->Control()->modeFlags &= ~kModeFrontEnd;
    bool returned = false;
    // Control leaves Create without returning and comes out after RunGuarded, so the assignment
    // behind it is skipped and the flag stays false.
    h.compiler()->RunGuarded([&] {
        IRInst::Create(IrAddFloat, h.compiler(), false);
        returned = true;
    });
    EXPECT_FALSE(returned);
    EXPECT_EQ(h.compiler()->Control()->restart, 1);
    // The restart turns the front-end mode back on, which lets the retried compile take the path
    // that can create instructions.
    EXPECT_TRUE(h.compiler()->Control()->modeFlags & kModeFrontEnd);
    EXPECT_NE(IRInst::Create(IrAddFloat, h.compiler(), true), nullptr);
}

TEST(IRInst, ExtraOperandsLiveInTheVectorAndMoveDownOnRemove) {
    FrontEndHarness h;
    IRInst* merge = IRInst::Create(IrMerge, h.compiler(), false);
    VRegInfo* regs[6];
    // Six sources are more than the inline slots hold. A merge starts with none, so each append
    // lands at the next index from 1: regs[0] becomes operand 1 and regs[5] operand 6.
    for (int i = 0; i < 6; ++i) {
        regs[i] = h.cfg()->FindOrCreateVReg(0, i, 0);
        merge->AppendSrcVReg(regs[i], h.compiler());
    }
    ASSERT_EQ(merge->OperandCount(), 6);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(merge->GetOperand(i)->vreg, regs[i - 1]) << i;
    // Removing operand 1 closes the gap, so regs[1] moves from index 2 to 1 and the former last
    // index 6 reads null. Any index or operand pointer kept across a removal may therefore name a
    // different source.
    merge->RemoveOperand(1);
    EXPECT_EQ(merge->OperandCount(), 5);
    for (int i = 1; i <= 5; ++i) EXPECT_EQ(merge->GetOperand(i)->vreg, regs[i]) << i;
    EXPECT_EQ(merge->GetOperand(6), nullptr);
}

// Before SSA form a cleared operand gets the type a new one has, 127 for the destination and 128
// for a source. Once the SSA flag is set, a cleared source gets 127 as well.
TEST(IRInst, ClearOperandTypesFollowSsaForm) {
    FrontEndHarness h;
    Block* block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    h.cfg()->AddBlock(block);
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    block->Append(add);
    add->ClearOperand(0);
    add->ClearOperand(1);
    EXPECT_EQ(add->GetOperand(0)->regType, 127);
    EXPECT_EQ(add->GetOperand(1)->regType, 128);
    h.cfg()->SetFlags(CFG::kFlagSsa);
    add->ClearOperand(2);
    EXPECT_EQ(add->GetOperand(2)->regType, 127);
}

TEST(IRInst, UseCountsStartFromTheBase) {
    FrontEndHarness h(true);
    IRInst* def = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* use = IRInst::Create(IrAddFloat, h.compiler(), false);
    // Counts are read relative to this base: with base 10, one use reads 11 and no use reads 10.
    // Since def was created before the raise, the base reaches existing instructions too. Code
    // that asks whether a value is unused must compare with the base, not with 0, while the user
    // list always holds just the real users.
    h.cfg()->RaiseUseCountBase(10);
    use->ReplaceOperandValue(1, def, true, h.compiler());
    EXPECT_EQ(def->UseCount(), 11);
    ASSERT_NE(def->Users(), nullptr);
    EXPECT_EQ(def->Users()->Size(), 1u);
    // Replacing the value with null drops the use from both the count and the user list.
    use->ReplaceOperandValue(1, nullptr, true, h.compiler());
    EXPECT_EQ(def->UseCount(), 10);
    EXPECT_EQ(def->Users()->Size(), 0u);
}

// The add takes two sources and writes only x and y of r0. Appending r0 once both sources are
// present makes it a third operand that stands for the old register value, not a real input of the
// opcode.
TEST(IRInst, OwnRegisterAppendedBeyondTheSourcesBecomesExtraLastSource) {
    FrontEndHarness h;
    VRegInfo* r0 = h.cfg()->FindOrCreateVReg(0, 0, 0);
    VRegInfo* r1 = h.cfg()->FindOrCreateVReg(0, 1, 0);
    IRInst* add = IRInst::CreateTwoSource(IrAddFloat, r0, 0x44447777u, r1, IRInst::kIdentitySwizzle, r1,
                                          IRInst::kIdentitySwizzle, h.compiler());
    add->AppendSrcVReg(r0, h.compiler());
    EXPECT_TRUE(add->Flags() & IRInst::kFlagExtraLastSource);
    EXPECT_EQ(add->OperandCount(), 3);
    EXPECT_EQ(add->GetOperand(3)->component, IRInst::kIdentitySwizzle);
    // The third source still fits the inline slots, so no extra storage is used.
    EXPECT_FALSE(add->HasExtraOperands());
    // Trimming must not cut back to the opcode's two sources here, or the old value of r0 would be
    // lost.
    add->TrimOperands();
    EXPECT_EQ(add->OperandCount(), 3);
    EXPECT_EQ(add->GetOperand(3)->vreg, r0);
}

TEST(IRInst, PhiSourcesNeverReportModifiers) {
    FrontEndHarness h;
    IRInst* phi = IRInst::Create(IrPhi, h.compiler(), false);
    // Creating the phi is enough to raise the CFG's phi count.
    EXPECT_EQ(h.cfg()->PhiCount(), 1);
    phi->SetOperandCount(1);
    // The value 3 sets both modifier bits. The phi ignores them and answers false, while the add
    // below, with the same bits, reports negate and abs.
    phi->GetOperand(1)->modifiers = 3;
    EXPECT_FALSE(phi->SrcHasNegate(1));
    EXPECT_FALSE(phi->SrcHasAbs(1));
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    add->GetOperand(1)->modifiers = 3;
    EXPECT_TRUE(add->SrcHasNegate(1));
    EXPECT_TRUE(add->SrcHasAbs(1));
}

TEST(IRInst, CloneHasItsOwnNumberAndNoLinks) {
    FrontEndHarness h;
    Block* block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    block->Append(add);
    // A nonzero kind word shows that the clone copies the instruction's data, while its place in
    // the block and its uses start afresh. The caller has to insert the clone itself.
    add->KindData(3) = 42;
    IRInst* clone = add->Clone(h.compiler());
    EXPECT_NE(clone->Number(), add->Number());
    EXPECT_EQ(clone->GetBlock(), nullptr);
    EXPECT_EQ(clone->prev, nullptr);
    EXPECT_EQ(clone->UseCount(), 0);
    EXPECT_EQ(clone->KindData(3), 42u);
    EXPECT_EQ(clone->Info(), add->Info());
}

// Block markers share one record of the default operands and kind words:
// they read what a new instruction reads, and a write to one marker's
// operand or kind word gives it its own record, leaving every other marker
// and a marker made afterwards with the defaults.
TEST(IRInst, MarkersReadTheDefaultsAndOwnWhatTheyWrite) {
    FrontEndHarness h;
    Block* first = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    Block* second = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    // A new add serves as the reference, so the markers are compared with what creation really
    // gives and not with constants repeated here.
    const IRInst* fresh = IRInst::Create(IrAddFloat, h.compiler(), false);
    // Null register and definition are checked directly; the other operand fields are compared
    // slot by slot with the reference. The first index past the inline slots must read null, since
    // a marker has no extra operands.
    auto readsDefaults = [&](const IRInst* marker) {
        for (int32_t i = 0; i < IRInst::kInlineOperands; ++i) {
            const Operand* mine = marker->GetOperand(i);
            const Operand* theirs = fresh->GetOperand(i);
            EXPECT_EQ(mine->vreg, nullptr);
            EXPECT_EQ(mine->def, nullptr);
            EXPECT_EQ(mine->regNum, theirs->regNum) << i;
            EXPECT_EQ(mine->regType, theirs->regType) << i;
            EXPECT_EQ(mine->component, theirs->component) << i;
            EXPECT_EQ(mine->modifiers, theirs->modifiers) << i;
        }
        for (int32_t w : {0, 6, 13}) EXPECT_EQ(marker->KindData(w), 0u) << w;
        EXPECT_EQ(marker->GetOperand(IRInst::kInlineOperands), nullptr);
        EXPECT_EQ(marker->ILPosition(), fresh->ILPosition());
        EXPECT_EQ(marker->IndexBase(), 0);
        EXPECT_EQ(marker->MaskBeforeNarrowing(), 0u);
        EXPECT_EQ(marker->GetCombineRecord(0), nullptr);
    };
    for (const Block* block : {first, second}) {
        readsDefaults(block->EntryMarker());
        readsDefaults(block->ExitMarker());
    }

    // The entry marker of the first block takes an operand write and a kind word write, either of
    // which must move it off the shared record before the value is stored.
    IRInst* written = first->EntryMarker();
    written->SetOperandSwizzle(0, 0x44444477u);
    written->KindData(13) = 7;
    written->SetLocationWord(9);
    first->ExitMarker()->SetILPosition(12);
    EXPECT_EQ(first->ExitMarker()->ILPosition(), 12);
    // The position goes back to -1 because this exit marker must pass the defaults check again
    // further down.
    first->ExitMarker()->SetILPosition(-1);
    EXPECT_EQ(written->GetOperand(0)->component, 0x44444477u);
    EXPECT_EQ(written->KindData(13), 7u);
    EXPECT_EQ(written->LocationWord(), 9u);
    // Cloning a marker that has its own record must copy that record and not fall back to the
    // shared defaults.
    IRInst* clone = written->Clone(h.compiler());
    EXPECT_EQ(clone->GetOperand(0)->component, 0x44444477u);
    EXPECT_EQ(clone->KindData(13), 7u);

    // Made after the writes on purpose: had any of them gone into the shared record, this block's
    // markers would show it.
    Block* third = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    for (const IRInst* marker :
         {first->ExitMarker(), second->EntryMarker(), second->ExitMarker(), third->EntryMarker(), third->ExitMarker()})
        readsDefaults(marker);
    EXPECT_EQ(third->EntryMarker()->LocationWord(), 0u);
}

// The clone writes the outputs its source writes: the source's records are
// copied under the clone's number and stay with the source too.
TEST(IRInst, CloneCarriesTheOutputRecords) {
    FrontEndHarness h;
    Block* block = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    block->Append(add);
    SCDebugMap* outputs = h.cfg()->GetOutputMap();
    ASSERT_NE(outputs, nullptr);
    // Records are keyed by instruction number, so a clone, which gets a new number, would have no
    // outputs if cloning did not copy them. The out-of-range mark is not passed in here; the map
    // sets it for this record, and the copy has to keep it.
    outputs->AddOutput(add->Number(), 1, 4, 40, 0x5);
    IRInst* clone = add->Clone(h.compiler());
    ArenaVector<SCDebugMapEntry> got(h.compiler()->EnsureArena(CompileSession::kArenaScratch));
    ASSERT_EQ(outputs->GetEntries(clone->Number(), got), 1u);
    EXPECT_EQ(got.At(0).kind, 1);
    EXPECT_EQ(got.At(0).first, 4);
    EXPECT_EQ(got.At(0).second, 40);
    EXPECT_EQ(got.At(0).outOfRange, 1);
    EXPECT_EQ(got.At(0).mask, 0x5u);
    // The returned count covers the number asked for, so 1 shows that the source kept its record
    // and did not gain a second one from the copy.
    EXPECT_EQ(outputs->GetEntries(add->Number(), got), 1u);
}

// Both moves read the same temp, so the differing answers come from the destination: register type
// 0 can be renamed, type 2 cannot. Setting flag value 2 on the instruction turns the answer to
// false even for a renameable destination.
TEST(IRInst, DefinesRegisterValueFollowsTheRegisterTable) {
    FrontEndHarness h;
    VRegInfo* temp = h.cfg()->FindOrCreateVReg(0, 3, 0); // R: renameable
    VRegInfo* fixed = h.cfg()->FindOrCreateVReg(2, 3, 0); // C: not renameable
    IRInst* a = IRInst::CreateUnary(IrMovFloat, temp, IRInst::kWriteAll, temp, IRInst::kIdentitySwizzle, h.compiler());
    IRInst* b = IRInst::CreateUnary(IrMovFloat, fixed, IRInst::kWriteAll, temp, IRInst::kIdentitySwizzle, h.compiler());
    EXPECT_TRUE(a->DefinesRegisterValue());
    EXPECT_FALSE(b->DefinesRegisterValue());
    a->SetFlags(2);
    EXPECT_FALSE(a->DefinesRegisterValue());
}

// A generation without indexed scratch.
class WithoutIndexedScratch : public Durnok {
public:
    using Durnok::Durnok;
    // Answering false here is what makes the first scratch load choose the constant buffer form of
    // the descriptor.
    bool CapabilityO() const override { return false; }
};

// A scratch load starts with a destination, two sources, word 6 clear and
// the identity swizzle in words 8-9; its first instance sets the hardware
// switch on the stage's one descriptor: with indexed scratch it reads a
// resource through the indexed emitter, without it orders like a store.
TEST(IRInst, ScratchLoadsSetTheHardwareSwitchOnTheirDescriptor) {
    for (bool indexed : {true, false}) {
        // A new compiler for each round is needed because the switch changes a descriptor that
        // later loads share; a second round on the same one would see the first round's choice.
        FrontEndHarness h;
        // Kept because constructing the older hardware object replaces it in the compiler. The
        // indexed round puts it back at once, the other leaves the replacement in place while the
        // load is created.
        HwLimits* own = h.compiler()->HardwareObject();
        WithoutIndexedScratch older(h.compiler()); // takes the compiler's slot
        if (indexed) h.compiler()->SetHardwareObject(own);
        // A result of 0 means the body ran to its end, so a creation that ended the stage early
        // shows up as a failure here.
        ASSERT_EQ(h.compiler()->RunGuarded([&] {
            IRInst* load = IRInst::Create(IrScratchLoad, h.compiler(), false);
            EXPECT_TRUE(load->HasDestination());
            EXPECT_EQ(load->OperandCount(), 2);
            EXPECT_EQ(load->KindData(6), 0u);
            EXPECT_EQ(load->KindData(8), 0x03020100u);
            EXPECT_EQ(load->KindData(9), 0u);
            const OpcodeInfo* info = load->Info();
            EXPECT_EQ(info->Flag(8, 1), indexed);
            EXPECT_EQ(info->Flag(3, 3), indexed);
            EXPECT_EQ(info->Flag(9, 2), !indexed);
            EXPECT_EQ(info->Extra(),
                      indexed ? OpcodeInfo::kScratchLoadIndexed : OpcodeInfo::kScratchLoadConstantBuffer);
            // A second load shares the switched descriptor.
            EXPECT_EQ(IRInst::Create(IrScratchLoad, h.compiler(), false)->Info(), info);
        }),
                  0)
            << indexed;
        // The older object is destroyed before the harness, since it was declared later. Putting
        // the original back first keeps the compiler from holding a pointer to a dead object.
        h.compiler()->SetHardwareObject(own);
    }
}

// Texture-unit and buffer instructions start with their destination and
// first source at register 0, the fetch control a new record of (1, 1, 0,
// 0, 0) names, and the identity swizzle word in words 8-9; a texture fetch
// has words 0 and 3 all ones, a buffer load its first source in SI; a
// derivative marks its descriptor as reading its neighbours.
TEST(IRInst, TextureAndBufferInstructionsStartWithTheirControlWords) {
    FrontEndHarness h;
    ASSERT_EQ(h.compiler()->RunGuarded([&] {
        IRInst* fetch = IRInst::Create(IrFetchTextureMap, h.compiler(), false);
        EXPECT_TRUE(fetch->HasDestination());
        // The count differs by form: a plain fetch has one source, the gradient form below has
        // three.
        EXPECT_EQ(fetch->OperandCount(), 1);
        EXPECT_EQ(fetch->KindData(0), 0xFFFFFFFFu);
        EXPECT_EQ(fetch->KindData(3), 0xFFFFFFFFu);
        EXPECT_EQ(fetch->KindData(8), 0x03020100u);
        EXPECT_EQ(fetch->KindData(9), 0u);
        EXPECT_EQ(fetch->GetOperand(1)->regType, 0);
        const uint32_t* control = OpcodeInfo::FetchControlWords(fetch);
        // A failed ASSERT returns from the lambda only, which is enough to keep the null pointer
        // from being read in the lines after it.
        ASSERT_NE(control, nullptr);
        EXPECT_EQ(control[0], 1u);
        EXPECT_EQ(control[1], 1u);
        EXPECT_EQ(control[4], 0u);
        IRInst* other = IRInst::Create(IrFetchTextureMap, h.compiler(), false);
        // Because each fetch has a record of its own, changing the control words of one leaves the
        // others as they were.
        EXPECT_NE(OpcodeInfo::FetchControlWords(other), control) << "a record per instruction";
        EXPECT_EQ(IRInst::Create(IrFetchTextureMapGradients, h.compiler(), false)->OperandCount(), 3);
        // Only the kill form is created with the ordered flag; the plain fetch is not.
        EXPECT_FALSE(fetch->Flags() & IRInst::kFlagOrdered);
        EXPECT_TRUE(IRInst::Create(IrFetchTextureMapKill, h.compiler(), false)->Flags() & IRInst::kFlagOrdered);

        IRInst* derivative = IRInst::Create(IrDsx, h.compiler(), false);
        EXPECT_EQ(derivative->OperandCount(), 1);
        EXPECT_EQ(derivative->KindData(8), 0x03020100u);
        EXPECT_TRUE(derivative->Info()->PropertyWord() & 2u);

        IRInst* vertex = IRInst::Create(IrFetchVertex, h.compiler(), false);
        EXPECT_EQ(vertex->GetOperand(1)->regType, 34);
        EXPECT_EQ(WriteMaskLetters(vertex->GetOperand(0)->component), "wwww");
        EXPECT_EQ(vertex->KindData(4), 0u);
        EXPECT_EQ(vertex->KindData(8), 0x03020100u);
    }),
              0);
}

// In a write mask each byte stands for one component, lowest byte first: 0x77 is written and 0x44
// is left alone. Between two moves the test is not symmetric, as it asks whether the first writes
// a component that the second leaves.
TEST(IRInst, WriteMaskOverlapAndPhiSources) {
    FrontEndHarness h;
    IRInst* a = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* b = IRInst::Create(IrMovFloat, h.compiler(), false);
    a->SetOperandSwizzle(0, 0x44447777u); // x y
    b->SetOperandSwizzle(0, 0x44444477u); // x
    EXPECT_TRUE(a->WriteMaskOverlap(b)); // a writes y, which b leaves
    EXPECT_FALSE(b->WriteMaskOverlap(a));
    // A projection of an indexed output follows another rule: the two must write a common
    // component. With an empty projection mask the answer is false, though under the rule for
    // moves it would be true, since the whole move writes components the projection leaves.
    IRInst* projection = IRInst::Create(IrProjection, h.compiler(), false);
    projection->SetOperandSwizzle(0, 0x44444477u);
    projection->SetOperandRegister(1, 0, 47, h.compiler()); // an indexed output
    IRInst* whole = IRInst::Create(IrMovFloat, h.compiler(), false);
    EXPECT_TRUE(whole->WriteMaskOverlap(projection)); // both write x
    projection->SetOperandSwizzle(0, 0x44444444u);
    EXPECT_FALSE(whole->WriteMaskOverlap(projection));

    IRInst* phi = IRInst::Create(IrPhi, h.compiler(), false);
    // A phi without sources answers false, so a caller never takes it for a copy of a single
    // value.
    EXPECT_FALSE(phi->AllSourcesSameValue());
    phi->SetOperandCount(2);
    phi->AttachOperandValue(1, a, h.compiler());
    // Two sources with the same definition give true; replacing one of them with another
    // definition gives false.
    phi->AttachOperandValue(2, a, h.compiler());
    EXPECT_TRUE(phi->AllSourcesSameValue());
    phi->AttachOperandValue(2, b, h.compiler());
    EXPECT_FALSE(phi->AllSourcesSameValue());
}

TEST(IRInst, ChangeToFloatMoveKeepsTrailingOperands) {
    FrontEndHarness h;
    VRegInfo* regs[3];
    for (int i = 0; i < 3; ++i) regs[i] = h.cfg()->FindOrCreateVReg(0, i, 0);
    IRInst* add = IRInst::CreateTwoSource(IrAddFloat, regs[0], IRInst::kWriteAll, regs[1], IRInst::kIdentitySwizzle,
                                          regs[2], IRInst::kIdentitySwizzle, h.compiler());
    // This makes room for a third source marked as the extra one; its register is filled in by
    // hand on the next line.
    add->SetExtraLastSource(nullptr, false, h.compiler());
    add->GetOperand(3)->vreg = regs[0];
    ASSERT_EQ(add->OperandCount(), 3);
    // The move keeps the first source and drops the second, regs[2]. The extra source follows the
    // new opcode's single source, so it goes from index 3 to 2 and the count falls from 3 to 2.
    add->ChangeToOpcode40(h.compiler());
    EXPECT_EQ(add->Opcode(), IrMovFloat);
    EXPECT_EQ(add->OperandCount(), 2);
    EXPECT_EQ(add->GetOperand(1)->vreg, regs[1]);
    EXPECT_EQ(add->GetOperand(2)->vreg, regs[0]); // the extra last source moved down
}

TEST(IRInst, DeadInstructionsAreRemovedUnlessUsedOrMarked) {
    FrontEndHarness h;
    Block* block = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    IRInst* def = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* use = IRInst::Create(IrAddFloat, h.compiler(), false);
    block->Append(def);
    block->Append(use);
    use->ReplaceOperandValue(1, def, true, h.compiler());
    // The add still uses this value, so the call refuses and leaves it in the block.
    EXPECT_FALSE(def->RemoveIfDead(h.compiler(), false));
    // Removing the add also gives up its use of the move, whose count falls to 0 and which can
    // then be removed. Dead chains therefore have to be cleared from the users back to the
    // definitions.
    EXPECT_TRUE(use->RemoveIfDead(h.compiler(), false));
    EXPECT_EQ(def->UseCount(), 0);
    EXPECT_TRUE(def->RemoveIfDead(h.compiler(), false));
    EXPECT_FALSE(block->HasBodyInsts());
    IRInst* kill = IRInst::Create(IrKillEFloat, h.compiler(), false); // marked
    block->Append(kill);
    // It has no users, yet its mark keeps it in the block.
    EXPECT_FALSE(kill->RemoveIfDead(h.compiler(), false));
}

TEST(IRInst, OperandAndOpcodeQueries) {
    FrontEndHarness h;
    VRegInfo* r0 = h.cfg()->FindOrCreateVReg(0, 0, 0);
    IRInst* add =
        IRInst::CreateTwoSource(IrAddFloat, r0, IRInst::kWriteAll, r0, 0x00000000u, r0, 0x03020100u, h.compiler());
    EXPECT_EQ(add->ResourceNumber(), -1);
    EXPECT_FALSE(add->IsOpcodeGroupA());
    EXPECT_FALSE(add->IsExtendedSampleOpcode());
    EXPECT_FALSE(add->TakesSamplerOperand());
    // For an add this comes from the opcode and is 2; a merge has no fixed number, so its current
    // count is returned instead, 0 for a new one.
    EXPECT_EQ(add->OpcodeOperandCount(), 2);
    EXPECT_EQ(add->GetOperandRegister(1), r0);
    EXPECT_EQ(add->GetOperandRegister(9), nullptr);
    // Components are read as bytes from the low end: byte 3 of 0x03020100 is 3. For the
    // destination the same call reads the write mask, whose byte 0x77 is the character 'w'.
    EXPECT_EQ(add->SwizzleComponent(2, 3), 3);
    EXPECT_EQ(add->SwizzleComponent(0, 0), 'w');
    add->SetSrcNegate(1, true);
    EXPECT_TRUE(add->SrcHasNegate(1));
    add->SetSrcNegate(1, false);
    EXPECT_FALSE(add->SrcHasNegate(1));
    // The arguments are operand index, register number, register type, in that order; both of the
    // last two are small integers and easily swapped.
    add->SetOperandTypeNumber(2, 7, 2);
    EXPECT_EQ(add->GetOperand(2)->regType, 2);
    EXPECT_EQ(add->GetOperand(2)->regNum, 7);
    IRInst* merge = IRInst::Create(IrMerge, h.compiler(), false);
    EXPECT_EQ(merge->OpcodeOperandCount(), 0); // the instruction's own count
    EXPECT_FALSE(add->UsesInlineResourceDecl());
    // Bit 0x200 of kind word 11 alone decides this query.
    add->KindData(11) = 0x200;
    EXPECT_TRUE(add->UsesInlineResourceDecl());
    // Naming r0 as the destination at creation does not enter the add among the register's
    // definitions; that takes an explicit AddDef.
    EXPECT_EQ(r0->FirstDef(), nullptr);
    r0->AddDef(add);
    EXPECT_EQ(r0->FirstDef(), add);
}

} // namespace

namespace {

// These accessors number sources from 0, one less than the operand index, so source 1 is operand
// 2. A source index past the end, such as 7, gives null.
TEST(IRInst, SourceAndDestinationAccessByValueIndex) {
    FrontEndHarness h;
    VRegInfo* r1 = h.cfg()->FindOrCreateVReg(0, 1, 0);
    VRegInfo* r2 = h.cfg()->FindOrCreateVReg(0, 2, 0);
    VRegInfo* r3 = h.cfg()->FindOrCreateVReg(0, 3, 0);
    VRegInfo* r4 = h.cfg()->FindOrCreateVReg(0, 4, 0);
    IRInst* mad = IRInst::CreateThreeSource(19, r4, 0x44777777u, r1, 0x00000000u, r2, 0x01010101u, r3,
                                            IRInst::kIdentitySwizzle, h.compiler());
    EXPECT_EQ(mad->OperandCount(), 3);
    EXPECT_EQ(mad->GetDstValue(), r4);
    EXPECT_EQ(mad->GetSrcValue(0), r1);
    EXPECT_EQ(mad->GetSrcValue(2), r3);
    EXPECT_EQ(mad->GetSrcValue(7), nullptr);
    EXPECT_EQ(*mad->GetSrcSwizzlePtr(1), 0x01010101u);
    // Written by source index and read back by operand index to show that both reach the same
    // field.
    mad->SetSrcSwizzle(1, 0x03020100u);
    EXPECT_EQ(mad->GetOperand(2)->component, 0x03020100u);
    mad->SetDstRegNum(0x77777777u);
    EXPECT_EQ(*mad->GetDstRegNumPtr(), 0x77777777u);
    mad->SetSrcValue(0, r2, h.compiler());
    // Setting a source value also updates the operand's register number from the register, here
    // from 1 to 2.
    EXPECT_EQ(mad->GetOperand(1)->regNum, 2);
    EXPECT_TRUE(mad->IsLinked());
}

TEST(IRInst, AppendedDefinitionStaysBeforeTheExtraLastSource) {
    FrontEndHarness h;
    VRegInfo* r1 = h.cfg()->FindOrCreateVReg(0, 1, 0);
    IRInst* def = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* add = IRInst::CreateTwoSource(17, r1, 0x44447777u, r1, IRInst::kIdentitySwizzle, r1,
                                          IRInst::kIdentitySwizzle, h.compiler());
    add->AppendSrcVReg(r1, h.compiler()); // the read-modify-write source
    ASSERT_NE(add->Flags() & IRInst::kFlagExtraLastSource, 0u);
    // A swizzle other than the identity makes it visible whether the extra source takes its own
    // swizzle along when it moves.
    add->SetOperandSwizzle(3, 0x00010203u);
    // The new source goes in at index 3, with the identity swizzle, and pushes the extra source to
    // 4. The extra source has to stay last, because its position is what tells it apart from the
    // real inputs.
    int32_t index = add->AppendSrcDef(def, h.compiler());
    EXPECT_EQ(index, 3);
    EXPECT_EQ(add->OperandCount(), 4);
    EXPECT_EQ(add->GetOperandDef(3), def);
    EXPECT_EQ(add->GetOperand(3)->component, IRInst::kIdentitySwizzle);
    EXPECT_EQ(add->GetOperand(4)->vreg, r1);
    EXPECT_EQ(add->GetOperand(4)->component, 0x00010203u);
    EXPECT_EQ(def->UseCount(), 1);

    IRInst* phi = IRInst::Create(IrPhi, h.compiler(), false);
    // A phi refuses this way of adding a source: the result is 0 and its operand count stays 0.
    // Its sources are set by raising the count and attaching values.
    EXPECT_EQ(phi->AppendSrcDef(def, h.compiler()), 0);
    EXPECT_EQ(phi->OperandCount(), 0);
}

TEST(IRInst, DestinationKinds) {
    FrontEndHarness h;
    struct Case {
        int32_t type;
        bool memory;
    };
    const Case cases[] = {{48, true}, {61, true}, {77, true}, {85, true},
                          {92, true}, {86, true}, {0, false}, {10, false}};
    for (const Case& c : cases) {
        IRInst* mov = IRInst::Create(IrMovFloat, h.compiler(), false);
        mov->SetOperandRegister(0, 0, c.type, h.compiler());
        EXPECT_EQ(mov->DestinationIsMemory(), c.memory) << c.type;
        // With no operands left the answer is false whatever the destination's register type is.
        mov->SetOperandCount(0);
        EXPECT_FALSE(mov->DestinationIsMemory()) << c.type;
    }
    IRInst* projection = IRInst::Create(IrProjection, h.compiler(), false);
    // The query looks at the type of source 1: 47 makes it a projection of an indexed output, and
    // changing that operand to type 0 takes it back.
    projection->SetOperandRegister(1, 0, 47, h.compiler());
    EXPECT_TRUE(projection->ProjectsIndexedOutput());
    projection->SetOperandRegister(1, 0, 0, h.compiler());
    EXPECT_FALSE(projection->ProjectsIndexedOutput());
    IRInst* plain = IRInst::Create(IrAddFloat, h.compiler(), false);
    EXPECT_FALSE(plain->TestModeFlag());
    EXPECT_EQ(plain->OperandIndexBase(1), 0);
}

} // namespace

namespace {

// Opcodes past the built rows end the compile as not supported, naming the
// opcode, instead of making an instruction without a descriptor.
TEST(IRInst, OpcodeWithoutItsRowEndsTheStage) {
    for (int32_t opcode : {174, 211, 254, 985}) {
        // A new compiler per opcode, so that the error read below belongs to this opcode and not
        // to an earlier one.
        FrontEndHarness h;
        bool returned = false;
        h.compiler()->RunGuarded([&] {
            IRInst::Create(opcode, h.compiler(), false);
            returned = true;
        });
        // Creation must not return here, unlike for the opcodes that get an instruction with a
        // null descriptor. The error value carries the opcode, so the message can name it.
        EXPECT_FALSE(returned) << opcode;
        EXPECT_EQ(h.compiler()->ErrorCode(), CompileSession::kErrorNotSupported) << opcode;
        EXPECT_EQ(h.compiler()->ErrorValue(), opcode);
    }
    FrontEndHarness h;
    EXPECT_NE(IRInst::Create(IrWhileStart, h.compiler(), false)->Info(), nullptr);
}

} // namespace

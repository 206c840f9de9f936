/*
 * Exercises how a virtual register tracks the instructions that define and use it, and how it
 * numbers its definitions. Each test builds its own harness, asks the graph for registers by type
 * and number, and creates instructions against the same compiler. Definitions and uses are then
 * registered by hand through the register's own methods, and the counts, flags and masks are
 * checked after each step. Linking an instruction into a block comes before registering it,
 * because membership of a block affects whether a use is listed.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IROpcodes.h"
#include "frontend/IRInst.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace sc;

namespace {

// Instructions linked into one block, as the graph holds them.
std::vector<IRInst*> LinkedMoves(FrontEndHarness& h, int count) {
    Block* block = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    std::vector<IRInst*> insts;
    for (int i = 0; i < count; ++i) {
        IRInst* inst = IRInst::Create(IrMovFloat, h.compiler(), false);
        block->Append(inst);
        insts.push_back(inst);
    }
    return insts;
}

TEST(VRegInfo, ListsTurnIntoHashSetsPastTheLimit) {
    struct Case {
        int count;
        bool hashed;
    };
    // The cases straddle the switch: 101 entries still form a list, while adding the 102nd turns
    // it into a hash set. Definitions and uses switch independently but at the same size.
    for (const Case& c : {Case{100, false}, Case{101, false}, Case{102, true}, Case{400, true}}) {
        FrontEndHarness h;
        VRegInfo* reg = h.cfg()->FindOrCreateVReg(0, 3, 0);
        std::vector<IRInst*> insts = LinkedMoves(h, c.count);
        for (IRInst* inst : insts) {
            reg->AddDef(inst);
            reg->AddUse(1, inst);
        }
        EXPECT_EQ(reg->DefinitionCount(), static_cast<uint32_t>(c.count)) << c.count;
        EXPECT_EQ(reg->UseCount(), static_cast<uint32_t>(c.count)) << c.count;
        EXPECT_EQ((reg->Flags() & VRegInfo::kFlagDefsHashed) != 0, c.hashed) << c.count;
        EXPECT_EQ((reg->Flags() & VRegInfo::kFlagUsesHashed) != 0, c.hashed) << c.count;
        // The current definition is the one added last, whichever form holds the entries.
        EXPECT_EQ(reg->CurrentDefinition(), insts.back());
        EXPECT_NE(reg->FirstDef(), nullptr);
        // Removal and replacement work in either form.
        reg->RemoveDef(insts[5]);
        reg->RemoveUse(insts[6]);
        EXPECT_EQ(reg->DefinitionCount(), static_cast<uint32_t>(c.count - 1));
        EXPECT_FALSE(reg->HasUse(insts[6]));
        // The old user comes first and the new one second. insts[6] was removed above, so its
        // return shows that the replacement was entered.
        reg->ReplaceUse(insts[7], insts[6]);
        EXPECT_TRUE(reg->HasUse(insts[6]));
        EXPECT_FALSE(reg->HasUse(insts[7]));
        // Removing the current definition leaves null; the register does not fall back to an
        // earlier definition, though many remain.
        reg->RemoveDef(insts.back());
        EXPECT_EQ(reg->CurrentDefinition(), nullptr);
        reg->ClearUses();
        EXPECT_EQ(reg->UseCount(), 0u);
        // Clearing also drops the hashed state, so the register can start again with a short list.
        EXPECT_EQ(reg->Flags() & VRegInfo::kFlagUsesHashed, 0);
        reg->AddUse(1, insts[0]);
        EXPECT_EQ(reg->UseCount(), 1u);
    }
}

TEST(VRegInfo, UsesRecordReadComponentsOnceAnInstruction) {
    FrontEndHarness h;
    VRegInfo* reg = h.cfg()->FindOrCreateVReg(0, 3, 0);
    Block* block = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    IRInst* mad = IRInst::Create(IrMulAddFloat, h.compiler(), false);
    block->Append(mad);
    mad->SetOperandVReg(1, reg, h.compiler());
    mad->SetOperandSwizzle(1, 0x04040400u); // x alone
    mad->SetOperandVReg(3, reg, h.compiler());
    mad->SetOperandSwizzle(3, 0x04020404u); // z alone
    reg->AddUse(1, mad);
    reg->AddUse(3, mad);
    EXPECT_EQ(reg->UseCount(), 1u);
    // Both operands belong to one instruction, so it counts once, but their components merge: x
    // gives bit 0 and z gives bit 2, 1 | 4 = 5.
    EXPECT_EQ(reg->ReadMask(), 0x5);
    EXPECT_NE(reg->Flags() & VRegInfo::kFlagUsed, 0);

    // An instruction outside any block is listed only once the list is a
    // hash set.
    IRInst* loose = IRInst::Create(IrMovFloat, h.compiler(), false);
    reg->AddUse(1, loose);
    EXPECT_FALSE(reg->HasUse(loose));
}

TEST(VRegInfo, DefinitionStackKeepsOneEntryPerBlockWalk) {
    FrontEndHarness h;
    VRegInfo* reg = h.cfg()->FindOrCreateVReg(0, 3, 0);
    Block* a = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    Block* b = h.cfg()->NewBlockAfter(a);
    // These made-up addresses are distinct markers that the test compares and does not
    // dereference.
    auto* first = reinterpret_cast<ILCombineContext*>(0x10);
    auto* second = reinterpret_cast<ILCombineContext*>(0x20);
    auto* third = reinterpret_cast<ILCombineContext*>(0x30);
    EXPECT_EQ(reg->LastExtraEntry(), nullptr);
    reg->PushDefinition(a, first);
    // A second push for the same block in the same visit replaces the top entry, so the depth
    // stays 1.
    reg->PushDefinition(a, second);
    EXPECT_EQ(reg->DefinitionStackDepth(), 1u);
    EXPECT_EQ(reg->LastExtraEntry(), second);
    reg->PushDefinition(b, third);
    EXPECT_EQ(reg->DefinitionStackDepth(), 2u);
    a->SetVisit(a->Visit() + 1); // a new walk over the same block
    reg->PushDefinition(a, first);
    EXPECT_EQ(reg->DefinitionStackDepth(), 3u);
    EXPECT_EQ(reg->LastExtraEntry(), first);
}

TEST(VRegInfo, NumbersAndDefinitionNumbering) {
    FrontEndHarness h;
    VRegInfo* temp = h.cfg()->FindOrCreateVReg(0, 3, 0);
    VRegInfo* temp2 = h.cfg()->FindOrCreateVReg(0, 4, 0);
    VRegInfo* constant = h.cfg()->FindOrCreateVReg(2, 7, 0);
    EXPECT_EQ(temp2->TempNumber(), temp->TempNumber() + 1);
    EXPECT_EQ(temp2->Id(), temp->Id() + 1);
    EXPECT_EQ(constant->TempNumber(), -1);
    EXPECT_EQ(constant->FixedNumber(), 7);

    IRInst* def = IRInst::Create(IrMovFloat, h.compiler(), false);
    temp->NumberDefinition(def);
    // With no fixed number set, the definition takes the instruction's own number. Once 12 is
    // fixed, numbering the same instruction again overwrites that with 12 and leaves flag 0x40 set
    // on it.
    EXPECT_EQ(def->GetOperand(0)->regNum, def->Number());
    EXPECT_EQ(def->GetOperand(0)->regType, 0);
    temp->SetFixedNumber(12);
    temp->NumberDefinition(def);
    EXPECT_EQ(def->GetOperand(0)->regNum, 12);
    EXPECT_NE(def->Flags() & 0x40u, 0u);
}

} // namespace

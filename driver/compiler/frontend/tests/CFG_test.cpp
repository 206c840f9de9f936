/*
 * Checks the graph a stage is compiled in: its blocks, the instructions inside them, and the
 * register table their operands are tied to. Blocks stand in a list that runs from the entry to
 * the exit block, while successor and predecessor lists form the graph proper; the block orders
 * are computed from those edges and kept until the list changes. Appending an instruction through
 * the graph ties its operands to registers, which then know their definitions and uses. Apart from
 * the one on the static register type table, each test works on a FrontEndHarness of its own, so
 * counts start from a known state.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IROpcodes.h"
#include "frontend/DbgMap.h"
#include "frontend/IRInst.h"
#include "frontend/RegisterTypeTable.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <iterator>

using namespace sc;

namespace {

TEST(CFG, StartsWithEntryAndExitBlocks) {
    FrontEndHarness h;
    EXPECT_EQ(h.cfg()->BlockCount(), 2u);
    EXPECT_EQ(h.cfg()->FirstBlock(), h.cfg()->EntryBlock());
    EXPECT_TRUE(h.cfg()->EntryBlock()->IsEntry());
    EXPECT_TRUE(h.cfg()->ExitBlock()->IsExit());
    EXPECT_STREQ(h.cfg()->EntryBlock()->KindName(), "ENTRY");
    EXPECT_EQ(h.cfg()->StageKind(), 3);
    Block* body = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    // AddBlock links the new block in front of the exit, so the exit stays last in the list.
    h.cfg()->AddBlock(body);
    EXPECT_EQ(h.cfg()->BlockCount(), 3u);
    EXPECT_EQ(h.cfg()->EntryBlock()->next, body);
    EXPECT_EQ(body->next, h.cfg()->ExitBlock());
}

TEST(Block, InstructionsSitBetweenTheMarkers) {
    FrontEndHarness h;
    Block* block = Block::Create(Block::Kind::kLoopHeader, h.cfg(), h.compiler());
    EXPECT_STREQ(block->KindName(), "LOOP_HEADER");
    // The block is still a loop header; the repeat flag only changes the name it reports.
    block->SetRepeat(true);
    EXPECT_STREQ(block->KindName(), "REP_HEADER");
    // Both markers are instructions of the block, yet they do not count as its content: an empty
    // block answers null, not its exit marker.
    EXPECT_EQ(block->FirstInstruction(), nullptr);
    EXPECT_EQ(block->EntryMarker()->Opcode(), IrEntry);
    EXPECT_EQ(block->ExitMarker()->Opcode(), IrExit);
    IRInst* a = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* b = IRInst::Create(IrAddFloat, h.compiler(), false);
    block->Append(a);
    block->Append(b);
    EXPECT_EQ(block->FirstInstruction(), a);
    EXPECT_EQ(block->LastInstruction(), b);
    EXPECT_EQ(block->InstructionCount(), 2u);
    EXPECT_EQ(a->GetBlock(), block);
    // Remove unlinks the instruction and clears its live flag, but the object itself can still be
    // read afterwards.
    a->Remove();
    EXPECT_EQ(block->InstructionCount(), 1u);
    EXPECT_FALSE(a->Flags() & IRInst::kFlagLive);
    EXPECT_EQ(block->FirstInstruction(), b);
}

TEST(Block, PredicatesByKind) {
    FrontEndHarness h;
    Block* header = Block::Create(Block::Kind::kIfHeaderStatic, h.cfg(), h.compiler());
    Block* footer = Block::Create(Block::Kind::kIfFooter, h.cfg(), h.compiler());
    EXPECT_TRUE(header->IsIfHeader());
    EXPECT_TRUE(header->IsStatic());
    EXPECT_TRUE(footer->IsIfFooter());
    // A footer made on its own is not static, unlike the one CreateIfHeader makes for a static
    // header.
    EXPECT_FALSE(footer->IsStatic());
    // One call fills both sides: the footer lists the header as a predecessor without a second
    // call.
    header->AddSuccessor(footer);
    EXPECT_EQ(header->SuccessorCount(), 1u);
    EXPECT_EQ(footer->Predecessor(0), header);
    EXPECT_NE(header->Id(), footer->Id());
}

// A block's kind data (construct links, counts, call and subroutine words,
// the declaration point) reads as its defaults until a first store, and a
// store into one block leaves every other block, and one made afterwards,
// with the defaults; a stored default changes nothing a read shows.
TEST(Block, KindDataReadsTheDefaultsUntilStored) {
    FrontEndHarness h;
    Block* plain = Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler());
    Block* other = Block::Create(Block::Kind::kBreak, h.cfg(), h.compiler());
    // Expects the state of a block nothing was stored into. The declaration point is the default
    // that differs from block to block: it is the block's own entry marker, so one constant shared
    // by the blocks could not supply it.
    auto readsDefaults = [](const Block* block) {
        EXPECT_EQ(block->Condition(), nullptr);
        EXPECT_EQ(block->ThenBlock(), nullptr);
        EXPECT_EQ(block->ElseBlock(), nullptr);
        EXPECT_EQ(block->PostLoopFooter(), nullptr);
        EXPECT_EQ(block->FlagBreakBlock(), nullptr);
        EXPECT_EQ(block->Callee(), nullptr);
        EXPECT_EQ(block->Alias(), nullptr);
        EXPECT_EQ(block->CreatorData(), nullptr);
        EXPECT_EQ(block->FunctionNumber(), -1);
        EXPECT_EQ(block->CallState(), 0);
        EXPECT_EQ(block->BreakCount(), 0);
        EXPECT_EQ(block->IterationBound(0), 0);
        EXPECT_EQ(block->IterationBound(1), 1);
        EXPECT_EQ(block->CallerCount(), 0u);
        EXPECT_EQ(block->EntryValues(), nullptr);
        EXPECT_EQ(block->DeclPoint(), block->EntryMarker());
        EXPECT_FALSE(block->CallMark());
        EXPECT_FALSE(block->IsWhile());
        EXPECT_FALSE(block->Restructure());
        EXPECT_FALSE(block->SwitchCase());
    };
    readsDefaults(plain);
    readsDefaults(other);

    other->SetWhile(false);
    other->SetCallState(0);
    other->ClearCallMark();
    readsDefaults(other);

    plain->SetThenBlock(other);
    plain->SetCallState(3);
    plain->CountBreak();
    plain->SetRestructure(true);
    EXPECT_EQ(plain->ThenBlock(), other);
    EXPECT_EQ(plain->CallState(), 3);
    EXPECT_EQ(plain->BreakCount(), 1);
    EXPECT_TRUE(plain->Restructure());
    // This bound was never stored, yet it must still read 1 and not 0: the first store into a
    // block has to bring the other defaults along.
    EXPECT_EQ(plain->IterationBound(1), 1);
    readsDefaults(other);
    readsDefaults(Block::Create(Block::Kind::kSimple, h.cfg(), h.compiler()));
    // The clone must answer with its own entry marker as the declaration point, not with the
    // marker of the block it was made from.
    readsDefaults(other->Clone());
    // Here the default must really be stored: leaving out a store of false is right only while the
    // block still reads true defaults, not after a true has been kept.
    plain->SetRestructure(false);
    EXPECT_FALSE(plain->Restructure());
}

TEST(VRegTable, OneRegisterPerTypeNumberAndFunction) {
    FrontEndHarness h;
    VRegInfo* r5 = h.cfg()->FindOrCreateVReg(0, 5, 0);
    EXPECT_EQ(h.cfg()->FindOrCreateVReg(0, 5, 0), r5);
    EXPECT_NE(h.cfg()->FindOrCreateVReg(0, 5, 1), r5);
    EXPECT_NE(h.cfg()->FindOrCreateVReg(2, 5, 0), r5);
    // Five hundred more registers give the table reason to grow; r5 must keep its address, because
    // operands hold pointers to registers.
    for (int i = 0; i < 500; ++i) h.cfg()->FindOrCreateVReg(0, 1000 + i, 0);
    EXPECT_EQ(h.cfg()->FindOrCreateVReg(0, 5, 0), r5);
    // Three registers come from the lookups above the loop (r5, the one for function 1 and the one
    // of type 2) and 500 from the loop. The repeated lookups add none.
    EXPECT_EQ(h.cfg()->VRegCount(), 503u);
    EXPECT_TRUE(r5->IsTemp());
    // This lookup and the next create registers of their own, so the count has to be checked
    // before them.
    EXPECT_TRUE(h.cfg()->FindOrCreateVReg(2, 0, 0)->IsFixedValue());
    EXPECT_TRUE(h.cfg()->FindOrCreateVReg(6, 0, 0)->IsExport());
}

// Temporaries of small numbers are kept by number beside the table: every
// key stays its own register on either side of that range's edges, and a
// register the table was given is the one found afterwards.
TEST(VRegTable, RegistersKeepTheirKeysAcrossTheTemporariesKeptByNumber) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    struct Key {
        int32_t type;
        int32_t number;
        int32_t keyExtra;
    };
    // 0 and 255 stand inside the range, -1 and 256 just outside it. The three keys with number 7
    // differ only in type or extra key, so a lookup by number alone would mix them up.
    const Key keys[] = {{0, 0, 0}, {0, 255, 0}, {0, 256, 0}, {0, -1, 0}, {0, 7, 0}, {0, 7, 3}, {1, 7, 0}, {2, 255, 0}};
    VRegInfo* made[std::size(keys)] = {};
    for (size_t i = 0; i < std::size(keys); ++i)
        made[i] = cfg->FindOrCreateVReg(keys[i].type, keys[i].number, keys[i].keyExtra);
    for (size_t i = 0; i < std::size(keys); ++i) {
        const Key& k = keys[i];
        EXPECT_EQ(cfg->FindOrCreateVReg(k.type, k.number, k.keyExtra), made[i]) << i;
        EXPECT_EQ(made[i]->RegNum(), k.number) << i;
        EXPECT_EQ(made[i]->RegType(), k.type) << i;
        // FindVReg takes no extra key, so it is compared only for keys whose extra part is 0; (0,
        // 7) must give the register of {0, 7, 0}, not that of {0, 7, 3}.
        if (k.keyExtra == 0) EXPECT_EQ(cfg->FindVReg(k.type, k.number), made[i]) << i;
        for (size_t j = 0; j < i; ++j) EXPECT_NE(made[i], made[j]) << i << " " << j;
    }
    // Eight keys, eight registers: the second round of lookups found them and made no new ones.
    EXPECT_EQ(cfg->VRegCount(), std::size(keys));

    // Given before any lookup, the table's register is the one found; a
    // second of a key already found is refused.
    VRegInfo* given = VRegInfo::Create(9, 0, 0, h.compiler());
    // VRegInfo::Create takes the number first, whereas FindOrCreateVReg takes the type first, so
    // Create(9, 0, 0) is found as (0, 9, 0).
    EXPECT_TRUE(cfg->AddVReg(given));
    EXPECT_EQ(cfg->FindOrCreateVReg(0, 9, 0), given);
    EXPECT_FALSE(cfg->AddVReg(VRegInfo::Create(9, 0, 0, h.compiler())));
    EXPECT_EQ(cfg->FindOrCreateVReg(0, 9, 0), given);
    // The refusal also covers a register that FindOrCreateVReg made itself, here number 255, the
    // last one in the range.
    EXPECT_FALSE(cfg->AddVReg(VRegInfo::Create(255, 0, 0, h.compiler())));
    EXPECT_EQ(cfg->FindOrCreateVReg(0, 255, 0), made[1]);
}

TEST(VRegInfo, DefinitionsAndUses) {
    FrontEndHarness h;
    VRegInfo* reg = h.cfg()->FindOrCreateVReg(0, 1, 0);
    IRInst* a = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* b = IRInst::Create(IrMovFloat, h.compiler(), false);
    Block* block = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    block->Append(a);
    block->Append(b);
    EXPECT_EQ(reg->CurrentDefinition(), nullptr);
    reg->AddDef(a);
    reg->AddDef(b);
    // The definition added last is the current one.
    EXPECT_EQ(reg->CurrentDefinition(), b);
    reg->AddUse(1, a);
    reg->AddUse(1, b);
    // Takes away only the use by a; the use by b remains, so the count goes from 2 to 1.
    reg->RemoveUse(a);
    EXPECT_EQ(reg->UseCount(), 1u);
}

TEST(RegisterTypeTable, RowsAndFlags) {
    EXPECT_STREQ(RegisterTypeTable::Row(0).name, "R");
    EXPECT_STREQ(RegisterTypeTable::Row(126).name, "REGTYPE_UNSET");
    EXPECT_EQ(RegisterTypeTable::Find("C"), 2);
    // Find gives the row index that Row takes, so -1 marks an unknown name and must not be passed
    // on as an index.
    EXPECT_EQ(RegisterTypeTable::Find("nope"), -1);
    EXPECT_TRUE(RegisterTypeTable::HasFlag(0, RegisterTypeTable::kRenameable));
    EXPECT_TRUE(RegisterTypeTable::HasFlag(2, RegisterTypeTable::kFixed));
    EXPECT_EQ(RegisterTypeTable::Row(127).registerClass, RegisterClass::kNone);
    EXPECT_EQ(RegisterTypeTable::Row(0).registerClass, RegisterClass::kTempValue);
}

} // namespace

namespace {

TEST(Block, IfHeaderBringsItsArmAndFooter) {
    FrontEndHarness h;
    IRInst* condition = IRInst::Create(IrCmp1S, h.compiler(), false);
    Block* header = Block::CreateIfHeader(h.cfg(), h.compiler(), condition, nullptr, true);
    EXPECT_TRUE(header->IsIfHeader());
    EXPECT_TRUE(header->IsStatic());
    EXPECT_EQ(header->Condition(), condition);
    // The condition was in no block before; creating the header puts it there.
    EXPECT_EQ(condition->GetBlock(), header);
    ASSERT_NE(header->ThenBlock(), nullptr);
    EXPECT_EQ(header->ElseBlock(), nullptr);
    ASSERT_NE(header->Footer(), nullptr);
    EXPECT_TRUE(header->Footer()->IsIfFooter());
    EXPECT_TRUE(header->Footer()->IsStatic());
    EXPECT_EQ(header->Footer()->Header(), header);
    EXPECT_EQ(header->KnownBranch(), 0);
}

TEST(Block, NewBlocksHoldOnlyTheirMarkers) {
    FrontEndHarness h;
    Block* block = Block::Create(Block::Kind::kBreakOrContinue, h.cfg(), h.compiler());
    // This kind has no name of its own: until it is settled which of the two it is, it reports as
    // simple and answers no to both questions below.
    EXPECT_STREQ(block->KindName(), "SIMPLE");
    EXPECT_FALSE(block->IsBreak());
    EXPECT_FALSE(block->IsContinue());
    EXPECT_FALSE(block->HasBodyInsts());
    EXPECT_EQ(block->Visit(), -1);
    EXPECT_EQ(block->CallPosition(), -1);
    EXPECT_FALSE(block->Reached());
    // The entry block counts as reached from the start, while a new block has to be marked.
    EXPECT_TRUE(h.cfg()->EntryBlock()->Reached());
    block->Append(IRInst::Create(IrMovFloat, h.compiler(), false));
    EXPECT_TRUE(block->HasBodyInsts());
}

TEST(Block, DeclarationsGoAfterTheDeclarationPoint) {
    FrontEndHarness h;
    Block* entry = h.cfg()->EntryBlock();
    IRInst* body = IRInst::Create(IrAddFloat, h.compiler(), false);
    entry->Append(body);
    IRInst* undefined = IRInst::Create(IrUndefined, h.compiler(), false); // moves the point
    // The declaration point starts at the entry marker, so this lands ahead of body even though
    // body was appended first.
    entry->InsertDecl(undefined);
    IRInst* second = IRInst::Create(IrUndefined, h.compiler(), false);
    entry->InsertDecl(second);
    IRInst* kill = IRInst::Create(IrKillE, h.compiler(), false); // has a source: the point stays
    entry->InsertDecl(kill);
    IRInst* third = IRInst::Create(IrUndefined, h.compiler(), false);
    entry->InsertDecl(third);
    std::vector<IRInst*> order;
    for (IRInst* inst = entry->FirstInstruction(); inst != entry->ExitMarker(); inst = static_cast<IRInst*>(inst->next))
        order.push_back(inst);
    // The point moves from the entry marker to undefined and then to second. The kill goes in
    // behind second without moving it, so third also goes directly behind second and pushes the
    // kill back.
    EXPECT_EQ(order, (std::vector<IRInst*>{undefined, second, third, kill, body}));
}

} // namespace

namespace {

TEST(CFG, BlockOrdersAreCachedUntilTheListChanges) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* entry = cfg->EntryBlock();
    Block* a = cfg->NewBlockAfter(entry);
    Block* b = cfg->NewBlockAfter(a);
    Block* exit = cfg->ExitBlock();
    entry->AddSuccessor(a);
    entry->AddSuccessor(b);
    a->AddSuccessor(exit);
    b->AddSuccessor(exit);
    // The walk goes entry, a, exit, so exit is finished first, then a; b follows, as its only
    // successor is already done, and entry comes last.
    Block** post = cfg->GetPostOrder();
    ASSERT_EQ(cfg->OrderCount(), 4u);
    // The orders are counted from 1 and slot 0 stays null, so the last valid index is
    // OrderCount(), not one less.
    EXPECT_EQ(post[0], nullptr);
    EXPECT_EQ(post[1], exit);
    EXPECT_EQ(post[2], a);
    EXPECT_EQ(post[3], b);
    EXPECT_EQ(post[4], entry);
    EXPECT_EQ(cfg->PreOrder()[1], entry);
    EXPECT_EQ(cfg->PreOrder()[2], a);
    EXPECT_EQ(cfg->GetPostOrder(), post);
    Block* c = cfg->NewBlockBefore(exit); // unreachable: not in the orders
    // Adding a block drops the cached orders. PreOrder() does not rebuild them but answers null
    // until GetPostOrder() is called, which fills both.
    EXPECT_EQ(cfg->PreOrder(), nullptr);
    cfg->GetPostOrder();
    // c is in the block list but no edge leads to it, so the orders hold 4 blocks while the list
    // holds 5.
    EXPECT_EQ(cfg->OrderCount(), 4u);
    EXPECT_EQ(cfg->BlockCount(), 5u);
    EXPECT_EQ(c->next, exit);
}

TEST(CFG, MarkingTwiceKeepsOneEntryAndUnmarkingTheUnmarkedChangesNothing) {
    FrontEndHarness h;
    IRInst* a = IRInst::Create(IrMovFloat, h.compiler(), false);
    IRInst* b = IRInst::Create(IrMovFloat, h.compiler(), false);
    h.cfg()->MarkInst(b);
    h.cfg()->MarkInst(a); // lower number: looked up first
    h.cfg()->MarkInst(a);
    // One unmark has to undo both marks; a second entry for a would leave it marked.
    h.cfg()->UnmarkInst(a);
    EXPECT_FALSE(h.cfg()->IsMarked(a));
    EXPECT_TRUE(h.cfg()->IsMarked(b));
    IRInst* c = IRInst::Create(IrMovFloat, h.compiler(), false);
    // Sets the flag by hand without MarkInst, so there is no entry for c. UnmarkInst goes by the
    // entry and leaves the flag as it was.
    c->SetFlags(IRInst::kFlagMarked);
    h.cfg()->UnmarkInst(c);
    EXPECT_TRUE(c->Flags() & IRInst::kFlagMarked);
}

TEST(CFG, AppendInstRegistersOperandsAndDebugPositions) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* block = cfg->NewBlockAfter(cfg->EntryBlock());
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    // The arguments are operand, number, type: the reverse of FindOrCreateVReg, which takes the
    // type before the number. Operand 0 is the destination and becomes a definition; the other two
    // are sources and become uses.
    add->SetOperandRegister(0, 3, 0, h.compiler());
    add->SetOperandSwizzle(0, 0x44447777u); // writes x and y
    add->SetOperandRegister(1, 1, 0, h.compiler());
    add->SetOperandRegister(2, 2, 2, h.compiler());
    add->SetILPosition(5);
    cfg->AppendInst(add, block);
    VRegInfo* r3 = cfg->FindOrCreateVReg(0, 3, 0);
    EXPECT_EQ(add->GetOperand(0)->vreg, r3);
    EXPECT_EQ(r3->CurrentDefinition(), add);
    EXPECT_EQ(cfg->FindOrCreateVReg(0, 1, 0)->UseCount(), 1u);
    EXPECT_EQ(add->GetOperand(2)->vreg, cfg->FindOrCreateVReg(2, 2, 0));
    EXPECT_EQ(add->GetBlock(), block);
    // Debug information was not asked for by this stage.
    EXPECT_EQ(cfg->GetDbgMap()->CountEntries(add->Number()), 0u);
}

TEST(CFG, UndeclaredLiteralStopsTheStage) {
    FrontEndHarness h;
    IRInst* mov = IRInst::Create(IrMovFloat, h.compiler(), false);
    mov->SetOperandRegister(0, 0, 0, h.compiler());
    // Number 7 of type 13, a literal nobody declared. Registering it does not create one, as it
    // does for a temporary, but stops the stage and leaves the number 7 as the error value.
    mov->SetOperandRegister(1, 7, 13, h.compiler());
    int32_t code = h.compiler()->RunGuarded([&] { h.cfg()->RegisterInstOperands(mov); });
    EXPECT_EQ(code, CompilerBase::kErrorUndeclaredLiteral);
    EXPECT_EQ(h.compiler()->ErrorValue(), 7);
}

TEST(CFG, RetainedValuesHaveNoDuplicates) {
    FrontEndHarness h;
    int a = 0;
    int b = 0;
    h.cfg()->AddRetainedValue(&a);
    h.cfg()->AddRetainedValue(&b);
    // Duplicates are told by address, not by content: a and b both hold 0 and still count as two,
    // while the second &a adds nothing.
    h.cfg()->AddRetainedValue(&a);
    EXPECT_EQ(h.cfg()->RetainedValueCount(), 2u);
}

} // namespace

namespace {

TEST(CFG, DebugInformationRecordsWrittenTemporaryComponents) {
    FrontEndHarness h;
    ShaderInput input{};
    CompileParams params{};
    params.flags = 1; // debug information requested
    input.params = &params;
    h.compiler()->SetCurrentStage(1);
    // The stage entry with the request is put in place before the new graph is made, and that
    // graph then replaces the harness's own, which was made without it.
    h.compiler()->SetStageEntry(1, &input);
    CFG* cfg = h.compiler()->GetArena(CompilerBase::kArenaFrontEnd)->New<CFG>(h.compiler());
    h.compiler()->SetFrontEndCFG(cfg);
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    add->SetOperandRegister(0, 3, 0, h.compiler());
    add->SetOperandSwizzle(0, 0x77447744u); // writes y and w
    add->SetOperandRegister(1, 1, 0, h.compiler());
    add->SetOperandRegister(2, 2, 0, h.compiler());
    add->SetILPosition(5);
    cfg->AppendInst(add, cfg->EntryBlock());
    std::vector<int32_t> components;
    // Every entry must name register 3, the destination; the sources 1 and 2 leave no entries. The
    // offset of 20 is the IL position 5 times 4.
    cfg->GetDbgMap()->ForEachEntry(add->Number(), [&](const DbgMapInput& entry) {
        components.push_back(entry.component);
        EXPECT_EQ(entry.kind, 4);
        EXPECT_EQ(entry.reg, 3);
        EXPECT_EQ(entry.ilOffset, 20);
    });
    // From the lowest byte up the mask reads 44, 77, 44, 77, so components 1 and 3 are written,
    // each with an entry of its own.
    EXPECT_EQ(components, (std::vector<int32_t>{1, 3}));
}

} // namespace

namespace {

// Successor and predecessor lists of a few blocks, as "a>b" pairs.
std::string Edges(const std::vector<Block*>& blocks, const std::vector<const char*>& names) {
    // Pairs come out by source block in the order given, then by successor order. Both vectors
    // must have the same length, since names are looked up by the index of the block.
    std::string out;
    for (size_t i = 0; i < blocks.size(); ++i) {
        for (uint32_t s = 0; s < blocks[i]->SuccessorCount(); ++s) {
            Block* to = blocks[i]->Successor(s);
            for (size_t j = 0; j < blocks.size(); ++j) {
                // An edge to a block that is not in the list is left out of the text, and so is
                // its check.
                if (blocks[j] == to) {
                    out += std::string(out.empty() ? "" : " ") + names[i] + ">" + names[j];
                    // Every edge is in the target's predecessor list too.
                    EXPECT_EQ(to->CountPredecessorEdgesFrom(blocks[i]), blocks[i]->CountSuccessorEdgesTo(to));
                }
            }
        }
    }
    return out;
}

TEST(Block, EdgeEditsKeepBothListsInStep) {
    struct Case {
        const char* name;
        void (*edit)(Block* a, Block* b, Block* c, Block* d);
        const char* edges;
    };
    // Each edit starts from a>b b>c with d unconnected. Inserting d between a and b turns a>b into
    // a>d and d>b, and merging b into a hands b's edge to c over to a, leaving b without edges.
    const Case cases[] = {
        {"duplicate edge", [](Block* a, Block* b, Block*, Block*) { a->AddSuccessor(b); }, "a>b b>c"},
        {"remove", [](Block* a, Block* b, Block*, Block*) { a->RemoveSuccessor(b); }, "b>c"},
        {"replace successor", [](Block* a, Block* b, Block*, Block* d) { a->ReplaceSuccessor(b, d); }, "a>d b>c"},
        {"replace predecessor", [](Block* a, Block* b, Block*, Block* d) { b->ReplacePredecessor(a, d); }, "b>c d>b"},
        {"insert between", [](Block* a, Block* b, Block*, Block* d) { a->InsertBetween(b, d); }, "a>d b>c d>b"},
        {"merge", [](Block* a, Block* b, Block* c, Block*) { EXPECT_TRUE(b->MergeInto(a, c)); }, "a>c"},
        {"merge onto an existing edge",
         [](Block* a, Block* b, Block* c, Block*) {
             // Now a reaches c directly and through b; after the merge the two must have become
             // one edge, not a double one.
             a->AddSuccessor(c);
             b->MergeInto(a, c);
         },
         "a>c"},
    };
    for (const Case& c : cases) {
        FrontEndHarness h;
        Block* a = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
        Block* b = h.cfg()->NewBlockAfter(a);
        Block* cc = h.cfg()->NewBlockAfter(b);
        Block* d = h.cfg()->NewBlockAfter(cc);
        a->AddSuccessor(b);
        b->AddSuccessor(cc);
        c.edit(a, b, cc, d);
        EXPECT_EQ(Edges({a, b, cc, d}, {"a", "b", "c", "d"}), c.edges) << c.name;
    }
}

TEST(Block, FirstSimpleNeighbours) {
    FrontEndHarness h;
    Block* a = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    Block* loop = Block::Create(Block::Kind::kLoopHeader, h.cfg(), h.compiler());
    Block* plain = h.cfg()->NewBlockAfter(a);
    a->AddSuccessor(loop);
    // The only successor so far is a loop header, which does not count as simple.
    EXPECT_EQ(a->FirstSimpleSuccessor(), nullptr);
    a->AddSuccessor(h.cfg()->ExitBlock());
    a->AddSuccessor(plain);
    // The exit block does count as simple, and it was added before plain, so it is the one found.
    EXPECT_EQ(a->FirstSimpleSuccessor(), h.cfg()->ExitBlock());
    h.cfg()->EntryBlock()->AddSuccessor(plain);
    loop->AddSuccessor(plain);
    EXPECT_EQ(plain->FirstSimplePredecessor(), a);
    // Reading past the end gives null, but it also stretches the list: three edges were added, yet
    // the count below is 6. The order of these two checks therefore matters, and a walk up to
    // SuccessorCount() after such a read meets empty slots.
    EXPECT_EQ(a->GetSuccessor(5), nullptr);
    EXPECT_EQ(a->SuccessorCount(), 6u);
    EXPECT_EQ(a->GetSuccessor(0), loop);
}

} // namespace

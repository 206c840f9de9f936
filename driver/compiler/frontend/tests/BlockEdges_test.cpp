/*
 * Tests the blocks of the control flow graph: edits of their edges, cloning, the data of each
 * construct, the placing of instructions, and the stacks of register definitions kept during a
 * walk. An edge is held twice, in the successor list of one block and the predecessor list of the
 * other, and Verify compares the two sides, so most edge tests end with it. In the walk tests a
 * block gets a visit mark, pushes definitions onto the registers' stacks, and takes its own off
 * again with LeaveWalk.
 */
#include "FrontEndHarness.h"

#include "frontend/Block.h"
#include "frontend/IRInst.h"
#include "frontend/IROpcodes.h"
#include "frontend/VRegInfo.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace sc;

namespace {

// Four plain blocks a-d with the edges a->b, a->c, b->d, c->d.
struct Diamond {
    FrontEndHarness h;
    // The fifth block, e, starts without edges and serves as the new end for replacements and
    // insertions.
    Block* b[5];
    Diamond() {
        for (Block*& block : b) block = h.cfg()->NewBlockBefore(h.cfg()->ExitBlock());
        b[0]->AddSuccessor(b[1]);
        b[0]->AddSuccessor(b[2]);
        b[1]->AddSuccessor(b[3]);
        b[2]->AddSuccessor(b[3]);
    }
    // Successor lists by letter ("bc" for a's), empty slots as '0'.
    std::string Successors(int i) const {
        std::string out;
        for (uint32_t k = 0; k < b[i]->SuccessorCount(); ++k) {
            Block* s = b[i]->Successor(k);
            // A '?' in the result means a successor that is none of the five blocks, so a stray
            // pointer shows up in the comparison instead of being passed over.
            char letter = '?';
            for (int j = 0; j < 5; ++j) {
                if (s == b[j]) letter = static_cast<char>('a' + j);
            }
            out += s ? letter : '0';
        }
        return out;
    }
    std::string AllSuccessors() const {
        std::string out;
        // The untouched diamond reads "bc|d|d||": d and e have no successors, but their separators
        // stay, so a list's place in the text tells whose it is.
        for (int i = 0; i < 5; ++i) out += (i ? "|" : "") + Successors(i);
        return out;
    }
};

TEST(BlockEdges, EveryEditKeepsBothListsSymmetric) {
    struct Case {
        const char* name;
        std::function<void(Block**)> edit;
        const char* successors; // a|b|c|d|e after the edit
    };
    // The order inside each list counts too. A replacement takes the slot of the old block:
    // merging b into a turns "bc" into "dc". When the new block is already in the list, the old
    // slot is dropped instead, so no edge appears twice.
    const Case cases[] = {
        {"add existing edge", [](Block** b) { b[0]->AddSuccessor(b[1]); }, "bc|d|d||"},
        {"add self edge", [](Block** b) { b[3]->AddSuccessor(b[3]); }, "bc|d|d|d|"},
        {"remove edge", [](Block** b) { b[0]->RemoveSuccessor(b[2]); }, "b|d|d||"},
        {"remove absent edge", [](Block** b) { b[0]->RemoveSuccessor(b[3]); }, "bc|d|d||"},
        {"remove successor at", [](Block** b) { b[0]->RemoveSuccessorAt(0); }, "c|d|d||"},
        {"remove successor past the end", [](Block** b) { b[0]->RemoveSuccessorAt(2); }, "bc|d|d||"},
        {"remove predecessor at", [](Block** b) { b[3]->RemovePredecessorAt(1); }, "bc|d|||"},
        {"replace successor", [](Block** b) { b[0]->ReplaceSuccessor(b[2], b[4]); }, "be|d|d||"},
        {"replace successor by an existing one", [](Block** b) { b[0]->ReplaceSuccessor(b[2], b[1]); }, "b|d|d||"},
        {"replace predecessor", [](Block** b) { b[3]->ReplacePredecessor(b[2], b[4]); }, "bc|d|||d"},
        {"replace predecessor by an existing one", [](Block** b) { b[3]->ReplacePredecessor(b[2], b[1]); }, "bc|d|||"},
        {"insert between", [](Block** b) { b[1]->InsertBetween(b[3], b[4]); }, "bc|e|d||d"},
        {"merge into", [](Block** b) { b[1]->MergeInto(b[0], b[3]); }, "dc||d||"},
        {"merge into a joined predecessor",
         [](Block** b) {
             // With a->d already present, a holds b, c and d. The merge must not add a second d,
             // so b's slot goes and "cd" remains.
             b[0]->AddSuccessor(b[3]);
             b[1]->MergeInto(b[0], b[3]);
         },
         "cd||d||"},
        {"grown list keeps empty slots", [](Block** b) { b[0]->GetSuccessor(3); }, "bc00|d|d||"},
        {"remove an empty slot",
         [](Block** b) {
             // Asking for slot 2 of a two-entry list grows it by an empty slot. Removing that slot
             // has no block at the other end whose predecessor list could be changed.
             b[0]->GetSuccessor(2);
             b[0]->RemoveSuccessorAt(2);
         },
         "bc|d|d||"},
        {"entry-only replacements paired by the caller",
         [](Block** b) {
             // The entry-only calls change one side each, so c->d is turned into e->d in steps: e
             // gets an empty slot, which is filled with d, d's predecessor entry moves from c to
             // e, and c's slot is emptied and then removed. Leaving out one of the replacements
             // would make Verify fail.
             b[4]->GetSuccessor(0);
             b[4]->ReplaceSuccessorEntry(nullptr, b[3]);
             b[3]->ReplacePredecessorEntry(b[2], b[4]);
             b[2]->ReplaceSuccessorEntry(b[3], nullptr);
             b[2]->RemoveSuccessorAt(0);
         },
         "bc|d|||d"},
    };
    for (const Case& c : cases) {
        // Every case starts from a fresh diamond, so edits do not add up.
        Diamond d;
        c.edit(d.b);
        EXPECT_EQ(d.AllSuccessors(), c.successors) << c.name;
        // Blocks the edit did not name are verified too, since a leftover entry may sit in a
        // neighbour.
        for (Block* block : d.b) {
            const char* fault = nullptr;
            EXPECT_TRUE(block->Verify(&fault)) << c.name << ": " << (fault ? fault : "");
        }
    }
}

// A successor list starts in room right after its block's record, and the
// next block's record follows that room: a list grown past it moves to new
// room and must leave the blocks made after it whole, and the dominator walk
// must read the moved list.
TEST(BlockEdges, AListGrownPastItsFirstRoomLeavesTheBlocksMadeAfterItWhole) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Block* a = cfg->NewBlockBefore(cfg->ExitBlock());
    Block* next = cfg->NewBlockBefore(cfg->ExitBlock());
    Block* x[6];
    for (Block*& block : x) block = cfg->NewBlockBefore(cfg->ExitBlock());
    // Noted before a's list grows: an overrun of that list would land in the record of next, and
    // its id would show it.
    const int32_t nextId = next->Id();
    cfg->EntryBlock()->AddSuccessor(a);
    cfg->EntryBlock()->AddSuccessor(next);
    next->AddSuccessor(x[0]);
    // Two fill a's first room, the third and later move the list.
    for (Block* block : x) a->AddSuccessor(block);
    for (Block* block : x) block->AddSuccessor(cfg->ExitBlock());
    ASSERT_EQ(a->SuccessorCount(), 6u);
    for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(a->Successor(k), x[k]) << k;
    EXPECT_EQ(next->Id(), nextId);
    EXPECT_TRUE(next->IsSimple());
    ASSERT_EQ(next->SuccessorCount(), 1u);
    EXPECT_EQ(next->Successor(0), x[0]);
    EXPECT_EQ(next->PredecessorCount(), 1u);
    for (Block* block : {a, next, x[0], x[5]}) EXPECT_TRUE(block->Verify());
    // Runs after the list has moved, so a walk still reading the old room would miss successors
    // from the third on.
    cfg->ComputeDominators();
    // x0 is reached from a and from next; the others from a alone.
    EXPECT_EQ(x[0]->ImmediateDominator(), cfg->EntryBlock());
    for (int k = 1; k < 6; ++k) EXPECT_EQ(x[k]->ImmediateDominator(), a) << k;
    EXPECT_EQ(a->DominatorChildren().Size(), 5u);
    // The frontier holds the blocks where a block's dominance ends. next leads to x0 but does not
    // dominate it, as a leads there too, so x0 is its whole frontier.
    ASSERT_EQ(next->DominanceFrontier().Size(), 1u);
    EXPECT_EQ(next->DominanceFrontier().At(0), x[0]);
}

TEST(BlockEdges, VerifyReportsOneSidedEdgesAndRemovedNeighbours) {
    {
        Diamond d;
        // Changes a's side only. a now names e, which has no predecessor entry for it, while c
        // still lists a as a predecessor, so each end reports its own fault.
        d.b[0]->ReplaceSuccessorEntry(d.b[2], d.b[4]);
        const char* fault = nullptr;
        EXPECT_FALSE(d.b[0]->Verify(&fault));
        EXPECT_STREQ(fault, "successor without its predecessor entry");
        EXPECT_FALSE(d.b[2]->Verify(&fault));
        EXPECT_STREQ(fault, "predecessor without its successor entry");
        // Reported, not repaired.
        EXPECT_EQ(d.Successors(0), "be");
    }
    {
        Diamond d;
        uint32_t before = d.h.cfg()->BlockCount();
        d.b[1]->RemoveFromCFG();
        EXPECT_TRUE(d.b[1]->IsRemoved());
        EXPECT_EQ(d.h.cfg()->BlockCount(), before - 1);
        // The edges stay for the caller; a live neighbour of a removed block
        // is a fault until they are rerouted.
        EXPECT_EQ(d.Successors(0), "bc");
        const char* fault = nullptr;
        EXPECT_FALSE(d.b[0]->Verify(&fault));
        EXPECT_STREQ(fault, "edge to a removed block");
        // Rerouting clears both edges of the removed block: a->b becomes a->d, and b->d is
        // dropped. After that the live neighbours verify again.
        d.b[0]->ReplaceSuccessor(d.b[1], d.b[3]);
        d.b[3]->RemoveSuccessor(d.b[1]);
        d.b[1]->RemoveSuccessor(d.b[3]);
        EXPECT_TRUE(d.b[0]->Verify());
        EXPECT_TRUE(d.b[3]->Verify());
        d.b[1]->RemoveFromCFG(); // twice changes nothing
        EXPECT_EQ(d.h.cfg()->BlockCount(), before - 1);
    }
}

TEST(BlockEdges, ClonesCarryKindDataButNoEdgesOrInstructions) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Compiler* c = h.compiler();
    Block* loop = Block::CreateLoopHeader(cfg, c, false, 2);
    loop->SetRepeat(true);
    loop->SetLoopDepth(3);
    // Creating the break also counts it on its loop, so this has to come before the clone for the
    // copy to show a count of 1. The footer edge added next gives the clone an edge to leave
    // behind.
    Block::CreateBreakOrContinue(cfg, c, Block::Kind::kBreak, loop, 0);
    loop->AddSuccessor(loop->Footer());
    Block* copy = loop->Clone();
    EXPECT_NE(copy->Id(), loop->Id());
    EXPECT_STREQ(copy->KindName(), "REP_HEADER");
    EXPECT_EQ(copy->LoopDepth(), 3);
    EXPECT_EQ(copy->BreakCount(), 1);
    EXPECT_TRUE(copy->Flags() & Block::kFlagCloned);
    EXPECT_FALSE(loop->Flags() & Block::kFlagCloned);
    // The iteration bounds are not carried over: both of the copy's read 0x7ffffffe, while the
    // original's second bound is still 1.
    EXPECT_EQ(copy->IterationBound(0), 0x7ffffffe);
    EXPECT_EQ(copy->IterationBound(1), 0x7ffffffe);
    EXPECT_EQ(loop->IterationBound(1), 1);
    EXPECT_EQ(copy->SuccessorCount(), 0u);
    EXPECT_FALSE(copy->HasBodyInsts());
    EXPECT_TRUE(copy->Verify());
    EXPECT_TRUE(loop->Verify());

    Block* table = Block::CreateJumpTableHeader(cfg, c, nullptr);
    table->SetCase(1, 40);
    Block* tableCopy = table->Clone();
    EXPECT_EQ(tableCopy->CaseValue(1), 40);
    // A case value that was never set reads 0, and so does an index as far out as 9, so a reader
    // cannot tell these from a case whose value is 0.
    EXPECT_EQ(tableCopy->CaseValue(0), 0);
    EXPECT_EQ(tableCopy->CaseValue(9), 0);

    Block* subr = Block::CreateSubrEntry(cfg, c, 5);
    Block* call = Block::CreateCall(cfg, c, subr, 5);
    Block* callCopy = call->Clone();
    EXPECT_EQ(callCopy->Callee(), subr);
    EXPECT_EQ(callCopy->FunctionNumber(), 5);
    // A clone is not entered as a caller: only the call the expansion made.
    EXPECT_EQ(subr->CallerCount(), 1u);
    // On a subroutine entry IndexOfCase gives a call's place among the callers, starting at 0, or
    // -1 for a block that is not one of them. The clone knows its callee, but the callee does not
    // know the clone.
    EXPECT_EQ(subr->IndexOfCase(call), 0);
    EXPECT_EQ(subr->IndexOfCase(callCopy), -1);
}

TEST(BlockEdges, KindDataOfTheConstructs) {
    FrontEndHarness h;
    CFG* cfg = h.cfg();
    Compiler* c = h.compiler();
    Block* whileLoop = Block::CreateLoopHeader(cfg, c, true, 7);
    // Making a loop header also makes its control instruction, its footer and its post-loop
    // footer, and both footers point back to the header. The third argument picks the form: true
    // gives IrWhileStart, false IrLoopStart, each with its own register type for the operand.
    ASSERT_NE(whileLoop->LoopControl(), nullptr);
    EXPECT_EQ(whileLoop->LoopControl()->Opcode(), IrWhileStart);
    EXPECT_EQ(whileLoop->LoopControl()->GetOperand(0)->regType, 14);
    EXPECT_EQ(whileLoop->Footer()->Header(), whileLoop);
    EXPECT_EQ(whileLoop->PostLoopFooter()->Header(), whileLoop);
    EXPECT_FALSE(whileLoop->LoopControlIsIntLiteral());
    Block* counted = Block::CreateLoopHeader(cfg, c, false, 0);
    EXPECT_EQ(counted->LoopControl()->Opcode(), IrLoopStart);
    EXPECT_EQ(counted->LoopControl()->GetOperand(0)->regType, 4);
    Block* cont = Block::CreateBreakOrContinue(cfg, c, Block::Kind::kContinue, counted, 2);
    EXPECT_EQ(cont->Header(), counted);
    EXPECT_EQ(cont->Level(), 2);
    // The continue registered itself with its loop when it was created; no separate call is
    // needed.
    EXPECT_EQ(counted->ContinueCount(), 1);

    Block* ifHeader = Block::CreateIfHeader(cfg, c, nullptr, nullptr, false);
    EXPECT_TRUE(ifHeader->CallMark());
    // The else block has to be attached before the nesting level is set, because the header passes
    // the level on to the footer and to both branches it has at that moment.
    ifHeader->SetElseBlock(Block::Create(Block::Kind::kSimple, cfg, c));
    ifHeader->SetNestingLevel(4);
    for (Block* block : {ifHeader, ifHeader->Footer(), ifHeader->ThenBlock(), ifHeader->ElseBlock()})
        EXPECT_EQ(block->NestingLevel(), 4);

    Block* any = Block::Create(Block::Kind::kAny, cfg, c);
    IRInst* x = IRInst::Create(IrMovFloat, c, false);
    IRInst* y = IRInst::Create(IrMovFloat, c, false);
    for (IRInst* inst : {x, y, x, x}) any->EntryValues()->PushBack(inst);
    // Removes every occurrence, not just the first: of x, y, x, x only y is left.
    any->RemoveEntryValue(x);
    ASSERT_EQ(any->EntryValues()->Size(), 1u);
    EXPECT_EQ(any->EntryValues()->At(0), y);
    EXPECT_EQ(any->ComputedValues()->Size(), 0u);

    IRInst* barrier = IRInst::Create(IrMovFloat, c, false);
    Block* sync = Block::CreateSyncBarrier(cfg, c, barrier);
    EXPECT_EQ(sync->Barrier(), barrier);
    // The barrier is both remembered by the block and placed in it as its first instruction.
    EXPECT_EQ(sync->FirstInstruction(), barrier);
    EXPECT_STREQ(sync->KindName(), "BARRIER");
    Block* subr = Block::CreateSubrEntry(cfg, c, 1);
    Block* subrExit = Block::CreateSubrExit(cfg, c, subr);
    // Creating the exit also records it on the entry, so the pair is linked in both directions.
    EXPECT_EQ(subr->SubrEnd(), subrExit);
    EXPECT_EQ(subrExit->Header(), subr);
    EXPECT_EQ(Block::CreateInlineFuncEnd(cfg, c, 9)->FunctionNumber(), 9);
}

TEST(BlockEdges, InsertionsKeepPhisFirstAndTakeTheAnchorsPosition) {
    FrontEndHarness h;
    Block* block = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    IRInst* phi = IRInst::Create(IrPhi, h.compiler(), false);
    IRInst* add = IRInst::Create(IrAddFloat, h.compiler(), false);
    add->SetILPosition(12);
    block->Append(phi);
    block->Append(add);
    IRInst* first = IRInst::Create(IrMovFloat, h.compiler(), false);
    // The start of a block means after its phis, which have to stay in front of the ordinary
    // instructions.
    block->InsertAtStart(first);
    IRInst* before = IRInst::Create(IrMovFloat, h.compiler(), false);
    // This instruction has no position of its own and takes the anchor's 12. The one inserted next
    // already has 3 and keeps it. Each goes directly in front of the anchor, so they end up in the
    // order of the calls.
    block->InsertBefore(add, before);
    IRInst* positioned = IRInst::Create(IrMovFloat, h.compiler(), false);
    positioned->SetILPosition(3);
    block->InsertBefore(add, positioned);
    std::vector<IRInst*> order;
    // The list ends at the block's exit marker, not at null, so the marker is what stops the loop.
    for (IRInst* inst = block->FirstInstruction(); inst != block->ExitMarker(); inst = static_cast<IRInst*>(inst->next))
        order.push_back(inst);
    EXPECT_EQ(order, (std::vector<IRInst*>{phi, first, before, positioned, add}));
    EXPECT_EQ(before->ILPosition(), 12);
    EXPECT_EQ(positioned->ILPosition(), 3);
    EXPECT_EQ(before->GetBlock(), block);
    Block* empty = h.cfg()->NewBlockAfter(block);
    IRInst* only = IRInst::Create(IrMovFloat, h.compiler(), false);
    // Without phis or other instructions to go behind, the inserted one becomes the first.
    empty->InsertAtStart(only);
    EXPECT_EQ(empty->FirstInstruction(), only);
    EXPECT_TRUE(empty->Verify());
}

} // namespace

namespace {

// The records are only stored and compared here.
ILCombineContext* Record(int i) {
    // Static slots give four distinct addresses that stay the same between calls, so i must be 0
    // to 3. The pointers do not lead to real records and must not be read through.
    static int slots[4];
    return reinterpret_cast<ILCombineContext*>(&slots[i]);
}

TEST(BlockWalk, DefinitionsArePushedPerBlockWalkAndDroppedOnLeaving) {
    FrontEndHarness h;
    Block* outer = h.cfg()->NewBlockAfter(h.cfg()->EntryBlock());
    Block* inner = h.cfg()->NewBlockAfter(outer);
    VRegInfo* r = h.cfg()->FindOrCreateVReg(0, 1, 0);
    VRegInfo* s = h.cfg()->FindOrCreateVReg(0, 2, 0);
    IRInst* def = IRInst::Create(IrMovFloat, h.compiler(), false);
    // A definition belongs to a block and its visit mark, so the marks are set before the first
    // definition is added.
    outer->SetVisit(h.cfg()->NextVisitMark());
    inner->SetVisit(h.cfg()->NextVisitMark());
    outer->AddFirstDefinition(r, Record(0), def);
    outer->AddFirstDefinition(r, Record(1), def); // defined here already: nothing
    outer->AddDefinedRegister(s, Record(2));
    EXPECT_EQ(outer->DefinedRegisterCount(), 2u);
    // Two registers but one instruction: s was added through AddDefinedRegister, which is given no
    // instruction to count.
    EXPECT_EQ(outer->DefiningInstructionCount(), 1u);
    EXPECT_EQ(r->LastExtraEntry(), Record(0));
    // A second definition in the same block walk replaces the entry.
    outer->AddDefinedRegister(r, Record(3));
    EXPECT_EQ(outer->DefinedRegisterCount(), 2u);
    EXPECT_EQ(r->DefinitionStackDepth(), 1u);
    EXPECT_EQ(r->LastExtraEntry(), Record(3));
    // A nested block stacks its own and leaves the outer one on leaving.
    inner->AddDefinedRegister(r, Record(1));
    EXPECT_EQ(r->DefinitionStackDepth(), 2u);
    inner->LeaveWalk();
    EXPECT_EQ(r->LastExtraEntry(), Record(3));
    outer->LeaveWalk();
    EXPECT_EQ(r->DefinitionStackDepth(), 0u);
    EXPECT_EQ(s->DefinitionStackDepth(), 0u);
    Block* untouched = h.cfg()->NewBlockAfter(inner);
    untouched->LeaveWalk(); // defines nothing: nothing to drop
    EXPECT_EQ(untouched->DefinedRegisterCount(), 0u);
}

// The entry block takes definitions while a block below it is walked (a
// register read before anything writes it). One taken after a nested block
// left the register stacks a second entry of the entry block's, and leaving
// drops both: nothing stays on the stack past the walk.
TEST(BlockWalk, EveryEntryABlockPushedIsDroppedOnLeaving) {
    FrontEndHarness h;
    Block* entry = h.cfg()->EntryBlock();
    Block* inner = h.cfg()->NewBlockAfter(entry);
    VRegInfo* r = h.cfg()->FindOrCreateVReg(0, 1, 0);
    entry->SetVisit(h.cfg()->NextVisitMark());
    // Here both blocks share one visit mark, so the mark alone does not tell their entries apart.
    inner->SetVisit(entry->Visit());
    entry->AddDefinedRegister(r, Record(0));
    inner->AddDefinedRegister(r, Record(1));
    inner->LeaveWalk();
    // The stack of r goes from 0 to 0, 1 and back to 0 when the inner block leaves. This call then
    // stacks 2 on top instead of replacing 0, so r is in the entry block's count twice, and
    // LeaveWalk needs both counts to empty the stack.
    entry->AddDefinedRegister(r, Record(2));
    EXPECT_EQ(r->DefinitionStackDepth(), 2u);
    EXPECT_EQ(r->LastExtraEntry(), Record(2));
    EXPECT_EQ(entry->DefinedRegisterCount(), 2u);
    entry->LeaveWalk();
    EXPECT_EQ(r->DefinitionStackDepth(), 0u);
}

} // namespace

/*
 * Holds the control flow graph together: it makes and lists blocks and functions, registers
 * instructions by id, lays out scratch memory and rebuilds dominators when they have gone stale.
 * Blocks and functions hang on doubly linked lists between two sentinels, while facts about a
 * block sit in arrays indexed by its id. Making a block and listing it are separate steps, and
 * list changes raise an edit count by which a recorded layout is known to be out of date. Merging
 * blocks and moving a chain are the larger edits, which must bring edges, regions, list links and
 * per-block counts along together.
 */
#include "SCCFG.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "ObjectDescriptor.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "DominatorBase.h"
#include "SCKeptDominators.h"
#include "SCKeptPostOrder.h"
#include "SCInst.h"
#include "support/HugePages.h"

#include <cassert>

namespace sc {

SCCFG::SCCFG(MachineSession& owner)
    : compiler(&owner), markedInsts(&ir::InstArena(owner)), treeLinks(&ir::InstArena(owner)),
      madeBlocks(&ir::InstArena(owner)), listedById(&ir::InstArena(owner)), linkedById(&ir::InstArena(owner)),
      phisById(&ir::InstArena(owner)), marksById(&ir::InstArena(owner)), constructs(&ir::InstArena(owner)),
      descriptors(&ir::InstArena(owner)), scratchList(&ir::InstArena(owner)), skipBranchEnds(&ir::InstArena(owner)),
      skipBranchTargets(&ir::InstArena(owner)), phiBlocks(&ir::InstArena(owner)), widePhis(&ir::InstArena(owner)) {
    // Each empty list is its two sentinels pointing at each other, so linking and unlinking never
    // meet a null neighbour, even at the ends.
    blocksHead.next = &blocksTail;
    blocksTail.prev = &blocksHead;
    functionsHead.next = &functionsTail;
    functionsTail.prev = &functionsHead;
    InitFlags(flagWord, owner);
    // The walks of a large program go from instruction to instruction and
    // to their operands, all carved from this arena: from blocks holding
    // whole huge pages they do not also wait on the translation of each 4 KB
    // page they step into. The client's blocks are not aligned to huge
    // pages, so a 4 MB block holds one whole page and a second one's worth
    // of small pages; an 8 MB block holds three of its four. At 200,000
    // instructions the register liveness walk took a seventh to a fifth
    // less. A small compile still takes small blocks.
    ir::InstArena(owner).GrowBlocksUpTo(static_cast<int32_t>(4 * kHugePageSize));
    registeredInsts = ir::NewInArena<RegisteredInstSet>(ir::InstArena(owner), &ir::InstArena(owner), 16u);
    inputDefinitions = ir::NewInArena<RegisteredInstSet>(ir::InstArena(owner), &ir::InstArena(owner), 16u);
    // Made in an empty descriptor table, so the object that all scratch arrays become parts of
    // gets id 0.
    scratchGlobal = NewScratchGlobalObjectDescriptor();
}

// Leaves bit 2 set exactly when option 0 is off, and the other nine bits clear.
void SCCFG::InitFlags(std::bitset<10>& flags, MachineSession& compiler) {
    flags.reset();
    if (!ir::TestOption(compiler, 0)) flags.set(2);
}

// --- blocks and functions ------------------------------------------------------

SCBlock* SCCFG::FirstBlock() const {
    // The sentinels are plain list nodes, so an empty list has to give null here instead of a cast
    // of the tail.
    return blocksHead.next == &blocksTail ? nullptr : static_cast<SCBlock*>(blocksHead.next);
}

SCBlock* SCCFG::LastBlock() const {
    return blocksTail.prev == &blocksHead ? nullptr : static_cast<SCBlock*>(blocksTail.prev);
}

// The new block is not in the list yet. Each by-id array gains one entry for it, listed or not,
// and these pushes must stay in step: an array left out would be read one entry short for this id.
// References into those arrays do not outlast this call.
SCBlock* SCCFG::NewBlock() {
    SCBlock* block = ir::NewInArena<SCBlock>(ir::InstArena(*compiler), this);
    ++blockCount;
    treeLinks.AddBlock();
    madeBlocks.PushBack(block);
    listedById.PushBack(0);
    linkedById.PushBack({});
    phisById.PushBack(0);
    marksById.PushBack(0);
    return block;
}

// Covers the same arrays as NewBlock, so an array added there needs its room made here too.
void SCCFG::ReserveBlocks(uint32_t n) {
    treeLinks.Reserve(n);
    madeBlocks.Reserve(n);
    listedById.Reserve(n);
    linkedById.Reserve(n);
    phisById.Reserve(n);
    marksById.Reserve(n);
}

// The two nodes must be neighbours, and either may be a sentinel. Both counts rise by one, so
// listEdits - listedBlocks stays the same, whereas a removal raises it by two: 5 edits and 5
// blocks give 0, and one removal gives 6 - 4 = 2. KeepLayout relies on this difference to tell a
// walk that only added blocks from one that also removed or moved some.
void SCCFG::LinkBlockBetween(IRListNode* before, IRListNode* after, SCBlock* block) {
    ++listEdits;
    ++listedBlocks;
    listedById.Data()[block->id] = 1;
    block->prev = before;
    block->next = after;
    before->next = block;
    after->prev = block;
}

SCBlock* SCCFG::AppendNewBlock() {
    SCBlock* block = NewBlock();
    LinkBlockBetween(blocksTail.prev, &blocksTail, block);
    return block;
}

SCBlock* SCCFG::NewBlockAfter(SCBlock* after) {
    SCBlock* block = NewBlock();
    LinkBlockBetween(after, after->next, block);
    return block;
}

SCBlock* SCCFG::NewBlockBefore(SCBlock* before) {
    SCBlock* block = NewBlock();
    LinkBlockBetween(before->prev, before, block);
    return block;
}

// The block must be listed, since its neighbours are written through its links. Only the list
// forgets it: its edges, region, id and instructions stay, which lets the move functions link it
// again elsewhere.
void SCCFG::RemoveBlock(SCBlock* block) {
    NoteEdgeEdit();
    ++listEdits;
    --listedBlocks;
    listedById.Data()[block->id] = 0;
    block->prev->next = block->next;
    block->next->prev = block->prev;
    block->prev = nullptr;
    block->next = nullptr;
}

void SCCFG::MoveBlockBefore(SCBlock* block, SCBlock* before) {
    // Moving a block next to itself would unlink it and then read its own cleared links as the
    // neighbours.
    if (block == before) return;
    RemoveBlock(block);
    // The neighbour is read after the removal. If the block already stood just before its target,
    // reading it earlier would give the block itself.
    LinkBlockBetween(before->prev, before, block);
}

void SCCFG::MoveBlockAfter(SCBlock* block, SCBlock* after) {
    if (block == after) return;
    RemoveBlock(block);
    LinkBlockBetween(after, after->next, block);
}

// Every link and unlink of a block goes through LinkBlockBetween and
// RemoveBlock, which keep the count; a chain's move (MoveChainAfter) relinks
// blocks the list already holds and leaves it as it is. Debug builds hold
// the count against the list.
uint32_t SCCFG::CountBlocks() const {
#ifndef NDEBUG
    uint32_t walked = 0;
    for (const IRListNode* p = blocksHead.next; p != &blocksTail; p = p->next) ++walked;
    assert(walked == listedBlocks && "a block was linked or unlinked past the count");
#endif
    return listedBlocks;
}

FuncRegion* SCCFG::FirstFunction() const {
    return functionsHead.next == &functionsTail ? nullptr : static_cast<FuncRegion*>(functionsHead.next);
}

FuncRegion* SCCFG::NextFunction(const FuncRegion* func) const {
    return func->next == &functionsTail ? nullptr : static_cast<FuncRegion*>(func->next);
}

// Made on the first request and then kept by the graph, so a compile that never asks for it pays
// nothing.
SCKeptPostOrder& SCCFG::KeptPostOrder() {
    if (keptPostOrder == nullptr)
        keptPostOrder = ir::NewInArena<SCKeptPostOrder>(ir::InstArena(*compiler), &ir::InstArena(*compiler));
    return *keptPostOrder;
}

// Functions stay in the order they were added. Only the entry and exit blocks get their region
// here, replacing the one they had; blocks between them are left to the caller.
FuncRegion* SCCFG::AddFunction(SCBlock* entry, SCBlock* exit) {
    Arena& arena = ir::InstArena(*compiler);
    auto* func = ir::NewInArena<FuncRegion>(arena, &arena, entry, exit);
    func->prev = functionsTail.prev;
    func->next = &functionsTail;
    functionsTail.prev->next = func;
    functionsTail.prev = func;
    entry->region = func;
    exit->region = func;
    return func;
}

// The first marked function in list order decides, and null means none is marked.
SCBlock* SCCFG::MainFuncEntry() const {
    for (FuncRegion* f = FirstFunction(); f != nullptr; f = NextFunction(f))
        if (f->mainMarker) return f->header;
    return nullptr;
}

SCBlock* SCCFG::MainFuncExit() const {
    for (FuncRegion* f = FirstFunction(); f != nullptr; f = NextFunction(f))
        if (f->mainMarker) return f->closing;
    return nullptr;
}

// --- registered instructions ----------------------------------------------------

bool SCCFG::ContainsInst(const SCInst* inst) const {
    // Ids outside the registered range are turned away without a search. The range only widens,
    // and removals do not shrink it, so an id inside it proves nothing and still has to be looked
    // up.
    if (inst->id < minRegisteredId || inst->id > maxRegisteredId) return false;
    return registeredInsts->Find(inst) != nullptr;
}

// Callers should go on with the returned instruction, since one the set already holds wins over
// the one passed in. With ids 10 to 20 registered, id 15 is searched for first, while id 25 goes
// straight in and widens the range to 10 to 25.
SCInst* SCCFG::FindOrAddInstById(SCInst* inst) {
    if (inst->id >= minRegisteredId && inst->id <= maxRegisteredId) {
        if (SCInst* held = registeredInsts->Find(inst)) return held;
        return registeredInsts->InsertAbsent(inst);
    }
    // An id outside every registered one: the set cannot hold it.
    if (inst->id < minRegisteredId) minRegisteredId = inst->id;
    // Tested apart from the lower bound, not as its alternative, because the first id registered
    // may have to move both.
    if (inst->id > maxRegisteredId) maxRegisteredId = inst->id;
    return registeredInsts->InsertAbsent(inst);
}

void SCCFG::RemoveInstById(const SCInst* inst) {
    if (ContainsInst(inst)) registeredInsts->Remove(inst);
}

void SCCFG::NoteInputDefinitionLinked(SCInst* inst) { inputDefinitions->Insert(inst); }

void SCCFG::NoteInputDefinitionUnlinked(const SCInst* inst) { inputDefinitions->Remove(inst); }

// The old instruction leaves the set before the new one enters. In the other order, marking the
// same instruction again would end with it unregistered. A null instruction just empties the slot.
void SCCFG::ReplaceMarked(SCInst*& slot, SCInst* inst) {
    if (slot != nullptr) RemoveInstById(slot);
    slot = inst;
    if (inst != nullptr) FindOrAddInstById(inst);
}

void SCCFG::SetMarkedInstA(SCInst* inst) { ReplaceMarked(markedInstA, inst); }

void SCCFG::SetMarkedInstB(SCInst* inst) { ReplaceMarked(markedInstB, inst); }

SCControlFlowConstruct* SCCFG::NewControlFlowConstruct() {
    auto* construct = ir::NewInArena<SCControlFlowConstruct>(ir::InstArena(*compiler), *compiler, constructCount++);
    constructs.PushBack(construct);
    return construct;
}

// The array is made with the first entry, so a construct without entries carries none.
void SCControlFlowConstruct::AddEntryToFirstList(const Entry& entry) {
    if (!firstList) firstList = ir::NewInArena<ArenaVector<Entry>>(ir::InstArena(*compiler), &ir::InstArena(*compiler));
    firstList->PushBack(entry);
}

void SCControlFlowConstruct::AddEntryToSecondList(const Entry& entry) {
    if (!secondList)
        secondList = ir::NewInArena<ArenaVector<Entry>>(ir::InstArena(*compiler), &ir::InstArena(*compiler));
    secondList->PushBack(entry);
}

// Zero means the entry belongs to neither register class, and HighestRegister skips such entries.
uint32_t SCControlFlowConstruct::EntryClassCode(const Entry& entry) {
    switch (entry.word0) {
    case 2:
    case 5: return kVectorClassCode;
    case 3:
    case 4: return kScalarClassCode;
    default: return 0;
    }
}

// Gives the register count needed, one past the last register used: an entry starting at register
// 4 with 16 bytes ends at 4 + 16 / 4 = 8. Class 0 returns 0 at once for every entry, as it would
// otherwise match the unclassified ones. The return address and stack register count even when
// both lists are empty.
uint32_t SCControlFlowConstruct::HighestRegister(uint32_t classCode) const {
    uint32_t highest = 0;
    auto take = [&](const Entry& entry) {
        if (classCode == 0 || EntryClassCode(entry) != classCode) return;
        const uint32_t end = entry.word1 + entry.bytes / 4;
        if (end > highest) highest = end;
    };
    for (uint32_t i = 0; i < FirstListSize(); ++i) take(FirstListAt(i));
    for (uint32_t i = 0; i < SecondListSize(); ++i) take(SecondListAt(i));
    take(returnAddress);
    take(stackRegister);
    return highest;
}

// --- object descriptors and scratch ----------------------------------------------

ObjectDescriptor* SCCFG::NewObjectDescriptor() {
    Arena& arena = ir::InstArena(*compiler);
    auto* d = ir::NewInArena<ObjectDescriptor>(arena, &arena);
    // The id is the table's size before the descriptor goes in, so it is also its index for
    // ObjectDescriptorAt. Scratch descriptors are numbered from the same table.
    d->id = descriptors.Size();
    descriptors[d->id] = d;
    return d;
}

ScratchGlobalObjectDescriptor* SCCFG::NewScratchGlobalObjectDescriptor() {
    Arena& arena = ir::InstArena(*compiler);
    auto* d = ir::NewInArena<ScratchGlobalObjectDescriptor>(arena, &arena);
    d->id = descriptors.Size();
    descriptors[d->id] = d;
    return d;
}

ScratchGlobalObjectDescriptor* SCCFG::NewScratchObjectDescriptor(uint32_t count, uint32_t dwordsPerElement) {
    ScratchGlobalObjectDescriptor* d = NewScratchGlobalObjectDescriptor();
    d->scratchArray = 1;
    // Widened before multiplying, so a large array does not wrap at 32 bits. Three elements of 4
    // dwords take 3 * 4 * 4 = 48 bytes.
    d->size = static_cast<uint64_t>(count) * dwordsPerElement * 4;
    d->scratchIndex = scratchList.Size();
    d->elementDwords = dwordsPerElement;
    d->alignment = 4;
    // Comes last because placing the array reads its size and scratchIndex and then puts it in
    // scratchList, whose size gave that index.
    AssignScratchOffset(d);
    return d;
}

void SCCFG::AssignScratchOffset(ScratchGlobalObjectDescriptor* d) {
    // Rounds the space used so far up to whole dwords: 10 bytes give (10 + 3) / 4 = 3, so the next
    // array starts at byte 12.
    uint64_t dwords = (scratchGlobal->size + 3) / 4;
    if (ir::TestOption(*compiler, 60) && ir::CurrentStage(*compiler) == 3 && d->scratchIndex == 0)
        dwords += computeScratchReserveDwords;
    d->offset = dwords * 4;
    d->parent = scratchGlobal;
    d->fromEnd = 0;
    scratchGlobal->AddPart(d);
    // Taken from the array's end rather than raised by its size, so that rounding and any reserve
    // ahead of the first array are counted too.
    scratchGlobal->size = d->End();
    scratchList.PushBack(d);
}

// Takes every scratch array out of the global object and empties the list, so placing starts from
// offset 0 again. The descriptors themselves keep their ids and their places in the table.
void SCCFG::ResetScratchLayout() {
    for (uint32_t i = 0; i < scratchList.Size(); ++i) {
        ScratchGlobalObjectDescriptor* d = scratchList.Data()[i];
        d->size = 0;
        if (d->parent != nullptr) d->parent->RemovePart(d);
        d->parent = nullptr;
        d->offset = 0;
        d->fromEnd = 0;
    }
    scratchGlobal->size = 0;
    scratchList.Clear();
}

// Only the last array can change size in place, since no other array starts behind it. At least
// one must have been placed.
void SCCFG::ResizeLastScratch(uint32_t dwords) {
    ScratchGlobalObjectDescriptor* last = scratchList.Data()[scratchList.Size() - 1];
    last->size = static_cast<uint64_t>(dwords) * 4;
    scratchGlobal->size = last->End();
}

ObjectDescriptor* SCCFG::ObjectDescriptorAt(uint32_t descriptorId) {
    return descriptorId < descriptors.Size() ? descriptors[descriptorId] : nullptr;
}

uint64_t SCCFG::ScratchSize() const { return scratchGlobal->size; }

// --- whole-graph operations ---------------------------------------------------------

uint32_t SCCFG::BuildDominators() {
    // The returned build count lets a caller tell whether the tree was rebuilt: while the kept
    // tree is current, the number stays the same.
    if (keptDominators != nullptr && keptDominators->Current(*this)) return dominatorBuilds;
    // Every listed block's links are replaced, in the walk that writes the
    // tree; a walk that meets a root twice ends the compile instead.
    auto* dom = ir::NewInArena<SCDominator>(ir::PassArena(*compiler), *this);
    // Has to be set before Compute, whose walk does the clearing.
    dom->clearsLinks = true;
    dom->Compute(false);
    ++dominatorBuilds;
    if (keptDominators == nullptr)
        keptDominators = ir::NewInArena<SCKeptDominators>(ir::InstArena(*compiler), &ir::InstArena(*compiler));
    // Recorded only after the build, so that what is kept describes the finished tree.
    keptDominators->Keep(*this);
    return dominatorBuilds;
}

void SCCFG::ForgetDominators() {
    if (keptDominators != nullptr) keptDominators->Forget();
}

// A walk marks blocks with its own stamp instead of clearing marks first. The all-ones value is
// reserved for unstamped blocks, so when it would come next, every listed block is reset to it and
// counting restarts at 1; otherwise stamps from old walks could match new ones.
uint32_t SCCFG::NewVisitStamp() {
    constexpr uint32_t kUnstamped = 0xFFFFFFFFu;
    if (visitStamp + 1 == kUnstamped) {
        for (SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock()) b->visitStamp = kUnstamped;
        visitStamp = 0;
    }
    return ++visitStamp;
}

// Folds the next block in the list into this one when the only edge out of the first is the only
// edge into the second. All tests come before the first edit, so false means the graph is
// unchanged. After true, nextBlock is destroyed and must not be used. With moveOwners false, the
// moved instructions still name nextBlock as their block.
bool SCCFG::MergeWithSuccessor(SCBlock* block, bool moveOwners) {
    SCBlock* nextBlock = block->NextBlock();
    if (nextBlock == nullptr) return false;
    if (ir::TestOption(*compiler, 53) && (block->BeginsWithMarker() || nextBlock->BeginsWithMarker())) return false;
    if (nextBlock->PredecessorCount() != 1 || nextBlock->Predecessor(0) != block) return false;
    if (block->SuccessorCount() != 1 || block->Successor(0) != nextBlock) return false;
    // The merged block keeps only its own flags, so the two must agree on bit 0.
    if ((block->flags & 1u) != (nextBlock->flags & 1u)) return false;
    CFRegion* r = block->region;
    // A trailing branch would end up in the middle of the merged block, ahead of the instructions
    // appended to it.
    if (r == nullptr || nextBlock->region != r || r->header == block || block->GetTrailingBranch() != nullptr)
        return false;
    if (!(r->IsIfWithBreak() || r->IsSESE()) || r->closing == nextBlock) return false;

    if (!nextBlock->IsEmpty()) {
        // Must run before the splice, after which nextBlock's list is empty and this walk would
        // find nothing.
        if (moveOwners)
            for (SCInst* i = nextBlock->FirstInst(); i != nullptr; i = i->NextInBlock()) i->block = block;
        IRListNode* first = nextBlock->instHead.next;
        IRListNode* last = nextBlock->instTail.prev;
        IRListNode* tail = block->instTail.prev;
        // The whole run of instructions is joined on by its two ends, at the same cost whatever
        // its length, and nextBlock is left empty.
        tail->next = first;
        first->prev = tail;
        last->next = &block->instTail;
        block->instTail.prev = last;
        nextBlock->instHead.next = &nextBlock->instTail;
        nextBlock->instTail.prev = &nextBlock->instHead;
        block->instsLinked += nextBlock->instsLinked;
        block->controlInstsLinked += nextBlock->controlInstsLinked;
        uint32_t& phis = phisById.Data()[block->id];
        // Counts blocks that go from no phis to some: 0 and 2 raise it by one, while 1 and 2 only
        // make 3. It must be tested before the sum is stored.
        if (phis == 0 && phisById.Data()[nextBlock->id] != 0) ++blocksGainingPhis;
        phis += phisById.Data()[nextBlock->id];
        nextBlock->instsLinked = 0;
        nextBlock->controlInstsLinked = 0;
        // Written after the splice and the new totals, so LastInst here is the last instruction
        // moved in.
        linkedById.Data()[block->id] = {block->instsLinked, block->controlInstsLinked, block->LastInst()};
        linkedById.Data()[nextBlock->id] = {};
        phisById.Data()[nextBlock->id] = 0;
        marksById.Data()[block->id] |= marksById.Data()[nextBlock->id];
    }
    // This was the block's only successor, so its list is now empty and takes over nextBlock's
    // successors below in their original order.
    block->RemoveSuccessor(nextBlock);
    if (nextBlock->funcRegion != nullptr) {
        FuncRegion* called = nextBlock->funcRegion;
        nextBlock->RemoveFromFuncRegion();
        block->funcRegion = called;
        called->callSites.PushBack(block);
    }
    for (uint32_t i = 0; i < nextBlock->SuccessorCount(); ++i) {
        SCBlock* s = nextBlock->Successor(i);
        s->ReplacePredecessor(nextBlock, block);
        block->successors.PushBack(s);
    }
    if (nextBlock->DomFirstChild() != nullptr) {
        // Holding the address of the link treats a first child and a later one alike. Children A,
        // nextBlock, B of the block and C, D of nextBlock become A, B, C, D, with C and D then
        // given the block as their parent.
        SCBlock** link = &block->DomFirstChild();
        while (*link != nullptr && *link != nextBlock) link = &(*link)->DomNextSibling();
        if (*link == nextBlock) *link = nextBlock->DomNextSibling();
        link = &block->DomFirstChild();
        while (*link != nullptr) link = &(*link)->DomNextSibling();
        *link = nextBlock->DomFirstChild();
        for (SCBlock* c = nextBlock->DomFirstChild(); c != nullptr; c = c->DomNextSibling()) c->Idom() = block;
    } else {
        block->RemoveDomChild(nextBlock);
    }
    // The loop would otherwise keep a pointer to the destroyed block.
    if (r->IsWhileLoop() && static_cast<WhileLoop*>(r)->latch == nextBlock) static_cast<WhileLoop*>(r)->latch = block;
    RemoveBlock(nextBlock);
    // Told between the unlinking and the destructor, while nextBlock can still be read.
    compiler->BlockMerged(block, nextBlock);
    nextBlock->~SCBlock();
    return true;
}

// Moves the blocks from first to last onto the edge leaving after. With P to first, last to X and
// after to S, the result is P to X, after to first and last to S. The chain must be one unbroken
// run of the list that does not contain after, and the edges used are those at index 0.
void SCCFG::MoveChainAfter(ArenaVector<SCBlock*>& blocks, SCBlock* after, SCBlock* first, SCBlock* last) {
    CFRegion* target = after->region;
    // A block that closes a region is its last, so what follows it belongs to the parent.
    if (target != nullptr && target->IsSESE() && target->closing == after) target = target->parent;
    // Read before the edges change, as last gains a new successor in the next step.
    SCBlock* oldExit = last->Successor(0);
    SCBlock::RedirectPredecessor(after->Successor(0), after, last);
    last->RemoveSuccessor(oldExit);
    SCBlock::RedirectSuccessor(first->Predecessor(0), first, oldExit);
    SCBlock::AddSuccessor(after, first);

    // The links are rewritten directly here, so the edit has to be counted by hand or Layout would
    // go on giving the old order. The number of listed blocks does not change.
    ++listEdits;
    IRListNode* before = first->prev;
    IRListNode* behind = last->next;
    before->next = behind;
    behind->prev = before;
    // Read once the gap is closed: if the chain already followed after, this is the block behind
    // the chain and not its own first block.
    IRListNode* afterNext = after->next;
    after->next = first;
    first->prev = after;
    last->next = afterNext;
    afterNext->prev = last;

    // Saved before first is given the new region, since the loop below compares against it. Blocks
    // of other regions, such as nested ones, keep theirs, and null entries are passed over.
    CFRegion* oldRegion = first->region;
    first->region = target;
    last->region = target;
    for (uint32_t i = 0; i < blocks.Size(); ++i)
        if (blocks.At(i) != nullptr && blocks.At(i)->region == oldRegion) blocks.At(i)->region = target;
}

namespace ir {

// One more than the highest id in use, enough to size an array indexed by instruction id: a
// highest id of 41 gives 42. Registered ids count as well, since such an instruction need not be
// linked in a block. Starting from -1 in 64 bits makes a graph without instructions, or no graph,
// give 0. Each call walks every listed instruction.
uint32_t InstIdBound(MachineSession& c) {
    SCCFG* cfg = CurrentCFG(c);
    int64_t highest = -1;
    if (cfg != nullptr) {
        if (cfg->maxRegisteredId > highest) highest = cfg->maxRegisteredId;
        for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock())
            for (SCInst* i = b->FirstInst(); i != nullptr; i = i->NextInBlock())
                if (i->id > highest) highest = i->id;
    }
    return static_cast<uint32_t>(highest + 1);
}

} // namespace ir

} // namespace sc

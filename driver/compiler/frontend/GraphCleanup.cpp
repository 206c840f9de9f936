/*
 * Checks the structured block graph and takes out of it what does nothing.
 * NormalizeStructuredBlocks puts plain blocks around constructs and joins chains,
 * SimplifyStructure drops constructs that compute nothing and bypasses empty blocks until a round
 * changes nothing, and RemoveUnreachableBlocks takes out blocks without a way in. A construct goes
 * in a fixed order: IsTrivialRegion allows it, DropRegionInsts deletes its instructions while the
 * edges still stand, RemoveRegion bridges the gap and unlinks the blocks, and
 * RelinkDroppedLoopValues later repairs the readers of its phis. Each of the three passes ends
 * with CheckGraph.
 */
#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"
#include "support/Arena.h"
#include "support/ArenaVector.h"

namespace sc {

namespace {

constexpr uint32_t kBlockFlagInherited = 0x40;

bool IsEmpty(const Block* block) { return !block->HasBodyInsts(); }

bool IsPlain(const Block* block) { return block && block->GetKind() == Block::Kind::kSimple; }

bool IsBreakOrContinue(const Block* block) {
    return block->IsBreak() || block->IsContinue() || block->GetKind() == Block::Kind::kBreakOrContinue;
}

// Entries of the predecessor list can be null, so PredecessorCount may be higher than the number
// of edges that really lead here.
uint32_t LivePredecessors(const Block* block) {
    uint32_t count = 0;
    for (uint32_t i = 0; i < block->PredecessorCount(); ++i) count += block->Predecessor(i) != nullptr;
    return count;
}

// Unlinks an instruction of a region that goes, giving back what its
// sources hold of their registers and definitions.
void DeleteInst(IRInst* inst, CFG* cfg) {
    cfg->UnmarkInst(inst);
    // A phi is taken out with Remove because RelinkDroppedLoopValues still reads the first source
    // of phis that have left the graph.
    if (inst->Opcode() == IrPhi)
        inst->Remove();
    else
        inst->Destroy();
}

} // namespace

// Stops at the first broken rule and puts its text in `fault` if the caller passed a pointer. With
// `normalised` set, the plain blocks that NormalizeStructuredBlocks puts around constructs are
// required as well.
bool CFG::Verify(bool normalised, const char** fault) const {
    auto fail = [fault](const char* what) {
        if (fault) *fault = what;
        return false;
    };
    if (FirstBlock() != entryBlock_) return fail("the entry block is not first");
    if (tail_.prev != exitBlock_) return fail("the exit block is not last");
    uint32_t listed = 0;
    for (Block* block = FirstBlock(); block; block = NextBlock(block)) {
        if (block->IsRemoved()) return fail("a removed block in the list");
        const auto id = static_cast<uint32_t>(block->id_);
        // The sign and the size are tested first, so the index is not asked for an id it does not
        // have.
        if (block->id_ < 0 || id >= listedById_.Size() || listedById_.At(id) != block)
            return fail("a listed block the index by id does not hold");
        ++listed;
        if (!block->Verify(fault)) return false;
        if (block->details_->entry_->Opcode() != IrEntry || block->details_->exit_->Opcode() != IrExit)
            return fail("block markers are not entry and exit");
        const Block* links[] = {block->details_->footer_, block->Data().postFooter_, block->Data().thenBlock_,
                                block->Data().elseBlock_, block->details_->header_};
        for (const Block* link : links)
            if (link && link->IsRemoved()) return fail("a construct link to a removed block");
        if (block->IsIfHeader() && !block->details_->footer_) return fail("an if header without footer");
        if (block->IsLoopHeader() && (!block->details_->footer_ || !block->Data().postFooter_))
            return fail("a loop header without footers");
        // A construct's blocks name one another both ways.
        if (block->IsIfHeader() && block->details_->footer_->details_->header_ != block)
            return fail("an if footer that names another header");
        // Whoever puts a block between a header and its then arm must therefore also change the
        // arm the header names.
        if (block->IsIfHeader() && block->Data().thenBlock_ &&
            block->CountSuccessorEdgesTo(block->Data().thenBlock_) == 0)
            return fail("an if header that does not lead to its then arm");
        if (block->IsLoopHeader() && (block->details_->footer_->details_->header_ != block ||
                                      block->Data().postFooter_->details_->header_ != block))
            return fail("a loop footer that names another header");
        if ((block->IsBreak() || block->IsContinue()) &&
            (!block->details_->header_ || !block->details_->header_->IsLoopHeader()))
            return fail("a break or continue that names no loop");
        if (!normalised) continue;
        // A header that nothing leads to is let through, since there is no edge on which a plain
        // block could stand.
        if ((block->IsIfHeader() || block->IsLoopHeader()) && block->PredecessorCount() > 0 &&
            !block->FirstSimplePredecessor())
            return fail("a construct header without a plain block in front");
        if ((block->IsIfFooter() || block->IsPostLoopFooter()) && block->SuccessorCount() > 0 &&
            !block->FirstSimpleSuccessor())
            return fail("a construct footer without a plain block behind");
    }
    // Every listed block holds its own id, so as many ids as listed blocks
    // leave no room for a block the list lost.
    uint32_t indexed = 0;
    for (uint32_t id = 0; id < listedById_.Size(); ++id) indexed += listedById_.At(id) != nullptr ? 1 : 0;
    if (indexed != listed) return fail("the index by id holds a block the list does not");
    return true;
}

// The list ends in a sentinel node that is no Block, so it is turned into null before the cast.
Block* CFG::NextBlock(const Block* block) const {
    return block->next == &tail_ ? nullptr : static_cast<Block*>(block->next);
}

// Appends the instructions of `second` to `first`. The edge between them must be the only way out
// of `first` and the only way into `second`; otherwise the moved instructions would run on paths
// that did not have them. After an answer of true `second` is removed, and a caller that held it
// as its next block must pick another.
bool CFG::MergeSimpleBlocks(Block* first, Block* second) {
    if (!IsPlain(first) || !IsPlain(second) || second == inlineEndBlock_) return false;
    if (first->SuccessorCount() != 1 || first->Successor(0) != second) return false;
    if (second->PredecessorCount() != 1 || second->SuccessorCount() < 1 || !second->Successor(0)) return false;
    NoteNeverLeftJoin(first, second);
    IRInst* next = nullptr;
    for (IRInst* inst = second->FirstInstruction(); inst && inst != second->ExitMarker(); inst = next) {
        next = static_cast<IRInst*>(inst->next);
        // Instructions that are not live stay behind and go with the removed block.
        if (!(inst->Flags() & IRInst::kFlagLive)) continue;
        inst->Unlink();
        first->Append(inst);
    }
    Block* after = second->Successor(0);
    // If `second` was the immediate dominator of what follows, its own dominator takes that place,
    // so no tree link leads to a removed block.
    if (after->ImmediateDominator() == second) after->SetImmediateDominator(second->ImmediateDominator());
    second->MergeInto(first, after);
    second->RemoveFromCFG();
    return true;
}

// Puts a new plain block on the edge between `from` and `to`. The anchor only settles where the
// block stands in the list and which loop depth it has. The dominator links then run from `from`
// over the new block to `to`.
Block* CFG::PlainBlockOnEdge(Block* from, Block* to, Block* anchor, bool afterAnchor) {
    Block* middle = afterAnchor ? NewBlockAfter(anchor) : NewBlockBefore(anchor);
    middle->details_->loopDepth_ = anchor->details_->loopDepth_;
    from->InsertBetween(to, middle);
    to->SetImmediateDominator(middle);
    middle->details_->flags_ |= to->details_->flags_ & kBlockFlagInherited;
    middle->SetImmediateDominator(from);
    return middle;
}

void CFG::NormalizeStructuredBlocks() {
    for (Block* block = entryBlock_; block;) {
        if (InSsa() && block != entryBlock_ && !block->ImmediateDominator()) {
            // Nothing reaches it: its tree children lose their link and its
            // edges go; footers stay as their constructs' anchors.
            for (Block* child : block->DominatorChildren())
                if (child) child->SetImmediateDominator(nullptr);
            while (block->SuccessorCount() > 0) block->RemoveSuccessorAt(block->SuccessorCount() - 1);
            // Read before the removal, which takes the block out of the list.
            Block* next = NextBlock(block);
            if (!block->IsLoopFooter() && !block->IsIfFooter()) block->RemoveFromCFG();
            block = next;
            // Goes on here, ahead of the test below that ends the walk at a block without
            // successors, since this block has just lost its own.
            continue;
        }
        if ((block->IsIfFooter() || block->IsPostLoopFooter()) && block->SuccessorCount() > 0 && block->Successor(0) &&
            !block->FirstSimpleSuccessor()) {
            // The new block stands right behind the footer in the list, so the walk comes to it
            // next and can merge it with plain blocks that follow.
            PlainBlockOnEdge(block, block->Successor(0), block, true);
        }
        if ((block->IsIfHeader() || block->IsLoopHeader()) && block->PredecessorCount() > 0 && block->Predecessor(0) &&
            !block->FirstSimplePredecessor()) {
            Block* predecessor = block->Predecessor(0);
            Block* middle = PlainBlockOnEdge(predecessor, block, block, false);
            // An if header in front named this block as an arm. The arm now begins at the new
            // block, and Verify wants an edge from the header to the then arm it names.
            if (predecessor->IsIfHeader()) {
                if (predecessor->Data().thenBlock_ == block) predecessor->Store(&Block::KindData::thenBlock_, middle);
                if (predecessor->Data().elseBlock_ == block) predecessor->Store(&Block::KindData::elseBlock_, middle);
            }
        }
        // A merge hands the block the successors of the one it took in, so the test is repeated:
        // in a chain of plain blocks A, B, C, A takes in B and then C.
        while (block->SuccessorCount() > 0 && MergeSimpleBlocks(block, block->Successor(0))) {
        }
        if (block->SuccessorCount() == 0) break;
        block = NextBlock(block);
    }
    InvalidateAnalyses();
    CheckGraph();
}

// Tells whether a construct can go because nothing in it computes. The walk follows the edges from
// the header and does not pass `end`, which must be empty itself. It changes no block beyond its
// visit mark, so an answer of false leaves the graph as it was.
bool CFG::IsTrivialRegion(Block* header, Block* end) {
    if (!IsEmpty(end)) return false;
    // A new mark makes all blocks count as unvisited without a walk to clear them.
    const int32_t mark = NextVisitMark();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* worklist = scratch->New<ArenaVector<Block*>>(scratch);
    header->SetVisit(mark);
    worklist->PushBack(header);
    while (!worklist->Empty()) {
        Block* block = worklist->Back();
        worklist->PopBack();
        if (block->IsIfHeader() || block->IsLoopHeader()) {
            // A header may count one instruction; the other blocks must have no body at all.
            if (block->InstructionCount() > 1) return false;
        } else if (!IsEmpty(block)) {
            return false;
        }
        // A walk that leaves the construct is no region.
        if (block->IsExit() || block->IsCall() || block->IsInlineFuncEnd()) return false;
        // Inside an if, a break or continue jumps out of the construct, and dropping the if would
        // lose that jump. When a loop is weighed, the walk simply follows it.
        if (!header->IsLoopHeader() && IsBreakOrContinue(block)) return false;
        auto visit = [&](Block* successor) {
            if (!successor || successor == end || successor->Visit() == mark) return;
            successor->SetVisit(mark);
            worklist->PushBack(successor);
        };
        for (uint32_t i = 0; i < block->SuccessorCount(); ++i) visit(block->Successor(i));
        // A loop no way leaves has nothing leading to what follows it, which
        // the region's removal takes out all the same.
        if (block->IsLoopHeader() && block != header) visit(block->Data().postFooter_);
    }
    // A construct no way leaves (a loop without a break, or whose breaks
    // stand behind such a loop; an if whose arms are such loops) ends its
    // way in; dropping it leads that way on to what follows, which may then
    // read values numbered without it: such a construct stays unless every
    // value still lies above its readers.
    if (valuesLinked_ && (LivePredecessors(end) == 0 || !end->ImmediateDominator())) {
        Block* before = header->PredecessorCount() > 0 ? header->Predecessor(0) : nullptr;
        Block* after = end->SuccessorCount() > 0 ? end->Successor(0) : nullptr;
        if (before && after && !DropKeepsValueForm(before, header, end, after)) return false;
    }
    return true;
}

// Leads the first way into the construct straight on to the first way out of it. If just one of
// the two exists, only that edge is cut. The walk deletes conditions but no other instructions of
// the blocks it reaches, so DropRegionInsts has to run before this.
void CFG::RemoveRegion(Block* start, Block* end) {
    Block* before = start->PredecessorCount() > 0 ? start->Predecessor(0) : nullptr;
    Block* after = end->SuccessorCount() > 0 ? end->Successor(0) : nullptr;
    if (before && after) {
        before->ReplaceSuccessorEntry(start, after);
        after->ReplacePredecessorEntry(end, before);
        // The dominator of `after` may have been a block of the construct, so it is set to the
        // block that now leads there.
        after->SetImmediateDominator(before);
    } else if (before) {
        before->RemoveSuccessor(start);
    } else if (after) {
        end->RemoveSuccessor(after);
    }
    // A construct lies in one stretch of the block list; what the walk
    // cannot reach of it (a block after a break) goes with it, so nothing
    // is left with an edge into a removed block.
    DListNode* stretchBefore = start->prev;
    // Both neighbours are noted now, because `start` and `end` leave the list further down.
    DListNode* stretchAfter = end->next;
    const int32_t mark = NextVisitMark();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* worklist = scratch->New<ArenaVector<Block*>>(scratch);
    auto push = [&](Block* block) {
        if (!block || block == end || block->Visit() == mark) return;
        block->SetVisit(mark);
        worklist->PushBack(block);
    };
    push(start);
    while (!worklist->Empty()) {
        Block* block = worklist->Back();
        worklist->PopBack();
        // The condition is null already if DropRegionInsts came past; clearing it here keeps it
        // from being deleted a second time.
        if (block->IsIfHeader() && block->Data().condition_) {
            DeleteInst(block->Data().condition_, this);
            block->Store(&Block::KindData::condition_, nullptr);
        }
        // The footer is pushed by name, since arms that end in a break or in a loop without a way
        // out have no edge to it.
        if (block->IsLoopHeader() || block->IsIfHeader()) push(block->details_->footer_);
        // The successors are read before the block itself is removed.
        for (uint32_t i = 0; i < block->SuccessorCount(); ++i) push(block->Successor(i));
        block->RemoveFromCFG();
    }
    // The walk does not push `end`, so it is removed on its own.
    end->RemoveFromCFG();
    DropStretch(stretchBefore, stretchAfter);
}

// Empties and removes the blocks strictly between the two list nodes; the nodes themselves stay.
// When RemoveRegion calls this, its walk has already removed what edges lead to, so what remains
// are cut-off blocks. Their instructions may still hold registers and definitions, so they are
// deleted before the block goes.
void CFG::DropStretch(DListNode* before, DListNode* after) {
    if (!before || !after) return;
    for (DListNode* node = before->next; node && node != after;) {
        DListNode* next = node->next;
        auto* block = static_cast<Block*>(node);
        IRInst* following = nullptr;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker(); inst = following) {
            following = static_cast<IRInst*>(inst->next);
            if (inst->Flags() & IRInst::kFlagLive) DeleteInst(inst, this);
        }
        block->RemoveFromCFG();
        node = next;
    }
}

// Finds the blocks by their edges and so must run before RemoveRegion cuts them. Unlike that walk
// it also goes through `end`, stopping at the block behind it, and it does not enter loop footers,
// breaks or continues.
void CFG::DropRegionInsts(Block* start, Block* end) {
    Block* beyond = end->SuccessorCount() > 0 ? end->Successor(0) : nullptr;
    const int32_t mark = NextVisitMark();
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    auto* worklist = scratch->New<ArenaVector<Block*>>(scratch);
    auto push = [&](Block* block) {
        if (!block || block == beyond || block->IsLoopFooter() || IsBreakOrContinue(block) || block->Visit() == mark)
            return;
        block->SetVisit(mark);
        worklist->PushBack(block);
    };
    push(start);
    while (!worklist->Empty()) {
        Block* block = worklist->Back();
        worklist->PopBack();
        // An if header keeps its condition as a link of its own rather than among its
        // instructions, so it is deleted and cleared separately.
        if (block->IsIfHeader()) {
            if (block->Data().condition_) DeleteInst(block->Data().condition_, this);
            block->Store(&Block::KindData::condition_, nullptr);
        } else {
            IRInst* next = nullptr;
            for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker(); inst = next) {
                next = static_cast<IRInst*>(inst->next);
                if (inst->Flags() & IRInst::kFlagLive) DeleteInst(inst, this);
            }
        }
        for (uint32_t i = 0; i < block->SuccessorCount(); ++i) push(block->Successor(i));
    }
}

void CFG::RelinkDroppedLoopValues() {
    // A region is dropped only when nothing in it computes: its loop
    // headers' values are the ones they came in with (the first source),
    // through any nesting of such loops.
    auto entryValue = [](IRInst* def) {
        while (def && def->Opcode() == IrPhi && !def->IsLinked() && !def->GetBlock()) def = def->GetOperandDef(1);
        // Say an inner loop's phi has an outer loop's phi as its first source, and that one has x.
        // With both loops dropped, a reader of the inner phi ends up at x. The search stops at a
        // definition that is still linked or is no phi.
        return def;
    };
    for (Block* block = FirstBlock(); block; block = NextBlock(block))
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            for (int32_t i = 1; i <= inst->OperandCount(); ++i) {
                IRInst* def = inst->GetOperandDef(i);
                // Operands whose definition is still in the graph are left alone.
                if (!def || def->IsLinked()) continue;
                IRInst* value = entryValue(def);
                // The value differs from the definition only if that was a dropped phi; other
                // definitions that are no longer linked stay as they are.
                if (value && value != def) inst->AttachOperandValue(i, value, compiler_);
            }
}

// Exchanges the arms the header names, their places in the block list and the sense of the
// condition together. The edges keep their order, so code that reads successors by index sees no
// change.
void Block::SwapArms() {
    // Kinds 0-17 pair up as they negate one another; the rest is "always".
    static const int32_t kInverted[19] = {1, 0, 5, 4, 3, 2, 7, 6, 9, 8, 13, 12, 11, 10, 17, 16, 15, 14, 0};
    Block* oldThen = Data().thenBlock_;
    Block* oldElse = Data().elseBlock_;
    Store(&KindData::thenBlock_, oldElse);
    Store(&KindData::elseBlock_, oldThen);
    // The old then arm's blocks (up to the old else arm) move in front of
    // the footer, so the list keeps the arms in their new order.
    if (oldThen && oldElse && details_->footer_) {
        // Each block goes directly in front of the footer, so the arm keeps its inner order: T1,
        // T2, E1, footer becomes E1, T1, T2, footer. The next node is read first because the move
        // changes the link.
        for (DListNode* node = oldThen; node && node != oldElse;) {
            DListNode* next = node->next;
            details_->cfg_->MoveBlockBefore(details_->footer_, static_cast<Block*>(node));
            node = next;
        }
    }
    if (Data().condition_) {
        // Kind 6, for example, becomes 7, and a second swap brings 6 back. A kind outside the
        // table is kept as it is.
        const int32_t kind = Data().condition_->ConditionKind();
        const int32_t inverted = kind >= 0 && kind <= 18 ? kInverted[kind] : kind;
        if (Data().condition_->Opcode() == IrCmp1D || Data().condition_->Opcode() == IrCmp1S)
            Data().condition_->KindData(0) = static_cast<uint32_t>(inverted);
    }
}

// Works in rounds, because dropping an inner construct can leave the one around it empty, which
// the next round then finds. The rounds come to an end: a change either removes blocks or puts a
// filled arm in the then place, where the swap no longer applies.
void CFG::SimplifyStructure() {
    // The constructs no way leaves are weighed against one dominator tree,
    // which each change that only takes blocks out follows: a kept
    // construct changes nothing.
    Arena treeArena(compiler_);
    // However the clean-up ends, an unwind included, no kept tree outlives
    // its arena.
    struct Forget {
        CFG* cfg;
        // Runs before the arena is destroyed, because locals go in reverse order of their
        // declaration and the arena is declared first.
        ~Forget() {
            cfg->keepNeverLeftTree_ = false;
            cfg->neverLeftTree_ = nullptr;
            cfg->neverLeftArena_ = nullptr;
        }
    } forget{this};
    keepNeverLeftTree_ = true;
    neverLeftArena_ = &treeArena;
    neverLeftTree_ = nullptr;
    auto stepped = [this] {
        // The hook is called after each change, and an answer of false makes the kept tree go, so
        // a later question has to build a new one.
        if (cleanUpStepHook_ != nullptr && !cleanUpStepHook_(this, cleanUpStepData_)) DropNeverLeftTree();
    };
    for (bool changed = true; changed;) {
        changed = false;
        for (Block* block = entryBlock_; block;) {
            // Read ahead because the block may be removed. When a whole construct goes, this next
            // block can go with it, so those cases choose another one.
            Block* next = NextBlock(block);
            if (block->IsIfHeader() && block->details_->footer_ && IsTrivialRegion(block, block->details_->footer_)) {
                // Both neighbours are fetched before the drop, since the edges and the footer that
                // lead to them are gone afterwards.
                Block* before = block->PredecessorCount() > 0 ? block->Predecessor(0) : nullptr;
                Block* after =
                    block->details_->footer_->SuccessorCount() > 0 ? block->details_->footer_->Successor(0) : nullptr;
                NoteNeverLeftDrop(before, block, block->details_->footer_, after);
                DropRegionInsts(block, block->details_->footer_);
                RemoveRegion(block, block->details_->footer_);
                // A merge removes `after`, so the walk resumes behind `before`; without a merge it
                // resumes at `after` itself.
                if (before && after && MergeSimpleBlocks(before, after))
                    next = NextBlock(before);
                else
                    next = after && !after->IsRemoved() ? after : (before ? NextBlock(before) : nullptr);
                changed = true;
                stepped();
            } else if (block->IsIfHeader() && compiler_->TestOption(71)) {
                // Applies where the then arm is empty and leads straight to the footer while the
                // else arm holds something. Afterwards the then arm is the filled one, so the swap
                // does not undo itself in the next round.
                Block* thenArm = block->Data().thenBlock_;
                Block* elseArm = block->Data().elseBlock_;
                if (thenArm && elseArm && IsEmpty(thenArm) && thenArm->SuccessorCount() < 2 &&
                    thenArm->SuccessorCount() == 1 && thenArm->Successor(0) == block->details_->footer_ &&
                    !IsEmpty(elseArm)) {
                    // The arms trade places in the list and in the header's
                    // names alone: the edges, and with them the kept tree,
                    // stay.
                    block->SwapArms();
                    changed = true;
                    stepped();
                }
            } else if (IsPlain(block) && IsEmpty(block) && block->PredecessorCount() == 1 &&
                       block->SuccessorCount() == 1 && block->Predecessor(0) && block->Successor(0)) {
                Block* before = block->Predecessor(0);
                Block* after = block->Successor(0);
                // Next to a construct's header or footer the empty block stays, because Verify
                // asks for a plain block there in a normalised graph. Between plain blocks, or
                // next to the entry or exit, it can be bypassed.
                if ((IsPlain(before) || before->IsEntry()) && (IsPlain(after) || after->IsExit())) {
                    // What this block dominated directly passes to its own dominator before it
                    // goes.
                    if (after->ImmediateDominator() == block) after->SetImmediateDominator(block->ImmediateDominator());
                    NoteNeverLeftBypass(block);
                    block->MergeInto(before, after);
                    block->RemoveFromCFG();
                    changed = true;
                    stepped();
                }
            } else if (block->IsLoopHeader() && stageKind_ != 3 && block->Data().postFooter_ &&
                       IsTrivialRegion(block, block->Data().postFooter_)) {
                Block* before = block->PredecessorCount() > 0 ? block->Predecessor(0) : nullptr;
                Block* post = block->Data().postFooter_;
                // The plain successor is wanted here because it may be merged with the block in
                // front; the note below takes the first successor of whatever kind.
                Block* after = post->FirstSimpleSuccessor();
                NoteNeverLeftDrop(before, block, post, post->SuccessorCount() > 0 ? post->Successor(0) : nullptr);
                DropRegionInsts(block, post);
                RemoveRegion(block, post);
                // The block read ahead may have been part of the loop, so the walk resumes from
                // the block in front of it.
                if (before && after && MergeSimpleBlocks(before, after))
                    next = NextBlock(before);
                else
                    next = before ? NextBlock(before) : nullptr;
                changed = true;
                stepped();
            }
            block = next;
        }
        if (changed) {
            // Comes before the dead-code sweep, so that the sweep sees readers linked to the
            // values that entered the dropped loops and not to phis that are gone.
            RelinkDroppedLoopValues();
            InvalidateAnalyses();
            if (compiler_->TestOption(43)) RemoveDeadInstructions();
            // The relinking and the dead-code sweep change reads that a tree
            // built after the round's last drop lists: the next round builds
            // its own.
            DropNeverLeftTree();
        }
    }
    // Done here as well as in the destructor, so that CheckGraph below already runs without a kept
    // tree.
    keepNeverLeftTree_ = false;
    DropNeverLeftTree();
    neverLeftArena_ = nullptr;
    CheckGraph();
}

// Takes out blocks that no edge leads to. Footers stay even then, since their constructs still
// name them. Unreached blocks that form a ring also stay, because each has a predecessor within
// the ring.
bool CFG::RemoveUnreachableBlocks() {
    bool any = false;
    for (bool again = true; again;) {
        again = false;
        for (Block* block = entryBlock_; block;) {
            Block* next = NextBlock(block);
            if (block != entryBlock_ && !block->IsSubrEntry() && !block->IsIfFooter() && !block->IsLoopFooter() &&
                !block->IsPostLoopFooter() && LivePredecessors(block) == 0) {
                // The edges go from the last one down. Each removal may leave a successor without
                // a way in, and that block can stand earlier in the list, where this pass has
                // already been: if A leads only to B and nothing leads to A, A goes first and B at
                // the latest in the next pass.
                while (block->SuccessorCount() > 0) {
                    Block* successor = block->Successor(block->SuccessorCount() - 1);
                    block->RemoveSuccessorAt(block->SuccessorCount() - 1);
                    // A successor left without predecessors goes in the
                    // next pass.
                    if (successor && LivePredecessors(successor) == 0) again = true;
                }
                ++unreachableRemoved_;
                block->RemoveFromCFG();
                any = true;
            }
            block = next;
        }
    }
    // The analyses are kept when no block was removed, since the graph is then unchanged.
    if (any) InvalidateAnalyses();
    CheckGraph();
    return any;
}

} // namespace sc

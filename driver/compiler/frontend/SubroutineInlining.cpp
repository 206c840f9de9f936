/*
 * Removes subroutines that are not called, orders the rest behind the main program with callers
 * before callees, and inlines them when the options allow. InlineSubroutines drives it: a worklist
 * counts down the calls of each subroutine still to be seen, and the order it yields serves both
 * the block list and the inlining. A subroutine with one call has its own blocks moved to the
 * call; one with several is cloned at each call and then deleted. The callers' lists must stay
 * exact throughout, since they decide between the two and end the cloning loop.
 */
#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "support/Arena.h"
#include "support/PointerHashMap.h"

namespace sc {

namespace {

// Calls nest at most this deep; a call made deeper is cut.
constexpr int32_t kMaxCallDepth = 32;
// A small call target's one body block holds at most this many list
// entries, its markers included.
constexpr uint32_t kSmallTargetEntries = 8;
constexpr uint32_t kOptionInline = 62;
constexpr uint32_t kOptionKeepCalls = 63;

// What the worklist knows of one subroutine. A call directly in the main program has depth 1, and
// each level of nesting adds one.
struct SubrInfo {
    Block* entry;
    // Starts at the caller count and drops by one per call seen; at zero all callers have been
    // handled, so the depths are final.
    int32_t unseenCallers;
    // Set by a call from the main program or from a reached subroutine that was not cut; without
    // it the subroutine is deleted.
    bool reached;
    // The shortest call chain decides whether calls made from here are cut, the longest whether
    // this one may be inlined. If the main program calls both A and B, and A calls B, then B has 1
    // and 2.
    int32_t smallestDepth;
    int32_t largestDepth;
    bool queued;
};

void DropCaller(Block* callee, Block* call) {
    if (callee) callee->RemoveCaller(call);
}

// Every way into `call` leads into `to` instead.
void LeadInto(Block* call, Block* to) {
    // Predecessor 0 is taken each time, so the loop ends only because every pass shortens the
    // list: redirecting an edge takes it off the call, and an empty slot is removed directly.
    while (call->PredecessorCount() > 0) {
        Block* from = call->Predecessor(0);
        if (from)
            from->ReplaceSuccessor(call, to);
        else
            call->RemovePredecessorAt(0);
    }
}

// The call's way in leads straight to its way out.
void Bypass(Block* call) {
    Block* after = call->SuccessorCount() > 0 ? call->Successor(0) : nullptr;
    while (call->PredecessorCount() > 0) {
        Block* from = call->Predecessor(0);
        if (!from) {
            call->RemovePredecessorAt(0);
            continue;
        }
        // With no block after the call there is nothing to lead to, so the predecessor just loses
        // this edge.
        if (after)
            from->ReplaceSuccessor(call, after);
        else
            from->RemoveSuccessor(call);
    }
    while (call->SuccessorCount() > 0) call->RemoveSuccessorAt(0);
}

} // namespace

// Follows the block list, not the edges. False when the subroutine has no end block or the end
// does not come before the graph's exit block; such a subroutine gets no SubrInfo and is left
// alone.
bool CFG::HoldsWholeSubroutine(const Block* entry) const {
    const Block* exit = entry->SubrEnd();
    for (const Block* block = entry; exit && block && block != exitBlock_; block = NextBlock(block))
        if (block == exit) return true;
    return false;
}

bool CFG::IsSmallCallTarget(const Block* entry) const {
    Block* exit = entry->SubrEnd();
    if (!exit || entry->SuccessorCount() != 1) return false;
    const Block* body = entry->Successor(0);
    if (!body || body->IsCall() || body == exit || body->SuccessorCount() != 1 || body->Successor(0) != exit)
        return false;
    // The 2 stands for the block's markers: a count of 6 gives 8 and passes, 7 gives 9 and fails.
    if (body->InstructionCount() + 2 > kSmallTargetEntries) return false;
    for (IRInst* inst = body->FirstInstruction(); inst && inst != body->ExitMarker();
         inst = static_cast<IRInst*>(inst->next))
        if (inst->Opcode() == IrLoopIndex && (inst->Flags() & IRInst::kFlagLive)) return false;
    return true;
}

// Deletes the list range from entry to its end block, so whatever was moved out of that range
// beforehand survives. Without an end block only the entry goes.
void CFG::DeleteSubroutine(Block* entry) {
    Block* exit = entry->SubrEnd();
    for (Block* block = entry; block;) {
        Block* next = NextBlock(block);
        const bool last = block == exit || !exit;
        // Takes a deleted call off its callee's list, so that later caller counts cover only calls
        // that still exist.
        if (block->IsCall()) DropCaller(block->Callee(), block);
        IRInst* following = nullptr;
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker(); inst = following) {
            // Fetched before Remove() unlinks the instruction, as the next block is fetched above
            // before its block leaves the graph.
            following = static_cast<IRInst*>(inst->next);
            if (!(inst->Flags() & IRInst::kFlagLive)) continue;
            UnmarkInst(inst);
            inst->Remove();
        }
        while (block->SuccessorCount() > 0) block->RemoveSuccessorAt(block->SuccessorCount() - 1);
        while (block->PredecessorCount() > 0) block->RemovePredecessorAt(block->PredecessorCount() - 1);
        block->RemoveFromCFG();
        if (last) break;
        block = next;
    }
}

// Moves the body itself to the call instead of copying it, so it is valid only for a subroutine's
// sole call.
bool CFG::SpliceSubroutine(Block* entry, Block* call) {
    Block* exit = entry->SubrEnd();
    Block* first = entry->SuccessorCount() == 1 ? entry->Successor(0) : nullptr;
    Block* last = exit && exit->PredecessorCount() == 1 ? exit->Predecessor(0) : nullptr;
    Block* after = call->SuccessorCount() == 1 ? call->Successor(0) : nullptr;
    // All shape checks come before the first change: on false the graph is untouched and the call
    // stays a call.
    if (!first || !last || !after || call->PredecessorCount() == 0) return false;
    if (first == exit) {
        // An empty body: the call just goes.
        Bypass(call);
    } else {
        for (DListNode* node = entry->next; node != exit;) {
            DListNode* next = node->next;
            auto* block = static_cast<Block*>(node);
            MoveBlockBefore(call, block);
            // Depths add up: a body block at depth 1 spliced into a call at depth 2 ends at 3.
            block->details_->loopDepth_ += call->details_->loopDepth_;
            node = next;
        }
        LeadInto(call, first);
        // Predecessor 0 is taken to be the entry block, whose edge must go before the entry is
        // deleted.
        first->RemovePredecessorAt(0);
        last->ReplaceSuccessor(exit, after);
        after->ReplacePredecessor(call, last);
        while (call->SuccessorCount() > 0) call->RemoveSuccessorAt(0);
    }
    DropCaller(entry, call);
    call->RemoveFromCFG();
    // The body has left the range by now, so in the non-empty case this removes just the entry and
    // end blocks.
    DeleteSubroutine(entry);
    return true;
}

// Copies the live instructions in order. The source block's condition and loop control are matched
// by pointer so that the clone names its own copies, and dynamic returns are registered as pending
// transfers again, since the copy is a separate instruction.
void CFG::CloneBlockInsts(Block* source, Block* clone) {
    for (IRInst* inst = source->FirstInstruction(); inst && inst != source->ExitMarker();
         inst = static_cast<IRInst*>(inst->next)) {
        if (!(inst->Flags() & IRInst::kFlagLive)) continue;
        IRInst* copy = inst->Clone(compiler_);
        if (inst == source->Data().condition_) clone->Store(&Block::KindData::condition_, copy);
        if (inst == source->Data().loopControl_) clone->Store(&Block::KindData::loopControl_, copy);
        if (inst->Opcode() == IrDynamicReturn || inst->Opcode() == IrDynamicReturnSwitch) AddPendingTransfer(copy);
        AppendInst(copy, clone);
        if (inst->Flags() & IRInst::kFlagMarked) MarkInst(copy);
    }
}

void CFG::CloneSubroutineAt(Block* entry, Block* call) {
    Block* exit = entry->SubrEnd();
    Block* after = call->SuccessorCount() > 0 ? call->Successor(0) : nullptr;
    // Nothing follows the call, so it is bypassed instead of cloned. The caller is still dropped,
    // which the loop over callers needs to end.
    if (!after) {
        Bypass(call);
        DropCaller(entry, call);
        call->RemoveFromCFG();
        return;
    }
    // Two passes are needed: edges and construct links can point to a block later in the list, so
    // every copy must exist before any is connected.
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    PointerHashMap copies(scratch);
    ArenaVector<Block*> originals(scratch);
    for (DListNode* node = entry->next; node != exit; node = node->next) originals.PushBack(static_cast<Block*>(node));
    // The blocks, in list order in front of the call.
    for (Block* block : originals) {
        Block* copy = block->Clone();
        copy->details_->loopDepth_ += call->details_->loopDepth_;
        // A copied call is a new caller of its callee. If A has two calls and calls B once,
        // cloning A gives B three callers, and deleting A leaves two, which are there when B's
        // turn comes.
        if (copy->IsCall() && copy->Data().callee_ && copy->Data().callee_->Data().callers_)
            copy->Data().callee_->Data().callers_->PushBack(copy);
        InsertBlockBefore(call, copy);
        CloneBlockInsts(block, copy);
        copies.Insert(block, copy);
    }
    // Translates a block of the original body for the copy: the entry becomes null, the end
    // becomes the block after the call, a body block becomes its copy, and a block outside the
    // body stays itself.
    auto mapped = [&](Block* block) -> Block* {
        if (!block) return nullptr;
        if (block == entry) return nullptr;
        if (block == exit) return after;
        Block* copy = copies.Lookup<Block>(block);
        return copy ? copy : block;
    };
    // The edges inside the body, and its way in and out through the call's.
    for (Block* block : originals) {
        Block* copy = copies.Lookup<Block>(block);
        for (Block* to : block->successors_)
            if (Block* target = mapped(to)) copy->AddSuccessor(target);
        // The construct links name the copies.
        copy->Store(&Block::KindData::thenBlock_, mapped(block->Data().thenBlock_));
        copy->Store(&Block::KindData::elseBlock_, mapped(block->Data().elseBlock_));
        copy->details_->footer_ = mapped(block->details_->footer_);
        copy->Store(&Block::KindData::postFooter_, mapped(block->Data().postFooter_));
        copy->details_->header_ = mapped(block->details_->header_);
        copy->Store(&Block::KindData::flagTest_, mapped(block->Data().flagTest_));
        copy->Store(&Block::KindData::flagBreak_, mapped(block->Data().flagBreak_));
        copy->Store(&Block::KindData::loopFlag_, block->Data().loopFlag_);
    }
    Block* first = copies.Lookup<Block>(entry->Successor(0));
    // Done after the copies are connected, so the call's predecessors enter a finished body.
    LeadInto(call, first);
    // The copy of the body's last block leads on where the call did.
    after->ReplacePredecessor(call, copies.Lookup<Block>(exit->Predecessor(0)));
    while (call->SuccessorCount() > 0) call->RemoveSuccessorAt(0);
    DropCaller(entry, call);
    call->RemoveFromCFG();
}

bool CFG::InlineSubroutines() {
    if (!hasSubroutineBlocks_) return false;
    Arena* scratch = compiler_->EnsureArena(CompileSession::kArenaScratch);
    ArenaVector<SubrInfo*> infos(scratch);
    // The smallest depth starts one past the limit, so the first call seen lowers it; the largest
    // starts at 0 and is only raised.
    for (Block* block = entryBlock_; block; block = NextBlock(block))
        if (block->IsSubrEntry() && HoldsWholeSubroutine(block))
            infos.PushBack(scratch->New<SubrInfo>(
                SubrInfo{block, static_cast<int32_t>(block->CallerCount()), false, kMaxCallDepth + 1, 0, false}));
    if (infos.Empty()) return false;
    auto infoOf = [&](const Block* entry) -> SubrInfo* {
        for (SubrInfo* info : infos)
            if (info->entry == entry) return info;
        return nullptr;
    };
    ArenaVector<SubrInfo*> work(scratch);
    // The flag admits each subroutine once, though its count can be tested at or below zero
    // several times.
    auto queue = [&](SubrInfo* info) {
        if (info->queued) return;
        info->queued = true;
        work.PushBack(info);
    };
    // With no callers at all they can never be reached, so the worklist will delete them.
    for (SubrInfo* info : infos)
        if (info->unseenCallers == 0) queue(info);
    // The main program ends where the first subroutine begins.
    Block* programEnd = exitBlock_->prev == &head_ ? nullptr : static_cast<Block*>(exitBlock_->prev);
    for (Block* block = entryBlock_; block && block != exitBlock_; block = NextBlock(block)) {
        if (block->IsSubrEntry()) {
            programEnd = static_cast<Block*>(block->prev);
            break;
        }
        SubrInfo* callee = block->IsCall() ? infoOf(block->Callee()) : nullptr;
        if (!callee) continue;
        callee->reached = true;
        callee->smallestDepth = 1;
        if (callee->largestDepth < 1) callee->largestDepth = 1;
        if (--callee->unseenCallers <= 0) queue(callee);
    }
    ArenaVector<SubrInfo*> order(scratch);
    // The list grows while it is walked. A subroutine enters only after all its calls were seen,
    // so callers precede callees; one in a call cycle never gets to zero and is neither moved,
    // deleted nor inlined.
    for (uint32_t next = 0; next < work.Size(); ++next) {
        SubrInfo* info = work.At(next);
        Block* entry = info->entry;
        Block* exit = entry->SubrEnd();
        if (!info->reached) {
            // Its calls are seen too, so what only it calls goes as well.
            for (DListNode* node = entry; node && node != exit->next; node = node->next) {
                auto* block = static_cast<Block*>(node);
                SubrInfo* callee = block->IsCall() ? infoOf(block->Callee()) : nullptr;
                if (callee && --callee->unseenCallers <= 0) queue(callee);
            }
            DeleteSubroutine(entry);
            continue;
        }
        order.PushBack(info);
        // Moves the whole range behind what has been placed so far, one block at a time, with
        // programEnd following the last block placed. If it already stands there, only programEnd
        // advances.
        if (programEnd && programEnd->next != entry) {
            for (DListNode* node = entry; node;) {
                DListNode* following = node->next;
                MoveBlockAfter(programEnd, static_cast<Block*>(node));
                programEnd = static_cast<Block*>(node);
                if (node == exit) break;
                node = following;
            }
        } else {
            programEnd = exit;
        }
        for (DListNode* node = entry; node && node != exit;) {
            auto* block = static_cast<Block*>(node);
            // Advanced before the body runs, because a cut call is removed from the list.
            node = node->next;
            SubrInfo* callee = block->IsCall() ? infoOf(block->Callee()) : nullptr;
            if (!callee) continue;
            --callee->unseenCallers;
            // A subroutine at depth 32 would call at 33, so its calls are cut. A callee with no
            // other calls stays unreached and is deleted in its turn.
            if (info->smallestDepth + 1 > kMaxCallDepth) {
                // Nested too deep: the call is cut.
                Bypass(block);
                DropCaller(block->Callee(), block);
                block->RemoveFromCFG();
            } else {
                callee->reached = true;
                if (info->smallestDepth + 1 < callee->smallestDepth) callee->smallestDepth = info->smallestDepth + 1;
                if (info->largestDepth + 1 > callee->largestDepth) callee->largestDepth = info->largestDepth + 1;
            }
            if (callee->unseenCallers <= 0) queue(callee);
        }
    }
    bool inlined = false;
    if (compiler_->TestOption(kOptionInline)) {
        // Callers come first, so the calls that inlining moves or copies are already in place when
        // their callee is handled.
        for (SubrInfo* info : order) {
            Block* entry = info->entry;
            if (entry->IsRemoved()) continue;
            // A sole call is spliced even when option 63 keeps calls, as that option is tested
            // only afterwards. Whether or not the splice succeeds, cloning is not tried.
            if (entry->CallerCount() == 1 && info->largestDepth <= kMaxCallDepth) {
                if (SpliceSubroutine(entry, entry->Caller(0))) inlined = true;
                continue;
            }
            if (compiler_->TestOption(kOptionKeepCalls)) continue;
            if ((!IsSmallCallTarget(entry) || info->largestDepth > kMaxCallDepth) && kMaxCallDepth < info->largestDepth)
                continue;
            // CloneSubroutineAt reads the entry's successor 0 and the end's predecessor 0 without
            // a check, so both must be there and be the only ones.
            if (entry->CallerCount() == 0 || entry->SuccessorCount() != 1 || !entry->SubrEnd() ||
                entry->SubrEnd()->PredecessorCount() != 1)
                continue;
            while (entry->CallerCount() > 0) CloneSubroutineAt(entry, entry->Caller(0));
            DeleteSubroutine(entry);
            inlined = true;
        }
    }
    if (inlined) {
        flags_ |= kFlagInlined;
        NormalizeStructuredBlocks();
    } else {
        // Even with nothing inlined, subroutines may have been deleted or moved and deep calls
        // cut, so earlier analyses cannot be kept.
        InvalidateAnalyses();
        CheckGraph();
    }
    return inlined;
}

} // namespace sc

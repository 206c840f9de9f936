/*
 * Takes blocks without the reached_ flag out of the graph, together with the headers and joins of
 * ifs whose branch is already known. RemoveDeadConstructs walks the block list once and relies on
 * reached_ and knownBranch_ being set beforehand. A dead block first loses its edges, its operands
 * in the phis of reached successors and the marks on its instructions, and only then leaves the
 * list. CutDecidedIf is its helper for decided headers, while the CountFunctionInsts pair
 * separately sums instruction counts per function.
 */
#include "CFG.h"

#include "FrontEndSession.h"
#include "IRInst.h"
#include "IROpcodes.h"
#include "OpcodeInfo.h"

namespace sc {

namespace {

bool IsMarker(const IRInst* inst) {
    const OpcodeInfo* info = inst->Info();
    return info && (info->Flag(1, 2) || info->Flag(1, 3));
}

// A block that is not in the list gives the list's size, one past the last valid index.
uint32_t IndexOf(const ArenaVector<Block*>& list, const Block* block) {
    for (uint32_t i = 0; i < list.Size(); ++i)
        if (list.At(i) == block) return i;
    return list.Size();
}

void DetachEdges(Block* block) {
    while (block->SuccessorCount() > 0) block->RemoveSuccessorAt(block->SuccessorCount() - 1);
    while (block->PredecessorCount() > 0) block->RemovePredecessorAt(block->PredecessorCount() - 1);
}

} // namespace

// An if header whose branch is decided leaves the graph: the block before
// it leads straight to the arm that stays.
void CFG::CutDecidedIf(Block* header) {
    if (header->Data().condition_) {
        // Unmarking needs the instruction, so it comes before Destroy.
        UnmarkInst(header->Data().condition_);
        header->Data().condition_->Destroy();
        header->OwnData().condition_ = nullptr;
    }
    Block* before = header->FirstSimplePredecessor();
    // The caller has already removed the edge to the dead arm, so successor 0 is the arm that
    // stays.
    Block* kept = header->SuccessorCount() > 0 ? header->Successor(0) : nullptr;
    if (before && kept) {
        before->ReplaceSuccessor(header, kept);
        header->RemoveSuccessor(kept);
    }
    // When the walk comes to the footer, the missing header tells it that the if was decided.
    if (header->details_->footer_) header->details_->footer_->details_->header_ = nullptr;
    header->RemoveFromCFG();
}

void CFG::CountFunctionInsts() {
    for (Block* block = entryBlock_; block; block = NextBlock(block)) CountFunctionInsts(block);
}

// Adds to the running total without resetting it, so a second call counts the block again. Blocks
// of 5 and 3 instructions add 7 and 5, 12 together. A block without a function counts towards the
// entry block.
void CFG::CountFunctionInsts(Block* block) {
    Block* function = block->details_->function_ ? block->details_->function_ : entryBlock_;
    function->details_->functionInsts_ += static_cast<int32_t>(block->InstructionCount()) + 2;
}

bool CFG::RemoveDeadConstructs() {
    bool removed = false;
    for (Block* block = entryBlock_; block;) {
        Block* next = NextBlock(block);
        if (block->reached_) {
            if (block->IsPostLoopFooter() && block->details_->header_) {
                int32_t breaks = 0;
                for (Block* from : block->details_->predecessors_) breaks += from && from->IsBreak();
                // Recounted from the ways in that are left; -1 stands for no break at all.
                block->details_->header_->OwnData().breakCount_ = breaks > 0 ? breaks : -1;
            }
            if (block->IsIfFooter()) {
                Block* header = block->details_->header_;
                if (!header || header->IsRemoved() || header->knownBranch_ != 0) {
                    // A decided if needs no join: its one way in leads on.
                    if (block->PredecessorCount() == 1 && block->SuccessorCount() == 1 && block->Predecessor(0) &&
                        block->Successor(0))
                        block->MergeInto(block->Predecessor(0), block->Successor(0));
                    // A join that still has several ways in and a way out passes both tests and
                    // stays.
                    if (block->PredecessorCount() == 0 || block->SuccessorCount() == 0) {
                        DetachEdges(block);
                        block->RemoveFromCFG();
                        removed = true;
                    }
                }
            }
            block = next;
            continue;
        }
        // The entry and exit blocks stay even when nothing reaches them.
        if (block == entryBlock_ || block == exitBlock_) {
            block = next;
            continue;
        }
        // Unreached: decided ifs in front of it go with it.
        for (uint32_t i = 0; i < block->PredecessorCount(); ++i) {
            Block* from = block->Predecessor(i);
            if (from && from->IsIfHeader() && from->knownBranch_ != 0 && !from->IsRemoved()) {
                from->RemoveSuccessor(block);
                CutDecidedIf(from);
                // The header just cut may have been the next block; the current one is still in
                // the list, so the successor can be read again from it.
                if (next && next->IsRemoved()) next = NextBlock(block);
                // The cut changed the predecessor list, so the scan starts over: the increment
                // wraps this to 0.
                i = static_cast<uint32_t>(-1);
            }
        }
        while (block->PredecessorCount() > 0) {
            // Removing the successor also shortens this block's predecessor list, which is what
            // ends the loop. A null entry has no other side and is dropped by index.
            Block* from = block->Predecessor(0);
            if (from)
                from->RemoveSuccessor(block);
            else
                block->RemovePredecessorAt(0);
        }
        while (block->SuccessorCount() > 0) {
            Block* to = block->Successor(block->SuccessorCount() - 1);
            if (to && to->reached_ && to->PredecessorCount() > 1) {
                // Phis of the join lose the operand of this way in. The join
                // of an if whose arm ends in a taken break is one of them; a
                // decided if's join has no phis left by now.
                const int32_t position = static_cast<int32_t>(IndexOf(to->details_->predecessors_, block));
                for (IRInst* inst = to->FirstInstruction(); inst && inst != to->ExitMarker();
                     inst = static_cast<IRInst*>(inst->next))
                    if ((inst->Flags() & IRInst::kFlagLive) && inst->Opcode() == IrPhi)
                        inst->RemoveOperand(position + 1);
            }
            block->RemoveSuccessorAt(block->SuccessorCount() - 1);
        }
        // RemoveDeadInstructions starts from the marked instructions, so a mark left here would
        // keep the operands of dead code alive.
        for (IRInst* inst = block->FirstInstruction(); inst && inst != block->ExitMarker();
             inst = static_cast<IRInst*>(inst->next))
            if ((inst->Flags() & IRInst::kFlagLive) && !IsMarker(inst)) UnmarkInst(inst);
        // A loop's footers both anchor it: one nothing reaches (the exit
        // behind a loop without a way out) stays while its header does.
        const bool anchor = (block->IsIfFooter() || block->IsLoopFooter() || block->IsPostLoopFooter()) &&
                            block->details_->header_ && !block->details_->header_->IsRemoved() &&
                            block->details_->header_->reached_;
        if (!anchor) {
            if (block->IsCall() && block->Data().callee_ && block->Data().callee_->Data().callers_) {
                ArenaVector<Block*>* callers = block->Data().callee_->Data().callers_;
                const uint32_t at = IndexOf(*callers, block);
                if (at < callers->Size()) callers->RemoveAt(at);
                // With its last caller gone the callee counts as unreached, and this same walk
                // removes it if it comes later in the list.
                if (callers->Empty()) block->Data().callee_->reached_ = false;
            }
            block->RemoveFromCFG();
        }
        // Set for an anchoring footer as well: it stays in the list, but its edges are gone and
        // the analyses are stale.
        removed = true;
        block = next;
    }
    if (removed) InvalidateAnalyses();
    return removed;
}

} // namespace sc

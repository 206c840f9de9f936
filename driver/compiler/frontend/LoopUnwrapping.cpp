#include "CFG.h"

#include "FrontEndSession.h"

namespace sc {

namespace {

// The break that the body of `loop` reaches on its straight path (plain
// blocks, nested loops stepped over, if constructs stepped over when no
// block of theirs breaks, continues or goes to the loop footer); null when
// the path meets the loop footer or anything else first.
Block* StraightPathBreak(Block* loop, CFG* cfg) {
    Block* block = loop->FirstBodyBlock();
    // A path that meets a block twice goes round: no straight path.
    const int32_t mark = cfg->NextVisitMark();
    while (block && block->Visit() != mark) {
        block->SetVisit(mark);
        if (block->IsBreak()) return block->Header() == loop ? block : nullptr;
        if (block == loop->Footer() || block->IsContinue() || block->IsExit()) return nullptr;
        if (block->IsLoopHeader()) {
            block = block->PostLoopFooter();
        } else if (block->IsIfHeader()) {
            Block* footer = block->Footer();
            for (Block* inside = cfg->NextBlock(block); inside && inside != footer; inside = cfg->NextBlock(inside)) {
                if (inside->IsBreak() || inside->IsContinue()) return nullptr;
                // A continue the restructuring made a plain way to the
                // loop's end leaves the if there all the same.
                for (uint32_t i = 0; i < inside->SuccessorCount(); ++i)
                    if (inside->Successor(i) == loop->Footer()) return nullptr;
            }
            block = footer;
        }
        if (!block || block->SuccessorCount() != 1 || !block->Successor(0)) return nullptr;
        if (!block->IsSimple() && !block->IsIfFooter() && !block->IsPostLoopFooter()) return nullptr;
        block = block->Successor(0);
    }
    return nullptr;
}

void DropEntries(ArenaVector<Block*>& list, const Block* block) {
    for (uint32_t i = 0; i < list.Size();) {
        if (list.At(i) == block)
            list.RemoveAt(i);
        else
            ++i;
    }
}

bool RunsAtLeastOnce(const Block* loop) {
    return loop->IsWhile() || (loop->LoopControlIsIntLiteral() && loop->LoopControlCount() > 0);
}

bool HasBreaks(const Block* loop) {
    if (loop->BreakCount() > 0) return true;
    const Block* post = loop->PostLoopFooter();
    for (uint32_t i = 0; post && i < post->PredecessorCount(); ++i)
        if (post->Predecessor(i) && post->Predecessor(i)->IsBreak()) return true;
    return false;
}

} // namespace

bool CFG::UnwrapSingleIterationLoops() {
    if (!compiler_->TestOption(64)) return loopsUnwrapped_ > 0;
    bool changed = false;
    for (Block* loop = entryBlock_; loop;) {
        Block* next = NextBlock(loop);
        Block* post = loop->IsLoopHeader() ? loop->PostLoopFooter() : nullptr;
        Block* exit = loop->IsLoopHeader() ? loop->Footer() : nullptr;
        Block* brk = post && exit && HasBreaks(loop) && RunsAtLeastOnce(loop) ? StraightPathBreak(loop, this) : nullptr;
        Block* before = nullptr;
        for (uint32_t i = 0; brk && i < loop->PredecessorCount(); ++i)
            if (loop->Predecessor(i) && loop->Predecessor(i) != exit) before = loop->Predecessor(i);
        Block* after = post && post->SuccessorCount() > 0 ? post->Successor(0) : nullptr;
        Block* first = loop->FirstBodyBlock();
        if (!brk || !before || !after || brk == first || brk->PredecessorCount() != 1) {
            loop = next;
            continue;
        }
        Block* last = brk->Predecessor(0);
        // The body's way in and out bypass the loop ...
        before->ReplaceSuccessorEntry(loop, first);
        first->ReplacePredecessorEntry(loop, before);
        DropEntries(loop->successors_, first);
        DropEntries(loop->details_->predecessors_, before);
        last->ReplaceSuccessorEntry(brk, after);
        after->ReplacePredecessorEntry(post, last);
        brk->details_->predecessors_.Clear();
        post->successors_.Clear();
        // ... and its blocks move in front of the header, one loop level up.
        for (Block* block = first; block && block != brk;) {
            Block* following = NextBlock(block);
            MoveBlockBefore(loop, block);
            block->details_->loopDepth_ -= 1;
            block = following;
        }
        if (first->ImmediateDominator() == loop) first->SetImmediateDominator(before);
        if (after->ImmediateDominator() == post) after->SetImmediateDominator(last);
        // What is left of the loop goes with its instructions.
        DListNode* stretchBefore = loop->prev;
        DListNode* stretchAfter = post->next;
        DropStretch(stretchBefore, stretchAfter);
        ++loopsUnwrapped_;
        changed = true;
        // Loops inside the moved body get their turn.
        loop = first;
    }
    if (changed) NormalizeStructuredBlocks();
    return loopsUnwrapped_ > 0;
}

} // namespace sc

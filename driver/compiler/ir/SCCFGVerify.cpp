// Consistency check of the graph, run after passes in debug builds and by the
// tests: a pass that leaves a one-sided edge, an instruction owned by the
// wrong block or a phi without a matching predecessor is caught right away
// instead of by a later pass.
#include "CFRegion.h"
#include "RegisteredInstSet.h"
#include "SCBlock.h"
#include "SCBlockIndex.h"
#include "SCCFG.h"
#include "SCInst.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

namespace sc {

namespace {

// The number of entries matters, not just their presence, since one block can be listed twice by
// the same neighbour, for instance when both arms of a branch go to it. CheckEdges compares these
// counts, so an edge held twice on one side and once on the other is still found.
int CountIn(const SCEdgeList& list, const SCBlock* block) {
    int n = 0;
    for (uint32_t i = 0; i < list.Size(); ++i)
        if (list.Data()[i] == block) ++n;
    return n;
}

bool InChildList(const SCBlock* parent, const SCBlock* child) {
    for (const SCBlock* c = parent->DomFirstChild(); c != nullptr; c = c->DomNextSibling())
        if (c == child) return true;
    return false;
}

// Both lists are walked because each shows only the edges it holds: an edge recorded only among
// the predecessors turns up in the second loop alone. If b lists s twice and s lists b once, 2 !=
// 1 is reported for each of the two entries.
void CheckEdges(const SCBlock* b, std::ostringstream& out) {
    for (uint32_t i = 0; i < b->successors.Size(); ++i) {
        const SCBlock* s = b->successors.Data()[i];
        // A null entry is reported and passed over, as the comparison below reads the neighbour's
        // own list.
        if (s == nullptr) {
            out << "block " << b->id << ": null successor " << i << "\n";
            continue;
        }
        if (CountIn(s->predecessors, b) != CountIn(b->successors, s))
            out << "block " << b->id << ": edge to " << s->id << " not mirrored in its predecessors\n";
    }
    for (uint32_t i = 0; i < b->predecessors.Size(); ++i) {
        const SCBlock* p = b->predecessors.Data()[i];
        if (p == nullptr) {
            out << "block " << b->id << ": null predecessor " << i << "\n";
            continue;
        }
        if (CountIn(p->successors, b) != CountIn(b->predecessors, p))
            out << "block " << b->id << ": edge from " << p->id << " not mirrored in its successors\n";
    }
}

void CheckExecMark(const SCBlock* b, const SCInst* inst, std::ostringstream& out) {
    if (inst->HasExecDst() != inst->DstsIncludeExec())
        out << "block " << b->id << ": instruction " << inst->id
            << (inst->HasExecDst() ? " is marked as writing EXEC and does not\n" : " writes EXEC without the mark\n");
}

// The marks are worked out afresh from the destinations and compared with the stored ones in both
// directions, so a stale mark is reported as well as a missing one.
void CheckSideMarks(const SCBlock* b, const SCInst* inst, std::ostringstream& out) {
    const uint32_t marks = inst->DstSideMarksOfDsts();
    if (inst->HasOnlyVectorDsts() != ((marks & SCInst::FlagVectorDsts) != 0))
        out << "block " << b->id << ": instruction " << inst->id
            << (inst->HasOnlyVectorDsts() ? " is marked as writing vector values only and does not\n"
                                          : " writes vector values only without the mark\n");
    if (inst->HasVccOrMaskDst() != ((marks & SCInst::FlagVccOrMaskDst) != 0))
        out << "block " << b->id << ": instruction " << inst->id
            << (inst->HasVccOrMaskDst() ? " is marked as writing VCC or a lane mask and does not\n"
                                        : " writes VCC or a lane mask without the mark\n");
}

// One walk between the two list sentinels checks each instruction and tallies what it meets; the
// tallies are then held against the block's counters and the graph's tables. inputDefinitions is
// not reset here: it adds up over the blocks for CheckInputDefinitions.
void CheckInstructions(const SCBlock* b, const RegisteredInstSet& listed, uint32_t& inputDefinitions,
                       std::ostringstream& out) {
    bool pastPhis = false;
    uint32_t insts = 0, controlInsts = 0, phis = 0;
    const IRListNode* prev = &b->instHead;
    for (const IRListNode* n = b->instHead.next; n != &b->instTail; n = n->next) {
        // A null link before the tail sentinel means the chain is cut. Returning skips the count
        // comparisons, which would measure only part of the block.
        if (n == nullptr) {
            out << "block " << b->id << ": broken instruction list\n";
            return;
        }
        const auto* inst = static_cast<const SCInst*>(n);
        if (n->prev != prev) out << "block " << b->id << ": instruction " << inst->id << " has a wrong previous link\n";
        if (inst->block != b)
            out << "block " << b->id << ": instruction " << inst->id << " names another block as owner\n";
        if (inst->flags & SCInst::FlagRemoved)
            out << "block " << b->id << ": instruction " << inst->id << " is linked but marked removed\n";
        // This proves one direction, that a linked definition is in the graph's list.
        // CheckInputDefinitions covers the other by comparing totals.
        if (inst->opcode == SCCFG::kOpcodeInputDefinition) {
            if (listed.Find(inst) == nullptr)
                out << "block " << b->id << ": input definition " << inst->id << " missing from the graph's list\n";
            ++inputDefinitions;
        }
        if (inst->IsPhi()) {
            ++phis;
            // pastPhis stays set once an ordinary instruction is met, so every phi after it is
            // reported, not just the first.
            if (pastPhis) out << "block " << b->id << ": phi " << inst->id << " after a non-phi instruction\n";
            // Phi inputs follow the predecessor order, so a source beyond the last predecessor
            // belongs to no edge. With two predecessors, three sources are reported; one source is
            // not.
            if (inst->SrcSlotCount() > b->predecessors.Size())
                out << "block " << b->id << ": phi " << inst->id << " has more sources than predecessors\n";
        } else {
            pastPhis = true;
        }
        ++insts;
        const bool branch = inst->IsBranch();
        controlInsts += SCInst::IsControlInst(*inst, branch);
        // Anything but a branch starts at UINT32_MAX, so the loop ends before reading a slot. A
        // branch starts at the first slot its mark does not cover: with a mark of 1 and three
        // slots, slots 1 and 2 must hold no label.
        for (uint32_t s = branch ? inst->SlotsMayHoldLabels() : UINT32_MAX; s < inst->SrcSlotCount(); ++s)
            if (inst->GetSrcKind(s) == OPERAND_BLOCK_LABEL)
                out << "block " << b->id << ": branch " << inst->id << " holds a label in slot " << s
                    << " without the mark\n";
        CheckExecMark(b, inst, out);
        CheckSideMarks(b, inst, out);
        prev = n;
    }
    // In an empty block prev is still the head sentinel, so the tail has to point straight back to
    // the head.
    if (b->instTail.prev != prev) out << "block " << b->id << ": instruction list tail is stale\n";
    if (b->instsLinked != insts || b->controlInstsLinked != controlInsts)
        out << "block " << b->id << ": counts " << b->instsLinked << " instructions, " << b->controlInstsLinked
            << " calls, jumps, kills and branches; holds " << insts << ", " << controlInsts << "\n";
    // The graph's copy is compared with the block's counters, not with the fresh tally. If the
    // block holds 5 instructions and both counters say 4, only the message above appears.
    const SCCFG::LinkedCounts kept = b->cfg->linkedById.At(b->id);
    if (kept.insts != b->instsLinked || kept.controls != b->controlInstsLinked)
        out << "block " << b->id << ": the graph keeps its counts as " << kept.insts << ", " << kept.controls << "\n";
    if (kept.last != b->LastInst()) out << "block " << b->id << ": the graph keeps another last instruction\n";
    // The phi table may be shorter than the range of block ids. An id past its end counts as 0
    // phis, which is right for a block that has none and is reported for one that has.
    const uint32_t counted = b->id < b->cfg->phisById.Size() ? b->cfg->phisById.At(b->id) : 0;
    if (counted != phis) out << "block " << b->id << ": counts " << counted << " phis; holds " << phis << "\n";
}

// The graph's list of input definitions against the blocks: every one a
// listed block holds is in it, and every entry naming a listed block is
// linked there (a block taken out of the list keeps its entries).
void CheckInputDefinitions(const SCCFG& graph, uint32_t linkedInListed, std::ostringstream& out) {
    uint32_t inListed = 0;
    graph.InputDefinitions().ForEach([&](const SCInst* inst) {
        if (inst->flags & SCInst::FlagRemoved) {
            out << "input definition " << inst->id << " is listed but was removed from its block\n";
        } else if (inst->block != nullptr && inst->block->next != nullptr) {
            ++inListed;
        }
    });
    // Each linked definition was already looked up in the list, so a larger total here points to
    // an entry that names a listed block which does not hold it. With 3 found in the blocks and 4
    // counted here, one entry is stale.
    if (inListed != linkedInListed)
        out << "the list of input definitions holds " << inListed << " in the graph's blocks, the blocks "
            << linkedInListed << "\n";
}

// Every region around a listed block has its header listed, and a loop its
// latch: the walks by regions (the lowering of conditionals and loops, the
// wait placement) start at a region's header and close a loop at its latch,
// and one taken out leaves them reading a block no longer in the graph. (An
// endless loop's exit, which nothing reaches, may be out of the list.)
void CheckRegionsListed(const SCCFG& graph, const SCBlock* b, std::ostringstream& out) {
    // A null block passes as listed, so a region without a header or a loop without a latch is not
    // reported here. The size test comes first to keep the table lookup in range.
    auto listed = [&](const SCBlock* block) {
        return block == nullptr || (block->id < graph.listedById.Size() && graph.listedById.At(block->id) != 0);
    };
    // The climb covers every enclosing region, so one missing header yields a line for each listed
    // block nested inside that region, however deep.
    for (const CFRegion* r = b->region; r != nullptr; r = r->parent) {
        if (!listed(r->header)) out << "block " << b->id << ": a region around it has its header out of the list\n";
        if (!r->IsWhileLoop()) continue;
        const auto* loop = static_cast<const WhileLoop*>(r);
        if (!listed(loop->latch)) out << "block " << b->id << ": a loop around it has its latch out of the list\n";
    }
}

// The dominator tree is stored as a parent link and a child list, and each is checked against the
// other. A block without a dominator skips the first test, but its children are still checked.
void CheckTrees(const SCBlock* b, std::ostringstream& out) {
    if (b->Idom() != nullptr && !InChildList(b->Idom(), b))
        out << "block " << b->id << ": missing from the child list of its dominator " << b->Idom()->id << "\n";
    for (const SCBlock* c = b->DomFirstChild(); c != nullptr; c = c->DomNextSibling())
        if (c->Idom() != b) out << "block " << b->id << ": child " << c->id << " names another dominator\n";
}

} // namespace

// Findings are gathered rather than stopping at the first, so one run shows all that a pass upset.
// An empty result means no mismatch was found, and VerifyAfterPass relies on that.
std::string SCCFG::Verify() const {
    std::ostringstream out;
    const IRListNode* prev = &blocksHead;
    uint32_t inputDefinitionCount = 0;
    uint32_t listed = 0;
    for (const IRListNode* n = blocksHead.next; n != &blocksTail; n = n->next) {
        // Past a bad link the walk can't go on. The totals compared after the loop then cover only
        // the blocks before the break, so further count messages may follow from this one fault.
        if (n == nullptr || n->prev != prev) {
            out << "block list is broken\n";
            break;
        }
        ++listed;
        const auto* b = static_cast<const SCBlock*>(n);
        if (b->cfg != this) out << "block " << b->id << ": belongs to another graph\n";
        CheckEdges(b, out);
        CheckInstructions(b, *inputDefinitions, inputDefinitionCount, out);
        CheckTrees(b, out);
        CheckRegionsListed(*this, b, out);
        const CFRegion* r = b->region;
        // A block names just one region, so a header can't serve two: an outer loop whose header
        // lies in an inner conditional is reported. A header that names no region is let through.
        if (r != nullptr && r->header != nullptr && r->header->region != r && r->header->region != nullptr)
            out << "block " << b->id << ": its region's header lies in another region\n";
        prev = n;
    }
    CheckInputDefinitions(*this, inputDefinitionCount, out);
    // A walked layout is kept by this count: one that drifted would keep a
    // layout that skips a block.
    if (listed != listedBlocks) out << "the list holds " << listed << " blocks, its count " << listedBlocks << "\n";
    // An index that claims to be current must mirror the edges: an edit
    // that did not note itself would hand stale edges to the next walk.
    if (blockIndex != nullptr) out << blockIndex->Mismatch(*this);
    for (const FuncRegion* f = FirstFunction(); f != nullptr; f = NextFunction(f)) {
        if (f->header == nullptr || f->closing == nullptr) {
            out << "function without entry or exit\n";
            continue;
        }
        // Even a back edge counts, so a function's entry can't double as the header of a loop.
        if (f->header->predecessors.Size() != 0) out << "function entry " << f->header->id << " has predecessors\n";
        if (f->closing->successors.Size() != 0) out << "function exit " << f->closing->id << " has successors\n";
        // The entry and exit must name the function itself as their region, not a conditional or
        // loop nested in it.
        if (f->header->region != f || f->closing->region != f)
            out << "function entry or exit lies outside its function\n";
    }
    return out.str();
}

#ifndef NDEBUG
// A narrower check than Verify: it looks at the destination marks alone and takes the block and
// instruction links as sound.
void SCCFG::VerifyDstMarksAfterPass(const char* pass) const {
    std::ostringstream out;
    for (const SCBlock* b = FirstBlock(); b != nullptr; b = b->NextBlock())
        for (const SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            CheckExecMark(b, inst, out);
            CheckSideMarks(b, inst, out);
        }
    const std::string wrong = out.str();
    if (!wrong.empty()) {
        std::fprintf(stderr, "destination marks wrong after %s:\n%s\n", pass, wrong.c_str());
        std::abort();
    }
}
#endif

// With NDEBUG defined this does nothing. Otherwise the whole report is printed before the abort,
// since the text held in memory would be lost with the process.
void SCCFG::VerifyAfterPass(const char* pass) const {
#ifndef NDEBUG
    const std::string broken = Verify();
    if (!broken.empty()) {
        std::fprintf(stderr, "machine IR broken after %s:\n%s\n", pass, broken.c_str());
        std::abort();
    }
#else
    (void)pass;
#endif
}

} // namespace sc

// Copies of a run of blocks spliced behind another block, as merging two
// stages into one program needs: instructions with fresh temporaries, the
// edges among the copies, dominator links, regions and call sites.
//
//   after -> N              after -> S' ... E' -> N
//
// The two maps are the caller's: source block -> copy, and source
// destination operand -> the copy's destination operand.
#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "support/PointerHashMap.h"

namespace sc {

namespace {

// A run whose entry or exit has no copy would leave the splice dangling.
constexpr int32_t kErrorBlockNotCopied = 41;

// Matches by pointer in a linear scan; an empty list answers false.
bool Lists(const ArenaVector<SCBlock*>& blocks, const SCBlock* block) {
    for (uint32_t i = 0; i < blocks.Size(); ++i)
        if (blocks.At(i) == block) return true;
    return false;
}

} // namespace

// Copied instructions still read the source block's operands when this returns. A value may be
// defined in a block cloned later, as around a loop, so RemapOperands has to wait until each block
// of the run is in the maps.
SCBlock* SCBlock::Clone(SCBlock* copy, PointerHashMap& blockMap, PointerHashMap& valueMap) const {
    copy->sourceLocation[0] = sourceLocation[0];
    copy->sourceLocation[1] = sourceLocation[1];
    MachineSession& compiler = *cfg->compiler;
    for (SCInst* inst = FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        SCInst* clone = inst->CloneWithNewTemps(ir::InstArena(compiler), compiler);
        // Destination d of the clone stands for destination d of the original; empty destinations
        // get no entry.
        for (uint32_t d = 0; d < inst->GetDstCount(); ++d)
            if (inst->GetDst(d) != nullptr) valueMap.Insert(inst->GetDst(d), clone->GetDst(d));
        // The clone is entered in the graph's instruction record only if its original is there.
        if (cfg->ContainsInst(inst)) cfg->FindOrAddInstById(clone);
        copy->Append(clone);
    }
    blockMap.Insert(this, copy);
    return copy;
}

// An operand without an entry is left alone: it is defined outside the copied run, and the copy
// reads the same value as the source.
void SCBlock::RemapOperands(const PointerHashMap& valueMap) {
    MachineSession& compiler = *cfg->compiler;
    for (SCInst* inst = FirstInst(); inst != nullptr; inst = inst->NextInBlock())
        for (uint32_t slot = 0; slot < inst->SrcSlotCount(); ++slot) {
            SCOperand* op = inst->GetSrcOperand(slot);
            if (op == nullptr || SCOperand::IsNonRegisterKind(op->kind)) continue;
            if (auto* copy = valueMap.Lookup<SCOperand>(op)) inst->SetSrcOperandKeep(slot, copy, compiler);
        }
}

// Works in three passes: clone the blocks, wire the copies to each other, then splice them in.
// `after` needs at least one successor, because its first one becomes the successor of the exit's
// copy.
void SCCFG::CloneBlocksAfter(const ArenaVector<SCBlock*>& sources, SCBlock* after, SCBlock* firstEntry,
                             SCBlock* lastExit, PointerHashMap& blockMap, PointerHashMap& valueMap) {
    if (!Lists(sources, firstEntry) || !Lists(sources, lastExit) || after == nullptr || after->SuccessorCount() == 0)
        ir::RaiseError(*compiler, kErrorBlockNotCopied);
    SCBlock* previous = after;
    // `previous` moves on to each new copy, so sources A, B are laid out as after, A', B'.
    for (uint32_t i = 0; i < sources.Size(); ++i)
        previous = sources.At(i)->Clone(NewBlockAfter(previous), blockMap, valueMap);

    CFRegion* outer = after->region;
    // A block that closes a single-entry single-exit region is the last inside it, so what follows
    // belongs to the region's parent.
    if (outer != nullptr && outer->IsSESE() && outer->closing == after) outer = outer->parent;

    // Starts only once both maps are full, since a predecessor, dominator or operand may belong to
    // a source later in the list.
    for (uint32_t i = 0; i < sources.Size(); ++i) {
        SCBlock* source = sources.At(i);
        SCBlock* copy = blockMap.Lookup<SCBlock>(source);
        for (uint32_t p = 0; p < source->PredecessorCount(); ++p) {
            SCBlock* pred = source->Predecessor(p);
            SCBlock* predCopy = pred != nullptr ? blockMap.Lookup<SCBlock>(pred) : nullptr;
            // Predecessors outside the run have no copy and are skipped; the index test keeps a
            // repeated predecessor from adding a second edge.
            if (predCopy != nullptr && copy->PredecessorIndex(predCopy) < 0) SCBlock::AddSuccessor(predCopy, copy);
        }
        if (SCBlock* idomCopy = source->Idom() != nullptr ? blockMap.Lookup<SCBlock>(source->Idom()) : nullptr)
            SCBlock::SetIdom(idomCopy, copy);
        copy->RemapOperands(valueMap);
        if (CFRegion* region = source->region) {
            // A region is cloned when its header's turn comes; its other blocks look that clone up
            // and fall back to `outer` when there is none. The order of `sources` therefore
            // matters.
            if (region->header == source) {
                CFRegion* clone = region->Clone(blockMap);
                if (clone != nullptr && region->parent != nullptr) {
                    CFRegion* parent = region->parent->FindClone(blockMap);
                    clone->parent = parent != nullptr ? parent : outer;
                }
                copy->region = clone != nullptr ? clone : outer;
            } else {
                CFRegion* found = region->FindClone(blockMap);
                copy->region = found != nullptr ? found : outer;
            }
        }
        for (FuncRegion* f = FirstFunction(); f != nullptr; f = NextFunction(f)) {
            ArenaVector<SCBlock*>& sites = f->callSites;
            // Taken before the loop appends, so newly added sites are not scanned themselves.
            const uint32_t count = sites.Size();
            for (uint32_t s = 0; s < count; ++s) {
                if (sites.At(s) != source) continue;
                sites.PushBack(copy);
                // Source slot s of these phis belongs to call site s. With sites [A, B] and two
                // slots, copying A adds site 2, and slot 2 receives the copy of slot 0's value, or
                // that same value if it was defined outside the run.
                for (SCInst* phi = f->header->FirstInst(); phi != nullptr && phi->IsPhi(); phi = phi->NextInBlock()) {
                    if (s >= phi->SrcSlotCount()) continue;
                    SCOperand* value = phi->GetSrcOperand(s);
                    SCOperand* mapped = value != nullptr ? valueMap.Lookup<SCOperand>(value) : nullptr;
                    const uint32_t slot = phi->SrcSlotCount();
                    phi->SetSrcOperandSub(slot, mapped != nullptr ? mapped : value, phi->SrcSubLoc(s),
                                          phi->SrcSlotSize(s), *compiler, 0);
                }
            }
        }
    }

    SCBlock* entry = blockMap.Lookup<SCBlock>(firstEntry);
    SCBlock* exit = blockMap.Lookup<SCBlock>(lastExit);
    SCBlock* next = after->Successor(0);
    after->RemoveSuccessor(next);
    if (after->SuccessorIndex(entry) < 0) SCBlock::AddSuccessor(after, entry);
    if (exit->SuccessorIndex(next) < 0) SCBlock::AddSuccessor(exit, next);
    for (SCBlock* child = after->DomFirstChild(); child != nullptr;) {
        // Read before the link is cleared, or the walk would stop at the first child.
        SCBlock* sibling = child->DomNextSibling();
        child->DomNextSibling() = nullptr;
        child = sibling;
    }
    after->DomFirstChild() = nullptr;
    // The wiring pass may have put the entry's copy under another copy. A block has one sibling
    // link and can stand in one child list only, so it leaves that list before joining `after`.
    if (entry->Idom() != nullptr) entry->Idom()->RemoveDomChild(entry);
    SCBlock::SetIdom(after, entry);
}

} // namespace sc

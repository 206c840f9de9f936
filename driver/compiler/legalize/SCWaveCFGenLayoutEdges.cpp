#include "SCBlockEndsAhead.h"
#include "CFRegion.h"
#include "ExecOperands.h"
#include "SCBlock.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCOpcodes.h"
#include "SCOperand.h"
#include "SCWaveCFGen.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpJump = 364;

// A block whose edges this rebuild has not reached yet.
constexpr uint32_t kUnreached = UINT32_MAX;

// What the last step needs to know of a block to tell whether it has
// anything to do there, noted while the block is at hand.
constexpr uint8_t kInRegion = 1, kTwoWaysIn = 2;

// A block no edge reaches is reached from its region's header.
bool NeedsHeaderEdge(const SCBlock* b) {
    return b->AltPredecessorCount() == 0 && b->region != nullptr && b->region->header != b;
}

// A join lists its layout ways in in the order of its graph ways in.
void OrderJoinWaysIn(SCBlock* b) {
    if (b->PredecessorCount() == 2 && b->AltPredecessorCount() == 2 &&
        (b->Predecessor(0) == b->AltPredecessor(1) || b->Predecessor(1) == b->AltPredecessor(0)))
        b->SwapFirstAltPredecessors();
}
#ifndef NDEBUG
// Each block's layout successors and predecessors, by id, in layout order.
std::vector<std::vector<uint32_t>> AltEdgeIds(const SCBlockLayout& layout) {
    std::vector<std::vector<uint32_t>> ids(layout.Size());
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        const SCBlock* b = layout[i];
        for (uint32_t k = 0; k < b->AltSuccessorCount(); ++k) ids[i].push_back(b->AltSuccessor(k)->id);
        ids[i].push_back(UINT32_MAX);
        for (uint32_t k = 0; k < b->AltPredecessorCount(); ++k) ids[i].push_back(b->AltPredecessor(k)->id);
    }
    return ids;
}
#endif

} // namespace

void SCWaveCFGen::RebuildAltEdges(SCCFG& cfg) { RebuildAltEdges(cfg, cfg.Layout()); }

// One walk down the layout adds every edge, and a second visits only the
// blocks it may change, by what the first noted of them: on a graph larger
// than the caches each walk over every block's record reads it from memory
// again.
void SCWaveCFGen::RebuildAltEdges(SCCFG& cfg, const SCBlockLayout& layout) { RebuildAltEdges(cfg, layout, nullptr); }

bool SCWaveCFGen::RebuildAltEdges(SCCFG& cfg, const SCBlockLayout& layout, bool (*endAsked)(const SCBlock*)) {
    // Nothing the edges follow changed since they were built (the order,
    // the graph edges, the branches ending the blocks; once wave control
    // flow is lowered a block changes region only as it is made): only the
    // question is asked. A debug build rebuilds and checks they are the same.
    const bool current = cfg.AltEdgesCurrent();
#ifdef NDEBUG
    if (current) return endAsked != nullptr && SomeBlockEnd(layout, endAsked);
#else
    const std::vector<std::vector<uint32_t>> before =
        current ? AltEdgeIds(layout) : std::vector<std::vector<uint32_t>>{};
#endif
    // Where every block made is in the list, each edge runs between listed
    // blocks and both its ends go with their blocks' lists at once: a
    // block's lists are emptied when the walk first reaches it, as the
    // block it walks or as the target of an edge from an earlier one. An
    // edge with a block taken out of the list is taken from both ends first.
    const bool allListed = layout.Size() == cfg.madeBlocks.Size();
    if (allListed) {
        cfg.NoteEdgeEdit();
    } else {
        layout.Forward([](SCBlock* b) {
            while (b->AltSuccessorCount() > 0) b->RemoveAltSuccessor(b->AltSuccessor(b->AltSuccessorCount() - 1));
        });
    }
    // Each block's count of ways in as the edges stand, by id.
    std::vector<uint32_t> waysIn(cfg.madeBlocks.Size(), kUnreached);
    std::vector<uint32_t> ids(layout.Size());
    std::vector<uint8_t> notes(layout.Size());
    const auto reach = [&](SCBlock* b) {
        uint32_t& n = waysIn[b->id];
        if (n != kUnreached) return;
        if (allListed) {
            b->altSuccessors.Clear();
            b->altPredecessors.Clear();
        }
        n = b->AltPredecessorCount();
    };
    const auto add = [&](SCBlock* from, SCBlock* to) {
        reach(to);
        SCBlock::AddAltSuccessor(from, to);
        waysIn[to->id] = to->AltPredecessorCount();
    };
    // The last block too may end in a branch: only its fall-through is missing.
    uint32_t at = 0;
    bool held = false;
    ForwardReadingEnds(layout, kLastInstEnd, [&](SCBlock* b) {
        held = held || (endAsked != nullptr && endAsked(b));
        reach(b);
        ids[at] = b->id;
        notes[at] = static_cast<uint8_t>((b->region != nullptr ? kInRegion : 0) |
                                         (b->PredecessorCount() == 2 ? kTwoWaysIn : 0));
        ++at;
        const SCInst* last = b->LastInst();
        bool funcExit = false;
        for (FuncRegion* f = cfg.FirstFunction(); f != nullptr && !funcExit; f = cfg.NextFunction(f))
            funcExit = f->closing == b;
        if (!funcExit && b->NextBlock() != nullptr && (last == nullptr || last->opcode != kOpJump))
            add(b, b->NextBlock());
        if (last != nullptr && last->IsBranch() && last->opcode != SCOpCallBlock && last->SrcSlotCount() > 0 &&
            last->GetSrcKind(0) == OPERAND_BLOCK_LABEL)
            add(b, last->GetSrcOperand(0)->Block());
    });
    // A block no edge reaches is reached from its region's header; a join
    // lists its layout ways in in the order of its graph ways in. Edges added
    // here enter the block visited, so every other block's count stays.
    const auto asks = [&](uint32_t i) {
        const uint32_t n = waysIn[ids[i]];
        return (n == 0 && (notes[i] & kInRegion) != 0) || (n == 2 && (notes[i] & kTwoWaysIn) != 0);
    };
    for (uint32_t i = 0; i < layout.Size(); ++i) {
        if (i + kBlocksAhead < layout.Size() && asks(i + kBlocksAhead)) PrefetchBlock(layout[i + kBlocksAhead]);
        if (!asks(i)) continue;
        SCBlock* b = layout[i];
        if (NeedsHeaderEdge(b)) SCBlock::AddAltSuccessor(b->region->header, b);
        OrderJoinWaysIn(b);
    }
    cfg.flagWord.set(SCCFG::kStateWaveLowered);
    cfg.NoteAltEdgesBuilt();
#ifndef NDEBUG
    if (current && AltEdgeIds(layout) != before) {
        std::fprintf(stderr, "layout edges changed by a rebuild no edit asked for\n");
        std::abort();
    }
#endif
    return held;
}

// The rebuild would make the same edges everywhere else: only `from`'s last
// instruction changed, and only its edge to the target goes. The target's
// other ways in keep their layout order, so its last step is asked of the
// target alone.
bool SCWaveCFGen::DropBranchAltEdge(SCBlock* from, SCBlock* target) {
    // Falling through into the target keeps the one edge the two had.
    if (from->NextBlock() == target && FunctionExiting(from) == nullptr) {
        from->cfg->NoteEdgeEdit();
        return true;
    }
    from->RemoveAltSuccessor(target);
    if (NeedsHeaderEdge(target)) return false;
    OrderJoinWaysIn(target);
    return true;
}

} // namespace sc

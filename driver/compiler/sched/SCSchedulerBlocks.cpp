#include "CFRegion.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCScheduler.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace sc {

namespace {

constexpr uint32_t kOpKillPair0 = 299;
constexpr uint32_t kOpKillPair1 = 300;
constexpr uint32_t kOpPhi = 311;
constexpr uint32_t kOpDivergentBranch = 375;
constexpr uint32_t kOpRegionStart = 305;
// An instruction that must stay right before the next (a scalar-to-vector copy).
constexpr uint32_t kFlagBindsNext = 0x400;

bool IsRelativeMove(uint32_t opcode) { return opcode >= 820 && opcode <= 822; }

} // namespace

bool SCScheduler::MayBeSplit(const SCBlock* block) const {
    if (block->IsFuncEntry() || block->IsFuncExit() || block->IsLoopLatch() || block->HasLoopLatchSuccessor() ||
        block->IsLoopBreakSource())
        return false;
    const SCInst* first = block->FirstInst();
    const SCInst* last = block->LastInst();
    if (first == nullptr || first->opcode == kOpRegionStart) return false;
    return last->opcode != kOpDivergentBranch;
}

void SCScheduler::SplitLongBlocks() {
    SCCFG& cfg = *compiler_.MachineCFG();
    // Blocks made by a cut come right after the block they were cut from
    // and are visited in turn; they are never longer than it.
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            inst->passData = nullptr;
            if (IsRelativeMove(inst->opcode)) excludedFromOccupancy_ = true;
        }
        if (compiler_.CurrentStage() == kStageGeometry || !MayBeSplit(block)) continue;
        if (block->InstCount() > kMaxBlockInstructions) SplitBlock(block);
    }
}

void SCScheduler::SplitBlock(SCBlock* block) {
    SCCFG& cfg = *compiler_.MachineCFG();
    const uint32_t total = block->InstCount();
    // A block just over the limit still needs two pieces: one piece of its
    // whole length would never bring it under the limit.
    const uint32_t pieces = std::max((total + kMaxBlockInstructions) / (kMaxBlockInstructions + 1), 2u);
    const uint32_t length = total / pieces;
    const SCInst* ending = block->GetTrailingBranch();

    // Where each cut falls, found in one walk. A piece's first instruction
    // has no predecessor in its block; a piece that finds nowhere to cut
    // keeps the rest whole.
    std::vector<SCInst*> order;
    order.reserve(total);
    std::vector<size_t> cuts; // index in `order` of each piece's first instruction
    uint32_t remaining = total;
    uint32_t counted = 0;
    for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
        if (remaining > kMaxBlockInstructions) {
            const SCInst* prev = counted == 0 ? nullptr : inst->PrevInBlock();
            const bool allowed =
                prev != nullptr && inst != ending && inst->opcode != kOpPhi && (prev->flags & kFlagBindsNext) == 0;
            const bool due = counted >= length ||
                             (prev != nullptr && (prev->opcode == kOpKillPair0 || prev->opcode == kOpKillPair1));
            if (due && allowed) {
                cuts.push_back(order.size());
                remaining -= counted;
                counted = 0;
            }
            ++counted;
        }
        order.push_back(inst);
    }

    // Cutting the rest at each cut in turn would move the whole tail every
    // time. The pieces past the second are taken out first, and each goes
    // back behind the piece before it just ahead of its own cut: the blocks
    // come out as the cuts in turn make them, and no instruction moves more
    // than three times.
    if (cuts.size() > 1)
        for (size_t k = cuts[1]; k < order.size(); ++k) block->Unlink(order[k]);
    SCBlock* rest = block;
    for (size_t piece = 0; piece < cuts.size(); ++piece) {
        if (piece > 0) {
            const size_t end = piece + 1 < cuts.size() ? cuts[piece + 1] : order.size();
            for (size_t k = cuts[piece]; k < end; ++k) rest->Append(order[k]);
        }
        rest = cfg.SplitBlockAt(rest, order[cuts[piece]]);
    }
}

} // namespace sc

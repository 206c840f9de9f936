#include "CFRegion.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCScheduler.h"

#include <algorithm>
#include <cmath>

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
    SCBlock* rest = block;
    uint32_t remaining = total;
    while (remaining > kMaxBlockInstructions) {
        SCInst* cut = nullptr;
        uint32_t counted = 0;
        const SCInst* ending = rest->GetTrailingBranch();
        for (SCInst* inst = rest->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            const SCInst* prev = inst->PrevInBlock();
            const bool allowed =
                prev != nullptr && inst != ending && inst->opcode != kOpPhi && (prev->flags & kFlagBindsNext) == 0;
            const bool due = counted >= length ||
                             (prev != nullptr && (prev->opcode == kOpKillPair0 || prev->opcode == kOpKillPair1));
            if (due && allowed) {
                cut = inst;
                break;
            }
            ++counted;
        }
        if (cut == nullptr) return;
        rest = cfg.SplitBlockAt(rest, cut);
        remaining -= counted;
    }
}

} // namespace sc

#include "SCExpanderLate.h"

#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstInternal.h"
#include "SCInstPrefetch.h"
#include "support/ArenaChunkedVector.h"

namespace sc {

namespace {

constexpr uint32_t kNote = 308;
constexpr uint32_t kClauseBegin = 6;
constexpr uint32_t kClauseEnd = 7;
// How many queued steps ahead an instruction's lines are asked for, and its
// source operands once those lines are near.
constexpr uint32_t kInstAhead = 12, kOperandsAhead = 6;

bool IsNote(const SCInst* inst, uint32_t kind) {
    if (inst->opcode != kNote) return false;
    const auto* note = dynamic_cast<const SCInstInternalNote*>(inst);
    return note != nullptr && note->noteKind == kind;
}

// One queued step: an instruction to offer, or a clause to wrap first.
struct WorkItem {
    SCInst* inst; // the instruction, or the clause's first instruction
    SCInst* last; // the clause's last instruction; null for an instruction
    uint32_t slot; // the clause's marked source slot
    bool clause;
};

} // namespace

bool SCExpanderLate::Run() {
    SCCFG* cfg = ir::CurrentCFG(*compiler);
    // In chunks: a queue of every instruction doubled into fresh memory,
    // copying itself at each step, cost a large program more per instruction
    // than a small one.
    ArenaChunkedVector<WorkItem> queue(&ir::PassArena(*compiler));
    StreamAhead stream;
    for (SCBlock* b = cfg->FirstBlock(); b != nullptr; b = b->NextBlock()) {
        for (SCInst* inst = b->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            stream.At(inst);
            SCInst* first = IsNote(inst, kClauseBegin) ? inst->NextInBlock() : nullptr;
            if (first != nullptr) {
                SCInst* end = first->NextInBlock();
                while (end != nullptr && !IsNote(end, kClauseEnd)) end = end->NextInBlock();
                // A clause without its end note in the block is not a clause:
                // wrapping up to the block's end would move unrelated code.
                if (end != nullptr) {
                    const SCOperand* slot = inst->SrcSlotCount() > 0 ? inst->GetSrcOperand(0) : nullptr;
                    const uint32_t sourceSlot = slot != nullptr ? static_cast<uint32_t>(slot->payload) : 0;
                    queue.PushBack({first, end->PrevInBlock(), sourceSlot, true});
                }
            }
            queue.PushBack({inst, nullptr, 0, false});
        }
    }
    // The queue's instructions are asked of memory ahead of their visit,
    // their sources once their own lines are near.
    for (uint32_t i = 0; i < queue.Size(); ++i) {
        if (i + kInstAhead < queue.Size()) PrefetchInst(queue.At(i + kInstAhead).inst);
        if (i + kOperandsAhead < queue.Size()) PrefetchSrcOperands(queue.At(i + kOperandsAhead).inst);
        const WorkItem item = queue.At(i);
        if (item.clause)
            RunClause(item.inst, item.last, item.slot);
        else if (item.inst->IsLinked())
            item.inst->Accept(*this);
    }
    if (changed) cfg->BuildDominators();
    cfg->VerifyAfterPass("late expansion");
    return changed != 0;
}

void SCExpanderLate::RunClause(SCInst* first, SCInst* last, uint32_t sourceSlot) {
    SCInst* begin = first->PrevInBlock();
    SCInst* end = last != nullptr ? last->NextInBlock() : nullptr;
    if (sourceSlot < first->SrcSlotCount() && SCOperand::IsVectorSideKind(first->GetSrcKind(sourceSlot))) {
        // The loop that runs the clause once per distinct value of a per-lane
        // source is not built yet; leaving the clause as it stands would read
        // one lane's resource for all lanes, so the compile stops instead.
        compiler->Fail(CompileSession::kErrorNotSupported, static_cast<int32_t>(kNote));
    }
    if (begin != nullptr && IsNote(begin, kClauseBegin)) begin->block->Unlink(begin);
    if (end != nullptr && IsNote(end, kClauseEnd)) end->block->Unlink(end);
}

} // namespace sc

// Look-ahead along a dependence chain: after an ALU instruction, the next
// step of its chain that can issue at once is taken, and the steps that
// would stall are raised in priority so that their inputs come sooner.
// The second latency strategy picks with it.
#include "IRContext.h"
#include "SCBlockDAGInfo.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kListAll = 7;
constexpr uint32_t kOpCombine = 307;
constexpr uint32_t kOpCombineStep = 306;
// The data-share opcode whose issue length paces a full run of them.
constexpr uint32_t kOpShareIssueReference = 113;
constexpr uint16_t kFlagPairedMove = 0x400;
// Size of the fixed array in PickChainFollow; every insertion there has to check the count against
// it first.
constexpr uint32_t kQueueLimit = 32;
constexpr uint8_t kUrgentBit = 0x2;

bool IsAluOrCombine(const SCInst& inst) { return inst.IsAlu() || inst.opcode == kOpCombine; }
bool IsScalarLoad(const SCInst& inst) { return inst.IsScalarInst() && inst.IsMemory() && inst.IsLoad(); }

// Counts edges, not distinct readers, and leaves out edges that only order instructions.
uint32_t DataSuccessorCount(const SCInstDAGNode& node) {
    uint32_t n = 0;
    for (uint32_t e = 0; e < node.SuccessorCount(); ++e)
        if (node.GetSuccessorEdge(e)->type == DataDep) ++n;
    return n;
}

// Two null operands compare equal, so a caller that scans source slots must rule out a null value
// first, as ChainStart does.
bool SameRegister(const SCOperand* a, const SCOperand* b) {
    return a == b || (a != nullptr && b != nullptr && a->kind == b->kind && a->number == b->number);
}

} // namespace

// Walks back from the node through edges of every type and raises each unscheduled node met. The
// work list grows while it is read, hence the index and the size taken anew on each pass.
void SCBlockDAGInfo::MarkStalledChain(SCInstDAGNode* node) {
    Arena& arena = OwnArena();
    if (chainWork == nullptr) chainWork = arena.New<ArenaVector<SCInstDAGNode*>>(&arena);
    chainWork->Clear();
    chainWork->PushBack(node);
    // With record 0 or 3 to 9 only the bit is set and ready nodes keep their place;
    // ScheduleLatency2 runs with 10, so its nodes are inserted anew.
    const bool reinsert = record != 0 && !(record >= 3 && record <= 9);
    for (uint32_t i = 0; i < chainWork->Size(); ++i) {
        SCInstDAGNode* n = (*chainWork)[i];
        // The urgent bit makes the low four bits at least 2, so this test also stops a second
        // visit to a node reached along two paths.
        if ((n->status & SCInstDAGNode::kScheduled) || (n->urgency & 0xF) > 1) continue;
        n->urgency |= kUrgentBit;
        if ((n->status & SCInstDAGNode::kInReadyList) && reinsert) {
            // Setting the bit does not move a node that is already listed, so it is taken out and
            // inserted again, with the current cycle as its ready cycle.
            RemoveFromReady(kListAll, n);
            n->readyCycle = currentCycle;
            InsertReady(n, 1, kListAll);
            continue;
        }
        for (uint32_t p = 0; p < n->PredecessorCount(); ++p) chainWork->PushBack(n->GetPredecessorEdge(p)->other);
    }
    chainWork->Clear();
}

// Where the chain after the last issued node starts: its one data reader,
// the reader of its carry, or the reader of the low half of its 64-bit
// value.
SCInstDAGNode* SCBlockDAGInfo::ChainStart(const SCInstDAGNode& last) const {
    const uint32_t dataSuccessors = DataSuccessorCount(last);
    if (dataSuccessors == 1) {
        const SCDAGEdge* first = last.GetSuccessorEdge(0);
        return first->type == DataDep ? first->other : nullptr;
    }
    if (dataSuccessors != 2) return nullptr;
    const SCInst& inst = *last.inst;
    const int carry = inst.GetCarryOutDstIndex();
    SCInstDAGNode* start = nullptr;
    uint32_t reads = 0;
    // With two data edges the carry is followed if there is one, otherwise result 0, which must
    // then be a temporary of 5 to 8 bytes.
    const SCOperand* value =
        carry >= 0 ? inst.GetDst(static_cast<uint32_t>(carry)) : (inst.GetDstCount() > 0 ? inst.GetDst(0) : nullptr);
    if (value == nullptr) return nullptr;
    if (carry < 0 && ((value->kind != OPERAND_VECTOR_TEMP && value->kind != OPERAND_SCALAR_TEMP) || value->size < 5 ||
                      value->size > 8))
        return nullptr;
    for (uint32_t e = 0; e < last.SuccessorCount(); ++e) {
        const SCDAGEdge* edge = last.GetSuccessorEdge(e);
        if (edge->type != DataDep) continue;
        const SCInst& reader = *edge->other->inst;
        for (uint32_t s = 0; s < reader.SrcSlotCount(); ++s) {
            if (!SameRegister(reader.GetSrcOperand(s), value)) continue;
            if (carry < 0) {
                const uint32_t size = reader.SrcSlotSize(s);
                const uint32_t offset = reader.SrcSubLoc(s);
                // A read wider than a dword or off a dword boundary ends the search. For an 8-byte
                // value, a 4-byte read at offset 4 is the high half and is passed over, while one
                // at 0 counts.
                if (size < 1 || size > 4 || offset % 4 != 0) return nullptr;
                if (offset != 0) continue;
            }
            ++reads;
            start = edge->other;
        }
    }
    // Source slots are counted, so one instruction reading the value twice gives 2 and no start.
    return reads == 1 ? start : nullptr;
}

// Searches back from the chain's start for a step that can issue now. The node returned is still
// in the ready list; the caller removes it. With `strict`, reaching an issuable step that is
// neither ALU, combine nor scalar load ends the search.
SCInstDAGNode* SCBlockDAGInfo::PickChainFollow(bool strict) {
    SCInstDAGNode* head = readyHeads[kListAll];
    if (head == nullptr) return nullptr;
    // A ready head of another kind that can issue at once goes before the chain.
    if (!IsAluOrCombine(*head->inst) && EarliestIssueCycle(head) <= currentCycle) return nullptr;
    if (lastScheduled == nullptr || !IsAluOrCombine(*lastScheduled->inst)) return nullptr;
    SCInstDAGNode* start = ChainStart(*lastScheduled);
    if (start == nullptr) return nullptr;
    SCInstDAGNode* queue[kQueueLimit];
    uint32_t count = 0;
    queue[count++] = start;
    for (uint32_t i = 0; i < count; ++i) {
        SCInstDAGNode* node = GroupReplaced(queue[i]);
        if (node->status & SCInstDAGNode::kScheduled) continue;
        if (node->AllPredecessorsScheduled()) {
            if (strict && !IsAluOrCombine(*node->inst) && !IsScalarLoad(*node->inst)) return nullptr;
            if (EarliestIssueCycle(node) <= currentCycle) return node;
            // All its inputs are issued but it would still stall, so it is raised and the search
            // goes on with the rest of the queue.
            MarkStalledChain(node);
            continue;
        }
        // A full queue takes no more predecessors, but the nodes already in it are still looked
        // at.
        if (count >= kQueueLimit) continue;
        uint32_t insertAt = i + 1;
        for (uint32_t p = 0; p < node->PredecessorCount(); ++p) {
            const SCDAGEdge* edge = node->GetPredecessorEdge(p);
            SCInstDAGNode* pred = edge->other;
            if (pred->status & SCInstDAGNode::kScheduled) continue;
            const bool aluOrCombine = IsAluOrCombine(*pred->inst);
            if (edge->type == DataDep && !aluOrCombine) {
                // Of the data inputs that are not ALU or combine, only a scalar load already in
                // the ready list is queued, at the end; others are neither queued nor raised.
                if (IsScalarLoad(*pred->inst) && (pred->status & SCInstDAGNode::kInReadyList) && count < kQueueLimit)
                    queue[count++] = pred;
                continue;
            }
            // This node is the input's sole data reader, so the input belongs to the chain and is
            // searched too.
            if (edge->type == DataDep && DataSuccessorCount(*pred) == 1) {
                if (count >= kQueueLimit) continue;
                // Ahead of the paired moves queued after this node.
                while (insertAt < count && !(queue[insertAt]->inst->flags & kFlagPairedMove)) ++insertAt;
                // Shifts the tail one place up; the count check above keeps it inside the array.
                // With A current and M, X queued, M a paired move, input P gives A, P, M, X, and
                // the next input goes in after P. Without a paired move P lands at the end.
                std::copy_backward(queue + insertAt, queue + count, queue + count + 1);
                queue[insertAt++] = pred;
                ++count;
                continue;
            }
            // Reached by inputs with several data readers and by predecessors that only order this
            // node: they are raised, not followed.
            MarkStalledChain(pred);
        }
    }
    return nullptr;
}

bool SCBlockDAGInfo::IsLocalDataShare(const SCInst& inst) {
    const auto* share = inst.IsDataShare() ? dynamic_cast<const SCInstDataShare*>(&inst) : nullptr;
    return share != nullptr && share->gds == 0;
}

// Data-share pacing: after a run of local data-share instructions another
// one would only queue behind them, so an instruction of another kind that
// is ready by then goes first.
SCInstDAGNode* SCBlockDAGInfo::PaceDataShare(SCInstDAGNode* head) {
    if (!IsLocalDataShare(*head->inst) || output->Size() == 0 || lastScheduled == nullptr) return head;
    const auto limit = static_cast<int32_t>(ir::Target(*compiler).WaitCounterLimit(1));
    // This option applies the pacing without looking at the issued instructions, and `wide` stays
    // false.
    bool applies = ir::TestOption(*compiler, 201);
    bool wide = false;
    if (!applies) {
        auto skipped = [](const SCInst& inst) { return inst.opcode == kOpCombineStep || inst.opcode == kOpCombine; };
        int32_t i = static_cast<int32_t>(output->Size()) - 1;
        int32_t others = 0;
        for (; i >= 0; --i) {
            const SCInst& inst = *(*output)[static_cast<uint32_t>(i)]->inst;
            if (skipped(inst)) continue;
            if (IsLocalDataShare(inst)) break;
            // Up to seven other instructions may have issued since the last local data share; the
            // eighth ends the pacing. Combines are not counted.
            if (++others >= 8) return head;
        }
        if (i < 0) return head;
        int32_t run = 0;
        for (; i >= 0 && run < limit; --i) {
            const SCInst& inst = *(*output)[static_cast<uint32_t>(i)]->inst;
            if (skipped(inst)) continue;
            if (!IsLocalDataShare(inst)) break;
            ++run;
        }
        // Four shares in a row are enough to pace; reaching the counter limit also widens the
        // bound. With a limit of 8, runs of 4 to 7 pace and 8 is wide.
        applies = run >= 4;
        wide = run >= limit;
    }
    if (!applies) return head;
    const int32_t last = lastScheduled->issueCycle;
    // A full run allows a later issue: last cycle 100, limit 8 and attribute 4 give 132. A shorter
    // run gives 100, and a negative attribute counts as 0.
    const int32_t bound =
        wide ? last + limit * std::max(ir::Target(*compiler).OpcodeAttr2(kOpShareIssueReference), 0) : last;
    // Takes the first fit in list order, not the earliest to issue. Data shares of either sort are
    // passed over.
    for (SCInstDAGNode* n = head->readyNext; n != nullptr; n = n->readyNext)
        if (!n->inst->IsDataShare() && EarliestIssueCycle(n) <= bound) return n;
    return head;
}

// A vector instruction that must wait gives way to the first later scalar
// ALU instruction when that one can go sooner.
SCInstDAGNode* SCBlockDAGInfo::FillVectorStall(SCInstDAGNode* choice) {
    if (!choice->inst->IsVectorInst()) return choice;
    const int32_t ready = EarliestIssueCycle(choice);
    if (ready <= currentCycle) return choice;
    for (SCInstDAGNode* n = choice->readyNext; n != nullptr; n = n->readyNext) {
        if (!n->inst->IsScalarAlu()) continue;
        if ((n->inst->flags & kFlagPairedMove) && FeedsVectorInstruction(*n)) continue;
        // Only the first eligible scalar instruction is judged; if it is not strictly sooner, the
        // vector instruction stays and later ones are not tried.
        return EarliestIssueCycle(n) < ready ? n : choice;
    }
    return choice;
}

// Tries an open group, then a consumer of the last instruction, then the list head passed through
// the adjusting steps, each of which may swap it. Whatever is returned has left the ready list;
// null means the list was empty.
SCInstDAGNode* SCBlockDAGInfo::PickLatency1() {
    if (SCInstDAGNode* member = GroupContinuation()) {
        RemoveFromReady(kListAll, member);
        return member;
    }
    if (SCInstDAGNode* node = PickConsumerOfLast()) {
        RemoveFromReady(kListAll, node);
        return node;
    }
    SCInstDAGNode* head = readyHeads[kListAll];
    if (head == nullptr) return nullptr;
    SCInstDAGNode* choice = PairWithLastLoad(GroupReplaced(FillVectorStall(PaceDataShare(head))));
    RemoveFromReady(kListAll, choice);
    return choice;
}

// Differs from PickLatency1 in following the dependence chain before falling back to the head, and
// in leaving out the data-share pacing.
SCInstDAGNode* SCBlockDAGInfo::PickLatency2() {
    if (SCInstDAGNode* member = GroupContinuation()) {
        RemoveFromReady(kListAll, member);
        return member;
    }
    if (SCInstDAGNode* node = PickConsumerOfLast()) {
        RemoveFromReady(kListAll, node);
        return node;
    }
    if (SCInstDAGNode* node = PickChainFollow(false)) {
        node = GroupReplaced(node);
        RemoveFromReady(kListAll, node);
        return node;
    }
    SCInstDAGNode* head = readyHeads[kListAll];
    if (head == nullptr) return nullptr;
    SCInstDAGNode* choice = PairWithLastLoad(GroupReplaced(FillVectorStall(head)));
    RemoveFromReady(kListAll, choice);
    return choice;
}

bool SCBlockDAGInfo::FeedsVectorInstruction(const SCInstDAGNode& node) {
    for (uint32_t e = 0; e < node.SuccessorCount(); ++e) {
        const SCDAGEdge* edge = node.GetSuccessorEdge(e);
        if (edge->type == DataDep && edge->other->inst->IsVectorInst()) return true;
    }
    return false;
}

bool SCBlockDAGInfo::ScheduleLatency2() {
    if (!latency2Allowed) return false;
    StartTry();
    record = 10;
    // The memory clauses formed with the graph issue whole in this try.
    groupsActive = true;
    // Grouping is switched on for this one run and off again right after it, so that it does not
    // carry over into a later try.
    const bool made = RunPriorityTry(&SCBlockDAGInfo::PickLatency2);
    groupsActive = false;
    return made;
}

} // namespace sc

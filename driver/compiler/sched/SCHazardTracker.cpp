/*
 * Computes the earliest cycle at which an instruction can issue, from its predecessors' latencies,
 * the accesses still outstanding and the last writers of special registers. Outstanding accesses
 * sit in three queues that model the hardware's wait counters: vector memory, exports, and scalar
 * memory with data shares and messages. EarliestIssueCycle combines these sources; without
 * `commit` it leaves the state untouched, so candidates can be compared, and with it the issue is
 * recorded for later queries. Commits must follow the schedule's order. Writers are kept as node
 * pointers, so the nodes must outlive their use here, up to the next Reset.
 */
#include "SCHazardTracker.h"

#include "IRContext.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCInstHsaMem.h"
#include "SCLatencyModel.h"
#include "SCOperand.h"
#include "SCTargetInfo.h"

#include <algorithm>

namespace sc {

namespace {

constexpr uint32_t kOpCombineStep = 306;
constexpr uint32_t kOpFence = 279;
constexpr uint32_t kOpMessage = 478;
// Separate bits, so that or-ing the kinds in a queue equals one entry's kind just when the kinds
// agree: a share and a scalar load give 12, which is neither 4 nor 8.
constexpr int32_t kBitVectorMemory = 1, kBitExport = 2, kBitShare = 4, kBitScalarMemory = 8, kBitMessage = 16;

bool IsScalarMemory(const SCInst& inst) { return inst.IsScalarInst() && inst.IsMemory(); }
bool IsGlobalDataShare(const SCInst& inst) {
    const auto* share = inst.IsDataShare() ? dynamic_cast<const SCInstDataShare*>(&inst) : nullptr;
    return share != nullptr && share->gds != 0;
}
bool IsVectorMemoryWrite(const SCInst& inst) { return inst.IsVectorMemory() && (inst.IsStore() || inst.IsAtomic()); }
bool IsFirstDstKind(const SCInst& inst, uint32_t kind) {
    return inst.GetDstCount() > 0 && inst.GetDst(0) != nullptr && inst.GetDst(0)->kind == kind;
}
bool WritesKind(const SCInst& inst, uint32_t a, uint32_t b = ~0u, uint32_t c = ~0u) {
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d) {
        const uint32_t k = inst.GetDstKind(d);
        if (k == a || k == b || k == c) return true;
    }
    return false;
}
// A negative issue cycle becomes 0; converted directly, -1 would turn into a huge unsigned cycle.
uint32_t Issue(const SCInstDAGNode* node) { return static_cast<uint32_t>(std::max(node->issueCycle, 0)); }

} // namespace

void SCCounterQueue::Init(uint32_t limit, SCHazardEntry* storage, uint32_t capacity) {
    // The queue borrows its storage. A limit above the capacity is cut down, as IsFull could
    // otherwise not be relied on before the storage runs out.
    limit_ = std::min(limit, capacity);
    entries_ = storage;
    capacity_ = capacity;
    count_ = 0;
}

void SCCounterQueue::RemoveFirst(uint32_t n) {
    // Asking for more than is held empties the queue. With 5 entries and n = 2, entries 2 to 4
    // move to 0 to 2.
    n = std::min(n, count_);
    std::copy(entries_ + n, entries_ + count_, entries_);
    count_ -= n;
}

uint32_t SCCounterQueue::WaitCycle(const SCInst* inst, bool remove) {
    uint32_t at = count_;
    int32_t kinds = 0;
    for (uint32_t i = 0; i < count_; ++i) {
        kinds |= entries_[i].kindBit;
        if (at == count_ && entries_[i].inst == inst) at = i;
    }
    // Not in the queue: the access was already waited for or was not counted here, so it adds no
    // wait.
    if (at == count_) return 0;
    // Accesses of other kinds in the counter complete out of order with
    // this one, before or after it: only an empty counter is sure to cover
    // it.
    const uint32_t waited = kinds != entries_[at].kindBit ? count_ : at + 1;
    uint32_t latest = 0;
    // The latest completion counts, not the access's own. In a queue of one kind with completions
    // 30, 20, 40, waiting for the second gives 30, because the first must retire too.
    for (uint32_t i = 0; i < waited; ++i) latest = std::max(latest, entries_[i].completion);
    if (remove) RemoveFirst(waited);
    return latest;
}

void SCCounterQueue::Append(const SCInst* inst, uint32_t completion, int32_t kindBit) {
    // The full-counter wait keeps a queue at its limit; should an issue come
    // without it, the oldest access is the one the hardware retires first.
    if (count_ == capacity_) RemoveFirst(1);
    entries_[count_++] = SCHazardEntry{inst, completion, kindBit};
}

// The target numbers its counters differently from the queues here: the export queue takes limit
// 2, the scalar and share queue limit 1. Reset reads the limits, so they must be set before it
// runs.
SCHazardTracker::SCHazardTracker(MachineSession& compiler)
    : compiler_(&compiler), vmemWritesUseExport_(ir::Target(compiler).VmemWritesUseExportCounter()),
      limits_{ir::Target(compiler).WaitCounterLimit(0), ir::Target(compiler).WaitCounterLimit(2),
              ir::Target(compiler).WaitCounterLimit(1)},
      vmemStorage_{}, exportStorage_{}, scalarStorage_{} {
    Reset();
}

void SCHazardTracker::Reset() {
    // The capacities must not exceed the lengths of the storage arrays, since Append checks
    // against nothing else.
    queues_[0].Init(limits_[0], vmemStorage_, 63);
    queues_[1].Init(limits_[1], exportStorage_, 15);
    queues_[2].Init(limits_[2], scalarStorage_, 63);
    lastExport_ = vectorExecWriter_ = vectorScalarWriter_ = vectorVectorWriter_ = nullptr;
    scalarExecWriter_ = scalarScalarWriter_ = scalarM0Writer_ = nullptr;
    // An export-counter cycle of 0 means no such issue yet; SpecialRegisterWait tests for it.
    lastVmemLoadCycle_ = lastExportCounterCycle_ = 0;
    stallTotal_ = 0;
}

bool SCHazardTracker::CountsOnVectorMemory(const SCInst& inst) const { return inst.IsVectorMemory(); }

bool SCHazardTracker::CountsOnExport(const SCInst& inst) const {
    return inst.IsExport() || IsGlobalDataShare(inst) || (vmemWritesUseExport_ && IsVectorMemoryWrite(inst));
}

bool SCHazardTracker::CountsOnScalarAndShare(const SCInst& inst) {
    return IsScalarMemory(inst) || inst.IsDataShare() || inst.opcode == kOpMessage;
}

// One access can sit in two queues, as a global data share does, so the latest of its waits is
// taken. The conditions must match those in RecordIssue, or an access would be recorded where
// nobody waits for it.
uint32_t SCHazardTracker::CompletionCycle(const SCInst* inst, bool remove) {
    uint32_t cycle = 0;
    if (inst->IsVectorMemory()) cycle = std::max(cycle, queues_[0].WaitCycle(inst, remove));
    if (inst->IsExport() || IsGlobalDataShare(*inst) || (vmemWritesUseExport_ && IsVectorMemoryWrite(*inst)))
        cycle = std::max(cycle, queues_[1].WaitCycle(inst, remove));
    if (CountsOnScalarAndShare(*inst)) cycle = std::max(cycle, queues_[2].WaitCycle(inst, remove));
    return cycle;
}

void SCHazardTracker::RecordIssue(const SCInst* inst, uint32_t completion) {
    if (inst->IsAlu()) return;
    if (inst->IsVectorMemory()) queues_[0].Append(inst, completion, kBitVectorMemory);
    if (CountsOnExport(*inst)) queues_[1].Append(inst, completion, kBitExport);
    if (IsScalarMemory(*inst))
        queues_[2].Append(inst, completion, kBitScalarMemory);
    else if (inst->IsDataShare())
        queues_[2].Append(inst, completion, kBitShare);
    else if (inst->opcode == kOpMessage)
        queues_[2].Append(inst, completion, kBitMessage);
}

// An instruction that needs a full counter waits for the oldest access in it. Committing also
// retires entries, which makes room for RecordIssue.
uint32_t SCHazardTracker::QueueFullCycle(const SCInstDAGNode& node, bool commit) {
    const SCInst& inst = *node.inst;
    const bool counts[3] = {CountsOnVectorMemory(inst), CountsOnExport(inst), CountsOnScalarAndShare(inst)};
    uint32_t cycle = 0;
    for (int q = 0; q < 3; ++q) {
        SCCounterQueue& queue = queues_[q];
        if (!counts[q] || !queue.IsFull()) continue;
        cycle = std::max(cycle, queue.Oldest().completion);
        if (commit) queue.WaitCycle(queue.Oldest().inst, true);
    }
    return cycle;
}

// Wait states after the last writers of special registers.
uint32_t SCHazardTracker::SpecialRegisterWait(const SCInstDAGNode& node, uint32_t ready) const {
    const SCInst& inst = *node.inst;
    const SCTargetInfo& target = ir::Target(*compiler_);
    const bool scalarUnit = inst.IsScalarAlu() || IsScalarMemory(inst);
    const bool vectorAccess = inst.IsVectorMemory() || (inst.IsDataShare() && inst.IsVectorInst());
    auto atLeast = [&](const SCInstDAGNode* writer, uint32_t cycles) {
        // No writer means no wait. A writer issued at 10 with 16 cycles to wait raises a ready
        // cycle of 20 to 26.
        if (writer != nullptr) ready = std::max(ready, Issue(writer) + cycles);
    };
    if (lastExportCounterCycle_ != 0 && IsFirstDstKind(inst, OPERAND_VECTOR_TEMP))
        ready = std::max(ready, lastExportCounterCycle_ + 16);
    if (scalarUnit)
        atLeast(vectorExecWriter_, 16);
    else if (inst.IsExport() || vectorAccess)
        atLeast(vectorExecWriter_, 20);
    if (scalarUnit)
        atLeast(vectorScalarWriter_, 16);
    else if (inst.IsCBranch())
        atLeast(vectorScalarWriter_, 20);
    if (vectorAccess)
        atLeast(vectorVectorWriter_, 8);
    else if (inst.IsExport())
        atLeast(vectorVectorWriter_, target.VectorAluToExportLatency() + 4);
    if (vectorAccess) atLeast(scalarExecWriter_, 4);
    if (inst.IsVectorMemory()) atLeast(scalarScalarWriter_, 4);
    // Comes last because it tests `ready` as the other waits have raised it: with the writer at
    // 10, a ready cycle of 14 or more is left alone.
    if (scalarM0Writer_ != nullptr && ready < Issue(scalarM0Writer_) + 4) {
        const bool m0Hazard = (target.HasM0ReadHazard() && (IsGlobalDataShare(inst) || inst.opcode == kOpMessage)) ||
                              (target.HasM0InterpHazard() && inst.IsDataShare() && !IsGlobalDataShare(inst));
        if (m0Hazard && inst.ReadsM0()) ready = Issue(scalarM0Writer_) + 8;
    }
    return ready;
}

// Keeps just the newest writer of each sort, so it relies on being called in issue order.
void SCHazardTracker::RecordWriters(SCInstDAGNode& node, uint32_t issue) {
    const SCInst& inst = *node.inst;
    if (inst.IsVectorAlu()) {
        if (WritesKind(inst, OPERAND_VECTOR_REG, OPERAND_VECTOR_TEMP)) vectorVectorWriter_ = &node;
        if (WritesKind(inst, OPERAND_SCALAR_REG, OPERAND_SCALAR_TEMP, OPERAND_LANE_MASK_TEMP))
            vectorScalarWriter_ = &node;
        if (WritesKind(inst, OPERAND_EXEC)) vectorExecWriter_ = &node;
    } else if (inst.IsScalarAlu()) {
        if (WritesKind(inst, OPERAND_SCALAR_REG, OPERAND_SCALAR_TEMP, OPERAND_LANE_MASK_TEMP))
            scalarScalarWriter_ = &node;
        if (WritesKind(inst, OPERAND_M0, OPERAND_KIND_12)) scalarM0Writer_ = &node;
        if (WritesKind(inst, OPERAND_EXEC)) scalarExecWriter_ = &node;
    }
    if (inst.IsVectorMemory() && inst.IsLoad()) lastVmemLoadCycle_ = issue;
    if ((vmemWritesUseExport_ && IsVectorMemoryWrite(inst)) || inst.IsExport() || IsGlobalDataShare(inst))
        lastExportCounterCycle_ = issue;
    if (inst.IsExport()) lastExport_ = &node;
}

uint32_t SCHazardTracker::EarliestIssueCycle(SCInstDAGNode& node, uint32_t now, bool commit) {
    // A move that does nothing issues at once, without looking at its predecessors or entering any
    // record.
    if (SCLatencyModel::IsNoOpMove(*node.inst)) {
        if (commit) node.issueCycle = static_cast<int32_t>(now);
        return now;
    }
    uint32_t ready = now;
    uint32_t stall = 0;
    for (uint32_t e = 0; e < node.PredecessorCount(); ++e) {
        const SCDAGEdge* edge = node.GetPredecessorEdge(e);
        const SCInstDAGNode* q = edge->other;
        // A predecessor not marked as scheduled adds no wait.
        if (!(q->status & SCInstDAGNode::kScheduled)) continue;
        // Integer arithmetic rounds down: a flagged latency of 10 counts as 12.
        const uint32_t l = (edge->flags & 1) ? edge->latency * 5u / 4u : edge->latency;
        const uint32_t arrival = Issue(q) + l;
        // The stall is a statistic and does not affect the result: an ALU predecessor arriving at
        // 26 when now is 20 gives 6.
        if (q->inst->IsAlu() && arrival > now) stall = std::max(stall, arrival - now);
        // A data dependence also waits for the producer's counters; combine steps and fences go by
        // the edge's latency alone.
        if (edge->type == DataDep && node.inst->opcode != kOpCombineStep && node.inst->opcode != kOpFence)
            ready = std::max({ready, arrival, CompletionCycle(q->inst, commit)});
        else
            ready = std::max(ready, arrival);
    }
    ready = SpecialRegisterWait(node, ready);
    const uint32_t result = std::max(ready, QueueFullCycle(node, commit));
    if (!commit) return result;
    // Must be set before later queries, which read the writer's issue cycle from its node.
    // Recording the writers after the waits are computed keeps the node from waiting on itself.
    node.issueCycle = static_cast<int32_t>(result);
    stallTotal_ += static_cast<int32_t>(stall);
    RecordWriters(node, result);
    uint32_t longest = 0;
    for (uint32_t e = 0; e < node.SuccessorCount(); ++e)
        longest = std::max<uint32_t>(longest, node.GetSuccessorEdge(e)->latency);
    // Completion is estimated from the longest successor latency, without the 1.25 factor: issued
    // at 40 with successors at 4 and 20, the access completes at 60. Without successors it
    // completes as it issues.
    RecordIssue(node.inst, result + longest);
    return result;
}

} // namespace sc

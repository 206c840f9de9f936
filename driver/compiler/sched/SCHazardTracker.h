#pragma once
#include <cstdint>

namespace sc {

class MachineSession;
class SCInst;
class SCInstDAGNode;

// An issued memory or export instruction still counted by a wait counter.
struct SCHazardEntry {
    const SCInst* inst;
    uint32_t completion;
    // 1 vector memory, 2 export counter, 4 data share, 8 scalar memory, 16 message.
    int32_t kindBit;
};

// The outstanding accesses of one wait counter, oldest first. Accesses of
// one kind complete in order; once kinds mix, a wait for one is a wait for
// all.
class SCCounterQueue {
public:
    void Init(uint32_t limit, SCHazardEntry* storage, uint32_t capacity);
    // The cycle a wait for inst is satisfied at (0 when it is not counted);
    // with remove the accesses waited for leave the queue.
    uint32_t WaitCycle(const SCInst* inst, bool remove);
    void Append(const SCInst* inst, uint32_t completion, int32_t kindBit);
    uint32_t Count() const { return count_; }
    uint32_t Limit() const { return limit_; }
    bool IsFull() const { return count_ != 0 && count_ >= limit_; }
    const SCHazardEntry& Oldest() const { return entries_[0]; }

private:
    void RemoveFirst(uint32_t n);

    uint32_t limit_ = 0;
    SCHazardEntry* entries_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t count_ = 0;
};

// What the hardware holds between issues of one schedule try: the three
// wait counters, the last writers of special registers that later readers
// must wait for, and the stalls ALU producers caused.
class SCHazardTracker {
public:
    explicit SCHazardTracker(MachineSession& compiler);

    void Reset();
    uint32_t CompletionCycle(const SCInst* inst, bool remove);
    void RecordIssue(const SCInst* inst, uint32_t completion);
    // The cycle until which the node waits for a full counter it counts on;
    // with commit the oldest access of each full counter is waited for.
    uint32_t QueueFullCycle(const SCInstDAGNode& node, bool commit);
    // The earliest cycle, not before `now`, at which the node may issue;
    // with commit (the node is marked scheduled) the issue is recorded.
    uint32_t EarliestIssueCycle(SCInstDAGNode& node, uint32_t now, bool commit);

    SCCounterQueue& VectorMemory() { return queues_[0]; }
    SCCounterQueue& Export() { return queues_[1]; }
    SCCounterQueue& ScalarAndShare() { return queues_[2]; }
    int32_t StallTotal() const { return stallTotal_; }

private:
    bool CountsOnVectorMemory(const SCInst& inst) const;
    bool CountsOnExport(const SCInst& inst) const;
    static bool CountsOnScalarAndShare(const SCInst& inst);
    uint32_t SpecialRegisterWait(const SCInstDAGNode& node, uint32_t ready) const;
    void RecordWriters(SCInstDAGNode& node, uint32_t issue);

    MachineSession* compiler_;
    bool vmemWritesUseExport_;
    uint32_t limits_[3];
    SCHazardEntry vmemStorage_[63];
    SCHazardEntry exportStorage_[15];
    SCHazardEntry scalarStorage_[63];
    SCCounterQueue queues_[3];
    SCInstDAGNode* lastExport_ = nullptr;
    SCInstDAGNode* vectorExecWriter_ = nullptr;
    SCInstDAGNode* vectorScalarWriter_ = nullptr;
    SCInstDAGNode* vectorVectorWriter_ = nullptr;
    SCInstDAGNode* scalarExecWriter_ = nullptr;
    SCInstDAGNode* scalarScalarWriter_ = nullptr;
    SCInstDAGNode* scalarM0Writer_ = nullptr;
    uint32_t lastVmemLoadCycle_ = 0;
    uint32_t lastExportCounterCycle_ = 0;
    int32_t stallTotal_ = 0;
};

} // namespace sc

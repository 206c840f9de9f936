#pragma once
#include <cstdint>

namespace sc {

class SCBlock;
class SCInst;
class SCOperand;
class WhileLoop;

// The wait-counter scoreboard of one block: per counter (0 vector memory,
// 1 scalar memory and data share, 2 exports and data reads, 3 a spare no
// generation implements) the scores of the events raised and waited for,
// and per register the score of the newest event that writes (or, for the
// export counter, reads) it. An event is pending while
// lowerBound < its score <= upperBound of its counter.
struct SCWaitcntState {
    static constexpr int kCounters = 4;
    static constexpr int kEvents = 13;
    static constexpr int kVectorSlots = 257; // 256 registers and memory
    static constexpr int kScalarSlots = 104;
    static constexpr int kMemorySlot = 256;
    static constexpr int kNoCounter = 4;

    bool waitAllPending = false;
    bool loopChanged = false;
    bool loopCached = false;
    bool expOutOfOrder = false;
    WhileLoop* innermostLoop = nullptr;
    int32_t orderIndex = 0;
    SCInst* pendingWait = nullptr;
    int32_t lowerBound[kCounters] = {};
    int32_t upperBound[kCounters] = {};
    int32_t lastEventScore[kEvents] = {};
    int32_t flatMark[kCounters] = {};
    int32_t maxVectorIndex = 0;
    int32_t maxScalarIndex = 0;
    int32_t scores[kCounters][kVectorSlots] = {};
    int32_t scalarScores[kScalarSlots] = {};

    static int CounterOfEvent(int event);
    // The score slot of an operand: vector registers 0-255, memory 256,
    // scalar registers from 257; -1 for what is not tracked.
    static int ScoreIndex(const SCOperand* op);

    int32_t GetRegisterScore(int index, int counter) const;
    void SetRegisterScore(int index, int counter, int32_t score);
    bool IsEventPending(int event) const;
    bool HasPending(int counter) const {
        return lowerBound[counter] < upperBound[counter] || upperBound[counter] == -1;
    }
    bool IsOutOfOrder(int counter) const;
    bool IsScalarMemoryPending() const { return IsEventPending(7); }
    // Raises an event of the instruction; expLimit is the export counter's limit.
    void NoteEvent(int event, const SCInst& inst, int32_t expLimit);
    WhileLoop* InnermostLoop(const SCBlock* block);
    // The bounds, event scores and register scores, before a merge.
    void ClearScores();

private:
    void SetSourceScore(const SCInst& inst, uint32_t k, int32_t score);
    void SetOperandScore(const SCOperand* op, uint32_t subLoc, int counter, int32_t score);
};

} // namespace sc

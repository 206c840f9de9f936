#pragma once
#include <cstdint>

namespace sc {

class Arena;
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
//
// The register scores take room only up to the highest slot the block
// writes: a slot beyond it reads zero. A board of every slot was 4.5 KB a
// block, most of it never written, and on long programs the walk read the
// boards back from memory at every merge.
struct SCWaitcntState {
    static constexpr int kCounters = 4;
    static constexpr int kEvents = 13;
    static constexpr int kVectorSlots = 257; // 256 registers and memory
    static constexpr int kScalarSlots = 104;
    static constexpr int kMemorySlot = 256;
    static constexpr int kNoCounter = 4;

    // The flags and the walk's place share one word: a board's padding
    // is memory the walk touches for nothing.
    bool waitAllPending = false;
    bool loopChanged = false;
    bool loopCached = false;
    bool expOutOfOrder = false;
    int32_t orderIndex = 0;
    WhileLoop* innermostLoop = nullptr;
    SCInst* pendingWait = nullptr;
    int32_t lowerBound[kCounters] = {};
    int32_t upperBound[kCounters] = {};
    int32_t lastEventScore[kEvents] = {};
    int32_t flatMark[kCounters] = {};
    // Vector slots [0, vectorUsed) and scalar slots [0, scalarUsed) hold
    // every score other than zero.
    int32_t vectorUsed = 0;
    int32_t scalarUsed = 0;

    explicit SCWaitcntState(Arena& arena) : arena_(&arena) {}
    // A copy with a board of its own, in the same arena.
    explicit SCWaitcntState(const SCWaitcntState& other);
    SCWaitcntState& operator=(const SCWaitcntState&) = delete;

    static int CounterOfEvent(int event);
    // The score slot of an operand: vector registers 0-255, memory 256,
    // scalar registers from 257; -1 for what is not tracked.
    static int ScoreIndex(const SCOperand* op);

    int32_t GetRegisterScore(int index, int counter) const;
    // A slot below vectorUsed (scalarUsed) of a counter.
    int32_t VectorScore(int slot, int counter) const { return vectorScores_[slot][counter]; }
    int32_t ScalarScore(int slot) const { return scalarScores_[slot]; }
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
    // As made, for another block; the rows keep their room.
    void Reset();

private:
    // Makes room for a slot, growing the row to at least twice its size.
    void GrowVector(int slot);
    void GrowScalar(int slot);
    void SetSourceScore(const SCInst& inst, uint32_t k, int32_t score);
    void SetOperandScore(const SCOperand* op, uint32_t subLoc, int counter, int32_t score);

    Arena* arena_;
    int32_t (*vectorScores_)[kCounters] = nullptr;
    int32_t* scalarScores_ = nullptr;
    int32_t vectorRoom_ = 0;
    int32_t scalarRoom_ = 0;
};

} // namespace sc

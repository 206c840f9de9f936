/*
 * Keeps the scores that tell which registers still depend on unfinished events. NoteEvent gives an
 * event the next score of its counter and stamps that score on the registers involved; an event
 * counts as pending while its score lies above the counter's lower bound. Register rows come from
 * the arena and grow on the first write to a higher slot, so reads must check the used marks.
 * Reset prepares a board for another block, while ClearScores empties only the scores and bounds.
 */
#include "SCWaitcntState.h"

#include "CFRegion.h"
#include "SCBlock.h"
#include "SCInst.h"
#include "SCOperand.h"
#include "support/Arena.h"

#include <algorithm>
#include <cstring>

namespace sc {

namespace {

constexpr uint32_t kMemoryKindA = 19;
constexpr uint32_t kMemoryKindB = 20;
// The first room of a row: the registers of a few short values.
constexpr int kFirstRoom = 16;

// Slots past the copied part start at zero, which the used marks rely on. The old row is not freed
// here. With nothing used, `from` may be null and is not touched.
template <class Row> Row* NewRow(Arena& arena, int room, const Row* from, int used) {
    auto* row = static_cast<Row*>(arena.AllocZeroed(static_cast<size_t>(room), sizeof(Row)));
    if (used > 0) std::memcpy(row, from, static_cast<size_t>(used) * sizeof(Row));
    return row;
}

// The slot must be below the limit, or the row would be too short for it. From a room of 16, slot
// 20 gives 32 and slot 40 gives 41; a vector row of 200 grows to 257, not 400.
int RoomFor(int slot, int room, int limit) { return std::min(limit, std::max({slot + 1, 2 * room, kFirstRoom})); }

} // namespace

// The new rows are cut to the used length, so the first write to a higher slot grows them. The
// loop and pending instruction pointers are shared with the source board.
SCWaitcntState::SCWaitcntState(const SCWaitcntState& other)
    : waitAllPending(other.waitAllPending), loopChanged(other.loopChanged), loopCached(other.loopCached),
      expOutOfOrder(other.expOutOfOrder), orderIndex(other.orderIndex), innermostLoop(other.innermostLoop),
      pendingWait(other.pendingWait), vectorUsed(other.vectorUsed), scalarUsed(other.scalarUsed), arena_(other.arena_) {
    std::memcpy(lowerBound, other.lowerBound, sizeof lowerBound);
    std::memcpy(upperBound, other.upperBound, sizeof upperBound);
    std::memcpy(lastEventScore, other.lastEventScore, sizeof lastEventScore);
    std::memcpy(flatMark, other.flatMark, sizeof flatMark);
    if (vectorUsed > 0) {
        vectorScores_ = NewRow(*arena_, vectorUsed, other.vectorScores_, vectorUsed);
        vectorRoom_ = vectorUsed;
    }
    if (scalarUsed > 0) {
        scalarScores_ = NewRow(*arena_, scalarUsed, other.scalarScores_, scalarUsed);
        scalarRoom_ = scalarUsed;
    }
}

void SCWaitcntState::GrowVector(int slot) {
    const int room = RoomFor(slot, vectorRoom_, kVectorSlots);
    vectorScores_ = NewRow(*arena_, room, vectorScores_, vectorUsed);
    vectorRoom_ = room;
}

void SCWaitcntState::GrowScalar(int slot) {
    const int room = RoomFor(slot, scalarRoom_, kScalarSlots);
    scalarScores_ = NewRow(*arena_, room, scalarScores_, scalarUsed);
    scalarRoom_ = room;
}

// An event outside 0 to 12 yields kNoCounter, which is one past the counter arrays; callers must
// test for it before indexing.
int SCWaitcntState::CounterOfEvent(int event) {
    if (event == 0 || event == 1) return 0;
    if (event == 2) return 3;
    if (event >= 3 && event <= 7) return 1;
    if (event >= 8 && event <= 12) return 2;
    return kNoCounter;
}

int SCWaitcntState::ScoreIndex(const SCOperand* op) {
    if (op == nullptr) return -1;
    switch (op->kind) {
    case OPERAND_VECTOR_REG: return op->number >= 0 && op->number < 256 ? op->number : -1;
    // Scalar register 5 gets slot 262, after the 256 vector registers and the memory slot.
    case OPERAND_SCALAR_REG: return op->number >= 0 && op->number < kScalarSlots ? op->number + kVectorSlots : -1;
    case kMemoryKindA:
    case kMemoryKindB: return kMemorySlot;
    default: return -1;
    }
}

int32_t SCWaitcntState::GetRegisterScore(int index, int counter) const {
    if (index < 0) return 0;
    if (index < kVectorSlots) return counter < kCounters && index < vectorUsed ? vectorScores_[index][counter] : 0;
    const int s = index - kVectorSlots;
    // A scalar register has a single score for all counters, so the counter argument plays no part
    // here.
    return s < scalarUsed ? scalarScores_[s] : 0;
}

void SCWaitcntState::SetRegisterScore(int index, int counter, int32_t score) {
    if (index < 0) return;
    if (index < kVectorSlots) {
        if (counter >= kCounters) return;
        if (index >= vectorRoom_) GrowVector(index);
        vectorScores_[index][counter] = score;
        vectorUsed = std::max(vectorUsed, index + 1);
        return;
    }
    const int s = index - kVectorSlots;
    // An operand that runs past the last tracked scalar register loses its tail here instead of
    // writing beyond the row.
    if (s >= kScalarSlots) return;
    if (s >= scalarRoom_) GrowScalar(s);
    scalarScores_[s] = score;
    scalarUsed = std::max(scalarUsed, s + 1);
}

bool SCWaitcntState::IsEventPending(int event) const {
    const int ctr = CounterOfEvent(event);
    if (ctr >= kCounters) return false;
    return lastEventScore[event] > lowerBound[ctr] && lastEventScore[event] <= upperBound[ctr];
}

// Tells whether events of one counter may finish in a different order from their scores. For
// counter 1, a pending scalar memory event (7) is enough alone; otherwise two different kinds must
// be pending together.
bool SCWaitcntState::IsOutOfOrder(int counter) const {
    auto pendingAmong = [&](int first, int last) {
        int n = 0;
        for (int e = first; e <= last; ++e) n += IsEventPending(e) ? 1 : 0;
        return n;
    };
    switch (counter) {
    case 0: return false;
    case 1: return IsEventPending(7) || pendingAmong(3, 6) >= 2;
    case 2: return expOutOfOrder || pendingAmong(8, 12) >= 2;
    default: return true;
    }
}

void SCWaitcntState::SetOperandScore(const SCOperand* op, uint32_t subLoc, int counter, int32_t score) {
    const int index = ScoreIndex(op);
    if (index < 0) return;
    if (index == kMemorySlot) {
        SetRegisterScore(index, counter, score);
        return;
    }
    // The sub-location is in bytes: 8 on vector register 10 with two dwords marks slots 12 and 13.
    const int first = index + static_cast<int>(subLoc / 4u);
    for (uint32_t d = 0; d < op->GetDwordCount(); ++d) SetRegisterScore(first + static_cast<int>(d), counter, score);
}

void SCWaitcntState::SetSourceScore(const SCInst& inst, uint32_t k, int32_t score) {
    if (k >= inst.SrcSlotCount()) return;
    const SCOperand* op = inst.GetSrcOperand(k);
    const int index = ScoreIndex(op);
    if (index < 0 || index == kMemorySlot) return;
    const int first = index + static_cast<int>(inst.SrcSubLoc(k) / 4u);
    // The size read by this source slot is rounded up to whole dwords, so 6 bytes mark two
    // registers. The score goes to counter 2, the one that tracks reads.
    for (uint32_t d = 0; d < (inst.SrcSlotSize(k) + 3u) / 4u; ++d)
        SetRegisterScore(first + static_cast<int>(d), 2, score);
}

void SCWaitcntState::NoteEvent(int event, const SCInst& inst, int32_t expLimit) {
    const int ctr = CounterOfEvent(event);
    const int32_t s = ctr < kCounters ? upperBound[ctr] + 1 : 1;
    lastEventScore[event] = s;
    if (ctr >= kCounters) return;
    // The bound must rise before the pending checks below, or the new event would lie above it and
    // not count itself.
    upperBound[ctr] = s;
    if (ctr == 2) {
        // Events too old for the limit are treated as finished. With a limit of 7 and an upper
        // bound of 10, the lower bound becomes at least 2, leaving scores 3 to 10 pending.
        lowerBound[2] = std::max(lowerBound[2], upperBound[2] - expLimit - 1);
        // Once two kinds have been pending together the flag stays set, even after one of them
        // finishes; in this class only Reset clears it.
        if (!expOutOfOrder) {
            int pending = 0;
            for (int e = 8; e <= 12; ++e) pending += IsEventPending(e) ? 1 : 0;
            expOutOfOrder = pending >= 2;
        }
        // The registers whose data the event reads.
        const bool writes = inst.IsStore() || inst.IsAtomic();
        if (inst.IsDataShare()) {
            if (inst.opcode != 72 && inst.opcode != 95) SetSourceScore(inst, 0, s);
            if (inst.IsStore()) SetSourceScore(inst, 1, s);
            if (inst.IsAtomic() && !inst.IsGlobalWaveSync() && inst.opcode != 72 && inst.opcode != 95 &&
                inst.opcode != 106)
                for (uint32_t k = 1; k < inst.SrcSlotCount(); ++k)
                    if (inst.GetSrcKind(k) == OPERAND_VECTOR_REG) SetSourceScore(inst, k, s);
        } else if (inst.IsFlatBase() || inst.IsGlobal() || inst.IsScratch() || inst.IsImage() ||
                   inst.IsBufferMemory()) {
            // Only the data operand of a store or atomic is marked; a load marks nothing on this
            // counter.
            if (writes) SetSourceScore(inst, 2, s);
        } else {
            for (uint32_t d = 0; d < inst.GetDstCount(); ++d)
                if (inst.GetDstKind(d) == OPERAND_VECTOR_REG) SetOperandScore(inst.GetDst(d), 0, 2, s);
            for (uint32_t k = 0; k < inst.SrcSlotCount(); ++k)
                if (inst.GetSrcKind(k) == OPERAND_VECTOR_REG) SetSourceScore(inst, k, s);
        }
        return;
    }
    // The registers the event writes.
    if (inst.opcode == 372) {
        // This opcode is a scalar store, so its data register is source 3 and not a destination.
        const SCOperand* data = inst.SrcSlotCount() > 3 ? inst.GetSrcOperand(3) : nullptr;
        if (data != nullptr && data->kind == OPERAND_SCALAR_REG) SetOperandScore(data, inst.SrcSubLoc(3), ctr, s);
        return;
    }
    for (uint32_t d = 0; d < inst.GetDstCount(); ++d) {
        const SCOperand* op = inst.GetDst(d);
        if (op == nullptr) continue;
        if (op->kind == OPERAND_VECTOR_REG || op->kind == OPERAND_SCALAR_REG)
            SetOperandScore(op, 0, ctr, s);
        else if ((op->kind == kMemoryKindA || op->kind == kMemoryKindB) && inst.IsDataShare())
            SetRegisterScore(kMemorySlot, ctr, s);
    }
}

WhileLoop* SCWaitcntState::InnermostLoop(const SCBlock* block) {
    // The block is looked at only on the first call, and a result of no loop is cached too. Reset
    // must run before the board serves another block.
    if (loopCached) return innermostLoop;
    loopCached = true;
    innermostLoop = nullptr;
    for (CFRegion* r = block->region; r != nullptr; r = r->parent)
        if (r->IsWhileLoop()) {
            innermostLoop = static_cast<WhileLoop*>(r);
            break;
        }
    return innermostLoop;
}

void SCWaitcntState::ClearScores() {
    std::memset(lowerBound, 0, sizeof lowerBound);
    std::memset(upperBound, 0, sizeof upperBound);
    std::memset(lastEventScore, 0, sizeof lastEventScore);
    // Every score is set through SetRegisterScore, so nothing at or above
    // the used mark is other than zero; the room stays for the merge.
    if (vectorUsed > 0) std::memset(vectorScores_, 0, static_cast<size_t>(vectorUsed) * sizeof *vectorScores_);
    if (scalarUsed > 0) std::memset(scalarScores_, 0, static_cast<size_t>(scalarUsed) * sizeof *scalarScores_);
    // The marks give the lengths cleared above, so they can drop to zero only afterwards.
    vectorUsed = 0;
    scalarUsed = 0;
}

// The flat marks, flags, loop cache and pending wait are cleared here because ClearScores leaves
// them alone.
void SCWaitcntState::Reset() {
    ClearScores();
    std::memset(flatMark, 0, sizeof flatMark);
    waitAllPending = false;
    loopChanged = false;
    loopCached = false;
    expOutOfOrder = false;
    orderIndex = 0;
    innermostLoop = nullptr;
    pendingWait = nullptr;
}

} // namespace sc

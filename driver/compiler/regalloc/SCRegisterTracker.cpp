/*
 * Tracks which registers are occupied as a scan goes through a block, and picks registers for
 * values. BeginBlock has to come before the first choice, since it marks the registers above the
 * limit as taken. Searches look at working_, which is main_ until BeginIsolatedOccupancy points it
 * at second_, and main_ again from the next BeginBlock. The sets avoid_ and released_ are mere
 * preferences, dropped when keeping them would cost a higher register. A lane register is shared
 * by several values, with one bit per lane in its own set.
 */
#include "SCRegisterTracker.h"

#include "SCRegisterConflictTable.h"
#include "support/Arena.h"
#include "support/BitVector.h"

#include <bit>

namespace sc {

namespace {

// The first clear register at or above `start`, a word at a time: what
// FindClearRun answers for a run of one unaligned register, the run almost
// every result of the scan asks for (FindClearRun tests bit by bit).
BitVector::Run FindClearRegister(const BitVector& v, uint64_t start) {
    for (uint64_t w = start / 32; w < v.WordCount(); ++w) {
        uint32_t free = ~v.Word(w);
        // Registers below start are masked out of the first word only: for start 35, word 1 loses
        // bits 0 to 2.
        if (w == start / 32) free &= ~0u << (start % 32);
        if (free == 0) continue;
        const uint64_t bit = w * 32 + static_cast<uint32_t>(std::countr_zero(free));
        // The last word may have bits past the vector's width that read as clear. With 40
        // registers all taken, bit 8 of word 1 would otherwise be answered as register 40.
        if (bit >= v.BitCount()) break;
        return BitVector::Run{true, bit};
    }
    return BitVector::Run{false, 0};
}

} // namespace

SCRegisterTracker::SCRegisterTracker(uint32_t count, uint32_t limit, uint32_t target, uint32_t avoidanceFloor,
                                     Arena* arena, uint32_t laneCount)
    : count_(count), limit_(limit < count ? limit : count), ceiling_(target ? target - 1 : 0),
      avoidanceFloor_(avoidanceFloor ? avoidanceFloor - 1 : 0), laneCount_(laneCount ? laneCount : 1), arena_(arena),
      laneSets_(nullptr) {
    main_ = BitVector::Create(count, arena);
    // The second set and the lane state are made on first use: most scans
    // have neither lane registers nor lane access instructions.
    second_ = nullptr;
    working_ = main_;
    laneRegs_ = nullptr;
    released_ = BitVector::Create(count, arena);
    avoid_ = BitVector::Create(count, arena);
    pendingAvoid_ = BitVector::Create(count, arena);
}

void SCRegisterTracker::MarkAboveLimit(BitVector& set) const {
    for (uint32_t r = limit_; r < count_; ++r) set.Set(r);
}

// The ceiling is left alone here: registers already used by earlier blocks cost nothing more in
// later ones.
void SCRegisterTracker::BeginBlock() {
    main_->ClearAll();
    ClearAvoidance();
    working_ = main_;
    MarkAboveLimit(*main_);
    if (second_ != nullptr) {
        second_->ClearAll();
        MarkAboveLimit(*second_);
    }
    if (laneRegs_ != nullptr) {
        laneRegs_->ClearAll();
        laneSets_->Clear();
    }
}

void SCRegisterTracker::BeginIsolatedOccupancy() {
    if (second_ == nullptr) second_ = BitVector::Create(count_, arena_);
    second_->ClearAll();
    // From here Occupy marks only second_, while main_ keeps the block's own occupancy.
    // ChooseRegister marks both, and Release clears both.
    working_ = second_;
    MarkAboveLimit(*second_);
}

void SCRegisterTracker::ClearAvoidance() {
    released_->ClearAll();
    avoid_->ClearAll();
    pendingAvoid_->ClearAll();
    pending_ = false;
}

BitVector& SCRegisterTracker::LaneSet(uint32_t reg) {
    BitVector*& set = (*laneSets_)[reg];
    if (set == nullptr) set = BitVector::Create(laneCount_, arena_);
    return *set;
}

void SCRegisterTracker::MakeLaneRegister(uint32_t reg) {
    if (laneRegs_ == nullptr) {
        laneRegs_ = BitVector::Create(count_, arena_);
        laneSets_ = arena_->New<ArenaVector<BitVector*>>(arena_);
    }
    laneRegs_->Set(reg);
    // The lane set may be left from an earlier time as a lane register, so it is emptied before
    // new lanes are noted.
    LaneSet(reg).ClearAll();
}

void SCRegisterTracker::Occupy(const SCRegAssignment& a) {
    if (a.bank != 0 || a.reg < 0 || static_cast<uint32_t>(a.reg) >= count_) return;
    const uint32_t r = static_cast<uint32_t>(a.reg);
    if (a.lane != 0 && a.lane <= laneCount_) {
        if (!IsLaneRegister(r)) MakeLaneRegister(r);
        // Lanes count from 1 because 0 means the whole register; lane 3 is bit 2. The register is
        // marked in working_ as well, which keeps whole-register searches off it.
        LaneSet(r).Set(a.lane - 1);
    }
    working_->Set(r);
}

void SCRegisterTracker::Release(const SCRegAssignment& a, bool exportRead) {
    if (a.bank != 0 || a.reg < 0 || static_cast<uint32_t>(a.reg) >= count_) return;
    const uint32_t r = static_cast<uint32_t>(a.reg);
    if (a.lane != 0) {
        // The register stays held while another of its lanes is.
        if (IsLaneRegister(r)) {
            BitVector& lanes = LaneSet(r);
            if (a.lane <= laneCount_) lanes.Clear(a.lane - 1);
            // With lanes 1 and 2 held, releasing lane 1 leaves bit 1 set and ends here. Releasing
            // lane 2 then empties the set, and the register becomes an ordinary free one.
            if (!lanes.IsEmpty()) return;
            laneRegs_->Clear(r);
        }
        if (r < limit_) {
            working_->Clear(r);
            main_->Clear(r);
        }
        return;
    }
    // Registers above the limit stay marked: they are never handed out.
    if (r < limit_) {
        working_->Clear(r);
        main_->Clear(r);
    }
    released_->Set(r);
    if (exportRead) AvoidNext(a.reg);
}

void SCRegisterTracker::AvoidNext(int32_t reg) {
    if (reg < 0 || static_cast<uint32_t>(reg) >= count_) return;
    if (!pending_) {
        // The pending set starts from the current one because StartInstruction replaces avoid_
        // with it; without the copy, earlier avoidances would be lost. Until that call, choices do
        // not see the new register.
        pendingAvoid_->CopyFrom(*avoid_);
        pending_ = true;
    }
    pendingAvoid_->Set(static_cast<uint32_t>(reg));
}

void SCRegisterTracker::StartInstruction() {
    if (!pending_) return;
    avoid_->CopyFrom(*pendingAvoid_);
    pendingAvoid_->ClearAll();
    pending_ = false;
}

bool SCRegisterTracker::IsFreeIn(const BitVector& set, uint32_t reg, uint32_t n) const {
    // A run reaching past the last register counts as not free, so the bit tests below stay within
    // the set.
    if (reg + n > count_) return false;
    for (uint32_t j = 0; j < n; ++j)
        if (set.Test(reg + j)) return false;
    return true;
}

bool SCRegisterTracker::IsFree(uint32_t reg, uint32_t n) const { return IsFreeIn(*working_, reg, n); }

int32_t SCRegisterTracker::FindFirstFit(bool avoidExport, bool avoidReleased, uint32_t value, uint32_t n,
                                        uint32_t alignment, const SCRegisterConflictTable* conflicts) const {
    const uint32_t align = alignment ? alignment : 1;
    uint64_t start = 0;
    while (true) {
        const BitVector::Run run =
            n == 1 && align == 1 ? FindClearRegister(*working_, start) : working_->FindClearRun(start, n, align);
        if (!run.found) return -1;
        const uint32_t g = static_cast<uint32_t>(run.position);
        // The conflict table is asked about all n registers of the run, the two preference sets
        // only about its first.
        const bool skip = (conflicts && conflicts->IsExcluded(value, n, g)) || (avoidExport && avoid_->Test(g)) ||
                          (avoidReleased && released_->Test(g));
        if (!skip) return static_cast<int32_t>(g);
        // The next search starts one alignment step on, so each refusal moves forward and the loop
        // ends once no clear run is left.
        start = g + align;
    }
}

bool SCRegisterTracker::IsLaneRegister(uint32_t reg) const {
    return laneRegs_ != nullptr && reg < count_ && laneRegs_->Test(reg);
}

SCRegAssignment SCRegisterTracker::FindFreeLane(uint32_t value, const SCRegisterConflictTable* conflicts) const {
    if (laneRegs_ == nullptr) return SCRegAssignment{-1, -1, 0};
    for (int32_t r = laneRegs_->FindFirstSet(); r >= 0 && static_cast<uint32_t>(r) < count_; ++r) {
        if (!laneRegs_->Test(static_cast<uint32_t>(r)) || laneSets_->Size() <= static_cast<uint32_t>(r)) continue;
        const BitVector* lanes = laneSets_->At(static_cast<uint32_t>(r));
        // A register the value must keep off (one written while it lives)
        // would lose the lane as well.
        if (lanes == nullptr || (conflicts && conflicts->IsExcluded(value, 1, static_cast<uint32_t>(r)))) continue;
        const BitVector::Run clear = FindClearRegister(*lanes, 0);
        // The lowest lane register with a clear lane wins, and bit position 0 is returned as lane
        // 1.
        if (clear.found) return SCRegAssignment{0, r, static_cast<uint32_t>(clear.position) + 1};
    }
    return SCRegAssignment{-1, -1, 0};
}

// Tries the sources in a fixed order: a required hint, which is taken or refused with no fallback,
// then an optional hint, then a lane, then the first fit. Refusals come before the occupancy is
// marked, so a result without a register leaves main_ and second_ as they were.
SCRegAssignment SCRegisterTracker::ChooseRegister(const SCRegisterHint& hint, const SCRegisterConflictTable* conflicts,
                                                  uint32_t value, uint32_t n, uint32_t alignment, bool strict,
                                                  bool useHints, bool load, bool laneChoice) {
    const SCRegAssignment none{-1, -1, 0};
    int32_t reg = -1;
    uint32_t lane = 0;
    if (hint.found && hint.required) {
        if (hint.reg < 0 || static_cast<uint32_t>(hint.reg) >= count_) return none;
        lane = hint.lane;
        // A required register that a live value still holds is refused in
        // every mode: two live values must never share a register. A lane
        // shares its register with the other lanes by design.
        if (lane == 0 && !IsFree(static_cast<uint32_t>(hint.reg), n)) return none;
        // Outside strict mode a required register is taken even if the conflict table excludes it.
        if (strict && conflicts && conflicts->IsExcluded(value, n, static_cast<uint32_t>(hint.reg))) return none;
        reg = hint.reg;
        if (lane != 0 && !IsLaneRegister(static_cast<uint32_t>(reg))) MakeLaneRegister(static_cast<uint32_t>(reg));
    } else if (useHints && hint.found && hint.registerKnown && hint.reg >= 0 &&
               IsFree(static_cast<uint32_t>(hint.reg), n) &&
               !(conflicts && conflicts->IsExcluded(value, n, static_cast<uint32_t>(hint.reg))) &&
               (alignment == 0 || static_cast<uint32_t>(hint.reg) % alignment == 0)) {
        reg = hint.reg;
        lane = hint.lane;
    } else if (laneChoice) {
        const SCRegAssignment free = FindFreeLane(value, conflicts);
        if (free.HasRegister()) {
            reg = free.reg;
            lane = free.lane;
        } else {
            // No lane register has room, so a wholly free register is opened as a new one and its
            // first lane is given out.
            reg = FindFirstFit(false, false, value, n, 1, conflicts);
            if (reg < 0) return none;
            MakeLaneRegister(static_cast<uint32_t>(reg));
            lane = 1;
        }
    } else {
        reg = FindFirstFit(true, load, value, n, alignment, conflicts);
        // A load first keeps off registers released earlier. If that finds nothing or goes above
        // the ceiling, released ones are allowed: with ceiling 7, a first answer of 9 gives way to
        // 5.
        if (load && (reg < 0 || static_cast<uint32_t>(reg) > ceiling_)) {
            const int32_t r2 = FindFirstFit(true, false, value, n, alignment, conflicts);
            // As unsigned, a failed first search (-1) is the largest value, so any register found
            // here beats it.
            if (r2 >= 0 && static_cast<uint32_t>(r2) < static_cast<uint32_t>(reg)) {
                released_->ClearAll();
                reg = r2;
            }
        }
        // A register above both bounds would raise the ceiling just to honour a preference, so the
        // preferences are dropped and the search repeated. With ceiling 7 and floor 11, register
        // 10 is accepted, while 12 leads to a new search.
        if (reg < 0 || (static_cast<uint32_t>(reg) > avoidanceFloor_ && static_cast<uint32_t>(reg) > ceiling_)) {
            ClearAvoidance();
            reg = FindFirstFit(false, false, value, n, alignment, conflicts);
        }
        if (reg < 0) return none;
    }
    const uint32_t r = static_cast<uint32_t>(reg);
    // A choice made from the isolated occupancy must still be free in the
    // block's own: the second set knows only the values live across.
    if (strict && lane == 0 && working_ != main_ && !IsFreeIn(*main_, r, n)) return none;
    for (uint32_t j = 0; j < n && r + j < count_; ++j) {
        // main_ is marked in either mode, so that later choices in the block see the register as
        // taken.
        main_->Set(r + j);
        if (second_ != nullptr && working_ == second_) second_->Set(r + j);
    }
    if (lane != 0 && lane <= laneCount_) LaneSet(r).Set(lane - 1);
    // The ceiling only rises, and it follows the first register of a run, not its last.
    if (r > ceiling_) ceiling_ = r;
    return SCRegAssignment{0, reg, lane};
}

uint32_t SCRegisterTracker::OccupiedCount() const {
    uint32_t n = 0;
    // Registers above the limit are marked in main_ and so are counted: with 104 registers and a
    // limit of 100, a fresh block already answers 4. A lane register counts once, however many
    // lanes are held.
    for (uint64_t i = 0; i < main_->WordCount(); ++i) n += static_cast<uint32_t>(std::popcount(main_->Word(i)));
    return n;
}

} // namespace sc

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
        if (w == start / 32) free &= ~0u << (start % 32);
        if (free == 0) continue;
        const uint64_t bit = w * 32 + static_cast<uint32_t>(std::countr_zero(free));
        if (bit >= v.BitCount()) break;
        return BitVector::Run{true, bit};
    }
    return BitVector::Run{false, 0};
}

} // namespace

SCRegisterTracker::SCRegisterTracker(uint32_t count, uint32_t limit, uint32_t target, uint32_t avoidanceFloor,
                                     Arena* arena)
    : count_(count), limit_(limit < count ? limit : count), ceiling_(target ? target - 1 : 0),
      avoidanceFloor_(avoidanceFloor ? avoidanceFloor - 1 : 0) {
    main_ = BitVector::Create(count, arena);
    released_ = BitVector::Create(count, arena);
    avoid_ = BitVector::Create(count, arena);
    pendingAvoid_ = BitVector::Create(count, arena);
}

void SCRegisterTracker::BeginBlock() {
    main_->ClearAll();
    ClearAvoidance();
    for (uint32_t r = limit_; r < count_; ++r) main_->Set(r);
}

void SCRegisterTracker::ClearAvoidance() {
    released_->ClearAll();
    avoid_->ClearAll();
    pendingAvoid_->ClearAll();
    pending_ = false;
}

void SCRegisterTracker::Occupy(const SCRegAssignment& a) {
    if (a.bank != 0 || a.reg < 0 || static_cast<uint32_t>(a.reg) >= count_) return;
    main_->Set(static_cast<uint32_t>(a.reg));
}

void SCRegisterTracker::Release(const SCRegAssignment& a, bool exportRead) {
    if (a.bank != 0 || a.reg < 0 || static_cast<uint32_t>(a.reg) >= count_) return;
    const uint32_t r = static_cast<uint32_t>(a.reg);
    // Registers above the limit stay marked: they are never handed out.
    if (r < limit_) main_->Clear(r);
    released_->Set(r);
    if (exportRead) AvoidNext(a.reg);
}

void SCRegisterTracker::AvoidNext(int32_t reg) {
    if (reg < 0 || static_cast<uint32_t>(reg) >= count_) return;
    if (!pending_) {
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

bool SCRegisterTracker::IsFree(uint32_t reg, uint32_t n) const {
    if (reg + n > count_) return false;
    for (uint32_t j = 0; j < n; ++j)
        if (main_->Test(reg + j)) return false;
    return true;
}

int32_t SCRegisterTracker::FindFirstFit(bool avoidExport, bool avoidReleased, uint32_t value, uint32_t n,
                                        uint32_t alignment, const SCRegisterConflictTable* conflicts) const {
    const uint32_t align = alignment ? alignment : 1;
    uint64_t start = 0;
    while (true) {
        const BitVector::Run run =
            n == 1 && align == 1 ? FindClearRegister(*main_, start) : main_->FindClearRun(start, n, align);
        if (!run.found) return -1;
        const uint32_t g = static_cast<uint32_t>(run.position);
        const bool skip = (conflicts && conflicts->IsExcluded(value, n, g)) || (avoidExport && avoid_->Test(g)) ||
                          (avoidReleased && released_->Test(g));
        if (!skip) return static_cast<int32_t>(g);
        start = g + align;
    }
}

SCRegAssignment SCRegisterTracker::ChooseRegister(const SCRegisterHint& hint, const SCRegisterConflictTable* conflicts,
                                                  uint32_t value, uint32_t n, uint32_t alignment, bool strict,
                                                  bool useHints, bool load) {
    const SCRegAssignment none{-1, -1, 0};
    int32_t reg = -1;
    if (hint.found && hint.required) {
        if (hint.reg < 0) return none;
        // A required register that a live value still holds is refused in
        // every mode: two live values must never share a register.
        if (!IsFree(static_cast<uint32_t>(hint.reg), n)) return none;
        if (strict && conflicts && conflicts->IsExcluded(value, n, static_cast<uint32_t>(hint.reg))) return none;
        reg = hint.reg;
    } else if (useHints && hint.found && hint.registerKnown && hint.reg >= 0 &&
               IsFree(static_cast<uint32_t>(hint.reg), n) &&
               !(conflicts && conflicts->IsExcluded(value, n, static_cast<uint32_t>(hint.reg))) &&
               (alignment == 0 || static_cast<uint32_t>(hint.reg) % alignment == 0)) {
        reg = hint.reg;
    } else {
        reg = FindFirstFit(true, load, value, n, alignment, conflicts);
        if (load && (reg < 0 || static_cast<uint32_t>(reg) > ceiling_)) {
            const int32_t r2 = FindFirstFit(true, false, value, n, alignment, conflicts);
            if (r2 >= 0 && static_cast<uint32_t>(r2) < static_cast<uint32_t>(reg)) {
                released_->ClearAll();
                reg = r2;
            }
        }
        if (reg < 0 || (static_cast<uint32_t>(reg) > avoidanceFloor_ && static_cast<uint32_t>(reg) > ceiling_)) {
            ClearAvoidance();
            reg = FindFirstFit(false, false, value, n, alignment, conflicts);
        }
        if (reg < 0) return none;
    }
    for (uint32_t j = 0; j < n; ++j) main_->Set(static_cast<uint32_t>(reg) + j);
    if (static_cast<uint32_t>(reg) > ceiling_) ceiling_ = static_cast<uint32_t>(reg);
    return SCRegAssignment{0, reg, 0};
}

uint32_t SCRegisterTracker::OccupiedCount() const {
    uint32_t n = 0;
    for (uint64_t i = 0; i < main_->WordCount(); ++i) n += static_cast<uint32_t>(std::popcount(main_->Word(i)));
    return n;
}

} // namespace sc

/*
 * Keeps a ring of register lists in which a recorded write occupies a run of slots starting at the
 * current one. Writes enter through Record and NoteRegister. Queries pass through AskRead or
 * AskWrite to Owed, which measures how much of that run is left. Advance shortens every run by
 * one, so the answers hold only while it is called in step with the emitted slots.
 */
#include "SCDataHazard.h"

#include "SCInst.h"
#include "SCOperand.h"
#include "support/Arena.h"

#include <algorithm>

namespace sc {

SCDataHazard::SCDataHazard(Arena* arena, uint32_t kind, uint8_t window) : arena_(arena), kind_(kind), window_(window) {}

SCDataHazard::Slot& SCDataHazard::SlotAt(uint32_t i) {
    Slot*& slot = ring_[i % kSlots];
    if (slot == nullptr) slot = arena_->New<Slot>(arena_);
    return *slot;
}

// The window must not exceed kSlots, or the modulo in SlotAt would wrap the run back onto its own
// start.
void SCDataHazard::NoteRegister(uint8_t reg) {
    for (uint32_t i = 0; i < window_; ++i) SlotAt(current_ + i).PushBack(reg);
}

void SCDataHazard::Record(const SCOperand* op) {
    if (op == nullptr || op->kind != kind_ || op->size == 0 || window_ == 0) return;
    for (uint32_t d = 0; d < op->GetDwordCount(); ++d) NoteRegister(static_cast<uint8_t>(op->number + d));
}

int SCDataHazard::Owed(uint32_t first, uint32_t count) const {
    const Slot* now = ring_[current_];
    if (IsEmpty(now)) return 0;
    auto holds = [](const Slot* slot, uint8_t reg) {
        return slot != nullptr && std::find(slot->begin(), slot->end(), reg) != slot->end();
    };
    int waits = 0;
    // Each run starts at the current slot, so a register absent there owes nothing, and otherwise
    // the run's length is the wait. With window 3, a write followed by one Advance leaves two
    // slots, so 2.
    for (uint32_t r = first; r < first + count; ++r) {
        const auto reg = static_cast<uint8_t>(r);
        if (!holds(now, reg)) continue;
        int d = 1;
        while (d < window_ && holds(ring_[(current_ + d) % kSlots], reg)) ++d;
        waits = std::max(waits, d);
    }
    return waits;
}

void SCDataHazard::AskRead(const SCInst& inst, uint32_t k, int& waits) const {
    if (k >= inst.SrcSlotCount()) return;
    const SCOperand* op = inst.GetSrcOperand(k);
    if (op == nullptr || op->kind != kind_) return;
    // Sub-location and size are in bytes: number 4, sub-location 4 and size 6 give registers 5 and
    // 6.
    const uint32_t first = static_cast<uint32_t>(op->number) + inst.SrcSubLoc(k) / 4u;
    waits = std::max(waits, Owed(first, (inst.SrcSlotSize(k) + 3u) / 4u));
}

void SCDataHazard::AskWrite(const SCOperand* op, int& waits) const {
    if (op == nullptr || op->kind != kind_ || op->size == 0) return;
    waits = std::max(waits, Owed(static_cast<uint32_t>(op->number), op->GetDwordCount()));
}

void SCDataHazard::Merge(const SCDataHazard& other) {
    for (uint32_t i = 0; i < window_; ++i) {
        const Slot* from = other.ring_[(other.current_ + i) % kSlots];
        if (IsEmpty(from)) continue;
        Slot& into = SlotAt(current_ + i);
        // Duplicates are harmless, because Owed tests only for membership.
        for (uint8_t reg : *from) into.PushBack(reg);
    }
}

void SCDataHazard::Advance() {
    // Emptied before moving on, since this slot comes round again as a future one.
    if (ring_[current_] != nullptr) ring_[current_]->Clear();
    current_ = static_cast<uint8_t>((current_ + 1) % kSlots);
}

void SCDataHazard::Clear() {
    for (Slot* slot : ring_)
        if (slot != nullptr) slot->Clear();
    current_ = 0;
}

uint32_t SCDataHazard::PendingSlots() const {
    for (uint32_t d = window_; d > 0; --d)
        if (!IsEmpty(ring_[(current_ + d - 1) % kSlots])) return d;
    return 0;
}

SCDataHazardScalar::SCDataHazardScalar(Arena* arena, uint8_t window)
    : SCDataHazard(arena, OPERAND_SCALAR_REG, window) {}
SCDataHazardVector::SCDataHazardVector(Arena* arena, uint8_t window)
    : SCDataHazard(arena, OPERAND_VECTOR_REG, window) {}
SCDataHazardM0::SCDataHazardM0(Arena* arena, uint8_t window) : SCDataHazard(arena, OPERAND_M0, window) {}
SCDataHazardVcc::SCDataHazardVcc(Arena* arena, uint8_t window) : SCDataHazard(arena, OPERAND_VCC, window) {}
SCDataHazardExec::SCDataHazardExec(Arena* arena, uint8_t window) : SCDataHazard(arena, OPERAND_EXEC, window) {}
SCDataHazardHardware::SCDataHazardHardware(Arena* arena, uint8_t window)
    : SCDataHazard(arena, OPERAND_HW_REG, window) {}

} // namespace sc

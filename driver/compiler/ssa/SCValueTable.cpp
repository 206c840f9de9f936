#include "SCValueTable.h"

#include <algorithm>

namespace sc {

namespace {

size_t SlotsFor(size_t entries) {
    size_t slots = 16;
    while (slots < entries * 2) slots *= 2;
    return slots;
}

} // namespace

void SCValueTable::Reserve(size_t entries) {
    if (SlotsFor(entries) > slots_.size()) Resize(SlotsFor(entries));
}

void SCValueTable::Clear() {
    count_ = 0;
    hint_.valid = false;
    if (++stamp_ != 0) return;
    // The stamp wrapped: slots of an old round could read as live.
    std::fill(slots_.begin(), slots_.end(), Slot{});
    stamp_ = 1;
}

uint32_t SCValueTable::FreeSlot(uint32_t hash) const {
    uint32_t i = hash & mask_;
    while (slots_[i].stamp == stamp_) i = (i + 1) & mask_;
    return i;
}

void SCValueTable::Insert(uint32_t hash, SC_CurrentValue* value) {
    if ((count_ + 1) * 2 > slots_.size()) Resize(slots_.size() * 2);
    const bool hinted = hint_.valid && hint_.hash == hash && hint_.count == count_;
    const uint32_t i = hinted ? hint_.slot : FreeSlot(hash);
    slots_[i] = {hash, stamp_, value};
    NoteInFilter(hash);
    ++count_;
    hint_.valid = false;
}

void SCValueTable::Resize(size_t slots) {
    std::vector<Slot> old;
    old.swap(slots_);
    const uint32_t oldStamp = stamp_;
    slots_.assign(slots, Slot{});
    mask_ = static_cast<uint32_t>(slots - 1);
    uint32_t bits = 0;
    while ((size_t{1} << bits) < slots * 4) ++bits;
    filter_.assign((size_t{1} << bits) / 64, 0);
    filterShift_ = 32 - bits;
    stamp_ = 1;
    count_ = 0;
    hint_.valid = false;
    if (old.empty()) return;
    // Entries of one hash are found oldest first along their run: moved
    // starting after a free slot, every run is moved whole and in order.
    const size_t n = old.size();
    size_t start = 0;
    while (old[start].stamp == oldStamp) ++start;
    for (size_t k = 1; k <= n; ++k) {
        const Slot& s = old[(start + k) % n];
        if (s.stamp != oldStamp) continue;
        slots_[FreeSlot(s.hash)] = {s.hash, stamp_, s.value};
        NoteInFilter(s.hash);
        ++count_;
    }
}

} // namespace sc

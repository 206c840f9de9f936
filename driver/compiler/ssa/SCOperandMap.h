#pragma once
// A record per operand (a destination's current value, its forward), in one
// flat array probed from the operand's address: a lookup reads adjacent
// slots instead of chasing list nodes, and nothing is allocated per entry.
// An operand whose record was taken away keeps its slot with null, which
// reads as absent. At most half the slots are full; a slot returned by At
// stays valid until the next At.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace sc {

class SCOperand;

template <class Record> class SCOperandMap {
public:
    SCOperandMap() { Resize(16); }

    void Reserve(size_t entries) {
        size_t slots = 16;
        while (slots < entries * 2) slots *= 2;
        if (slots > slots_.size()) Resize(slots);
    }
    // Operands given a slot, with or without a record.
    size_t Size() const { return count_; }
    bool Empty() const { return count_ == 0; }
    Record* Find(const SCOperand* op) const {
        for (uint32_t i = Home(op);; i = (i + 1) & mask_) {
            const Entry& s = slots_[i];
            if (s.key == op) return s.record;
            if (s.key == nullptr) return nullptr;
        }
    }
    // Every record present, in slot order (one pass over the array).
    template <class Visit> void ForEachRecord(Visit visit) const {
        for (const Entry& e : slots_)
            if (e.record != nullptr) visit(*e.record);
    }
    // Starts loading the cache line a lookup of op reads first. Always
    // inlined: out of line, a call that only asks for a line is dropped.
    [[gnu::always_inline]] void Prefetch(const SCOperand* op) const { __builtin_prefetch(&slots_[Home(op)]); }
    // The operand's slot, made empty when it has none. op is never null.
    Record*& At(const SCOperand* op) {
        if ((count_ + 1) * 2 > slots_.size()) Resize(slots_.size() * 2);
        uint32_t i = Home(op);
        while (slots_[i].key != op && slots_[i].key != nullptr) i = (i + 1) & mask_;
        if (slots_[i].key == nullptr) {
            slots_[i].key = op;
            ++count_;
        }
        return slots_[i].record;
    }

private:
    struct Entry {
        const SCOperand* key = nullptr;
        Record* record = nullptr;
    };
    uint32_t Home(const SCOperand* op) const {
        // By address: operands are carved in program order, so the records
        // of values made close together share cache lines, and a reader
        // mostly asks for values made shortly before it (no two operands
        // share a 16-byte step), in ascending order, which the processor's
        // own prefetching follows. The bits a megabyte and more up are added
        // in so that operands far apart do not pile onto one run: inside a
        // megabyte that only shifts the slots.
        const uint64_t step = reinterpret_cast<uintptr_t>(op) >> 4;
        return static_cast<uint32_t>(step + (step >> 16) * 0x9E3779B1u) & mask_;
    }
    void Resize(size_t slots) {
        std::vector<Entry> old;
        old.swap(slots_);
        slots_.assign(slots, Entry{});
        mask_ = static_cast<uint32_t>(slots - 1);
        for (const Entry& e : old) {
            if (e.key == nullptr) continue;
            uint32_t i = Home(e.key);
            while (slots_[i].key != nullptr) i = (i + 1) & mask_;
            slots_[i] = e;
        }
    }

    std::vector<Entry> slots_;
    uint32_t mask_ = 0;
    size_t count_ = 0;
};

} // namespace sc

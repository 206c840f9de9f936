#pragma once
// A value for each operand a pass asks about, kept for the temporaries of
// one kind in an array by register number. A pass that looks up the
// operand of every source and destination holds the operand already, so
// its number costs nothing, where a hash table by address waits on a bucket
// and a node scattered over memory; numbers are handed out as the program
// is made, so the array is read about in the program's order.
//
// Each entry names the operand that took it: another operand of the same
// number (a copy of one, or one numbered by hand), an operand numbered at
// or past the bound, and every other kind are kept in a map by address.
#include "SCOperand.h"
#include "support/ArenaAllocator.h"
#include "support/ArenaVector.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>

namespace sc {

// V is plain data whose zero bytes are its empty value.
template <class V> class SCOperandNumberTable {
public:
    SCOperandNumberTable(Arena* arena, uint32_t kind)
        : kind_(kind), byNumber_(arena), others_(ArenaAllocator<std::pair<const SCOperand* const, V>>(arena)) {}

    uint32_t Kind() const { return kind_; }

    // Forgets every value; numbers from `bound` on go to the map (the
    // register counter of the kind bounds the array by the numbers made).
    // The array takes room for every number below the bound at once, which
    // it fills with zeros only as far as the numbers asked for: grown by
    // doubling it would copy itself about once over, lines a large program
    // no longer finds in the caches.
    void Reset(uint32_t bound) {
        byNumber_.Clear();
        byNumber_.Reserve(bound);
        others_.clear();
        bound_ = bound;
    }

    // The operand's value, made empty on first ask.
    V& operator[](const SCOperand* op) { return At(op, op->kind, op->number); }

    // Null for an operand never asked for.
    const V* Find(const SCOperand* op) const { return Find(op, op->kind, op->number); }

    // As above for a caller that keeps the operand's kind and number beside
    // it: the operand's own record, a line of its own in a large program, is
    // not read.
    V& At(const SCOperand* op, uint32_t kind, int32_t number) {
        if (V* value = InArray(op, kind, number)) return *value;
        return others_[op];
    }

    // As At, but null where the value would go to the map: a pass that
    // reads only the array can tell an operand it must treat otherwise.
    [[gnu::always_inline]] V* InArray(const SCOperand* op, uint32_t kind, int32_t number) {
        if (!Numbered(kind, number, bound_)) return nullptr;
        const auto n = static_cast<uint32_t>(number);
        // Most asks are for numbers the array holds already.
        Entry& entry = n < byNumber_.Size() ? byNumber_.At(n) : byNumber_[n];
        if (entry.op == nullptr) entry.op = op;
        return entry.op == op ? &entry.value : nullptr;
    }

    // Asks for the entries of `count` numbers from `number` on, the ones
    // the array holds already.
    [[gnu::always_inline]] void Prefetch(uint32_t kind, int32_t number, uint32_t count) const {
        if (kind != kind_ || number < 0) return;
        const auto from = static_cast<uint32_t>(number);
        if (from >= byNumber_.Size()) return;
        const uint32_t to = std::min(byNumber_.Size(), from + count);
        const char* p = reinterpret_cast<const char*>(byNumber_.Data() + from);
        const char* end = reinterpret_cast<const char*>(byNumber_.Data() + to);
        for (; p < end; p += 64) __builtin_prefetch(p, 1);
        __builtin_prefetch(end - 1, 1);
    }

    const V* Find(const SCOperand* op, uint32_t kind, int32_t number) const {
        if (Numbered(kind, number, byNumber_.Size())) {
            const Entry& entry = byNumber_.At(static_cast<uint32_t>(number));
            if (entry.op == op) return &entry.value;
            // The operand would have taken the empty entry.
            if (entry.op == nullptr) return nullptr;
        }
        auto it = others_.find(op);
        return it != others_.end() ? &it->second : nullptr;
    }

    // Every operand asked for with its value: the numbered ones in number
    // order, then the others.
    template <class F> void ForEach(F&& f) {
        for (Entry& entry : byNumber_)
            if (entry.op != nullptr) f(entry.op, entry.value);
        for (auto& [op, value] : others_) f(op, value);
    }

private:
    struct Entry {
        const SCOperand* op;
        V value;
    };

    bool Numbered(uint32_t kind, int32_t number, uint32_t limit) const {
        return kind == kind_ && number >= 0 && static_cast<uint32_t>(number) < limit;
    }

    uint32_t kind_;
    uint32_t bound_ = 0;
    ArenaVector<Entry> byNumber_;
    std::unordered_map<const SCOperand*, V, std::hash<const SCOperand*>, std::equal_to<const SCOperand*>,
                       ArenaAllocator<std::pair<const SCOperand* const, V>>>
        others_;
};

} // namespace sc

/*
 * Sums pass counters across runs in a flat list keyed by pass and counter name, which lookups and
 * the text report scan from the front.
 */
#include "PassStatistics.h"

#include <cstring>

namespace sc {

void PassStatistics::Record(const PassInfo& pass, const uint64_t* values) {
    for (uint32_t c = 0; c < pass.counterCount; ++c) {
        // Zeros make no entry, so Format omits counters that never moved.
        if (values[c] == 0) continue;
        Entry* found = nullptr;
        for (uint32_t i = 0; i < entries_.Size() && found == nullptr; ++i) {
            Entry& e = entries_.At(i);
            if (std::strcmp(e.pass, pass.name) == 0 && std::strcmp(e.counter, pass.counterNames[c]) == 0) found = &e;
        }
        // Counts of 3 then 2 leave one entry of 5 in its first place; a new entry borrows the name
        // pointers, so the strings must outlive it.
        if (found != nullptr)
            found->value += values[c];
        else
            entries_.PushBack(Entry{pass.name, pass.counterNames[c], values[c]});
    }
}

uint64_t PassStatistics::Value(const char* pass, const char* counter) const {
    for (uint32_t i = 0; i < entries_.Size(); ++i) {
        const Entry& e = entries_.Data()[i];
        // Record keeps one entry per name pair, so the first match holds the whole sum.
        if (std::strcmp(e.pass, pass) == 0 && std::strcmp(e.counter, counter) == 0) return e.value;
    }
    return 0;
}

std::string PassStatistics::Format() const {
    std::string text;
    for (uint32_t i = 0; i < entries_.Size(); ++i) {
        const Entry& e = entries_.Data()[i];
        text += "pass ";
        text += e.pass;
        text += ": ";
        text += e.counter;
        text += ' ';
        text += std::to_string(e.value);
        text += '\n';
    }
    return text;
}

} // namespace sc

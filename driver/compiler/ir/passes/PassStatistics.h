#pragma once

#include "Pass.h"
#include "support/ArenaVector.h"

#include <cstdint>
#include <string>

namespace sc {

class Arena;

// The counters of every pass run of one stage compile, summed per pass and
// counter, kept in the arena the caller gives (it must outlive the stage).
class PassStatistics {
public:
    explicit PassStatistics(Arena* arena) : entries_(arena) {}

    // Adds the counters of one run of `pass` (values indexed like its
    // counter names).
    void Record(const PassInfo& pass, const uint64_t* values);
    // The sum of one counter; 0 for a pass or counter never counted.
    uint64_t Value(const char* pass, const char* counter) const;
    // One line per counter that moved, in the order first seen:
    // "pass <name>: <counter> <value>".
    std::string Format() const;

private:
    struct Entry {
        const char* pass;
        const char* counter;
        uint64_t value;
    };
    ArenaVector<Entry> entries_;
};

} // namespace sc

#pragma once

#include <cstdint>

namespace sc {

class MachineSession;
class SCCFG;

// The counters of one run of a pass. A pass counts each kind of rewrite it
// makes under a name of its PassInfo, so that a listing can say what fired
// how often; a pass run outside the pass manager counts into nothing.
class PassCounters {
public:
    PassCounters() = default;
    PassCounters(uint64_t* values, uint32_t count) : values_(values), count_(count) {}

    void Add(uint32_t counter, uint64_t n = 1) {
        if (counter < count_) values_[counter] += n;
    }

private:
    uint64_t* values_ = nullptr;
    uint32_t count_ = 0;
};

// A machine-IR pass as the pass manager knows it. Every pass has one, next
// to its code; the manager runs, switches off and counts passes only through
// it.
struct PassInfo {
    // Names the pass in statistics and in the switch that turns it off.
    const char* name;
    // The condition under which the compiler's own options skip the pass
    // (null when none does).
    bool (*skipped)(const MachineSession& session);
    // Names of the pass's counters, indexed by the pass's own enumeration.
    const char* const* counterNames;
    uint32_t counterCount;
    // Runs the pass over the graph; true when it changed the IR.
    bool (*run)(SCCFG& cfg, PassCounters& counters);
};

} // namespace sc

#pragma once

#include "Pass.h"
#include "PassStatistics.h"
#include "support/ArenaVector.h"

namespace sc {

class MachineSession;

// Runs the machine-IR passes of one stage over the session's graph: skips a
// pass that the compiler's options or a switch by name turn off, releases
// the pass arena after each run, and sums the pass counters.
class PassManager {
public:
    // The manager and its statistics live in the machine-IR arena.
    explicit PassManager(MachineSession& session);

    // Turns a pass off by name, so that a miscompile can be bisected without
    // a rebuild.
    void Disable(const char* name);
    bool Enabled(const PassInfo& pass) const;

    // Runs the pass unless it is off; true when it changed the IR.
    bool Run(const PassInfo& pass);

    const PassStatistics& Statistics() const { return statistics_; }

private:
    MachineSession& session_;
    ArenaVector<const char*> disabled_;
    PassStatistics statistics_;
};

} // namespace sc

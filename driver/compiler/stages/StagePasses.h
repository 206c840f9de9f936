#pragma once
// The expansion stages as the pass manager knows them: a name to switch each
// off by, and a run over the current stage's graph.
#include "passes/Pass.h"

namespace sc {

extern const PassInfo kExpanderFirstPass;
extern const PassInfo kExpanderEarlyPass;
extern const PassInfo kExpanderLatePass;
extern const PassInfo kExpanderPostWaveCFPass;

} // namespace sc

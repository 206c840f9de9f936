#include "StagePasses.h"

#include "IRContext.h"
#include "SCCFG.h"
#include "SCExpanderEarly.h"
#include "SCExpanderFirst.h"
#include "SCExpanderLate.h"
#include "SCExpanderPostWaveCF.h"

namespace sc {

namespace {

// Each stage lives in the pass arena for one run; the pass manager releases
// the arena afterwards.
template <class Stage> bool RunStage(SCCFG& cfg, PassCounters&) {
    MachineSession& c = *cfg.compiler;
    Stage* stage = ir::PassArena(c).New<Stage>(c);
    return stage->Run();
}

} // namespace

const PassInfo kExpanderFirstPass = {"expand-first", nullptr, nullptr, 0, RunStage<SCExpanderFirst>};
const PassInfo kExpanderEarlyPass = {"expand-early", nullptr, nullptr, 0, RunStage<SCExpanderEarly>};
const PassInfo kExpanderLatePass = {"expand-late", nullptr, nullptr, 0, RunStage<SCExpanderLate>};
const PassInfo kExpanderPostWaveCFPass = {"expand-post-wave-cf", nullptr, nullptr, 0, RunStage<SCExpanderPostWaveCF>};

} // namespace sc

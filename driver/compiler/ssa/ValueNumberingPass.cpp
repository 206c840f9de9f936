#include "IRContext.h"
#include "SCCFG.h"
#include "SCSCCGCM.h"
#include "SCSCCVN.h"
#include "SSAPasses.h"
#include "support/Arena.h"

namespace sc {

namespace {

enum ValueNumberingCounter : uint32_t { kInstructionsMerged, kInstructionsPlaced, kCounterCount };

const char* const kCounterNames[kCounterCount] = {"instructions merged", "instructions placed"};

// Rounds a loop's optimistic numbering gets before it is numbered
// pessimistically: a loop settles in a few rounds; the bound ends one that
// would not.
constexpr uint32_t kPassOptimisticRounds = 64;

bool RunValueNumbering(SCCFG& cfg, PassCounters& counters) {
    MachineSession& compiler = *cfg.compiler;
    Arena& arena = ir::PassArena(compiler);
    auto* vn = arena.New<SC_SCCVN>(compiler, cfg, arena);
    vn->SetOptimisticRounds(kPassOptimisticRounds);
    // Option 16 merges only into a dominating holder; option 18 alone lets a
    // load shared by two arms go up to their common predecessor.
    if (ir::TestOption(compiler, 16) || ir::TestOption(compiler, 18))
        vn->EnableMotionMerging(!ir::TestOption(compiler, 16));
    vn->NumberAll();
    // What the walk found can never run goes, with the branches into it.
    const bool pruned = cfg.RemoveUnexecutedBlocks([vn](const SCBlock* b) { return vn->BlockExecutable(b); });
    if (pruned) cfg.BuildDominators();
    uint32_t placed = 0;
    if (ir::TestOption(compiler, 18)) {
        auto* gcm = arena.New<SC_SCCGCM>(compiler, cfg, arena);
        // The merging's dominance serves while the tree is the one it was
        // made over: a graph no step edited since.
        gcm->UseDominanceInfo(vn->DominanceOver(cfg.BuildDominators()));
        gcm->PlaceAllEarly();
        gcm->Run();
        placed = gcm->Moved();
        gcm->~SC_SCCGCM();
    }
    uint32_t merged = vn->MergedForMotion();
    if (ir::TestOption(compiler, 17)) merged = vn->RunDominatorValueNumbering() + vn->MergedForMotion();
    // The tables hold standard containers: end their life before the arena
    // forgets the object.
    vn->~SC_SCCVN();
    counters.Add(kInstructionsMerged, merged);
    counters.Add(kInstructionsPlaced, placed);
    if (pruned || merged != 0 || placed != 0) cfg.VerifyAfterPass("value numbering");
    return pruned || merged != 0 || placed != 0;
}

// Numbering runs under any of its three switches: the code-motion modes
// (options 16 and 18) merge during the walk, the scoped step (option 17)
// after it.
bool ValueNumberingSkipped(const MachineSession& session) {
    return !session.TestOption(16) && !session.TestOption(17) && !session.TestOption(18);
}

} // namespace

const PassInfo kValueNumberingPass = {"value numbering", ValueNumberingSkipped, kCounterNames, kCounterCount,
                                      RunValueNumbering};

} // namespace sc

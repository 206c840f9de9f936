/*
 * Finds the longest and the shortest path from the main function's entry to its exit, measured as
 * ALU plus memory counts, and stores both in the shader info. The counts come from each block's
 * assembler-phase data, so that must be filled in first. A depth-first walk with its own stack
 * carries the running sums along each path; a loop header makes them unbounded and ends the path
 * there.
 */
#include "SCAssembler.h"

#include "CFRegion.h"
#include "IRContext.h"
#include "SCBlock.h"
#include "SCCFG.h"
#include "SCShaderInfo.h"

#include <vector>

namespace sc {

namespace {

// A graph whose paths multiply past this many steps is not worth walking.
constexpr uint32_t kMaxPathSteps = 100000;

// The sums cover the blocks before this one, not the block itself; each step has its own copy, so
// sibling paths do not mix.
struct PathStep {
    SCBlock* block;
    uint32_t alu;
    uint32_t memory;
};

// Where a walk goes from a block's successor: out of the loop it closes.
SCBlock* PathSuccessor(SCBlock* succ) {
    const CFRegion* region = succ->region;
    if (region != nullptr && region->IsWhileLoop() && static_cast<const WhileLoop*>(region)->latch == succ)
        return region->closing;
    return succ;
}

// Walks every path from the entry; false when it gives up.
bool WalkPaths(SCCFG& cfg, SCBlock* entry, SCBlock* exit, SCPathStatistics& out) {
    constexpr uint32_t kUnbounded = SCPathStatistics::kUnbounded;
    std::vector<PathStep> stack{{entry, 0, 0}};
    uint32_t steps = 0;
    while (!stack.empty()) {
        // Steps count blocks once per path that reaches them: 15 if-else diamonds in a row already
        // take 131069 steps and give up, while 14 take 65533.
        if (++steps > kMaxPathSteps) return false;
        PathStep step = stack.back();
        stack.pop_back();
        SCBlock* block = step.block;
        const SCBlockAssemblerPhaseData* data = SCAssembler::Data(block);
        uint32_t alu = step.alu + static_cast<uint32_t>(data != nullptr ? data->aluCount : 0);
        uint32_t memory = step.memory + static_cast<uint32_t>(data != nullptr ? data->memoryCount : 0);
        if (block->IsLoopHeader()) {
            // A loop runs an unknown number of times.
            alu = kUnbounded;
            memory = kUnbounded;
        } else if (memory > kUnbounded) {
            memory = kUnbounded;
        } else if (alu > kUnbounded) {
            alu = kUnbounded;
        }
        // Once both sums are unbounded, further blocks could not change the result. A path that
        // runs out of successors before the exit records nothing.
        if (block == exit || (alu == kUnbounded && memory == kUnbounded)) {
            const uint32_t total = alu + memory;
            // The first finished path sets both records whatever they held; otherwise a shortest
            // total preset to 0 could never be replaced.
            if (total > out.longestTotal || !cfg.pathRecorded) {
                out.longestTotal = total;
                out.longestAlu = alu;
                out.longestMemory = memory;
            }
            if (total < out.shortestTotal || !cfg.pathRecorded) {
                out.shortestTotal = total;
                out.shortestAlu = alu;
                out.shortestMemory = memory;
            }
            cfg.pathRecorded = true;
            continue;
        }
        for (uint32_t s = 0; s < block->SuccessorCount(); ++s)
            if (SCBlock* succ = block->Successor(s)) stack.push_back({PathSuccessor(succ), alu, memory});
    }
    return true;
}

} // namespace

void SCAssembler::ComputePathStatistics() {
    SCShaderInfo* info = compiler->ShaderInfo();
    if (info == nullptr) return;
    SCPathStatistics& stats = info->pathStats;
    // These totals stand if the walk is skipped below; a walk that gives up makes both unbounded
    // instead.
    stats.longestTotal = SCPathStatistics::kUnbounded;
    stats.shortestTotal = 0;
    SCCFG& cfg = *compiler->MachineCFG();
    if (cfg.flagWord.test(2)) return;
    SCBlock* entry = cfg.MainFuncEntry();
    if (entry == nullptr) return;
    if (!WalkPaths(cfg, entry, cfg.MainFuncExit(), stats)) {
        stats.longestTotal = SCPathStatistics::kUnbounded;
        stats.shortestTotal = SCPathStatistics::kUnbounded;
    }
}

} // namespace sc

#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCCFG.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCScheduler.h"
#include "SCShaderInfo.h"
#include "session/CompilerInterface.h"
#include "SCTargetInfo.h"
#include "SCUseTables.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

namespace sc {

namespace {

// The pass keeps blocks within half the vector register file.
constexpr uint32_t kVectorLimit = 128;
// The stage option that asks for the group strategy.
constexpr uint32_t kStrategyGroup = 2;

} // namespace

void SCScheduler::Run() {
    SplitLongBlocks();
    BuildUseTables(compiler_);
    bestCosts_.clear();
    SCCFG& cfg = *compiler_.MachineCFG();
    const auto scalarLimit = static_cast<int32_t>(target_.MaxScalarRegisters());
    const auto vectorLimit = static_cast<int32_t>(std::min(target_.MaxVectorRegisters(), kVectorLimit));
    Arena& arena = ir::InstArena(compiler_);
    int32_t largestVector = 0;
    int32_t largestScalar = 0;
    // The group strategy runs where the stage's shader information asks for
    // it or the stage's options name it.
    const SCShaderInfo* shaderInfo = compiler_.ShaderInfo();
    const ShaderInput* input = compiler_.CurrentInput();
    const bool groupStrategyAllowed =
        (shaderInfo != nullptr && (shaderInfo->flagsWord & 2u) != 0) ||
        (input != nullptr && input->params != nullptr && input->params->scheduleStrategy == kStrategyGroup);
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        if (block->IsEmpty()) continue;
        auto* info = arena.New<SCBlockDAGInfo>(compiler_, block);
        info->BuildDAG();
        info->OrderConditionCodeUsers();
        info->FormMemoryGroups();
        info->scalarLimit = scalarLimit;
        info->vectorLimit = vectorLimit;
        // In iterative mode (compiler option 108) the wave-based search
        // comes right after the block order.
        info->iterativeMode = ir::TestOption(compiler_, 108);
        info->latency2Allowed = ir::TestOption(compiler_, 207);
        info->groupStrategyAllowed = groupStrategyAllowed;
        // Each try with the record it stands for: the block order, the
        // wave-based search in iterative mode, then the group, latency and
        // class-list strategies.
        std::vector<std::pair<int32_t, std::function<bool()>>> tries = {
            {0, [info] { return info->ScheduleIdentical(); }}};
        if (info->iterativeMode) tries.emplace_back(11, [info, this] { return info->ScheduleIterative(*this); });
        tries.emplace_back(1, [info] { return info->ScheduleGroup(); });
        tries.emplace_back(2, [info] { return info->ScheduleLatency1(); });
        if (info->latency2Allowed) tries.emplace_back(10, [info] { return info->ScheduleLatency2(); });
        tries.emplace_back(3, [info] { return info->ScheduleList(); });
        std::vector<SCInstDAGNode*> best;
        ScheduleScore bestScore;
        bool found = false;
        int32_t bestRecord = 0;
        for (const auto& [tried, attempt] : tries) {
            if (!attempt()) continue;
            ScheduleStats stats;
            info->CollectScheduleStats(stats);
            const int32_t k = std::max(largestVector, stats.peakVector);
            const int32_t l = std::max(largestScalar, stats.peakScalar);
            const uint32_t waves = std::min(WavesForRegisters(ScalarRegisterBudget(l, l), VectorRegisterBudget(k, k)),
                                            target_.StageWaveLimit());
            ScheduleScore score;
            score.cost = std::fabs(EstimateBlockCycles(stats, waves, scalarLimit, vectorLimit, false));
            score.targetWaves = waves;
            score.length = static_cast<uint32_t>(stats.lengthCycles);
            score.peakVector = static_cast<uint32_t>(stats.peakVector);
            score.peakScalar = static_cast<uint32_t>(stats.peakScalar);
            score.imageResourceSwitches = static_cast<uint32_t>(stats.imageResourceSwitches);
            if (!found || IsBetterSchedule(score, bestScore)) {
                best.assign(info->output->begin(), info->output->end());
                bestScore = score;
                bestRecord = tried;
                found = true;
            }
        }
        bestCosts_.push_back(found ? bestScore.cost : -1.0);
        if (found) {
            largestVector = std::max(largestVector, static_cast<int32_t>(bestScore.peakVector));
            largestScalar = std::max(largestScalar, static_cast<int32_t>(bestScore.peakScalar));
            info->output->Clear();
            for (SCInstDAGNode* node : best) info->output->PushBack(node);
            info->ApplyOutputOrder();
            info->CommitOrder(*info->output);
            // Compiler option 140 leaves the clauses unmarked.
            // After the group or second latency strategy the clauses are
            // the schedule groups those issued whole.
            if (!ir::TestOption(compiler_, 140)) info->InsertClauseMarkers(bestRecord == 1 || bestRecord == 10);
        }
        // The DAG lives on the instructions' pass data only while the pass runs.
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) inst->passData = nullptr;
    }
    ClearUseTables(compiler_);
    std::sort(bestCosts_.begin(), bestCosts_.end(), std::greater<>());
}

} // namespace sc

#include "IRContext.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCBlockLayout.h"
#include "SCCFG.h"
#include "SCHazardTracker.h"
#include "SCInst.h"
#include "SCInstDAGNode.h"
#include "SCOpcodes.h"
#include "SCRegisterStateTable.h"
#include "SCScheduler.h"
#include "SCShaderInfo.h"
#include "session/CompilerInterface.h"
#include "support/Arena.h"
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
// The stage options that name a strategy.
constexpr uint32_t kStrategyGroup = 2;
constexpr uint32_t kStrategyLatency2 = 4;
constexpr uint32_t kStrategyListUser = 13;
// The instructions whose graphs are kept before their memory is reused.
constexpr uint32_t kGraphInstructionsKept = 1024;

} // namespace

const SCScheduler::StrategyRecord SCScheduler::kStrategyRecords[13] = {
    {"Identical", 0, 0, 0, 0, 0, 0},    {"Group", 0, 0, 0, 0, 0, 0},    {"Latency1", 0, 0, 0, 0, 0, 0},
    {"List1", 4, 16, 1, 48, 4, 8},      {"List2", 4, 16, 4, 48, 7, 32}, {"List3", 8, 32, 1, 48, 4, 8},
    {"List4", 8, 32, 4, 48, 7, 32},     {"List5", 6, 24, 1, 48, 6, 12}, {"List6", 4, 32, 1, 48, 2, 4},
    {"List7", 2, 8, 1, 24, 7, 32},      {"Latency2", 0, 0, 0, 0, 0, 0}, {"Iterative", 0, 0, 0, 0, 0, 0},
    {"IterativeMin", 0, 0, 0, 0, 0, 0},
};

std::vector<int32_t> SCScheduler::TryOrder(uint32_t strategy, bool iterativeMode) {
    if (iterativeMode) return {0, 11, 1, 2, 10, 3, 4, 5, 6, 7, 8, 9};
    switch (strategy) {
    case 1: return {0};
    case 2: return {1};
    case 3: return {2};
    case 4: return {10};
    case 5: return {0, 11};
    case 6:
    case 7:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12: return {static_cast<int32_t>(strategy) - 3};
    case kStrategyListUser: return {3};
    default: return {0, 1, 2, 10, 3, 4, 5, 6, 7, 8, 9};
    }
}

bool SCScheduler::TryRecord(SCBlockDAGInfo& info, int32_t index, bool userParameters) {
    const StrategyRecord& r = kStrategyRecords[index];
    if (!userParameters) {
        info.list.vmemBurst = r.vmemBurst;
        info.list.vmemLimit = static_cast<uint32_t>(r.vmemLimit);
        info.list.smemBurst = r.smemBurst;
        info.list.smemLimit = static_cast<uint32_t>(r.smemLimit);
        info.list.ldsBurst = r.ldsBurst;
        info.list.ldsLimit = static_cast<uint32_t>(r.ldsLimit);
        // Compiler option 201: data-share loads one at a time.
        if (ir::TestOption(compiler_, 201)) info.list.ldsBurst = 1;
    }
    switch (index) {
    case 0: return info.ScheduleIdentical();
    case 1: return info.ScheduleGroup();
    case 2: return info.ScheduleLatency1();
    case 10: return info.ScheduleLatency2();
    case 11: return info.ScheduleIterative(*this);
    case 12: return info.ScheduleIterativeMin();
    default: return info.ScheduleList(index);
    }
}

void SCScheduler::Run() {
    SplitLongBlocks();
    BuildUseTables(compiler_);
    bestCosts_.clear();
    firstMoves_.clear();
    moveBlockInsts_.clear();
    occupancyTarget_ = 0;
    SCCFG& cfg = *compiler_.MachineCFG();
    int32_t scalarLimit = static_cast<int32_t>(target_.MaxScalarRegisters());
    int32_t vectorLimit = static_cast<int32_t>(std::min(target_.MaxVectorRegisters(), kVectorLimit));
    Arena& arena = ir::InstArena(compiler_);
    int32_t largestVector = 0;
    int32_t largestScalar = 0;
    // The group strategy runs where the stage's shader information asks for
    // it or the stage's options name it.
    SCShaderInfo* shaderInfo = compiler_.ShaderInfo();
    const ShaderInput* input = compiler_.CurrentInput();
    const CompileParams* params = input != nullptr ? input->params : nullptr;
    const uint32_t strategy = params != nullptr ? params->scheduleStrategy : 0;
    const bool groupStrategyAllowed =
        (shaderInfo != nullptr && (shaderInfo->flagsWord & 2u) != 0) || strategy == kStrategyGroup;
    const bool latency2Allowed = ir::TestOption(compiler_, 207) || strategy == kStrategyLatency2;
    // In iterative mode (compiler option 108) the wave-based search comes
    // right after the block order, and the occupancy is searched first.
    const bool iterativeMode = ir::TestOption(compiler_, 108);
    // The user's list parameters replace the records' only when all six
    // are given, and only for the strategy that names them.
    bool userParameters = params != nullptr && strategy == kStrategyListUser;
    for (int i = 0; i < 6 && userParameters; ++i) userParameters = params->userListLimits[i] != 0;
    // Flag bit 3 of the stage's shader information: combines may read
    // what an earlier combine gathered.
    const bool combineReuse = shaderInfo != nullptr && (shaderInfo->flagsWord & 8u) != 0;
    // A block's graph is made right before its tries where nothing needs
    // every graph first: the occupancy search tries all blocks before any
    // is scheduled, and rewritten combines count their reads anew over the
    // whole program. Made ahead, a graph of a long program has left the
    // cache by the time its block is tried.
    const bool blockAtATime = !iterativeMode && !combineReuse;
    // Block at a time, the graphs of blocks already done go once they hold
    // about a thousand instructions, and the next blocks' take the same
    // memory, still in the cache; releasing after every block would take
    // and give back an arena block for each of a program's many small ones.
    Arena graphs(arena.Owner());
    // The blocks' records (and the arrays they grow) are read by this run
    // alone: they go with it rather than stay in the instruction arena,
    // where they took some 8 MB of a 20,000-instruction program's
    // machine IR through to the end of its compile.
    Arena records(arena.Owner());
    uint32_t graphInstructions = 0;
    std::vector<SCBlockDAGInfo*> infos;
    bool operandsRewritten = false;
    // The blocks are walked and tried one after another, so one register
    // state table and one hardware tracker serve them all; one of each per
    // block (the tracker's queues alone take 2 KB) wrote fresh memory for
    // every block, out of the cache once a program has many.
    auto* registers = arena.New<SCRegisterStateTable>(&arena);
    auto* hazards = arena.New<SCHazardTracker>(compiler_);
    const auto prepare = [&](SCBlockDAGInfo* info) {
        info->BuildDAG();
        info->OrderConditionCodeUsers();
        if (combineReuse && info->ReuseCombineSources() != 0) operandsRewritten = true;
        info->groupStrategyAllowed = groupStrategyAllowed;
        info->FormMemoryGroups();
        info->scalarLimit = scalarLimit;
        info->vectorLimit = vectorLimit;
        info->iterativeMode = iterativeMode;
        info->latency2Allowed = latency2Allowed;
    };
    // The walk down the list is kept as the graph's layout: the pass edits
    // no block list after its long blocks were cut, and the next pass that
    // asks for the layout would walk every block's links once more.
    SCBlockLayout& walked = cfg.NewWalkedLayout();
    for (SCBlock* block = cfg.FirstBlock(); block != nullptr; block = block->NextBlock()) {
        walked.Append(block);
        if (block->IsEmpty()) continue;
        auto* info = records.New<SCBlockDAGInfo>(compiler_, block);
        info->registers = registers;
        info->hazards = hazards;
        if (!blockAtATime) prepare(info);
        infos.push_back(info);
    }
    cfg.KeepLayout(walked);
    // The rewritten reads count where they now read.
    if (operandsRewritten) ResetUseTables(compiler_);
    ComputeBlockLiveIns(infos);
    if (iterativeMode && !excludedFromOccupancy_ && !infos.empty()) {
        const OccupancyChoice choice = ChooseOccupancy(infos);
        occupancyTarget_ =
            std::min(WavesForRegisters(choice.scalarBudget, choice.vectorBudget), target_.StageWaveLimit());
        // What the scratch area keeps back is no longer the blocks' to use.
        scalarLimit = choice.scalarBudget - choice.reserveScalar;
        vectorLimit = choice.vectorBudget - choice.reserveVector;
        if (shaderInfo != nullptr) {
            shaderInfo->scheduleVectorBudget = static_cast<uint32_t>(vectorLimit);
            shaderInfo->scheduleScalarBudget = static_cast<uint32_t>(scalarLimit);
        }
        for (SCBlockDAGInfo* info : infos) {
            info->scalarLimit = scalarLimit;
            info->vectorLimit = vectorLimit;
        }
    }
    for (SCBlockDAGInfo* info : infos) {
        SCBlock* block = info->block;
        if (blockAtATime) {
            info->graphArena = &graphs;
            prepare(info);
        }
        if (userParameters) {
            const uint32_t* u = params->userListLimits;
            info->list.vmemBurst = static_cast<int32_t>(u[0]);
            info->list.smemBurst = static_cast<int32_t>(u[1]);
            info->list.ldsBurst = static_cast<int32_t>(u[2]);
            info->list.vmemLimit = u[3];
            info->list.smemLimit = u[4];
            info->list.ldsLimit = u[5];
            info->list.userParameters = true;
        }
        const std::vector<int32_t> order = TryOrder(strategy, info->iterativeMode);
        std::vector<SCInstDAGNode*> best;
        ScheduleScore bestScore;
        bool found = false;
        int32_t bestRecord = 0;
        bool lastFailed = false;
        for (const int32_t tried : order) {
            lastFailed = !TryRecord(*info, tried, userParameters);
            if (lastFailed) continue;
            ScheduleStats stats;
            info->CollectScheduleStats(stats);
            uint32_t waves = occupancyTarget_;
            if (waves == 0) {
                const int32_t k = std::max(largestVector, stats.peakVector);
                const int32_t l = std::max(largestScalar, stats.peakScalar);
                waves = std::min(WavesForRegisters(ScalarRegisterBudget(l, l), VectorRegisterBudget(k, k)),
                                 target_.StageWaveLimit());
            }
            ScheduleScore score;
            score.cost =
                std::fabs(EstimateBlockCycles(stats, waves, info->scalarLimit, info->vectorLimit, iterativeMode));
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
        // The last strategy of the order failing leaves the block in the
        // order its instructions came in.
        if (lastFailed && info->ScheduleIdentical()) {
            best.assign(info->output->begin(), info->output->end());
            bestRecord = 0;
            found = true;
        }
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
            const bool groupsOn = bestRecord == 1 || bestRecord == 10;
            if (!ir::TestOption(compiler_, 140)) info->InsertClauseMarkers(groupsOn);
            info->RewriteBlock(groupsOn);
        }
        // The DAG lives on the instructions' pass data only while the pass
        // runs. The block is written out and in the cache: its first move
        // is noted now, for the move clean-up, with the instructions from it on.
        SCInst* firstMove = nullptr;
        for (SCInst* inst = block->FirstInst(); inst != nullptr; inst = inst->NextInBlock()) {
            inst->passData = nullptr;
            if (firstMove == nullptr && IsRegisterMove(inst->opcode)) firstMove = inst;
            if (firstMove != nullptr) moveBlockInsts_.push_back(inst);
        }
        if (firstMove != nullptr) firstMoves_.push_back(firstMove);
        if (blockAtATime) {
            graphInstructions += static_cast<uint32_t>(info->nodeCount);
            if (graphInstructions >= kGraphInstructionsKept) {
                graphs.ReleaseAll();
                graphInstructions = 0;
            }
        }
    }
    ClearUseTables(compiler_);
    std::sort(bestCosts_.begin(), bestCosts_.end(), std::greater<>());
}

} // namespace sc

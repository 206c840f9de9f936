#pragma once

#include "ScheduleStats.h"

#include <cstdint>
#include <vector>

namespace sc {

class MachineSession;
class SCBlock;
class SCInst;
struct SCBlockDAGInfo;
class SCTargetInfo;

// The scheduling pass's stage-wide answers: the register budgets a schedule
// may grow into, the run-time estimates of block and program schedules, and
// which of two scored schedules is better.
class SCScheduler {
public:
    // `vectorOverride`: the stage option record's vector register limit, 0
    // for none.
    explicit SCScheduler(MachineSession& compiler, uint32_t vectorOverride = 0);

    // Registers a schedule of `count` vector (scalar) registers may take,
    // with `reference` the allowance it is measured against: under compiler
    // option 13 some slack, in pixel and compute stages held back where it
    // would cost a wave; rounded up to the register granule.
    int32_t VectorRegisterBudget(int32_t reference, int32_t count) const;
    int32_t ScalarRegisterBudget(int32_t reference, int32_t count) const;

    // Estimated cycles of one block's schedule at `waves` waves per SIMD;
    // scalar and vector limits of 0 take the target's for the wave count. A
    // negative answer marks a schedule that needs more vector registers than
    // the waves allow (its absolute value is the cost).
    double EstimateBlockCycles(const ScheduleStats& stats, uint32_t waves, int32_t scalarLimit, int32_t vectorLimit,
                               bool detailed) const;
    // The same for the statistics of a whole program summed over its blocks.
    double EstimateProgramCycles(const ScheduleStats& stats, uint32_t waves, int32_t scalarLimit,
                                 int32_t vectorLimit) const;
    bool IsBetterSchedule(const ScheduleScore& candidate, const ScheduleScore& best) const;

    // A strategy record: its name and the class-list parameters it tries
    // (vector-memory, scalar-memory and data-share burst and limit).
    struct StrategyRecord {
        const char* name;
        int32_t vmemBurst, vmemLimit, smemBurst, smemLimit, ldsBurst, ldsLimit;
    };
    // By index: Identical, Group, Latency1, List1-List7, Latency2,
    // Iterative, IterativeMin.
    static const StrategyRecord kStrategyRecords[13];
    // The records a block tries, in order, for the stage's strategy option
    // (0 and unknown values: all but the wave-based ones; 1-4 one strategy;
    // 5 the block order then the wave-based search; 6-12 one class list;
    // 13 List1 with the user's parameters); in iterative mode the
    // wave-based search comes second and every record is tried.
    static std::vector<int32_t> TryOrder(uint32_t strategy, bool iterativeMode);

    // Pass flag bit 7: a pixel or compute stage, where occupancy matters.
    bool OccupancyMatters() const { return (passFlags_ & 0x80u) != 0; }

    // The pass: long blocks cut, then every block's DAG and memory clauses
    // built, the strategies built so far tried (the block order, the
    // priority list, the class lists), each order priced, and the block
    // rewritten in the best; the block order stays unless another is
    // better. Leaves no pass data on the instructions.
    void Run();
    // Per block with instructions, the cost of the chosen order, highest
    // first (-1 where no strategy made one).
    const std::vector<double>& BestCosts() const { return bestCosts_; }
    // The first register move (IsRegisterMove) of each block the last Run
    // left holding one, in list order, noted as each block's pass data was
    // cleared: the move clean-up run right after walks these blocks alone,
    // from these moves on, where a walk of every block would reach each
    // instruction through a miss once the program outgrows the cache. True
    // only until the next pass edits the graph.
    const std::vector<SCInst*>& FirstMoves() const { return firstMoves_; }
    // Every instruction of those blocks from the first move on, block after
    // block in the same order (each block's run opens with its first move),
    // noted in the same walk: the clean-up asks for the instructions ahead
    // of its own walk from here, where the links name each instruction only
    // once the one before has arrived. True as long as FirstMoves is.
    const std::vector<SCInst*>& MoveBlockInsts() const { return moveBlockInsts_; }
    // The pass after register allocation: each block is scheduled again on
    // its registers and rewritten when the new order is estimated to run
    // faster (at two waves) than the one it has; equal estimates keep it.
    void RescheduleAfterAllocation();
    // The clause markers of a block after allocation: a marked run whose
    // vector-memory accesses are no longer adjacent loses its markers, one
    // with other instructions inside them is marked tightly, a marker
    // without its partner goes. With `tightenRegions` (compiler option 120)
    // every clause marker goes and the instructions that are no memory
    // access leave the edges of the regions notes 2/3 and 4/5 open.
    static void TidyClauseMarkers(SCBlock& block, bool tightenRegions);
    // Blocks the last RescheduleAfterAllocation rewrote.
    uint32_t RescheduledBlocks() const { return rescheduled_; }

    // Cuts every block of more than kMaxBlockInstructions instructions that
    // may be cut into pieces of nearly equal length, so that no block's
    // dependence graph grows without bound.
    static constexpr uint32_t kMaxBlockInstructions = 1023;
    void SplitLongBlocks();
    // Whether an instruction the occupancy search cannot price (the
    // relative-register moves) was met while splitting.
    bool ExcludedFromOccupancySearch() const { return excludedFromOccupancy_; }

    // The wave count the occupancy search settles on, from the estimated
    // program cost of each wave count from `lowest` on (costs[w - lowest];
    // negative: the registers do not fit). More waves are taken while they
    // cost at most 1 % more than the best so far.
    static uint32_t ChooseWaves(const double* costs, uint32_t lowest, uint32_t highest);
    // The same where a wave count may keep registers back for the scratch
    // area (`reserve`, priced at `reserveCost`): a reserve choice follows
    // the same 1 % rule; `reserveChosen` says whether the last choice kept
    // the reserve.
    struct WaveCost {
        double cost = 0.0;
        bool reserve = false;
        double reserveCost = 0.0;
    };
    static uint32_t ChooseWaves(const WaveCost* costs, uint32_t lowest, uint32_t highest, bool* reserveChosen);

    // Registers live into every block (values read on some path before they
    // are written again), the pressure each try of the block starts from;
    // the values are the graph's use tables (BuildUseTables).
    void ComputeBlockLiveIns(const std::vector<SCBlockDAGInfo*>& infos);

    // The occupancy search of iterative mode (compiler option 108): every
    // block's orders are priced at each wave count worth trying, weighted
    // by how often loops run them, and the wave count whose whole-program
    // estimate is best (more waves while within 1 %) gives the budgets; the
    // scratch area's registers are kept back where that pays. The blocks'
    // limits become the budgets.
    struct OccupancyChoice {
        uint32_t waves = 0;
        int32_t scalarBudget = 0;
        int32_t vectorBudget = 0;
        int32_t reserveScalar = 0;
        int32_t reserveVector = 0;
    };
    OccupancyChoice ChooseOccupancy(const std::vector<SCBlockDAGInfo*>& infos);
    // The wave count the occupancy search chose in the last Run (0: none).
    uint32_t OccupancyTarget() const { return occupancyTarget_; }

private:
    // Runs strategy record `index` on the block with the record's list
    // parameters (or the user's, already in the block).
    bool TryRecord(SCBlockDAGInfo& info, int32_t index, bool userParameters);
    bool MayBeSplit(const SCBlock* block) const;
    void SplitBlock(SCBlock* block);
    // Waves per SIMD that the registers allow.
    uint32_t WavesForVector(int32_t registers) const;
    uint32_t WavesForRegisters(int32_t scalar, int32_t vector) const;
    // The busiest wave's cycles when the unit totals are shared by `waves`.
    static double BusiestWave(const int32_t* units, uint32_t count, uint32_t waves);
    double Divisor(uint32_t waves) const;

    MachineSession& compiler_;
    const SCTargetInfo& target_;
    uint32_t passFlags_ = 0;
    uint32_t vectorOverride_;
    bool slack_; // compiler option 13
    bool registerPeakOnly_; // the stage's shader-information flag word, bit 1
    int32_t vectorBaseLatency_ = 4;
    int32_t scalarBaseLatency_ = 4;
    bool excludedFromOccupancy_ = false;
    uint32_t occupancyTarget_ = 0;
    uint32_t rescheduled_ = 0;
    std::vector<double> bestCosts_;
    std::vector<SCInst*> firstMoves_;
    std::vector<SCInst*> moveBlockInsts_;
};

} // namespace sc

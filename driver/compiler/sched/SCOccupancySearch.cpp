/*
 * Chooses how many waves a program is scheduled for, and the register budgets that follow from it.
 * A first pass tries the scheduling records on each block to learn how many registers the orders
 * need, which narrows the wave counts worth pricing. A second pass reruns the iterative record for
 * each count, takes each block's cheapest fitting order and sums the results by loop weight;
 * ChooseWaves then picks from the totals. Both passes commit one order per block as they go, so
 * the sequence of blocks in the list affects the result.
 */
#include "CFRegion.h"
#include "MachineSession.h"
#include "SCBlock.h"
#include "SCBlockDAGInfo.h"
#include "SCScheduler.h"
#include "SCScratchEstimate.h"
#include "SCTargetInfo.h"
#include "SCUseTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace sc {

namespace {

constexpr int32_t kRecordIdentical = 0;
constexpr int32_t kRecordIterative = 11;
constexpr uint32_t kRecordCount = 13;
// What a peak measured before allocation is raised by: the registers the
// allocator's copies and the stage's set-up take beyond the values.
constexpr int32_t kScalarPeakMargin = 20;
constexpr int32_t kVectorPeakMargin = 10;
constexpr double kNoCost = 1e99;

// Loops run their blocks many times: ten times a nesting level.
double BlockWeight(const SCBlock* block) {
    const CFRegion* region = block->region;
    int32_t depth = 0;
    if (region != nullptr)
        depth = region->IsWhileLoop() ? static_cast<const WhileLoop*>(region)->loopDepth : region->LoopDepth();
    // The power may come out a hair under a whole number, so 0.1 is added before rounding down:
    // depth 2 gives exactly 100. A block without a region weighs 1.
    return std::floor(std::pow(10.0, std::max(depth, 0)) + 0.1);
}

} // namespace

// Walks from few waves to many, and on equal cost the higher count wins. A count up to 1% dearer
// is taken too, but best stays put so the slack cannot add up: costs 100, 100.9 and 101.5 end on
// the second, because 101.5 is over 101. The sign of a plain cost tells whether the registers fit,
// so sizes are compared without it.
uint32_t SCScheduler::ChooseWaves(const WaveCost* costs, uint32_t lowest, uint32_t highest, bool* reserveChosen) {
    double best = kNoCost;
    uint32_t chosen = 0;
    bool reserve = false;
    for (uint32_t w = lowest; w <= highest; ++w) {
        const WaveCost& c = costs[w - lowest];
        if (!c.reserve) {
            const double size = std::fabs(c.cost);
            // One wave is a last resort: any that fits beats it.
            if (size <= best || (chosen == 1 && w < 10 && !reserve && c.cost >= 0)) {
                chosen = w;
                best = size;
            } else if (size <= 1.01 * best) {
                chosen = w;
            }
            reserve = false;
            continue;
        }
        // The first count with a reserve after one without is taken whatever it costs; from then
        // on reserve costs compete among themselves.
        if (!reserve || c.reserveCost <= best) {
            chosen = w;
            best = c.reserveCost;
        } else if (c.reserveCost <= 1.01 * best) {
            chosen = w;
        }
        reserve = true;
    }
    if (reserveChosen != nullptr) *reserveChosen = reserve;
    return chosen;
}

uint32_t SCScheduler::ChooseWaves(const double* costs, uint32_t lowest, uint32_t highest) {
    std::vector<WaveCost> table;
    // With reserve false for each count, only the plain costs are weighed.
    for (uint32_t w = lowest; w <= highest; ++w) table.push_back({costs[w - lowest], false, 0.0});
    return ChooseWaves(table.data(), lowest, highest, nullptr);
}

SCScheduler::OccupancyChoice SCScheduler::ChooseOccupancy(const std::vector<SCBlockDAGInfo*>& infos) {
    const uint32_t W = target_.StageWaveLimit();
    const auto maxScalar = static_cast<int32_t>(target_.MaxScalarRegisters());
    const auto maxVector = static_cast<int32_t>(target_.MaxVectorRegisters());
    auto S = [&](uint32_t w) { return static_cast<int32_t>(target_.RegisterCountForWaves(w)); };
    auto V = [&](uint32_t w) { return static_cast<int32_t>(target_.VectorRegistersForWaves(w)); };
    auto waves = [&](int32_t s, int32_t v) { return std::min(WavesForRegisters(s, v), W); };
    const std::vector<int32_t> order = TryOrder(0, true);
    using Slots = std::array<ScheduleStats, kRecordCount>;
    std::vector<Slots> slots(infos.size());
    auto raise = [](ScheduleStats& s) {
        s.peakScalar += kScalarPeakMargin;
        s.peakVector += kVectorPeakMargin;
    };
    // Every record's statistics per block, the blocks' pressure committed
    // in turn so that each starts from what its predecessors leave.
    int32_t largestScalar = 0, largestVector = 0, smallestScalar = 0, smallestVector = 0;
    for (size_t b = 0; b < infos.size(); ++b) {
        SCBlockDAGInfo& info = *infos[b];
        int32_t blockMinScalar = INT32_MAX, blockMinVector = INT32_MAX;
        for (size_t i = 0; i < order.size(); ++i) {
            const int32_t record = order[i];
            // Only the last record's order is committed, or the identical order when that record
            // fails, so a block normally adds its pressure once.
            const bool last = i + 1 == order.size();
            ScheduleStats& slot = slots[b][static_cast<size_t>(record)];
            if (TryRecord(info, record, false)) {
                info.CollectScheduleStats(slot);
                raise(slot);
                largestScalar = std::max(largestScalar, slot.peakScalar);
                largestVector = std::max(largestVector, slot.peakVector);
                blockMinScalar = std::min(blockMinScalar, slot.peakScalar);
                blockMinVector = std::min(blockMinVector, slot.peakVector);
                if (last) info.CommitOrder(*info.output);
            } else if (last && info.ScheduleIdentical()) {
                info.CommitOrder(*info.output);
            }
        }
        // The leanest need is the largest of the blocks' minimums, since the program must hold its
        // hungriest block even at its best. Blocks with scalar peaks of 50 or 70 and of 40 or 90
        // give 50 here and 90 for largestScalar.
        if (blockMinScalar != INT32_MAX) smallestScalar = std::max(smallestScalar, blockMinScalar);
        if (blockMinVector != INT32_MAX) smallestVector = std::max(smallestVector, blockMinVector);
    }
    ResetUseTables(compiler_);

    // The needs of the hungriest and of the leanest orders and the range of
    // wave counts worth pricing.
    const int32_t sMaxNeed = std::max(largestScalar, S(W));
    const int32_t vMaxNeed = std::max(largestVector, V(W));
    const int32_t sMinNeed = std::max(smallestScalar, S(W));
    const int32_t vMinNeed = std::max(smallestVector, V(W));
    int32_t smin = std::min(ScalarRegisterBudget(sMinNeed, sMinNeed), maxScalar);
    int32_t vmin = std::min(VectorRegisterBudget(vMinNeed, vMinNeed), maxVector);
    const uint32_t hiW = waves(sMinNeed, vMinNeed);
    // A budget can exceed the bare need. Below 4 waves, where that surplus would cost a wave, the
    // budget goes back to what hiW waves allow.
    if (OccupancyMatters() && hiW < 4 && waves(smin, vmin) < hiW) {
        smin = S(hiW);
        vmin = V(hiW);
    }
    // What the budget adds to the bare need; the same padding goes on each order's peaks below.
    const int32_t ds = smin - sMinNeed;
    const int32_t dv = vmin - vMinNeed;
    uint32_t m = 10, M = 10;
    for (size_t b = 0; b < infos.size(); ++b) {
        uint32_t bmin = 10, bmax = 0;
        for (const ScheduleStats& slot : slots[b]) {
            if (!slot.valid) continue;
            const int32_t s = slot.peakScalar + ds;
            const int32_t v = slot.peakVector + dv;
            const uint32_t x = waves(ScalarRegisterBudget(s, s), VectorRegisterBudget(v, v));
            bmin = std::min(bmin, x);
            bmax = std::max(bmax, x);
        }
        // m is the lowest count any valid order leads to; M is the count that all blocks can reach
        // with their best order. A block without a valid order brings M to 0, and the floor of 2
        // then sets the upper end.
        m = std::min(m, bmin);
        M = std::min(M, bmax);
    }
    const uint32_t f = waves(maxScalar, maxVector);
    // With f = 1, m = 4, M = 7 and W = 10 the range is 3 to 7. The test for 0 keeps the unsigned
    // subtraction from wrapping.
    uint32_t lo = std::min(std::max(f, m > 0 ? m - 1 : 0), W);
    uint32_t hi = std::min(std::max({f, 2u, M}), W);

    // Room for the scratch area in registers, where it fits at all.
    uint32_t qs = 0, qv = 0;
    EstimateScratchInRegisters(compiler_, &qs, &qv);
    auto qsi = static_cast<int32_t>(qs);
    auto qvi = static_cast<int32_t>(qv);
    if (qv > 0) {
        // If even the leanest orders have no room left for the scratch registers, the reserve is
        // dropped altogether.
        if (sMinNeed + qsi + ds > maxScalar || vMinNeed + qvi + dv > maxVector) {
            qsi = qvi = 0;
        } else {
            // The reserve may widen the range downwards, but it lowers the upper end only when the
            // hungriest orders fit beside it too.
            lo = std::min(lo, std::max(waves(sMinNeed + qsi, vMinNeed + qvi), 1u));
            if (sMaxNeed + qsi <= maxScalar && vMaxNeed + qvi <= maxVector)
                hi = std::min(hi, std::max(waves(sMaxNeed + qsi, vMaxNeed + qvi), 1u));
        }
    } else {
        qsi = qvi = 0;
    }
    lo = std::max(lo, 1u);
    // Keeps the range from being empty, since span is unsigned and would wrap.
    hi = std::max(hi, lo);
    const bool withReserve = qvi > 0;

    // Per wave count, the best order of every block summed by how often the
    // block runs.
    const size_t span = hi - lo + 1;
    std::vector<ScheduleStats> sums(span), reserveSums(span);
    std::vector<bool> reserveFlags(span, withReserve);
    for (size_t i = 0; i < span; ++i) sums[i].valid = reserveSums[i].valid = true;
    for (size_t b = 0; b < infos.size(); ++b) {
        SCBlockDAGInfo& info = *infos[b];
        const double weight = BlockWeight(info.block);
        for (uint32_t w = lo; w <= hi; ++w) {
            ScheduleStats& iterative = slots[b][kRecordIterative];
            info.vectorLimit = V(w);
            // This slot is refilled for each wave count because vectorLimit changes with it, while
            // the others keep their first-pass figures. Clearing it stops a failed try from
            // leaving the previous count's numbers behind.
            iterative = ScheduleStats{};
            const bool ran = TryRecord(info, kRecordIterative, false);
            if (ran) {
                info.CollectScheduleStats(iterative);
                raise(iterative);
            }
            // Committing waits for the last count, so that all tries of this block start from the
            // same pressure.
            if (w == hi) {
                if (ran) {
                    info.CommitOrder(*info.output);
                } else if (info.ScheduleIdentical()) {
                    info.CommitOrder(*info.output);
                }
            }
            const ScheduleStats* chosen = nullptr;
            const ScheduleStats* second = nullptr;
            double best = kNoCost, bestReserve = kNoCost;
            for (const int32_t record : order) {
                const ScheduleStats& slot = slots[b][static_cast<size_t>(record)];
                if (!slot.valid) continue;
                // An order whose registers do not fit the waves is never
                // taken; among those that fit the cheapest, the earlier on a tie.
                const double cost = EstimateBlockCycles(slot, w, S(w), V(w), true);
                if (cost >= 0 && cost < best) {
                    chosen = &slot;
                    best = cost;
                }
                if (!withReserve) continue;
                // Fit is tested here with the reserve and padding included, which is why the cost
                // below can be used without its sign.
                if (slot.peakVector + qvi + dv > V(w) || slot.peakScalar + qsi + ds > S(w)) continue;
                const double reserved = std::fabs(EstimateBlockCycles(slot, w, S(w) - qsi, V(w) - qvi, true));
                if (reserved < bestReserve) {
                    bestReserve = reserved;
                    second = &slot;
                }
            }
            // When no order fits, the identical one stands in so that the block is still part of
            // this count's sum.
            if (chosen == nullptr) chosen = &slots[b][kRecordIdentical];
            sums[w - lo].Accumulate(*chosen, weight);
            if (second != nullptr) {
                reserveSums[w - lo].Accumulate(*second, weight);
            } else {
                // One block without room is enough to rule out the reserve for the whole count.
                reserveFlags[w - lo] = false;
            }
        }
    }

    std::vector<WaveCost> costs(span);
    for (uint32_t w = lo; w <= hi; ++w) {
        WaveCost& c = costs[w - lo];
        const ScheduleStats& sum = sums[w - lo];
        c.cost = sum.valid ? EstimateProgramCycles(sum, w, S(w), V(w)) : kNoCost;
        const ScheduleStats& r = reserveSums[w - lo];
        // The summed peaks are checked once more, since the reserve has to fit beside the program
        // as a whole.
        c.reserve = reserveFlags[w - lo] && r.valid && r.peakVector + qvi <= V(w) && r.peakScalar + qsi <= S(w);
        if (c.reserve) c.reserveCost = std::fabs(EstimateProgramCycles(r, w, S(w) - qsi, V(w) - qvi));
    }
    bool reserveChosen = false;
    const uint32_t chosen = ChooseWaves(costs.data(), lo, hi, &reserveChosen);
    OccupancyChoice result;
    result.waves = chosen;
    // A choice of 0 means no count was taken, and the full register files become the budget.
    result.scalarBudget = chosen != 0 ? S(chosen) : maxScalar;
    result.vectorBudget = chosen != 0 ? V(chosen) : maxVector;
    result.reserveScalar = reserveChosen ? qsi : 0;
    result.reserveVector = reserveChosen ? qvi : 0;
    for (SCBlockDAGInfo* info : infos) {
        // Replaces the vector limit the pricing loop left at its last count, so all blocks share
        // the chosen budgets.
        info->scalarLimit = result.scalarBudget;
        info->vectorLimit = result.vectorBudget;
    }
    ResetUseTables(compiler_);
    return result;
}

} // namespace sc

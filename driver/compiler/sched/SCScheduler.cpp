/*
 * Prices a schedule in cycles from its collected statistics and decides which of two priced
 * schedules wins. An estimate sets the register peaks against the limits for a wave count, charges
 * for registers that are missing, credits moves that the spare registers can absorb, and shares
 * the unit totals among the waves. The register budgets feed that credit, since they say how far a
 * peak could still grow. The pixel and compute flag set at construction steers three places: the
 * slack held back in the vector budget, the divisor of the stalls, and the margins between wave
 * counts.
 */
#include "SCScheduler.h"

#include "IRContext.h"
#include "MachineSession.h"
#include "SCShaderInfo.h"
#include "SCTargetInfo.h"

#include <algorithm>
#include <cmath>

namespace sc {

namespace {

// Also sizes the factor table and the load array below, so a wave count must be capped to it
// before it indexes either.
constexpr uint32_t kMaxWaves = 10;
// Cycles a vector register over the budget costs (a spill and its reload),
// and a scalar register over it.
constexpr double kVectorSpillCycles = 800.0;
constexpr int32_t kScalarSpillCycles = 32;

// How much of the slack a wave is worth giving back, by the waves the count
// alone allows.
double SlackFactor(uint32_t waves) {
    // At 0 or 1 waves nothing is given back, so the slack stays whole; at 2 waves all of it may go
    // to save the second wave. The more waves there are, the less one of them is worth.
    static constexpr double kFactors[kMaxWaves + 1] = {0.0, 0.0, 1.0, 0.5, 0.35, 0.25, 0.2, 0.2, 0.1, 0.1, 0.1};
    return waves <= kMaxWaves ? kFactors[waves] : 0.0;
}

// Expects a value that is not negative: 10 with granule 4 gives 13 / 4 * 4 = 12. A granule of 0 or
// less leaves the value as it is, which also avoids the division by zero.
int32_t RoundUp(int32_t value, int32_t granule) {
    return granule > 0 ? (value + granule - 1) / granule * granule : value;
}

// The cost margin a schedule of fewer waves must beat one of more by.
double OccupancyMargin(uint32_t fewer, uint32_t more) {
    if (fewer >= more) return 0.0;
    if (fewer >= 6) return 0.01;
    return static_cast<double>(std::min(more, 6u) - fewer) / 64.0;
}

} // namespace

void ScheduleStats::Accumulate(const ScheduleStats& other, double weight) {
    // Each addition is cut back to an integer, so small weighted values lose their fraction every
    // time: adding 3 at weight 0.5 twice to 0 gives 1, then 2, not 3. The result therefore depends
    // on how the blocks are grouped.
    auto add = [weight](int32_t& into, int32_t value) { into = static_cast<int32_t>(into + weight * value); };
    add(vectorAluCycles, other.vectorAluCycles);
    add(vectorMemoryCycles, other.vectorMemoryCycles);
    add(localShareCycles, other.localShareCycles);
    add(exportCycles, other.exportCycles);
    add(scalarCycles, other.scalarCycles);
    add(otherCycles, other.otherCycles);
    add(branchCycles, other.branchCycles);
    add(scalarMemoryUnits, other.scalarMemoryUnits);
    add(scalarReuseDwords, other.scalarReuseDwords);
    // Peaks are not weighted or summed: registers are held at one moment, however often a block
    // runs.
    peakVector = std::max(peakVector, other.peakVector);
    peakScalar = std::max(peakScalar, other.peakScalar);
    add(baseCycles, other.baseCycles);
    add(stallCycles, other.stallCycles);
    add(vectorMoveDwords, other.vectorMoveDwords);
    add(scalarMoveDwords, other.scalarMoveDwords);
    add(imageResourceSwitches, other.imageResourceSwitches);
    add(vectorMemoryWithoutValue, other.vectorMemoryWithoutValue);
    add(trackerStalls, other.trackerStalls);
    add(lengthCycles, other.lengthCycles);
    // One invalid part makes the whole sum invalid for good.
    valid = valid && other.valid;
}

// The target information is bound as a reference, so it must exist here and outlive the scheduler.
// Missing shader information is allowed and leaves the peak-only pricing off.
SCScheduler::SCScheduler(MachineSession& compiler, uint32_t vectorOverride)
    : compiler_(compiler), target_(*compiler.TargetInfo()), vectorOverride_(vectorOverride),
      slack_(ir::TestOption(compiler, 13)) {
    const uint32_t stage = compiler.CurrentStage();
    if (stage == kStagePixel || stage == kStageCompute) passFlags_ |= 0x80u;
    const SCShaderInfo* info = compiler.ShaderInfo();
    registerPeakOnly_ = info != nullptr && (info->flagsWord & 2u) != 0;
}

// The target's answer is used as a wave count, and the cap keeps it within the tables indexed by
// waves. Negative counts are taken as 0 before the unsigned conversion would make them huge.
uint32_t SCScheduler::WavesForVector(int32_t registers) const {
    return std::min(target_.ClampRegisterCount(static_cast<uint32_t>(std::max(registers, 0))), kMaxWaves);
}

uint32_t SCScheduler::WavesForRegisters(int32_t scalar, int32_t vector) const {
    return std::min(WavesForVector(vector),
                    target_.WavesForScalarRegisters(static_cast<uint32_t>(std::max(scalar, 0))));
}

int32_t SCScheduler::VectorRegisterBudget(int32_t reference, int32_t count) const {
    // A count of 40 against a reference of 64 gets max(12, 6) = 12 registers of slack; a count of
    // 8 gets max(4, 6) = 6.
    int32_t slack = slack_ ? std::max(std::min(count / 2, 12), reference / 10) : 0;
    if (OccupancyMatters()) {
        const uint32_t waves = WavesForVector(count);
        const uint32_t withSlack = WavesForVector(count + slack);
        if (withSlack < waves) {
            // Give back as much slack as the wave it costs is worth.
            const auto kept = static_cast<int32_t>(slack * SlackFactor(waves));
            // With a slack of 12 at 4 waves, 12 * 0.35 is cut to 4, so the waves are looked up at
            // count + 8. Only if that wins a wave back, within the stage's limit, is the slack
            // trimmed to the most registers those waves allow; otherwise it stays whole.
            const uint32_t h = WavesForVector(count + slack - kept);
            if (h > withSlack && h <= target_.StageWaveLimit())
                slack = std::min(count + slack, static_cast<int32_t>(target_.VectorRegistersForWaves(h))) - count;
        }
    }
    return static_cast<int32_t>(
        SCTargetInfo::RoundRegisterCount(static_cast<uint32_t>(std::max(count + slack, 0)), true));
}

// Takes the same slack as the vector budget but never checks it against the wave count.
int32_t SCScheduler::ScalarRegisterBudget(int32_t reference, int32_t count) const {
    const int32_t slack = slack_ ? std::max(std::min(count / 2, 12), reference / 10) : 0;
    return static_cast<int32_t>(
        SCTargetInfo::RoundRegisterCount(static_cast<uint32_t>(std::max(count + slack, 0)), false));
}

double SCScheduler::BusiestWave(const int32_t* units, uint32_t count, uint32_t waves) {
    // The busiest unit's work goes to the first wave; the others fill the
    // other waves up to it, and what is left is shared by all.
    int32_t sorted[8];
    // Idle units are dropped here; the array holds eight entries, so a caller may pass at most
    // eight busy units.
    uint32_t n = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (units[i] != 0) sorted[n++] = units[i];
    }
    std::stable_sort(sorted, sorted + n, [](int32_t a, int32_t b) { return a > b; });
    if (n == 0) return 0.0;
    int64_t load[kMaxWaves + 1] = {};
    const uint32_t w = std::clamp(waves, 1u, kMaxWaves);
    // No wave ever passes the first one: the others are filled only up to it, and a remainder is
    // spread once all are level, its odd cycles going to the lowest waves. That is why the first
    // load is the answer. Units of 100, 70 and 60 on two waves give 100 and 70, then 30 of the 60
    // level them and the other 30 make 115 each.
    load[0] = sorted[0];
    for (uint32_t i = 1; i < n; ++i) {
        int64_t value = sorted[i];
        for (uint32_t k = 1; k < w && value > 0; ++k) {
            const int64_t fill = std::min(value, std::max<int64_t>(load[0] - load[k], 0));
            load[k] += fill;
            value -= fill;
        }
        if (value <= 0) continue;
        for (uint32_t k = 0; k < w; ++k) load[k] += value / w + (static_cast<int64_t>(k) < value % w ? 1 : 0);
    }
    return static_cast<double>(load[0]);
}

// How many waves share the stall time. Outside pixel and compute stages more than two waves bring
// no further gain.
double SCScheduler::Divisor(uint32_t waves) const {
    return static_cast<double>(OccupancyMatters() ? waves : std::min(waves, 2u));
}

double SCScheduler::EstimateBlockCycles(const ScheduleStats& s, uint32_t waves, int32_t scalarLimit,
                                        int32_t vectorLimit, bool detailed) const {
    // One vector register outweighs 16383 stall cycles here, so stalls in practice only separate
    // schedules of equal peak. Waves and limits play no part.
    if (registerPeakOnly_) return s.peakVector * 16384.0 + s.stallCycles;
    const uint32_t n = std::max(waves, 1u);
    if (!detailed) {
        // A limit passed in is lowered by 16 registers, one taken from the target is not. With a
        // limit of 104 and a peak of 90, two registers count as spilled, 1600 cycles. This short
        // form adds that cost but does not turn the answer negative.
        const int32_t b =
            vectorLimit != 0 ? vectorLimit - 16 : static_cast<int32_t>(target_.VectorRegistersForWaves(n));
        const int32_t a = scalarLimit != 0 ? scalarLimit - 16 : static_cast<int32_t>(target_.RegisterCountForWaves(n));
        const double spill = std::max(s.peakVector - b, 0) * kVectorSpillCycles;
        const double scalar = s.otherCycles + s.scalarCycles + std::max(s.peakScalar - a, 0) * kScalarSpillCycles;
        const double vector = s.exportCycles + s.localShareCycles + s.vectorMemoryCycles + s.vectorAluCycles;
        if (n < 2) return vector + scalar + s.baseCycles + s.stallCycles + spill;
        // With several waves the vector, scalar and base times overlap, so only the longest
        // counts; a single wave pays for all of them in sequence.
        return std::max({vector, scalar, static_cast<double>(s.baseCycles)}) + (s.stallCycles + spill) / n;
    }
    const int32_t b = vectorLimit != 0 ? vectorLimit : static_cast<int32_t>(target_.VectorRegistersForWaves(n));
    const int32_t a = scalarLimit != 0 ? scalarLimit : static_cast<int32_t>(target_.RegisterCountForWaves(n));
    // The room the budget leaves above the peak; when it is 0 the move credit below is skipped,
    // which also keeps its division from dividing by zero.
    const int32_t r = VectorRegisterBudget(b, s.peakVector) - s.peakVector;
    const int32_t q = ScalarRegisterBudget(a, s.peakScalar) - s.peakScalar;
    const int32_t hv = b - s.peakVector;
    const int32_t excess = std::max(-hv, 0);
    int32_t vectorAlu = s.vectorAluCycles;
    if (r > 0) {
        // Registers short of the budget turn moves into copies the schedule
        // no longer hides.
        const double k = std::max(r - std::max(hv, 0), 0) / static_cast<double>(r);
        // k is the share of that room the limit cannot supply. With room for 12 and 6 registers
        // free, k is 0.5, and 40 move dwords take 30 cycles off; with no register free nothing
        // comes off.
        vectorAlu = RoundUp(std::max(static_cast<int32_t>((k * k - 1) * s.vectorMoveDwords) + vectorAlu, 0),
                            vectorBaseLatency_);
    }
    double stall = s.stallCycles + kVectorSpillCycles * excess;
    const int32_t hs = a - s.peakScalar;
    int32_t scalar = s.scalarCycles;
    if (q > 0) {
        const double k = std::max(q - std::max(hs, 0), 0) / static_cast<double>(q);
        scalar =
            RoundUp(std::max(scalar + static_cast<int32_t>(s.scalarMoveDwords * (k * k - 1)), 0), scalarBaseLatency_);
        if (s.scalarMemoryUnits != 0)
            stall += static_cast<double>(s.scalarReuseDwords) / s.scalarMemoryUnits * k * k * 16;
    }
    // Scalar registers over the limit are charged to the vector ALU, after its rounding, so they
    // compete with the vector work in the sharing below.
    vectorAlu += kScalarSpillCycles * std::max(-hs, 0);
    const int32_t units[7] = {vectorAlu, s.vectorMemoryCycles, s.localShareCycles, s.exportCycles,
                              scalar,    s.otherCycles,        s.branchCycles};
    double cost = stall / Divisor(n) + std::max(static_cast<double>(s.baseCycles), BusiestWave(units, 7, n));
    if (n == 1) cost *= 1.1;
    // The sign only flags missing vector registers; callers that compare costs need the absolute
    // value.
    return excess > 0 ? -cost : cost;
}

double SCScheduler::EstimateProgramCycles(const ScheduleStats& s, uint32_t waves, int32_t scalarLimit,
                                          int32_t vectorLimit) const {
    const uint32_t n = std::max(waves, 1u);
    const int32_t b = vectorLimit != 0 ? vectorLimit : static_cast<int32_t>(target_.VectorRegistersForWaves(n));
    const int32_t a = scalarLimit != 0 ? scalarLimit : static_cast<int32_t>(target_.RegisterCountForWaves(n));
    int32_t peakVector = s.peakVector;
    // Taken from the peak before scalar overflow raises it below, while the headroom and the spill
    // charge use the raised peak.
    const int32_t r = VectorRegisterBudget(b, peakVector) - peakVector;
    const int32_t scalarBudget = ScalarRegisterBudget(a, s.peakScalar);
    double stall = s.stallCycles;
    const int32_t hs = a - s.peakScalar;
    int32_t scalar = s.scalarCycles;
    if (scalarBudget != s.peakScalar) {
        const double k = std::max(scalarBudget - s.peakScalar - std::max(hs, 0), 0) /
                         static_cast<double>(scalarBudget - s.peakScalar);
        scalar = std::max(scalar + static_cast<int32_t>(s.scalarMoveDwords * (k * k - 1)), 0);
        if (s.scalarMemoryUnits != 0)
            stall += static_cast<double>(s.scalarReuseDwords) / s.scalarMemoryUnits * k * k * 16;
        // Scalar registers past the limit live in vector lanes, 64 a register.
        if (hs < 0) peakVector += (-hs + 63) / 64;
    }
    const int32_t hv = b - peakVector;
    int32_t vectorAlu = s.vectorAluCycles;
    if (r > 0) {
        const double k = std::max(r - std::max(hv, 0), 0) / static_cast<double>(r);
        vectorAlu = std::max(vectorAlu + static_cast<int32_t>((k * k - 1) * s.vectorMoveDwords), 0);
    }
    vectorAlu += kScalarSpillCycles * std::max(-hs, 0);
    stall += kVectorSpillCycles * std::max(-hv, 0);
    const int32_t units[7] = {vectorAlu, s.vectorMemoryCycles, s.localShareCycles, s.exportCycles,
                              scalar,    s.otherCycles,        s.branchCycles};
    const double m = std::max(static_cast<double>(s.baseCycles), BusiestWave(units, 7, n));
    // Other waves hide the stalls behind their own work; a program that does
    // nothing at all hides nothing (and must not divide zero by zero).
    const double hidden = m + stall > 0 ? std::pow(stall / (m + stall), static_cast<double>(n - 1)) : 1.0;
    // With 100 busy and 300 stall cycles at two waves, hidden is 0.75 and 25 stall cycles vanish.
    // At one wave the power is 1 and nothing is hidden. With many waves the result can fall below
    // zero, hence the clamp in the next step.
    stall -= (n - 1) * m * (1 - hidden);
    double cost = std::max(stall, 0.0) / Divisor(n) + m;
    if (n == 1) cost *= 1.1;
    return hv < 0 ? -cost : cost;
}

bool SCScheduler::IsBetterSchedule(const ScheduleScore& candidate, const ScheduleScore& best) const {
    const uint32_t maxVector = target_.MaxVectorRegisters();
    const uint32_t limit = vectorOverride_ != 0 ? std::min(vectorOverride_, maxVector) : maxVector;
    // Fitting the register limit comes before any cost; when both fit or both exceed it, the cost
    // decides.
    if (limit != 0) {
        if (candidate.peakVector <= limit && best.peakVector > limit) return true;
        if (candidate.peakVector > limit && best.peakVector <= limit) return false;
    }
    double candidateFactor = 1.0;
    double bestFactor = 1.0;
    if (OccupancyMatters()) {
        const uint32_t wc = std::clamp(candidate.targetWaves, 1u, kMaxWaves);
        const uint32_t wb = std::clamp(best.targetWaves, 1u, kMaxWaves);
        if (wc < wb) candidateFactor = 1.0 + OccupancyMargin(wc, wb);
        if (wb < wc) bestFactor = 1.0 + OccupancyMargin(wb, wc);
    }
    // The schedule of fewer waves must win by its margin. At 2 waves against 4, a candidate of 96
    // beats a best of 100 (99 after the margin), but 98 becomes about 101 and falls through to the
    // tie-breaks, where more waves win.
    if (best.cost > candidate.cost * candidateFactor) return true;
    if (candidate.cost > best.cost * bestFactor) return false;
    if (candidate.targetWaves != best.targetWaves) return candidate.targetWaves > best.targetWaves;
    if (candidate.imageResourceSwitches != best.imageResourceSwitches)
        return candidate.imageResourceSwitches < best.imageResourceSwitches;
    if (candidate.peakVector != best.peakVector) return candidate.peakVector < best.peakVector;
    if (candidate.peakScalar != best.peakScalar) return candidate.peakScalar < best.peakScalar;
    // A full tie answers false, so the schedule already held stays.
    return candidate.length < best.length;
}

} // namespace sc

#include "TourMinimum.h"

#include "Arena.h"

namespace sc {

namespace {

constexpr int32_t kRunShift = 5;
constexpr int32_t kRunLength = 1 << kRunShift;

int32_t FloorLog2(uint32_t x) { return 31 - __builtin_clz(x); }

} // namespace

void TourMinimum::Build(Arena* arena, const int32_t* d, int32_t n) {
    depths_ = d;
    // Every position's mask and every table entry a query reads is written
    // below (a level's entries stop where 2^k runs no longer fit, and no
    // query reaches past them), so neither table is cleared first.
    runMinima_ = static_cast<uint32_t*>(arena->Alloc((static_cast<size_t>(n) + 1) * sizeof(uint32_t)));
    runCount_ = (n + kRunLength - 1) >> kRunShift;
    const int32_t levels = runCount_ > 1 ? FloorLog2(static_cast<uint32_t>(runCount_)) + 1 : 1;
    runTable_ = static_cast<RunLeast*>(
        arena->Alloc((static_cast<size_t>(runCount_) * static_cast<size_t>(levels) + 1) * sizeof(RunLeast)));

    // A stack of the run's positions whose depth no later one undercuts,
    // kept as a mask; the deepest stacked positions leave as a shallower
    // one comes.
    for (int32_t run = 0; run < runCount_; ++run) {
        const int32_t start = run << kRunShift;
        const int32_t stop = start + kRunLength < n ? start + kRunLength : n;
        uint32_t stack = 0;
        for (int32_t i = start; i < stop; ++i) {
            while (stack != 0) {
                const int32_t top = start + FloorLog2(stack);
                if (d[top] <= d[i]) break;
                stack &= ~(1u << (top - start));
            }
            stack |= 1u << (i - start);
            runMinima_[i] = stack;
        }
        const int32_t least = start + __builtin_ctz(runMinima_[stop - 1]);
        runTable_[run] = RunLeast{least, d[least]};
    }
    for (int32_t k = 1; k < levels; ++k) {
        const RunLeast* below = runTable_ + static_cast<size_t>(k - 1) * runCount_;
        RunLeast* level = runTable_ + static_cast<size_t>(k) * runCount_;
        for (int32_t s = 0; s + (1 << k) <= runCount_; ++s) {
            const RunLeast& a = below[s];
            const RunLeast& b = below[s + (1 << (k - 1))];
            level[s] = b.depth < a.depth ? b : a;
        }
    }
}

int32_t TourMinimum::Query(int32_t i, int32_t j) const {
    if (i > j) {
        const int32_t tmp = i;
        i = j;
        j = tmp;
    }
    if (j - i <= 1) return i;
    const int32_t last = j - 1;
    const int32_t* d = depths_;
    const auto inRun = [this](int32_t from, int32_t to) {
        const int32_t start = from & ~(kRunLength - 1);
        return start + __builtin_ctz(runMinima_[to] & (~0u << (from - start)));
    };
    const int32_t firstRun = i >> kRunShift;
    const int32_t lastRun = last >> kRunShift;
    if (firstRun == lastRun) return inRun(i, last);
    int32_t best = inRun(i, ((firstRun + 1) << kRunShift) - 1);
    const int32_t tail = inRun(lastRun << kRunShift, last);
    if (d[tail] < d[best]) best = tail;
    if (lastRun - firstRun > 1) {
        const int32_t from = firstRun + 1;
        const int32_t count = lastRun - from;
        const int32_t k = FloorLog2(static_cast<uint32_t>(count));
        const RunLeast* level = runTable_ + static_cast<size_t>(k) * runCount_;
        const RunLeast& a = level[from];
        const RunLeast& b = level[lastRun - (1 << k)];
        int32_t bestDepth = d[best];
        if (a.depth < bestDepth) {
            best = a.position;
            bestDepth = a.depth;
        }
        if (b.depth < bestDepth) best = b.position;
    }
    return best;
}

} // namespace sc

// The newest generation's barrier on a recording universal command buffer:
// pipe point 7 only (one end-of-pipe wait), and one cache-mask transition
// with no image (the API's queue-atomic row). The recording restarts every
// so many barriers, untimed, so memory stays bounded.
#include "UniversalRecording.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Platform;

constexpr uint32_t kBarriersPerRecording = 4096;

void RunBarrier(benchmark::State& state, const BarrierInfo& barrier) {
    PlatformBench::UniversalRecording r;
    if (!r.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    r.cb->Begin(r.build);
    uint32_t rounds = 0;
    for (auto _ : state) {
        r.cb->CmdBarrier(barrier);
        if (++rounds == kBarriersPerRecording) {
            state.PauseTiming();
            r.cb->End();
            r.cb->Begin(r.build);
            rounds = 0;
            state.ResumeTiming();
        }
    }
    r.cb->End();
}

void BM_BarrierPipePoint7(benchmark::State& state) {
    static const uint32_t point = 7;
    BarrierInfo barrier{};
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &point;
    RunBarrier(state, barrier);
}
BENCHMARK(BM_BarrierPipePoint7);

void BM_BarrierOneCacheTransition(benchmark::State& state) {
    static const uint32_t point = 1;
    BarrierTransition transition{};
    transition.srcCacheMask = 0x200;
    transition.dstCacheMask = 0xBA7;
    BarrierInfo barrier{};
    barrier.waitPoint = 1;
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &point;
    barrier.transitionCount = 1;
    barrier.transitions = &transition;
    RunBarrier(state, barrier);
}
BENCHMARK(BM_BarrierOneCacheTransition);

} // namespace

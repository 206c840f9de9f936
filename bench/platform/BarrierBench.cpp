// The newest generation's barrier on a recording universal command buffer:
// pipe point 7 only (one end-of-pipe wait), and one cache-mask transition
// with no image (the API's queue-atomic row). The recording restarts every
// so many barriers, untimed, so memory stays bounded.
#include "TestDoubles.h"

#include "core/CmdAllocator.h"
#include "core/VirtualLinearAllocator.h"
#include "newest/Settings.h"
#include "newest/UniversalCmdBuffer.h"

#include <benchmark/benchmark.h>

namespace {

using namespace Platform;
using namespace TestDoubles;

constexpr uint32_t kBarriersPerRecording = 4096;

void RunBarrier(benchmark::State& state, const BarrierInfo& barrier) {
    DeviceFixture f;
    if (f.device == nullptr) {
        state.SkipWithError("no device");
        return;
    }
    CmdAllocator* allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse, 64 * 1024, 1024 * 1024);
    VirtualLinearAllocator linear(1 << 20);
    linear.Init();
    Ardo4::Settings settings;
    Ardo4::SetSettingDefaults(&settings);
    {
        const CmdBufferCreateInfo info = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
        Ardo4::UniversalCmdBuffer cb(f.device, info, settings);
        cb.Init(CmdBufferInternalCreateInfo{});
        const CmdBufferBuildInfo build = {0, nullptr, nullptr, &linear};
        cb.Begin(build);
        uint32_t rounds = 0;
        for (auto _ : state) {
            cb.CmdBarrier(barrier);
            if (++rounds == kBarriersPerRecording) {
                state.PauseTiming();
                cb.End();
                cb.Begin(build);
                rounds = 0;
                state.ResumeTiming();
            }
        }
        cb.End();
    }
    f.DestroyCmdAllocator(allocator);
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

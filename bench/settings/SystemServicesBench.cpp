// The system services' cached reads, which every page model makes, from one
// and from four threads at once: a copy of the GPU list and of one GPU
// record, and a performance figure read within its refresh interval. Beside them the floor of the same copies without
// the service's lock, and what a burst of 100 display changes costs: the marks, then the one rebuild of both tables by
// the next reader.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <vector>

#include "DisplayLibrary.h"
#include "GPUInfo.h"
#include "PerfMonUtility.h"
#include "ServiceLocator.h"
#include "SystemServices.h"

namespace {

Core::SystemServices* g_services = nullptr;
Core::PerfMonUtility* g_perf = nullptr;
int g_bdf = -1;

void BM_GetGPUsCached(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(g_services->GetGPUs());
}
BENCHMARK(BM_GetGPUsCached)->Threads(1)->Threads(4)->UseRealTime();

void BM_GetGPUCached(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(g_services->GetGPU(g_bdf));
}
BENCHMARK(BM_GetGPUCached)->Threads(1)->Threads(4)->UseRealTime();

// The least a cached read does: copy the records out.
void BM_CopyGPUsFloor(benchmark::State& state) {
    static const std::vector<Core::GPUInfo> kept = g_services->GetGPUs();
    for (auto _ : state) {
        std::vector<Core::GPUInfo> copy = kept;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyGPUsFloor)->Threads(1)->Threads(4)->UseRealTime();

// A performance figure within its refresh interval comes from memory.
void BM_GetGpuActivityCached(benchmark::State& state) {
    int engine = 0, memory = 0, activity = 0;
    for (auto _ : state) benchmark::DoNotOptimize(g_perf->GetGpuActivity(g_bdf, &engine, &memory, &activity));
}
BENCHMARK(BM_GetGpuActivityCached)->Threads(1)->Threads(4)->UseRealTime();

void BM_BurstOf100DisplayChanges(benchmark::State& state) {
    const EventArgs change{WM_DISPLAYCHANGE, 0, 0};
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i) g_services->OnEvent(&change);
        benchmark::DoNotOptimize(g_services->GetGPUs());
        benchmark::DoNotOptimize(g_services->GetAllDisplays());
        // The notices come to this thread, as no event window runs here.
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
}
BENCHMARK(BM_BurstOf100DisplayChanges)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("valtor-bench", /*keepCallers=*/true);
    if (!Core::DisplayLibrary::Load()) return 1;
    Core::SystemServices services;
    g_services = &services;
    const std::vector<int32_t> bdfs = services.GetGPUsBDFs();
    if (bdfs.empty()) return 1;
    g_bdf = bdfs.front();
    services.GetAllDisplays();
    Core::PerfMonUtility::Sources sources;
    sources.adapterIndex = [](int bdf) { return g_services->GetGPUAdapterIndex(bdf); };
    Core::PerfMonUtility perf(sources);
    g_perf = &perf;
    perf.CheckUtilizationSupport(g_bdf);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Core::DisplayLibrary::Unload();
    Core::ServiceLocator::Teardown();
    return 0;
}

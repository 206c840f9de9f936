// grAllocMemory plus grFreeMemory of 64 KiB, as a game calls them: through
// the loader's trampolines into the driver loaded by name, on the simulated
// kernel driver.
#include "BenchDevice.h"

#include <benchmark/benchmark.h>

namespace {

void BM_AllocFree64KiB(benchmark::State& state) {
    static GR_DEVICE device = benchapi::OpenDevice(nullptr);
    GR_MEMORY_ALLOC_INFO info{};
    info.size = 64 * 1024;
    info.heapCount = 1;
    info.memPriority = 0x1102;
    for (auto _ : state) {
        GR_GPU_MEMORY mem = nullptr;
        if (grAllocMemory(device, &info, &mem) != GR_RESULT_SUCCESS) {
            state.SkipWithError("allocation failed");
            break;
        }
        grFreeMemory(mem);
    }
}
BENCHMARK(BM_AllocFree64KiB);

} // namespace

BENCHMARK_MAIN();

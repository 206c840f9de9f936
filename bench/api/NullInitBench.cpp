// Initialising the driver on null GPUs: IcdInit with the null GPU selector
// 17 (the null platform, its fourteen null devices, the offer of the newest
// generation's three), then the driver's detach tearing it all down. The
// driver is loaded once by name; only initialisation is measured.
#include "../floors/OwnMachineRoot.h"

#include "gr/GrApi.h"
#include "machine/MachineRoot.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using DllMainFn = int (*)(void*, uint32_t, void*);

struct Driver {
    PFN_IcdInit init = nullptr;
    DllMainFn dllMain = nullptr;
};

const Driver& Loaded() {
    static const Driver driver = [] {
        Driver d;
        HMODULE module = LoadLibraryA("qvxbrovel64.dll");
        if (module == nullptr) {
            std::abort();
        }
        d.init = reinterpret_cast<PFN_IcdInit>(reinterpret_cast<void*>(GetProcAddress(module, "IcdInit")));
        d.dllMain = reinterpret_cast<DllMainFn>(reinterpret_cast<void*>(GetProcAddress(module, "DllMain")));
        if (d.init == nullptr || d.dllMain == nullptr) {
            std::abort();
        }
        return d;
    }();
    return driver;
}

void BM_IcdInitNullSelector17(benchmark::State& state) {
    const Driver& driver = Loaded();
    const GR_APPLICATION_INFO app{"Bench", 1, "QvxInternal", 1, GrMakeVersion(1, 0, 0)};
    for (auto _ : state) {
        GR_UINT32 version = 0;
        const void* const* table = nullptr;
        GR_UINT32 count = 0;
        GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
        if (driver.init(&app, nullptr, &version, &table, &count, gpus) != GR_RESULT_SUCCESS || count != 3) {
            state.SkipWithError("initialisation failed");
            break;
        }
        state.PauseTiming();
        driver.dllMain(nullptr, 0, nullptr);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_IcdInitNullSelector17)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("valtor-bench-api-null");
    // A machine without GPUs: the null platform needs none.
    valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), R"({"kmt": {"adapters": []}})");
    ::setenv("QVX_NULL_GPU", "17", 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

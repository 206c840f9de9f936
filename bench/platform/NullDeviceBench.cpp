// Null devices: the null platform's 14 devices of selector 17 made and
// listed, and a newest-generation null device made and finalised, which
// creates its internal pipelines from the compiled code objects (every
// graphics slot and each compute slot with code). Figures to report; no
// goal rows.
#include "../floors/OwnMachineRoot.h"

#include "core/Device.h"
#include "core/Platform.h"
#include "layers/decorators/LayerStack.h"
#include "null/NullPlatform.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Platform;

struct NullPlatform {
    explicit NullPlatform(uint32_t selector) {
        RegisterNullPlatform();
        PlatformCreateInfo info{};
        info.clientApiName = "BRV";
        info.flags = PlatformCreateNullDevices;
        info.nullGpuSelector = selector;
        block.resize(GetPlatformSize(info));
        if (CreatePlatform(&info, block.data(), &platform) == Success) {
            platform->EnumerateDevices(&count, devices);
        }
    }
    ~NullPlatform() {
        if (platform != nullptr) {
            platform->Destroy();
        }
    }
    std::vector<char> block;
    IPlatform* platform = nullptr;
    uint32_t count = 0;
    IDevice* devices[MaxDevices] = {};
};

void BM_FourteenNullDevices(benchmark::State& state) {
    for (auto _ : state) {
        NullPlatform p(17);
        if (p.count != 14) {
            state.SkipWithError("selector 17 did not give 14 devices");
            break;
        }
        benchmark::DoNotOptimize(p.devices[13]);
    }
}
BENCHMARK(BM_FourteenNullDevices)->Unit(benchmark::kMicrosecond);

void BM_FinalizeNewestNullDevice(benchmark::State& state) {
    for (auto _ : state) {
        NullPlatform p(11);
        auto* device = p.count == 1 ? static_cast<Device*>(p.devices[0]) : nullptr;
        DeviceFinalizeInfo finalize{};
        finalize.requestedEngines[EngineTypeUniversal] = 1;
        if (device == nullptr || device->CommitSettingsAndInit() != Success || device->Finalize(finalize) != Success) {
            state.SkipWithError("the newest null device did not finalise");
            break;
        }
    }
}
BENCHMARK(BM_FinalizeNewestNullDevice)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("bench_platform_null");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

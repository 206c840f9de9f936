// The recording page's hot paths: the live state read from the host's shared
// block on each state message, with a block that changes every time (the
// elapsed time ticks) and one that does not.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <memory>

#include "DVRSharedMemory.h"
#include "DvrModel.h"

namespace {

void BM_UpdateRecorderStatus(benchmark::State& state) {
    auto block = std::make_unique<UI_Common::DVRSharedMemoryLayout>();
    block->recordingActive = 1;
    UI_Dvr::DvrModelFacts facts;
    facts.stateBlock = [&] { return block.get(); };
    facts.gameSize = [](int* w, int* h) {
        *w = 1920;
        *h = 1080;
        return true;
    };
    UI_Dvr::DvrModel model(nullptr, nullptr, facts);
    const bool ticking = state.range(0) != 0;
    for (auto _ : state) {
        if (ticking) ++block->captureSeconds;
        model.UpdateRecorderStatus();
        benchmark::DoNotOptimize(model.dvrRecordTimer());
    }
}
BENCHMARK(BM_UpdateRecorderStatus)->Arg(0)->Arg(1);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("bench_settings_dvr_page");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

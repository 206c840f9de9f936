// A tuning chart as the page drives it: four series, one sample each per
// update, until 10,000 samples; each frame is the graph's paint (the window
// of samples handed to every line) and each line's vertices.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include "QkAntiAliasedLine.h"
#include "QkGraph.h"

namespace {

void BM_GraphFrameAt10000Samples(benchmark::State& state) {
    QkGraph graph;
    graph.setSize(QSizeF(800, 300));
    for (const char* name : {"clock", "memory", "fan", "power"}) graph.CreateSeries(name, Qt::red);
    QList<QList<qreal>> start{{}, {}, {}, {}};
    for (int i = 0; i < 9999; ++i)
        for (int s = 0; s < 4; ++s) start[s].append((i * (s + 3)) % 997);
    graph.appendSample(start);
    graph.setXAxisMin(9900);
    graph.setXAxisMax(10000);
    qreal next = 0;
    for (auto _ : state) {
        graph.appendSingleSample({next, next + 1, next + 2, next + 3});
        graph.SyncLines();
        for (QkAntiAliasedLine* line : graph.Series()) benchmark::DoNotOptimize(line->Vertices(800, 300));
        next += 1;
    }
}
BENCHMARK(BM_GraphFrameAt10000Samples);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

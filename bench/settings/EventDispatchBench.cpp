// Event dispatch through the settings application's event manager: an event
// posted from another thread until its last of 50 subscribers has run on the
// event window's thread, beside the same through Qt (postEvent to an object
// of a thread running its event loop, whose handler calls the 50). A message
// posted and dispatched on one thread is the layer's own figure (bench_win32).
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "EventManager.h"
#include "ServiceLocator.h"

namespace {

constexpr uint32_t kEvent = 0x8100;
const QEvent::Type kQtEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// The subscribers count on the dispatching thread alone; every 50th call
// (the last subscriber of an event) publishes the count to the poster. Had
// each one published, the poster's polling would pull the line back and forth
// 50 times an event, and the figure would measure that.
uint64_t g_calls = 0;
std::atomic<uint64_t> g_completed{0};

struct Counter final : Core::EventManagerClient {
    int OnEvent(const EventArgs*) override {
        if (++g_calls % 50 == 0) g_completed.store(g_calls, std::memory_order_release);
        return 0;
    }
};

// The event window and its loop live for the whole program: the window
// class is registered once per process.
std::vector<Counter> g_clients(50);

// The floor's receiver: one Qt object whose handler calls every subscriber,
// the least a Qt program does to fan an event out.
class FanOut final : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() != kQtEvent) return QObject::event(e);
        for (Counter& c : g_clients) c.OnEvent(nullptr);
        return true;
    }
};

// Times every post until its last subscriber has run, so the counter
// p90_ns gives the tail a user sees, not only the median. The latest 64k
// posts are kept, which leaves the warm-up out of long runs.
template <typename Post> void MeasureFanOut(benchmark::State& state, Post post) {
    std::vector<int64_t> samples(1 << 16);
    size_t taken = 0;
    uint64_t expected = g_completed.load(std::memory_order_acquire);
    for (auto _ : state) {
        expected += g_clients.size();
        const auto start = std::chrono::steady_clock::now();
        post();
        while (g_completed.load(std::memory_order_acquire) < expected) {
        }
        samples[taken++ % samples.size()] =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
    }
    if (taken == 0) return;
    samples.resize(std::min(taken, samples.size()));
    auto p90 = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() * 9 / 10);
    std::nth_element(samples.begin(), p90, samples.end());
    state.counters["p90_ns"] = static_cast<double>(*p90);
}

void BM_PostToFiftySubscribers(benchmark::State& state) {
    Core::EventManager* em = Core::ServiceLocator::GetEventManager();
    MeasureFanOut(state, [em] { em->PostEvent(kEvent, 0, 0); });
}
BENCHMARK(BM_PostToFiftySubscribers)->UseRealTime();

FanOut* g_fanOut = nullptr;

void BM_QtPostToFiftySubscribers(benchmark::State& state) {
    MeasureFanOut(state, [] { QCoreApplication::postEvent(g_fanOut, new QEvent(kQtEvent)); });
}
BENCHMARK(BM_QtPostToFiftySubscribers)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    // A machine root of its own, so the benchmark never touches the user's.
    bench_floors::OwnMachineRoot root("valtor-bench", /*keepCallers=*/true);
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv);
    Core::EventManager* em = Core::ServiceLocator::GetEventManager();
    for (size_t i = 0; i < g_clients.size(); ++i) {
        em->RegisterForEvent(static_cast<int>(40 + i % 30), kEvent, &g_clients[i]);
    }
    std::thread loop([&] { em->Run(nullptr); });
    while (!em->EventWindow()) Sleep(1);
    QThread qtLoop;
    FanOut fanOut;
    fanOut.moveToThread(&qtLoop);
    g_fanOut = &fanOut;
    qtLoop.start();

    benchmark::RunSpecifiedBenchmarks();

    qtLoop.quit();
    qtLoop.wait();
    PostMessageW(em->EventWindow(), Core::WMQK_EXIT, 0, 0);
    loop.join();
    for (size_t i = 0; i < g_clients.size(); ++i)
        em->UnregisterForEvent(static_cast<int>(40 + i % 30), kEvent, &g_clients[i]);
    Core::ServiceLocator::Teardown();
    benchmark::Shutdown();
    return 0;
}

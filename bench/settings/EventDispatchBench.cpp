// Event dispatch through the settings application's event manager: an event
// posted from another thread until its last of 50 subscribers has run on the
// event window's thread.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "EventManager.h"
#include "ServiceLocator.h"

namespace {

constexpr uint32_t kEvent = 0x8100;

struct Counter final : Core::EventManagerClient {
    std::atomic<uint64_t>* calls;
    int OnEvent(const EventArgs*) override {
        calls->fetch_add(1, std::memory_order_release);
        return 0;
    }
};

// The event window and its loop live for the whole program: the window
// class is registered once per process.
std::atomic<uint64_t> g_calls{0};
std::vector<Counter> g_clients(50);

void BM_PostToFiftySubscribers(benchmark::State& state) {
    Core::EventManager* em = Core::ServiceLocator::GetEventManager();
    uint64_t expected = g_calls.load();
    for (auto _ : state) {
        expected += g_clients.size();
        em->PostEvent(kEvent, 0, 0);
        while (g_calls.load(std::memory_order_acquire) < expected) {
        }
    }
}
BENCHMARK(BM_PostToFiftySubscribers)->UseRealTime()->Repetitions(5)->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    // A machine root of its own, so the benchmark never touches the user's.
    if (!std::getenv("VALTOR_ROOT")) {
        std::string dir = (std::filesystem::temp_directory_path() / "valtor-bench-XXXXXX").string();
        if (mkdtemp(dir.data())) setenv("VALTOR_ROOT", dir.c_str(), 1);
    }
    Core::EventManager* em = Core::ServiceLocator::GetEventManager();
    for (size_t i = 0; i < g_clients.size(); ++i) {
        g_clients[i].calls = &g_calls;
        em->RegisterForEvent(static_cast<int>(40 + i % 30), kEvent, &g_clients[i]);
    }
    std::thread loop([&] { em->Run(nullptr); });
    while (!em->EventWindow()) Sleep(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PostMessageW(em->EventWindow(), Core::WMQK_EXIT, 0, 0);
    loop.join();
    for (size_t i = 0; i < g_clients.size(); ++i)
        em->UnregisterForEvent(static_cast<int>(40 + i % 30), kEvent, &g_clients[i]);
    Core::ServiceLocator::Teardown();
    return 0;
}

// The hand-off of one media item between two slot threads over a queued
// link: from the moment the upstream element gives the item to the moment the
// downstream element is handed it (queue add, reader wake-up, queue take,
// submit). Target: a median under 20 us. The floor is the same hand-off over
// a bare mutex and condition variable.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

#include "core/base/PreciseTime.h"
#include "pipelines/base/Pipeline.h"

namespace {

class Stamp final : public nqs::NQSData {
public:
    int32_t Acquire() override { return ++refs_; }
    int32_t Release() override {
        const int32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    int64_t given = 0;

private:
    ~Stamp() = default;
    std::atomic<int32_t> refs_{0};
};

// Gives one stamped item each time it is asked to.
class Giver final : public PipelineElement {
public:
    int32_t GetInputSlotCount() override { return 0; }
    int32_t GetOutputSlotCount() override { return 1; }
    MediaResultCode QueryOutput(nqs::NQSDataPtr* item) override {
        if (!wanted.exchange(false)) return MediaResult::Repeat;
        auto* stamp = new Stamp;
        stamp->given = Core::GetPreciseTime100ns(false);
        *item = nqs::NQSDataPtr(stamp);
        return MediaResult::Ok;
    }
    std::atomic<bool> wanted{false};
};

class Taker final : public PipelineElement {
public:
    int32_t GetInputSlotCount() override { return 1; }
    int32_t GetOutputSlotCount() override { return 0; }
    MediaResultCode SubmitInput(const nqs::NQSDataPtr& item) override {
        if (!item) return MediaResult::Ok;
        const int64_t taken = Core::GetPreciseTime100ns(false);
        std::lock_guard<std::mutex> g(mutex);
        latencies.push_back(taken - static_cast<Stamp*>(item.Get())->given);
        done.notify_one();
        return MediaResult::Ok;
    }
    std::mutex mutex;
    std::condition_variable done;
    std::vector<int64_t> latencies;
};

double MedianMicroseconds(std::vector<int64_t> values) {
    if (values.empty()) return 0;
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return static_cast<double>(values[values.size() / 2]) / 10.0;
}

void BM_QueuedHandOffBetweenSlotThreads(benchmark::State& state) {
    auto giver = std::make_shared<Giver>();
    auto taker = std::make_shared<Taker>();
    Pipeline pipeline;
    pipeline.Connect(giver, 0, ConnectionMode::Queued);
    pipeline.Connect(taker, 10, ConnectionMode::Queued);
    pipeline.Start();
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(taker->mutex);
        const size_t before = taker->latencies.size();
        giver->wanted = true;
        taker->done.wait_for(lock, std::chrono::seconds(5), [&] { return taker->latencies.size() > before; });
    }
    pipeline.Stop();
    state.counters["median_handoff_us"] = MedianMicroseconds(taker->latencies);
}
BENCHMARK(BM_QueuedHandOffBetweenSlotThreads)->UseRealTime();

// The floor: one item from one thread to another over a mutex and a condition variable.
void BM_BareHandOff(benchmark::State& state) {
    std::mutex mutex;
    std::condition_variable ready, done;
    int64_t given = 0;
    bool full = false, quit = false;
    std::vector<int64_t> latencies;
    std::thread consumer([&] {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            ready.wait(lock, [&] { return full || quit; });
            if (quit) return;
            latencies.push_back(Core::GetPreciseTime100ns(false) - given);
            full = false;
            done.notify_one();
        }
    });
    for (auto _ : state) {
        std::unique_lock<std::mutex> lock(mutex);
        given = Core::GetPreciseTime100ns(false);
        full = true;
        ready.notify_one();
        done.wait(lock, [&] { return !full; });
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        quit = true;
    }
    ready.notify_one();
    consumer.join();
    state.counters["median_handoff_us"] = MedianMicroseconds(latencies);
}
BENCHMARK(BM_BareHandOff)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

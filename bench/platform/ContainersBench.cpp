// The driver's containers, the virtual linear allocator and the fence's
// wake-up: address-map finds with many and few buckets, name-map finds,
// interval-tree inserts, scratch allocations, and the time from an event set
// to the waiting thread running again.
#include "core/Fence.h"
#include "core/HashMap.h"
#include "core/SubmissionContext.h"
#include "core/TreeMap.h"
#include "core/VirtualLinearAllocator.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

using namespace Platform;

const AllocCallbacks& Callbacks() {
    static const AllocCallbacks callbacks = DefaultAllocCallbacks();
    return callbacks;
}

constexpr uint32_t KeyCount = 10000;

// Address keys of 64-byte aligned objects, as a heap hands them out.
std::vector<uint64_t> AddressKeys() {
    std::vector<uint64_t> keys;
    std::mt19937_64 rng(7);
    uint64_t at = 0x7F0000000000ull;
    for (uint32_t i = 0; i < KeyCount; ++i) {
        at += 64 * (1 + rng() % 4);
        keys.push_back(at);
    }
    return keys;
}

void BM_AddressMapFindHit(benchmark::State& state) {
    AddressMap map(&Callbacks(), static_cast<uint32_t>(state.range(0)));
    const std::vector<uint64_t> keys = AddressKeys();
    for (uint64_t key : keys) {
        map.Insert(key);
    }
    std::vector<uint64_t> order = keys;
    std::shuffle(order.begin(), order.end(), std::mt19937(3));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(order[i]));
        i = i + 1 == order.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_AddressMapFindHit)->Arg(1024)->Arg(32);

void BM_NameMapFindHit(benchmark::State& state) {
    NameMap map(&Callbacks(), 1024);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < KeyCount; ++i) {
        names.push_back("section_name_" + std::to_string(i * 7919));
    }
    for (const std::string& name : names) {
        map.Insert(name.c_str());
    }
    // Look up through copies, so that the characters are compared.
    std::vector<std::string> queries = names;
    std::shuffle(queries.begin(), queries.end(), std::mt19937(5));
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(map.Find(queries[i].c_str()));
        i = i + 1 == queries.size() ? 0 : i + 1;
    }
}
BENCHMARK(BM_NameMapFindHit);

// One iteration builds a tree of 10,000 random intervals.
std::vector<std::pair<uint64_t, uint64_t>> RandomIntervals() {
    std::vector<std::pair<uint64_t, uint64_t>> intervals;
    std::mt19937_64 rng(11);
    for (uint32_t i = 0; i < KeyCount; ++i) {
        const uint64_t start = rng() % (uint64_t{1} << 40);
        intervals.emplace_back(start, start + rng() % 65536);
    }
    return intervals;
}

void BM_TreeMapInsert10000(benchmark::State& state) {
    const auto intervals = RandomIntervals();
    for (auto _ : state) {
        TreeMap tree(&Callbacks());
        for (const auto& [start, end] : intervals) {
            benchmark::DoNotOptimize(tree.Insert(start, end, start));
        }
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}
BENCHMARK(BM_TreeMapInsert10000)->Unit(benchmark::kMicrosecond);

// Every node inserted, then erased in an order unrelated to the insert order.
void BM_TreeMapInsertThenErase10000(benchmark::State& state) {
    const auto intervals = RandomIntervals();
    std::vector<TreeMap::Node*> nodes(KeyCount);
    std::vector<uint32_t> order(KeyCount);
    for (uint32_t i = 0; i < KeyCount; ++i) {
        order[i] = i;
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(5));
    for (auto _ : state) {
        TreeMap tree(&Callbacks());
        for (uint32_t i = 0; i < KeyCount; ++i) {
            nodes[i] = tree.Insert(intervals[i].first, intervals[i].second, i);
        }
        for (uint32_t i : order) {
            tree.Erase(nodes[i]);
        }
        benchmark::DoNotOptimize(tree.Count());
    }
    state.SetItemsProcessed(state.iterations() * KeyCount);
}
BENCHMARK(BM_TreeMapInsertThenErase10000)->Unit(benchmark::kMicrosecond);

void BM_VirtualLinearAlloc(benchmark::State& state) {
    VirtualLinearAllocator allocator(uint64_t{64} << 20);
    if (allocator.Init() != Success) {
        state.SkipWithError("cannot reserve");
        return;
    }
    void* start = allocator.Current();
    uint32_t n = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(allocator.Allocate(48, 16));
        if (++n == 65536) {
            state.PauseTiming();
            allocator.Rewind(start);
            n = 0;
            state.ResumeTiming();
        }
    }
}
BENCHMARK(BM_VirtualLinearAlloc);

class NeverRetires : public SubmissionContext {
public:
    NeverRetires() : SubmissionContext(Callbacks()) {}
    bool IsTimestampRetired(uint64_t) const override { return false; }
};

// A "kernel" thread sets the event while wait() blocks; each iteration is the
// time from the set to the waiter running again, on the waiter's clock. The
// kernel thread lives for the whole run, as a driver's does: a thread made
// per iteration would put its first calls' set-up (its allocator's thread
// cache above all) inside the measured window.
template <typename Reset, typename Set, typename Wait>
void MeasureWakeUps(benchmark::State& state, Reset reset, Set set, Wait wait) {
    std::mutex lock;
    std::condition_variable changed;
    uint64_t asked = 0;
    uint64_t done = 0;
    bool stop = false;
    std::atomic<int64_t> setAt{0};
    std::thread kernel([&] {
        std::unique_lock hold(lock);
        for (uint64_t round = 1;; ++round) {
            changed.wait(hold, [&] { return stop || asked == round; });
            if (stop) {
                return;
            }
            hold.unlock();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            setAt = std::chrono::steady_clock::now().time_since_epoch().count();
            set();
            hold.lock();
            done = round;
            changed.notify_all();
        }
    });
    std::vector<double> wakeUps;
    uint64_t round = 0;
    for (auto _ : state) {
        reset();
        {
            std::lock_guard guard(lock);
            asked = ++round;
        }
        changed.notify_all();
        wait();
        const int64_t woke = std::chrono::steady_clock::now().time_since_epoch().count();
        {
            std::unique_lock hold(lock);
            changed.wait(hold, [&] { return done == round; });
        }
        const double seconds = static_cast<double>(woke - setAt.load()) * 1e-9;
        state.SetIterationTime(seconds);
        wakeUps.push_back(seconds * 1e6);
    }
    {
        std::lock_guard guard(lock);
        stop = true;
    }
    changed.notify_all();
    kernel.join();
    // A loaded machine puts a long tail on every wake-up, which the mean
    // carries; the median says what a wake-up costs.
    std::sort(wakeUps.begin(), wakeUps.end());
    if (!wakeUps.empty()) {
        state.counters["median_us"] = wakeUps[wakeUps.size() / 2];
        state.counters["p90_us"] = wakeUps[wakeUps.size() * 9 / 10];
    }
}

template <typename Wait> void MeasureEventWakeUps(benchmark::State& state, HANDLE event, Wait wait) {
    MeasureWakeUps(
        state, [event] { ResetEvent(event); }, [event] { SetEvent(event); }, wait);
}

// A fence whose queue never retires: only its event can end the wait.
void BM_FenceWakeAfterEvent(benchmark::State& state) {
    auto* context = new (Allocate(Callbacks(), sizeof(NeverRetires), 8, AllocInternal)) NeverRetires();
    alignas(16) char place[sizeof(Fence)];
    Fence* fence = new (place) Fence();
    fence->Create(FenceCreateInfo{0, nullptr}, true);
    fence->Associate(context);
    context->SetLastTimestamp(1);
    fence->Stamp();
    IFence* const waited[] = {fence};
    MeasureEventWakeUps(state, reinterpret_cast<HANDLE>(fence->EventHandle()),
                        [&] { fence->Wait(nullptr, 1, waited, true, Fence::WaitForever); });
    fence->Destroy();
    context->ReleaseRef();
}
BENCHMARK(BM_FenceWakeAfterEvent)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// The floor: the same wake-up with a bare wait on the event.
void BM_EventWakeFloor(benchmark::State& state) {
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    MeasureEventWakeUps(state, event, [&] { WaitForSingleObject(event, INFINITE); });
    CloseHandle(event);
}
BENCHMARK(BM_EventWakeFloor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

// The machine's own floor under the event: one thread waking another through
// a bare futex, which no layer can beat.
void BM_FutexWakeFloor(benchmark::State& state) {
    std::atomic<uint32_t> word{0};
    MeasureWakeUps(
        state, [&] { word = 0; },
        [&] {
            word = 1;
            syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE, 1, nullptr, nullptr, 0);
        },
        [&] {
            while (word.load() == 0) {
                syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT, 0, nullptr, nullptr, 0);
            }
        });
}
BENCHMARK(BM_FutexWakeFloor)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace
BENCHMARK_MAIN();

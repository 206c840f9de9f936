// Hot paths of the layer's kernel objects: waits that need no sleep, an
// event wake-up across threads and across processes (ping-pong between this
// program and a forked partner over two auto-reset named events, halved to
// one direction), and an uncontended mutex and critical section. The wake
// across processes stands beside its floor, a bare futex between the same
// two processes.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <windows.h>

#include "../floors/ProcessFloors.h"

namespace {

void BM_SetEventThenWait(benchmark::State& state) {
    HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    for (auto _ : state) {
        SetEvent(e);
        benchmark::DoNotOptimize(WaitForSingleObject(e, INFINITE));
    }
    CloseHandle(e);
}
BENCHMARK(BM_SetEventThenWait);

void BM_MutexTakeRelease(benchmark::State& state) {
    HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    for (auto _ : state) {
        WaitForSingleObject(m, INFINITE);
        ReleaseMutex(m);
    }
    CloseHandle(m);
}
BENCHMARK(BM_MutexTakeRelease);

void BM_CriticalSectionEnterLeave(benchmark::State& state) {
    CRITICAL_SECTION cs;
    InitializeCriticalSection(&cs);
    for (auto _ : state) {
        EnterCriticalSection(&cs);
        LeaveCriticalSection(&cs);
    }
    DeleteCriticalSection(&cs);
}
BENCHMARK(BM_CriticalSectionEnterLeave);

// One wake-up is half a round trip: set the partner's event, sleep until it
// sets ours.
void PingPong(benchmark::State& state, HANDLE ping, HANDLE pong) {
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    // Shown as seconds per wake-up (e.g. "20u" for 20 us).
    state.counters["per_wake"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_EventWakeAcrossThreads(benchmark::State& state) {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread echo([&] {
        HANDLE h[2] = {stop, ping};
        while (WaitForMultipleObjects(2, h, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) SetEvent(pong);
    });
    PingPong(state, ping, pong);
    SetEvent(stop);
    echo.join();
    for (HANDLE h : {ping, pong, stop}) CloseHandle(h);
}
BENCHMARK(BM_EventWakeAcrossThreads)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_NamedEventWakeAcrossProcesses(benchmark::State& state) {
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, u"BenchKernel.Ping");
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, u"BenchKernel.Pong");
    pid_t child = bench_floors::ForkPartner();
    if (child == 0) {
        HANDLE p = OpenEventW(SYNCHRONIZE, FALSE, u"BenchKernel.Ping");
        HANDLE q = OpenEventW(EVENT_MODIFY_STATE, FALSE, u"BenchKernel.Pong");
        while (WaitForSingleObject(p, INFINITE) == WAIT_OBJECT_0) SetEvent(q);
        _exit(0);
    }
    PingPong(state, ping, pong);
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    CloseHandle(ping);
    CloseHandle(pong);
}
BENCHMARK(BM_NamedEventWakeAcrossProcesses)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

void BM_FutexWakeAcrossProcesses(benchmark::State& state) { bench_floors::FutexPingPong(state); }
BENCHMARK(BM_FutexWakeAcrossProcesses)->UseRealTime()->Repetitions(5)->DisplayAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();

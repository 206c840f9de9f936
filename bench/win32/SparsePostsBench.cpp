// What a thread waiting in GetMessageW spends on a message when messages come
// far apart: a sender thread posts to it a fixed gap (50 or 500 us, more than
// an owner watches its queue before it sleeps) after it took the message
// before, so every message finds the receiver gone to sleep or about to. The
// figure is the receiver's own processor time per message (the benchmark's
// thread clock), beside a floor that sleeps on a plain futex per message and
// is woken with no watch before it; the real time per message is the gap and
// what both threads took to wake.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr UINT kTick = WM_APP + 1;
// Messages a round: about 0.1 s at the short gap, 1 s at the long one. The
// library would pick the count for half a second of the receiver's processor
// time, which at a few microseconds a message is minutes of gaps.
constexpr benchmark::IterationCount kMessages = 2000;
// A message not taken that long after it was posted fails the row: a lost
// wake must not leave the run asleep. The sender tells; the receiver's
// watchdog, ticking at twice that, ends GetMessageW's sleep, and the round
// only on the sender's word. A round on a loaded machine outlasts a period
// (2,000 messages at 5 ms each), and the tick that ends a lost wake's sleep
// first hands over the late message: a tick alone tells no lost wake.
constexpr UINT kLostMs = 5000;

// The sender's side of a round: posts message 1 .. count, each `gapUs`
// after the receiver took the one before (the sender yields the processor
// until it sees the receiver's count move), so every message finds the
// receiver idle for the whole gap however late a loaded machine wakes either
// thread: never two at once, never one the receiver is still awake for.
class Pacer {
public:
    template <class Post> Pacer(int64_t count, int64_t gapUs, Post post) {
        thread_ = std::thread([this, count, gapUs, post] {
            // The default slack of 50 us would stretch every gap by that much.
            prctl(PR_SET_TIMERSLACK, 1UL);
            using Clock = std::chrono::steady_clock;
            Clock::time_point posted;
            for (int64_t i = 1; i <= count; ++i) {
                while (taken_.load(std::memory_order_acquire) < i - 1) {
                    if (stop_.load(std::memory_order_relaxed)) return;
                    if (Clock::now() - posted > std::chrono::milliseconds(kLostMs))
                        stalled_.store(true, std::memory_order_relaxed);
                    sched_yield();
                }
                SleepNs(gapUs * 1000);
                post(i);
                posted = Clock::now();
            }
        });
    }
    ~Pacer() { Stop(); }
    // The receiver took message n.
    void Took(int64_t n) { taken_.store(n, std::memory_order_release); }
    // A message went untaken for kLostMs after it was posted.
    bool Stalled() const { return stalled_.load(std::memory_order_relaxed); }
    // Ends the round: the sender posts no more and is joined.
    void Stop() {
        stop_.store(true, std::memory_order_relaxed);
        if (thread_.joinable()) thread_.join();
    }

private:
    static void SleepNs(int64_t ns) {
        const timespec t{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        nanosleep(&t, nullptr);
    }
    std::atomic<int64_t> taken_{0};
    std::atomic<bool> stop_{false};
    std::atomic<bool> stalled_{false};
    std::thread thread_;
};

void BM_SparsePostReceiverCpu(benchmark::State& state) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue, made untimed
    const DWORD self = GetCurrentThreadId();
    // Ends GetMessageW's sleep should a post's wake be lost.
    const UINT_PTR watchdog = SetTimer(nullptr, 0, 2 * kLostMs, nullptr);
    {
        Pacer sender(state.max_iterations, state.range(0),
                     [self](int64_t i) { PostThreadMessageW(self, kTick, static_cast<WPARAM>(i), 0); });
        int64_t expected = 1;
        for (auto _ : state) {
            BOOL got;
            while ((got = GetMessageW(&msg, nullptr, 0, 0)) > 0 && msg.message == WM_TIMER && msg.wParam == watchdog &&
                   !sender.Stalled()) {
            }
            if (got <= 0 || msg.message != kTick || msg.wParam != static_cast<WPARAM>(expected)) {
                state.SkipWithError("a posted message did not come, or not in order");
                break;
            }
            DispatchMessageW(&msg);
            sender.Took(expected++);
        }
    }
    KillTimer(nullptr, watchdog);
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}
BENCHMARK(BM_SparsePostReceiverCpu)->Arg(50)->Arg(500)->Iterations(kMessages);

// False when the word still holds `seen` after `ms`.
bool FutexWaitFor(std::atomic<uint32_t>* word, uint32_t seen, UINT ms) {
    const timespec limit{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
    const long r =
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT_PRIVATE, seen, &limit, nullptr, 0);
    return r == 0 || errno != ETIMEDOUT;
}

// The floor: the sender stores the message's number and wakes the futex; the
// receiver sleeps on it whenever the number it wants is not there yet.
void BM_SparseFutexReceiverCpu(benchmark::State& state) {
    std::atomic<uint32_t> word{0};
    Pacer sender(state.max_iterations, state.range(0), [&word](int64_t i) {
        word.store(static_cast<uint32_t>(i), std::memory_order_release);
        ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    });
    uint32_t expected = 0;
    for (auto _ : state) {
        ++expected;
        for (uint32_t seen; (seen = word.load(std::memory_order_acquire)) < expected;) {
            if (!FutexWaitFor(&word, seen, kLostMs)) {
                state.SkipWithError("the sender's wake did not come");
                break;
            }
        }
        if (state.error_occurred()) break;
        sender.Took(expected);
    }
    sender.Stop();
}
BENCHMARK(BM_SparseFutexReceiverCpu)->Arg(50)->Arg(500)->Iterations(kMessages);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("valtor-bench-sparse-posts");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// What a thread waiting in GetMessageW spends on a message when messages come
// far apart: a sender thread posts to it at a fixed gap (50 or 500 us, more
// than an owner watches its queue before it sleeps), so every message finds
// the receiver gone to sleep or about to. The figure is the receiver's own
// processor time per message (the benchmark's thread clock), beside a floor
// that sleeps on a plain futex per message and is woken with no watch before
// it; the real time per message shows the gap the sender kept.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <linux/futex.h>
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
// A message that has not come by then fails the row: a lost wake must not
// leave the run asleep.
constexpr UINT kLostMs = 10000;

timespec Plus(timespec t, int64_t ns) {
    t.tv_nsec += ns;
    t.tv_sec += t.tv_nsec / 1000000000;
    t.tv_nsec %= 1000000000;
    return t;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

// Calls post(1) .. post(count), each at least `gapUs` after the one before:
// a sender that wakes late posts at once and keeps the gap from there, never
// two at once to make up, which would find the receiver awake.
template <class Post> std::thread Pace(int64_t count, int64_t gapUs, Post post) {
    return std::thread([=] {
        // The default slack of 50 us would stretch every gap by that much.
        prctl(PR_SET_TIMERSLACK, 1UL);
        timespec next;
        clock_gettime(CLOCK_MONOTONIC, &next);
        for (int64_t i = 1; i <= count; ++i) {
            next = Plus(next, gapUs * 1000);
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (Before(next, now)) next = now;
            while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
            }
            post(i);
        }
    });
}

void BM_SparsePostReceiverCpu(benchmark::State& state) {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // the queue, made untimed
    const DWORD self = GetCurrentThreadId();
    // Ends GetMessageW's sleep should a post's wake be lost.
    const UINT_PTR watchdog = SetTimer(nullptr, 0, kLostMs, nullptr);
    std::thread sender =
        Pace(state.max_iterations, state.range(0), [self](int64_t i) { PostThreadMessageW(self, kTick, i, 0); });
    WPARAM expected = 1;
    for (auto _ : state) {
        if (GetMessageW(&msg, nullptr, 0, 0) <= 0 || msg.message != kTick || msg.wParam != expected) {
            state.SkipWithError("a posted message did not come, or not in order");
            break;
        }
        DispatchMessageW(&msg);
        ++expected;
    }
    sender.join();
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
    std::thread sender = Pace(state.max_iterations, state.range(0), [&word](int64_t i) {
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
    }
    sender.join();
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

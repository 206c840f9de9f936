#pragma once
// Floors for the cross-process benchmarks: the least work that carries the
// same thing between two processes, so the layer's figures are read as ratios
// over them on a noisy machine. Each pairs this process with a forked partner
// that does nothing but answer; an iteration is a round trip (two one-way
// hops), as in the benchmarks they stand beside.
#include <atomic>
#include <benchmark/benchmark.h>
#include <climits>
#include <csignal>
#include <cstdint>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench_floors {

inline void FutexWait(std::atomic<uint32_t>* word, uint32_t value) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, value, nullptr, nullptr, 0);
}

inline void FutexWake(std::atomic<uint32_t>* word) {
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

// Forks a partner that ends with this process however this one ends (a kill,
// a crash, a timeout): one asleep on a futex or an event would otherwise be
// left behind for good. Returns what fork() returns.
inline pid_t ForkPartner() {
    const pid_t parent = ::getpid();
    const pid_t child = ::fork();
    if (child == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent) ::_exit(0);
    }
    return child;
}

// A wake-up across processes on a futex in shared memory: the partner sleeps
// until woken, then wakes this process in turn.
inline void FutexPingPong(benchmark::State& state) {
    void* shared = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    auto* words = static_cast<std::atomic<uint32_t>*>(shared);
    std::atomic<uint32_t>* ping = &words[0];
    std::atomic<uint32_t>* pong = &words[16];
    ping->store(0);
    pong->store(0);
    const pid_t child = ForkPartner();
    if (child == 0) {
        for (uint32_t seen = 0;;) {
            while (ping->load() == seen) FutexWait(ping, seen);
            seen = ping->load();
            pong->store(seen);
            FutexWake(pong);
        }
    }
    uint32_t round = 0;
    for (auto _ : state) {
        ping->store(++round);
        FutexWake(ping);
        for (uint32_t seen; (seen = pong->load()) != round;) FutexWait(pong, seen);
    }
    state.counters["per_wake"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::munmap(shared, 4096);
}

// A message of `bytes` over a Unix socket to the partner, which sends it back.
inline void UnixSocketRoundTrip(benchmark::State& state, size_t bytes) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    const pid_t child = ForkPartner();
    if (child == 0) {
        ::close(fds[0]);
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fds[1], buffer, sizeof buffer);
            if (n <= 0 || ::write(fds[1], buffer, static_cast<size_t>(n)) != n) ::_exit(0);
        }
    }
    ::close(fds[1]);
    char message[65536] = {};
    for (auto _ : state) {
        if (::write(fds[0], message, bytes) != static_cast<ssize_t>(bytes) ||
            ::read(fds[0], message, sizeof message) != static_cast<ssize_t>(bytes)) {
            state.SkipWithError("partner gone");
            break;
        }
    }
    state.counters["one_way"] =
        benchmark::Counter(2, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    ::close(fds[0]);
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace bench_floors

// The host-side time a capture-path benchmark reads: the runtime's workers
// are the threads its start-up leaves running, and every other thread of the
// process counts, even one that was already running when they were taken.
#include "HostProcessorTime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// A thread that waits to be told, then runs on a processor for the given
// time of its own clock, says it is done and waits to be let go: a thread
// that ended counts in the process's time alone, as the host's.
class Burner {
public:
    explicit Burner(double ms) : ms_(ms), thread_([this] { Run(); }) {}
    ~Burner() {
        Go();
        {
            std::lock_guard<std::mutex> guard(mutex_);
            quit_ = true;
            changed_.notify_all();
        }
        thread_.join();
    }
    void Go() {
        std::lock_guard<std::mutex> guard(mutex_);
        go_ = true;
        changed_.notify_all();
    }
    void WaitDone() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return done_; });
    }

private:
    void Run() {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return go_; });
        }
        timespec start{}, now{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        do clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        while (double(now.tv_sec - start.tv_sec) * 1e3 + double(now.tv_nsec - start.tv_nsec) / 1e6 < ms_);
        std::unique_lock<std::mutex> lock(mutex_);
        done_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return quit_; });
    }

    const double ms_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool go_ = false, done_ = false, quit_ = false;
    std::thread thread_;
};

// Host milliseconds the burner's run adds, this thread asleep meanwhile.
double HostMsOf(const bench_recorder::HostProcessorTime& host, Burner& burner) {
    const double start = host.Ms();
    burner.Go();
    burner.WaitDone();
    return host.Ms() - start;
}

TEST(RecorderBenchHostTime, ThreadsTheStartLeavesRunningAreLeftOut) {
    std::unique_ptr<Burner> worker;
    const auto host = bench_recorder::HostProcessorTime::AroundStart([&] { worker = std::make_unique<Burner>(80.0); });
    EXPECT_EQ(host.RuntimeThreads(), 1u);
    EXPECT_LT(HostMsOf(host, *worker), 40.0);
}

// A thread of the code under test still running when the workers are taken
// (a warm-up's pipeline thread that has not ended yet) is the host's.
TEST(RecorderBenchHostTime, AThreadAlreadyRunningCounts) {
    Burner earlier(80.0);
    std::unique_ptr<Burner> worker;
    const auto host = bench_recorder::HostProcessorTime::AroundStart([&] { worker = std::make_unique<Burner>(1.0); });
    EXPECT_EQ(host.RuntimeThreads(), 1u);
    EXPECT_GE(HostMsOf(host, earlier), 79.0);
}

} // namespace

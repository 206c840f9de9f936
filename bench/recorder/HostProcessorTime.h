#pragma once
// The processor time of a process apart from the OpenCL runtime's worker
// threads. The runtime runs its kernels on the processor in worker threads of
// its own, started once when the device is set up; their time swings by
// several milliseconds a frame with the machine's load. The host side (the
// threads of the code under test and its calls into the runtime) is what a
// pipeline adds, so that is the time a benchmark of a pipeline compares.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <vector>

namespace bench_recorder {

class HostProcessorTime {
public:
    // The threads the given call starts and leaves running are taken as the
    // runtime's: call it around the device's set-up, where the runtime starts
    // its workers, before the code under test runs. Taking them later by
    // what is running then would take a thread of the code under test that
    // has not ended yet (a warm-up's pipeline thread) for one, and hide it.
    template <class Start> static HostProcessorTime AroundStart(Start&& start) {
        const std::vector<long> before = Threads();
        start();
        HostProcessorTime time;
        for (long tid : Threads())
            if (std::find(before.begin(), before.end(), tid) == before.end()) time.runtime_.push_back(tid);
        return time;
    }

    size_t RuntimeThreads() const { return runtime_.size(); }

    // Milliseconds of processor time of the process so far, apart from the
    // runtime's threads. Threads of the code under test that already ended
    // are held in the process's time, so they count too.
    double Ms() const {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        double ns = double(now.tv_sec) * 1e9 + double(now.tv_nsec);
        for (long tid : runtime_) ns -= double(ThreadNs(tid));
        return ns / 1e6;
    }

private:
    static std::vector<long> Threads() {
        std::vector<long> threads;
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* entry = readdir(dir)) {
                const long tid = strtol(entry->d_name, nullptr, 10);
                if (tid > 0) threads.push_back(tid);
            }
            closedir(dir);
        }
        return threads;
    }

    // The first field of a thread's schedstat is its time run on a processor,
    // in nanoseconds (the thread's own processor clock). A thread gone since
    // counts nothing from then on; the runtime's stay for the process's life.
    static unsigned long long ThreadNs(long tid) {
        char path[64];
        snprintf(path, sizeof(path), "/proc/self/task/%ld/schedstat", tid);
        FILE* file = fopen(path, "r");
        if (!file) return 0;
        unsigned long long ns = 0;
        if (fscanf(file, "%llu", &ns) != 1) ns = 0;
        fclose(file);
        return ns;
    }

    std::vector<long> runtime_;
};

} // namespace bench_recorder

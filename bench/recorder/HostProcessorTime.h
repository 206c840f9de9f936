#pragma once
// The processor time of a process apart from the OpenCL runtime's worker
// threads. The runtime runs its kernels on the processor in worker threads of
// its own, started once when the device is first used; their time swings by
// several milliseconds a frame with the machine's load. The host side (the
// threads of the code under test and its calls into the runtime) is what a
// pipeline adds, so that is the time a benchmark of a pipeline compares.
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <vector>

namespace bench_recorder {

class HostProcessorTime {
public:
    // Takes every thread of the process but the calling one as the runtime's:
    // call it after the runtime ran its first kernels and before the code
    // under test starts threads of its own.
    HostProcessorTime() {
        const long self = long(syscall(SYS_gettid));
        if (DIR* dir = opendir("/proc/self/task")) {
            while (dirent* entry = readdir(dir)) {
                const long tid = strtol(entry->d_name, nullptr, 10);
                if (tid > 0 && tid != self) runtime_.push_back(tid);
            }
            closedir(dir);
        }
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

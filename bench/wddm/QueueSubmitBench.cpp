// An empty submission through the operating-system layer's queues of both
// kernel interfaces to the simulated kernel driver and back: planning, the
// kernel call with its private records (and, on the older interface, the
// allocation and patch lists), the completion of the queue fence and the
// CPU wait until it is reached.
#include "BenchDevice.h"

#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"
#include "wddm/DeviceWddm1.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/MemoryFence.h"
#include "wddm/MonitoredFence.h"
#include "wddm/Platform.h"
#include "wddm/QueueWddm1.h"
#include "wddm/QueueWddm2.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

template <typename QueueType, typename DeviceType> void RunEmptySubmissions(benchmark::State& state, bool gpuVa) {
    ::Platform::AllocCallbacks callbacks{};
    std::unique_ptr<Wddm::Platform> platform =
        bench_wddm::OpenDevice("valtor-bench-wddm", gpuVa ? "gpuva" : "legacy", &callbacks);
    if (platform == nullptr) {
        state.SkipWithError("no device over the simulated driver");
        return;
    }
    ::Platform::QueueCreateInfo ci{};
    auto* queue = new QueueType(static_cast<DeviceType*>(platform->GetDevice(0)), ci);
    if (queue->InitKernelObjects() != ::Platform::Success) {
        state.SkipWithError("queue creation failed");
    } else {
        const ::Platform::SubmitInfo submit{};
        const ::Platform::InternalSubmitInfo internal{};
        for (auto _ : state) {
            queue->OsSubmit(submit, internal);
            queue->OsWaitIdle();
        }
        benchmark::DoNotOptimize(queue->Fence()->LastTimestamp());
        if (!queue->Fence()->IsTimestampRetired(queue->Fence()->LastTimestamp())) {
            state.SkipWithError("the fence was not reached");
        }
    }
    queue->Destroy();
    ::operator delete(queue);
    platform->Destroy();
    platform.release();
}

void BM_QueueEmptySubmission(benchmark::State& state) {
    RunEmptySubmissions<Wddm::QueueWddm2, Wddm::DeviceWddm2>(state, true);
}
BENCHMARK(BM_QueueEmptySubmission);

void BM_QueueEmptySubmissionOlderInterface(benchmark::State& state) {
    RunEmptySubmissions<Wddm::QueueWddm1, Wddm::DeviceWddm1>(state, false);
}
BENCHMARK(BM_QueueEmptySubmissionOlderInterface);

} // namespace

BENCHMARK_MAIN();

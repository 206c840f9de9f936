// An empty submission through the GPU-virtual-address interface's queue:
// planning, the kernel submission with its private records, the GPU signal
// of the queue's monitored fence and the CPU wait until it is reached.
#include "kmt/KmtControl.h"
#include "machine/MachineRoot.h"
#include "wddm/DeviceWddm2.h"
#include "wddm/MonitoredFence.h"
#include "wddm/Platform.h"
#include "wddm/QueueWddm2.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace {

void* Alloc(void*, uint64_t size, uint64_t alignment, uint32_t) {
    const uint64_t a = alignment < 16 ? 16 : alignment;
    return std::aligned_alloc(a, (size + a - 1) / a * a);
}
void Free(void*, void* p) { std::free(p); }

void BM_QueueEmptySubmission(benchmark::State& state) {
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "valtor-bench-wddm";
    std::filesystem::create_directories(root);
    setenv("VALTOR_ROOT", root.c_str(), 1);
    valtor::machine::WriteFileAtomically(
        valtor::machine::MachineJsonPath(),
        R"({"kmt": {"adapters": [{"path": "\\\\?\\PCI#VEN_1EB5#0#{1ca05180-a699-450a-9a0c-de4fbe3ddd89}", "interface": "gpuva", "gpus": [{"familyId": 141, "revisionId": 1}]}]}})");
    KmtReset();

    ::Platform::AllocCallbacks callbacks{nullptr, &Alloc, &Free};
    ::Platform::PlatformCreateInfo info{};
    info.allocCallbacks = &callbacks;
    info.clientApiName = "BRV";
    auto platform = std::make_unique<Wddm::Platform>(callbacks, info, false);
    if (platform->LoadKernelThunks() != ::Platform::Success || platform->EnumerateAdapters() != ::Platform::Success) {
        state.SkipWithError("no device over the simulated driver");
        return;
    }
    auto* device = static_cast<Wddm::DeviceWddm2*>(platform->GetDevice(0));
    ::Platform::DeviceFinalizeInfo finalize{};
    if (device->PostInit() != ::Platform::Success || device->Finalize(finalize) != ::Platform::Success) {
        state.SkipWithError("device start-up failed");
        return;
    }
    ::Platform::QueueCreateInfo ci{};
    auto* queue = new Wddm::QueueWddm2(device, ci);
    if (queue->InitKernelObjects() != ::Platform::Success) {
        state.SkipWithError("queue creation failed");
        return;
    }
    const ::Platform::SubmitInfo submit{};
    const ::Platform::InternalSubmitInfo internal{};
    for (auto _ : state) {
        queue->OsSubmit(submit, internal);
        queue->OsWaitIdle();
    }
    benchmark::DoNotOptimize(queue->Fence()->LastTimestamp());
    queue->Destroy();
    ::operator delete(queue);
    platform->Destroy();
    platform.release();
}
BENCHMARK(BM_QueueEmptySubmission);

} // namespace

BENCHMARK_MAIN();

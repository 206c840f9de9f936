// A swap chain's acquire and the release of the same image, uncontended:
// the Windows semaphore's wait and release, the free list under its lock and
// the coupling through a present scheduler that does no GPU work. The floor
// is the same semaphore wait and release alone.
#include "../floors/OwnMachineRoot.h"

#include "TestDoubles.h"
#include "core/PresentScheduler.h"
#include "core/QueueSemaphore.h"
#include "core/SwapChain.h"

#include <windows.h>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace Platform;

class IdleScheduler final : public PresentScheduler {
public:
    void Destroy() override { delete this; }
    Result WaitIdle() override { return Success; }
    Result SignalOnAcquire(QueueSemaphore*, QueueSemaphore*, IFence*) override { return Success; }
    Result SubmitPresent(const PresentSwapChainInfo&, Queue*) override { return Success; }
};

class BenchSwapChain final : public SwapChain {
public:
    BenchSwapChain(Device* device, const SwapChainCreateInfo& info) : SwapChain(device, info, false) {
        SetPresentScheduler(new IdleScheduler());
    }
};

void BM_SwapChainAcquireRelease(benchmark::State& state) {
    TestDoubles::DeviceFixture f;
    SwapChainCreateInfo info{};
    info.fields[7] = 3;
    BenchSwapChain chain(f.device, info);
    const size_t size = f.device->GetQueueSemaphoreSize(QueueSemaphoreCreateInfo{0, 31, 1}, nullptr);
    std::vector<char> place(size * 3);
    if (chain.Init(place.data()) != Success) {
        state.SkipWithError("init failed");
        return;
    }
    for (auto _ : state) {
        uint32_t index = 0;
        if (chain.AcquireNextImage({0, nullptr, nullptr}, &index) != Success) {
            state.SkipWithError("acquire failed");
            break;
        }
        chain.ReleaseImage(index);
    }
}
BENCHMARK(BM_SwapChainAcquireRelease);

void BM_SemaphoreWaitReleaseFloor(benchmark::State& state) {
    HANDLE semaphore = CreateSemaphoreW(nullptr, 3, 3, nullptr);
    for (auto _ : state) {
        WaitForSingleObject(semaphore, 0);
        ReleaseSemaphore(semaphore, 1, nullptr);
    }
    CloseHandle(semaphore);
}
BENCHMARK(BM_SemaphoreWaitReleaseFloor);

} // namespace

int main(int argc, char** argv) {
    bench_floors::OwnMachineRoot root("valtor-bench-swapchain");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

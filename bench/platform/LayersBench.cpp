// What the debug layers' base decorators add to a call: a queue's and a
// fence's operations made on the bare platform's objects and through both
// layers (the GPU profiler's and the debug overlay's, both switched on), on
// the stand-in device of the core's tests.
#include "TestDoubles.h"

#include "core/Fence.h"
#include "core/Queue.h"
#include "layers/decorators/LayerStack.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

using namespace Platform;
using namespace TestDoubles;

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Storage = std::unique_ptr<void, FreeDeleter>;

Storage Place(size_t size) { return Storage(std::aligned_alloc(64, (size + 63) / 64 * 64)); }

// A finalised device of the platform chain, with a universal queue and a
// signalled fence; with `layers`, both layers wrap them.
class Chain {
public:
    explicit Chain(bool layers) {
        RegisterTestLayers();
        if (layers) {
            registry.SetU32(SettingScopeCore, "GpuProfilerMode", 1);
            registry.SetBool(SettingScopeCore, "DebugOverlayEnabled", true);
        }
        TestPlatform::s_gpuCount = 1;
        TestPlatform::s_registry = &registry;
        TestPlatform::s_chip = ChipSetup{};
        TestPlatform::s_kernel = &kernel;
        callbacks = allocator.Callbacks();
        info.allocCallbacks = &callbacks;
        info.clientApiName = "BRV";
        block = Place(GetPlatformSize(info));
        uint32_t count = 0;
        IDevice* devices[MaxDevices] = {};
        if (CreatePlatform(&info, block.get(), &platform) != Success ||
            platform->EnumerateDevices(&count, devices) != Success || count == 0 ||
            devices[0]->CommitSettingsAndInit() != Success) {
            std::abort();
        }
        device = devices[0];
        DeviceFinalizeInfo finalize = {};
        finalize.requestedEngines[EngineTypeUniversal] = 1;
        finalize.budget = 1;
        QueueCreateInfo qi = {};
        qi.queueType = QueueTypeUniversal;
        qi.engineType = EngineTypeUniversal;
        Result r = Success;
        if (device->Finalize(finalize) != Success) {
            std::abort();
        }
        queueStorage = Place(device->GetQueueSize(qi, &r));
        fenceStorage = Place(device->GetFenceSize(&r));
        if (device->CreateQueue(qi, queueStorage.get(), &queue) != Success ||
            device->CreateFence(FenceCreateInfo{FenceCreateSignaled, nullptr}, fenceStorage.get(), &fence) != Success) {
            std::abort();
        }
    }
    ~Chain() {
        fence->Destroy();
        queue->Destroy();
        platform->Destroy();
    }

    CountingAllocator allocator;
    AllocCallbacks callbacks{};
    TestRegistry registry;
    TestKernel kernel;
    PlatformCreateInfo info{};
    Storage block, queueStorage, fenceStorage;
    IPlatform* platform = nullptr;
    IDevice* device = nullptr;
    IQueue* queue = nullptr;
    IFence* fence = nullptr;
};

void QueueType(benchmark::State& state, bool layers) {
    Chain chain(layers);
    IQueue* volatile queue = chain.queue;
    for (auto _ : state) {
        benchmark::DoNotOptimize(queue->GetQueueType());
    }
}

void FenceWait(benchmark::State& state, bool layers) {
    Chain chain(layers);
    IFence* fences[] = {chain.fence};
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.device->WaitForFences(1, fences, true, 0));
    }
}

void BM_QueueTypeBare(benchmark::State& state) { QueueType(state, false); }
void BM_QueueTypeThroughBothLayers(benchmark::State& state) { QueueType(state, true); }
void BM_FenceWaitReachedBare(benchmark::State& state) { FenceWait(state, false); }
void BM_FenceWaitReachedThroughBothLayers(benchmark::State& state) { FenceWait(state, true); }

BENCHMARK(BM_QueueTypeBare);
BENCHMARK(BM_QueueTypeThroughBothLayers);
BENCHMARK(BM_FenceWaitReachedBare);
BENCHMARK(BM_FenceWaitReachedThroughBothLayers);

} // namespace

BENCHMARK_MAIN();

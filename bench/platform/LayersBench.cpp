// What the debug layers' base decorators add to a call: a queue's, a
// fence's and a command buffer's operations, a submission and an image
// barrier (whose lists each layer translates), made on the bare platform's objects and through
// both layers (the GPU profiler's and the debug overlay's, both switched
// on), on the stand-in device of the core's tests.
#include "LayeredPlatform.h"

#include "core/CmdBuffer.h"
#include "core/Fence.h"
#include "core/Image.h"
#include "core/Queue.h"
#include "layers/decorators/ImageDecorator.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>

namespace {

using namespace Platform;

using LayerTests::Place;
using LayerTests::Storage;

// A finalised device of the platform chain, with a universal queue and a
// signalled fence; with `layers`, both layers wrap them.
class Chain {
public:
    explicit Chain(bool layers) : client(layers) {
        if (client.created != Success || client.Enumerate() != Success || client.device == nullptr ||
            client.device->CommitSettingsAndInit() != Success) {
            std::abort();
        }
        device = client.device;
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
    }

    LayerTests::LayeredPlatform client;
    Storage queueStorage, fenceStorage;
    IDevice* device = nullptr;
    IQueue* queue = nullptr;
    IFence* fence = nullptr;
};

// A command allocator and a command buffer begun on it, made through the
// chain's device; both are destroyed before the chain is.
class Recording {
public:
    explicit Recording(IDevice* device) {
        const CmdAllocatorCreateInfo ai = LayerTests::SmallCmdAllocatorInfo();
        Result r = Success;
        allocatorStorage = Place(device->GetCmdAllocatorSize(ai, &r));
        if (device->CreateCmdAllocator(ai, allocatorStorage.get(), &allocator) != Success) {
            std::abort();
        }
        const CmdBufferCreateInfo ci = {allocator, QueueTypeUniversal, EngineTypeUniversal, 0};
        cmdStorage = Place(device->GetCmdBufferSize(ci, &r));
        if (device->CreateCmdBuffer(ci, cmdStorage.get(), &cmd) != Success || cmd->Begin({}) != Success) {
            std::abort();
        }
    }
    ~Recording() {
        cmd->Destroy();
        allocator->Destroy();
    }

    Storage allocatorStorage, cmdStorage;
    ICmdAllocator* allocator = nullptr;
    ICmdBuffer* cmd = nullptr;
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

// A dispatch recorded through the command buffer's interface; the stand-in
// command buffer records nothing for it, so only the call's path is timed.
void Dispatch(benchmark::State& state, bool layers) {
    Chain chain(layers);
    Recording rec(chain.device);
    ICmdBuffer* volatile recording = rec.cmd;
    for (auto _ : state) {
        recording->CmdDispatch(1, 1, 1);
    }
    rec.cmd->End();
}

// One built command buffer with 16 memory references, submitted again and
// again: the stand-in queue only counts it, so the platform's checks and
// each layer's translated copy are what is timed.
void Submit(benchmark::State& state, bool layers) {
    Chain chain(layers);
    Recording rec(chain.device);
    if (rec.cmd->End() != Success) {
        std::abort();
    }
    Result r = Success;
    GpuMemoryCreateInfo mi = {};
    mi.size = 64 * 1024;
    mi.alignment = 4096;
    mi.heapCount = 1;
    mi.heaps[0] = GpuHeapSysUswc;
    Storage memoryStorage = Place(chain.device->GetGpuMemorySize(mi, &r));
    IGpuMemory* memory = nullptr;
    if (chain.device->CreateGpuMemory(mi, memoryStorage.get(), &memory) != Success) {
        std::abort();
    }
    GpuMemoryRef refs[16];
    for (GpuMemoryRef& ref : refs) {
        ref = {0, memory};
    }
    SubmitInfo submit = {};
    submit.cmdBufferCount = 1;
    submit.cmdBuffers = &rec.cmd;
    submit.memoryRefCount = 16;
    submit.memoryRefs = refs;
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.queue->Submit(submit));
    }
    memory->Destroy();
}

class StandInImage final : public IImage {
public:
    void Destroy() override {}
    Result GetGpuMemoryRequirements(GpuMemoryRequirements*) const override { return ErrorUnavailable; }
    Result BindGpuMemory(IGpuMemory*, uint64_t) override { return ErrorUnavailable; }
    const ImageLayoutSummary& GetMemoryLayout() const override { return summary; }
    Result GetSubresourceLayout(const SubresId&, SubresourceLayout*) const override { return ErrorUnavailable; }
    Image* BaseImage() override { return nullptr; }
    const Image* BaseImage() const override { return nullptr; }
    ImageLayoutSummary summary = {};
};

// A barrier of four image transitions and one target wait, recorded again
// and again: the stand-in command buffer records nothing for it, so each
// layer's translated copy is what is timed.
void ImageBarrier(benchmark::State& state, bool layers) {
    Chain chain(layers);
    Recording rec(chain.device);
    // The stand-in device makes no images: the barrier names a stand-in
    // under as many decorators as the layers put over an image.
    StandInImage bottom;
    alignas(Layers::ImageDecorator) unsigned char decorators[2][sizeof(Layers::ImageDecorator)];
    IImage* image = &bottom;
    for (int i = 0; layers && i < 2; ++i) {
        image = new (decorators[i]) Layers::ImageDecorator(image, nullptr);
    }
    BarrierTransition transitions[4];
    for (BarrierTransition& t : transitions) {
        t = {0x1, 0x2, image, {0, 0, 1, 0, 1}, 0x10, 0x20};
    }
    const IImage* targets[1] = {image};
    const uint32_t pipePoint = 1;
    BarrierInfo barrier = {};
    barrier.waitPoint = 1;
    barrier.pipePointWaitCount = 1;
    barrier.pipePoints = &pipePoint;
    barrier.targetWaitCount = 1;
    barrier.targets = targets;
    barrier.transitionCount = 4;
    barrier.transitions = transitions;
    ICmdBuffer* volatile recording = rec.cmd;
    for (auto _ : state) {
        recording->CmdBarrier(barrier);
    }
    rec.cmd->End();
}

void BM_QueueTypeBare(benchmark::State& state) { QueueType(state, false); }
void BM_QueueTypeThroughBothLayers(benchmark::State& state) { QueueType(state, true); }
void BM_FenceWaitReachedBare(benchmark::State& state) { FenceWait(state, false); }
void BM_FenceWaitReachedThroughBothLayers(benchmark::State& state) { FenceWait(state, true); }

void BM_CmdDispatchBare(benchmark::State& state) { Dispatch(state, false); }
void BM_CmdDispatchThroughBothLayers(benchmark::State& state) { Dispatch(state, true); }
void BM_SubmitBare(benchmark::State& state) { Submit(state, false); }
void BM_SubmitThroughBothLayers(benchmark::State& state) { Submit(state, true); }
void BM_ImageBarrierBare(benchmark::State& state) { ImageBarrier(state, false); }
void BM_ImageBarrierThroughBothLayers(benchmark::State& state) { ImageBarrier(state, true); }

BENCHMARK(BM_QueueTypeBare);
BENCHMARK(BM_QueueTypeThroughBothLayers);
BENCHMARK(BM_FenceWaitReachedBare);
BENCHMARK(BM_FenceWaitReachedThroughBothLayers);
BENCHMARK(BM_CmdDispatchBare);
BENCHMARK(BM_CmdDispatchThroughBothLayers);
BENCHMARK(BM_SubmitBare);
BENCHMARK(BM_SubmitThroughBothLayers);
BENCHMARK(BM_ImageBarrierBare);
BENCHMARK(BM_ImageBarrierThroughBothLayers);

} // namespace

BENCHMARK_MAIN();

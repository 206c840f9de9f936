// Submission and recording as a game drives them, through the loader's
// trampolines into the driver loaded by name, on the simulated kernel
// driver: one empty command buffer with a fence to the fence reached (also
// with one memory reference), the
// whole begin-end-submit-wait round, a memory barrier of one transition,
// a 64 KiB copy carried out by the simulated GPU, and a 256 x 256 upload
// into an optimal image placed element by element.
#include "BenchDevice.h"

#include <benchmark/benchmark.h>

namespace {

struct Setup {
    GR_DEVICE device = nullptr;
    GR_QUEUE queue = nullptr;
    GR_FENCE fence = nullptr;
    GR_CMD_BUFFER cb = nullptr;
};

Setup& Shared() {
    static Setup s = [] {
        Setup out;
        const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
        out.device = benchapi::OpenDevice(&universal);
        const GR_FLAGS none = 0;
        const GR_CMD_BUFFER_CREATE_INFO info{GR_QUEUE_UNIVERSAL, 0};
        if (grGetDeviceQueue(out.device, GR_QUEUE_UNIVERSAL, 0, &out.queue) != GR_RESULT_SUCCESS ||
            grCreateFence(out.device, &none, &out.fence) != GR_RESULT_SUCCESS ||
            grCreateCommandBuffer(out.device, &info, &out.cb) != GR_RESULT_SUCCESS) {
            std::abort();
        }
        return out;
    }();
    return s;
}

void BM_SubmitEmptyToFenceReached(benchmark::State& state) {
    Setup& s = Shared();
    grResetCommandBuffer(s.cb);
    if (grBeginCommandBuffer(s.cb, 0) != GR_RESULT_SUCCESS || grEndCommandBuffer(s.cb) != GR_RESULT_SUCCESS) {
        state.SkipWithError("recording failed");
        return;
    }
    for (auto _ : state) {
        if (grQueueSubmit(s.queue, 1, &s.cb, 0, nullptr, s.fence) != GR_RESULT_SUCCESS ||
            grWaitForFences(s.device, 1, &s.fence, 1, 5.0f) != GR_RESULT_SUCCESS) {
            state.SkipWithError("submission failed");
            break;
        }
    }
}
BENCHMARK(BM_SubmitEmptyToFenceReached);

// The same with one memory the submission names: made resident before it and
// released once a later submission finds its fence signalled.
void BM_SubmitOneReferenceToFenceReached(benchmark::State& state) {
    Setup& s = Shared();
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 64 * 1024;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY mem = nullptr;
    grResetCommandBuffer(s.cb);
    if (grAllocMemory(s.device, &alloc, &mem) != GR_RESULT_SUCCESS ||
        grBeginCommandBuffer(s.cb, 0) != GR_RESULT_SUCCESS || grEndCommandBuffer(s.cb) != GR_RESULT_SUCCESS) {
        state.SkipWithError("setup failed");
        return;
    }
    const GR_MEMORY_REF ref{mem, 0};
    for (auto _ : state) {
        if (grQueueSubmit(s.queue, 1, &s.cb, 1, &ref, s.fence) != GR_RESULT_SUCCESS ||
            grWaitForFences(s.device, 1, &s.fence, 1, 5.0f) != GR_RESULT_SUCCESS) {
            state.SkipWithError("submission failed");
            break;
        }
    }
    grQueueWaitIdle(s.queue);
    grFreeMemory(mem);
}
BENCHMARK(BM_SubmitOneReferenceToFenceReached);

void BM_BeginEndSubmitWait(benchmark::State& state) {
    Setup& s = Shared();
    for (auto _ : state) {
        if (grBeginCommandBuffer(s.cb, 0) != GR_RESULT_SUCCESS || grEndCommandBuffer(s.cb) != GR_RESULT_SUCCESS ||
            grQueueSubmit(s.queue, 1, &s.cb, 0, nullptr, s.fence) != GR_RESULT_SUCCESS ||
            grWaitForFences(s.device, 1, &s.fence, 1, 5.0f) != GR_RESULT_SUCCESS) {
            state.SkipWithError("round failed");
            break;
        }
        grResetCommandBuffer(s.cb);
    }
}
BENCHMARK(BM_BeginEndSubmitWait);

// The milestone's round: begin, a memory barrier of one transition, end,
// submit with a fence and wait for it.
void BM_BeginBarrierEndSubmitWait(benchmark::State& state) {
    Setup& s = Shared();
    const GR_MEMORY_STATE_TRANSITION transition{nullptr, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0,
                                                0};
    for (auto _ : state) {
        grResetCommandBuffer(s.cb);
        if (grBeginCommandBuffer(s.cb, 0) != GR_RESULT_SUCCESS) {
            state.SkipWithError("begin failed");
            break;
        }
        grCmdPrepareMemoryRegions(s.cb, 1, &transition);
        if (grEndCommandBuffer(s.cb) != GR_RESULT_SUCCESS ||
            grQueueSubmit(s.queue, 1, &s.cb, 0, nullptr, s.fence) != GR_RESULT_SUCCESS ||
            grWaitForFences(s.device, 1, &s.fence, 1, 5.0f) != GR_RESULT_SUCCESS) {
            state.SkipWithError("round failed");
            break;
        }
    }
    grResetCommandBuffer(s.cb);
}
BENCHMARK(BM_BeginBarrierEndSubmitWait);

void BM_PrepareMemoryRegionsOneTransition(benchmark::State& state) {
    Setup& s = Shared();
    grResetCommandBuffer(s.cb);
    grBeginCommandBuffer(s.cb, 0);
    const GR_MEMORY_STATE_TRANSITION transition{nullptr, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0,
                                                0};
    for (auto _ : state) {
        grCmdPrepareMemoryRegions(s.cb, 1, &transition);
        benchmark::ClobberMemory();
    }
    grEndCommandBuffer(s.cb);
    grResetCommandBuffer(s.cb);
}
BENCHMARK(BM_PrepareMemoryRegionsOneTransition);

// A 64 KiB copy between two memories, recorded once and run on the
// simulated GPU each round: submission, the command processor's transfer
// and the fence.
void BM_SubmitCopy64KiBToFenceReached(benchmark::State& state) {
    Setup& s = Shared();
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 64 * 1024;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY src = nullptr;
    GR_GPU_MEMORY dst = nullptr;
    grResetCommandBuffer(s.cb);
    if (grAllocMemory(s.device, &alloc, &src) != GR_RESULT_SUCCESS ||
        grAllocMemory(s.device, &alloc, &dst) != GR_RESULT_SUCCESS ||
        grBeginCommandBuffer(s.cb, 0) != GR_RESULT_SUCCESS) {
        state.SkipWithError("setup failed");
        return;
    }
    const GR_MEMORY_COPY region{0, 0, alloc.size};
    grCmdCopyMemory(s.cb, src, dst, 1, &region);
    if (grEndCommandBuffer(s.cb) != GR_RESULT_SUCCESS) {
        state.SkipWithError("recording failed");
        return;
    }
    const GR_MEMORY_REF refs[] = {{src, GR_MEMORY_REF_READ_ONLY}, {dst, 0}};
    for (auto _ : state) {
        if (grQueueSubmit(s.queue, 1, &s.cb, 2, refs, s.fence) != GR_RESULT_SUCCESS ||
            grWaitForFences(s.device, 1, &s.fence, 1, 5.0f) != GR_RESULT_SUCCESS) {
            state.SkipWithError("submission failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(alloc.size));
    grQueueWaitIdle(s.queue);
    grResetCommandBuffer(s.cb);
    grFreeMemory(src);
    grFreeMemory(dst);
}
BENCHMARK(BM_SubmitCopy64KiBToFenceReached);

// A texture upload as games make it: 256 x 256 rgba8 texels from memory
// into an optimal image (a box one texel short of the whole, so every
// element is placed by the address library), recorded and run each round.
void BM_UploadTiledImage256(benchmark::State& state) {
    Setup& s = Shared();
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 1024 * 1024;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY staging = nullptr;
    GR_GPU_MEMORY texels = nullptr;
    GR_IMAGE image = nullptr;
    const GR_IMAGE_CREATE_INFO ci{0x1401, {8, 1}, 256, 256, 1, 1, 1, 1, 0x1501, 1u << 0, 0};
    grResetCommandBuffer(s.cb);
    if (grAllocMemory(s.device, &alloc, &staging) != GR_RESULT_SUCCESS ||
        grAllocMemory(s.device, &alloc, &texels) != GR_RESULT_SUCCESS ||
        grCreateImage(s.device, &ci, &image) != GR_RESULT_SUCCESS ||
        grBindObjectMemory(image, texels, 0) != GR_RESULT_SUCCESS) {
        state.SkipWithError("setup failed");
        return;
    }
    const GR_MEMORY_IMAGE_COPY box{0, {0x1700, 0, 0}, {0, 0, 0}, {255, 256, 1}};
    const GR_MEMORY_REF refs[] = {{staging, GR_MEMORY_REF_READ_ONLY}, {texels, 0}};
    for (auto _ : state) {
        grResetCommandBuffer(s.cb);
        grBeginCommandBuffer(s.cb, 0);
        grCmdCopyMemoryToImage(s.cb, staging, image, 1, &box);
        if (grEndCommandBuffer(s.cb) != GR_RESULT_SUCCESS ||
            grQueueSubmit(s.queue, 1, &s.cb, 2, refs, s.fence) != GR_RESULT_SUCCESS ||
            grWaitForFences(s.device, 1, &s.fence, 1, 5.0f) != GR_RESULT_SUCCESS) {
            state.SkipWithError("upload failed");
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 255 * 256 * 4);
    grQueueWaitIdle(s.queue);
    grResetCommandBuffer(s.cb);
    grDestroyObject(image);
    grFreeMemory(staging);
    grFreeMemory(texels);
}
BENCHMARK(BM_UploadTiledImage256)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

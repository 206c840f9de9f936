// A game as the graphics API sees one: it links the loader, which loads the
// driver by name. It prints what it learns, one "key value" line each, and
// ends with "done". With "--leave-open" it ends as many games do: with its
// device, queue and memory still in place and no call to shut the loader down.
// "--engine NAME" names its engine (the driver offers some GPUs to its own
// engine only). With "--transfer" it has the GPU fill, copy and update
// memory and checks what it reads back.
#include "SubmissionListing.h"
#include "gr/GrLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using gametest::KernelLog;
using gametest::NullQueueLog;

void Line(const char* key, unsigned long long value) { std::printf("%s %llu\n", key, value); }

} // namespace

// Creates a device with its universal queue and some memory, submits once,
// and returns from main with all of it open.
int LeaveOpen(GR_PHYSICAL_GPU gpu) {
    const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
    const GR_DEVICE_CREATE_INFO info{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    GR_DEVICE device = nullptr;
    Line("createDevice", grCreateDevice(gpu, &info, &device));
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 64 * 1024;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY mem = nullptr;
    Line("allocMemory", grAllocMemory(device, &alloc, &mem));
    GR_QUEUE queue = nullptr;
    Line("getQueue", grGetDeviceQueue(device, GR_QUEUE_UNIVERSAL, 0, &queue));
    const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    Line("createCmdBuffer", grCreateCommandBuffer(device, &cbInfo, &cb));
    Line("begin", grBeginCommandBuffer(cb, 0));
    Line("end", grEndCommandBuffer(cb));
    Line("submit", grQueueSubmit(queue, 1, &cb, 0, nullptr, nullptr));
    std::printf("leaving\n");
    return 0;
}

// Fills one memory, copies part of it to another, updates a few words of
// that, and after the fence reads both back: "<step> 1" when every byte is
// as the GPU should have left it.
int Transfer(GR_PHYSICAL_GPU gpu) {
    const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
    const GR_DEVICE_CREATE_INFO info{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    GR_DEVICE device = nullptr;
    Line("createDevice", grCreateDevice(gpu, &info, &device));
    GR_QUEUE queue = nullptr;
    Line("getQueue", grGetDeviceQueue(device, GR_QUEUE_UNIVERSAL, 0, &queue));
    constexpr GR_UINT64 kSize = 64 * 1024;
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = kSize;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY src = nullptr;
    GR_GPU_MEMORY dst = nullptr;
    Line("allocSource", grAllocMemory(device, &alloc, &src));
    Line("allocDestination", grAllocMemory(device, &alloc, &dst));
    void* srcBytes = nullptr;
    void* dstBytes = nullptr;
    Line("mapSource", grMapMemory(src, 0, &srcBytes));
    Line("mapDestination", grMapMemory(dst, 0, &dstBytes));
    if (srcBytes == nullptr || dstBytes == nullptr) {
        return 1;
    }
    auto* s = static_cast<uint32_t*>(srcBytes);
    auto* d = static_cast<uint32_t*>(dstBytes);
    std::memset(srcBytes, 0, kSize);
    std::memset(dstBytes, 0, kSize);
    const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    Line("createCmdBuffer", grCreateCommandBuffer(device, &cbInfo, &cb));
    Line("begin", grBeginCommandBuffer(cb, 0));
    // Words 256-1279 of the source become 0x600DF00D; words 0-1535 of the
    // source then go to the destination from word 4096; words 4100-4101 of
    // the destination are updated last.
    grCmdFillMemory(cb, src, 1024, 4096, 0x600DF00Du);
    const GR_MEMORY_COPY region{0, 16384, 6144};
    grCmdCopyMemory(cb, src, dst, 1, &region);
    const GR_UINT32 words[2] = {0x0BADC0DEu, 0xFEEDFACEu};
    grCmdUpdateMemory(cb, dst, 16400, sizeof words, words);
    // An event in the destination memory that the GPU sets, and the GPU
    // clock at the top and at the bottom of the pipe.
    GR_FLAGS eventFlags = 0;
    GR_EVENT event = nullptr;
    Line("createEvent", grCreateEvent(device, &eventFlags, &event));
    Line("bindEvent", grBindObjectMemory(event, dst, 32768));
    grCmdSetEvent(cb, event);
    grCmdWriteTimestamp(cb, GR_TIMESTAMP_TOP, dst, 40960);
    grCmdWriteTimestamp(cb, GR_TIMESTAMP_BOTTOM, dst, 40968);
    Line("end", grEndCommandBuffer(cb));
    GR_FLAGS fenceFlags = 0;
    GR_FENCE fence = nullptr;
    Line("createFence", grCreateFence(device, &fenceFlags, &fence));
    const GR_MEMORY_REF refs[] = {{src, 0}, {dst, 0}};
    Line("submit", grQueueSubmit(queue, 1, &cb, 2, refs, fence));
    Line("wait", grWaitForFences(device, 1, &fence, 1, 5.0f));
    bool filled = true;
    for (uint32_t i = 0; i < 1536; ++i) {
        filled = filled && s[i] == (i >= 256 && i < 1280 ? 0x600DF00Du : 0u);
    }
    bool copied = true;
    for (uint32_t i = 0; i < 1536; ++i) {
        copied = copied && (i == 4 || i == 5 || d[4096 + i] == s[i]);
    }
    copied = copied && d[4095] == 0 && d[4096 + 1536] == 0;
    Line("fill", filled);
    Line("copy", copied);
    Line("update", d[4100] == words[0] && d[4101] == words[1]);
    Line("eventStatus", grGetEventStatus(event));
    uint64_t top = 0;
    uint64_t bottom = 0;
    std::memcpy(&top, d + 10240, 8);
    std::memcpy(&bottom, d + 10242, 8);
    Line("timestamps", top != 0 && bottom >= top);
    Line("destroyEvent", grDestroyObject(event));
    Line("destroyFence", grDestroyObject(fence));
    Line("destroyCmdBuffer", grDestroyObject(cb));
    Line("unmapSource", grUnmapMemory(src));
    Line("unmapDestination", grUnmapMemory(dst));
    Line("freeSource", grFreeMemory(src));
    Line("freeDestination", grFreeMemory(dst));
    Line("destroyDevice", grDestroyDevice(device));
    grLoaderShutdown();
    std::printf("done\n");
    return 0;
}

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    bool leaveOpen = false;
    bool transfer = false;
    const char* engine = "Test Engine";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--leave-open") == 0) {
            leaveOpen = true;
        } else if (std::strcmp(argv[i], "--transfer") == 0) {
            transfer = true;
        } else if (std::strcmp(argv[i], "--engine") == 0 && i + 1 < argc) {
            engine = argv[++i];
        }
    }
    const GR_APPLICATION_INFO app{"Test Game", GrMakeVersion(1, 0, 0), engine, 1, GrMakeVersion(1, 0, 0)};
    GR_UINT32 count = 0;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
    const GR_RESULT init = grLoaderInit(&app, nullptr, &count, gpus);
    Line("init", init);
    if (init != GR_RESULT_SUCCESS) {
        GR_LOADER_MESSAGE m{};
        for (GR_UINT32 i = 0; grLoaderGetMessage(i, &m); ++i) {
            std::printf("message %u %s\n", m.msgCode, m.text);
        }
        return 1;
    }
    if (leaveOpen) {
        return count > 0 ? LeaveOpen(gpus[0]) : 1;
    }
    if (transfer) {
        return count > 0 ? Transfer(gpus[0]) : 1;
    }
    Line("version", grLoaderInterfaceVersion());
    Line("gpus", count);
    for (GR_UINT32 i = 0; i < count; ++i) {
        unsigned char props[320] = {};
        GR_SIZE size = sizeof props;
        Line("properties", grGetGpuInfo(gpus[i], GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, &size, props));
        GR_UINT32 deviceId = 0;
        std::memcpy(&deviceId, props + 0x0C, 4);
        Line("deviceId", deviceId);
        Line("dma", grGetExtensionSupport(gpus[i], "GR_DMA_QUEUE"));
        Line("perf", grGetExtensionSupport(gpus[i], "GR_PERF_PROFILE"));
    }
    GR_LOADER_MESSAGE m{};
    for (GR_UINT32 i = 0; grLoaderGetMessage(i, &m); ++i) {
        std::printf("message %u %s\n", m.msgCode, m.text);
    }
    if (count > 0) {
        // A device without queues, and GPU memory the CPU writes through a
        // mapping.
        const GR_DEVICE_CREATE_INFO info{0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        GR_DEVICE device = nullptr;
        Line("createDevice", grCreateDevice(gpus[0], &info, &device));
        GR_UINT32 heaps = 0;
        Line("heaps", grGetMemoryHeapCount(device, &heaps) == GR_RESULT_SUCCESS && heaps > 0);
        GR_MEMORY_ALLOC_INFO alloc{};
        alloc.size = 64 * 1024;
        alloc.heapCount = 1;
        alloc.memPriority = 0x1102;
        GR_GPU_MEMORY mem = nullptr;
        Line("allocMemory", grAllocMemory(device, &alloc, &mem));
        void* data = nullptr;
        Line("mapMemory", grMapMemory(mem, 0, &data));
        if (data != nullptr) {
            std::memset(data, 0xA5, 64 * 1024);
        }
        Line("unmapMemory", grUnmapMemory(mem));
        // A device handle where a queue belongs: the stub answers.
        Line("submitOnDevice", grQueueSubmit(device, 0, nullptr, 0, nullptr, nullptr));
        Line("freeMemory", grFreeMemory(mem));
        GR_FLAGS fenceFlags = 0;
        GR_FENCE fence = nullptr;
        Line("createFence", grCreateFence(device, &fenceFlags, &fence));
        Line("fenceStatus", grGetFenceStatus(fence));
        Line("destroyFence", grDestroyObject(fence));
        Line("destroyDevice", grDestroyDevice(device));

        // A device with its universal queue: an empty command buffer goes to
        // the GPU with a fence, and the game waits for it.
        const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
        const GR_DEVICE_CREATE_INFO withQueue{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        Line("createDeviceWithQueue", grCreateDevice(gpus[0], &withQueue, &device));
        GR_QUEUE queue = nullptr;
        Line("getQueue", grGetDeviceQueue(device, GR_QUEUE_UNIVERSAL, 0, &queue));
        const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
        GR_CMD_BUFFER cb = nullptr;
        Line("createCmdBuffer", grCreateCommandBuffer(device, &cbInfo, &cb));
        Line("begin", grBeginCommandBuffer(cb, 0));
        Line("end", grEndCommandBuffer(cb));
        Line("createSubmitFence", grCreateFence(device, &fenceFlags, &fence));
        // On null GPUs the null queue says what the GPU would have run.
        NullQueueLog nullLog;
        const bool nullGpu = std::getenv("QVX_NULL_GPU") != nullptr && nullLog.Start();
        Line("submit", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
        if (nullGpu) {
            NullQueueLog::PrintSubmission(nullLog.Stop());
        }
        Line("wait", grWaitForFences(device, 1, &fence, 1, 5.0f));
        Line("fenceAfterWait", grGetFenceStatus(fence));
        KernelLog log;
        Line("kernelLog", log.Open());
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            Line("contexts", contexts.size());
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back());
            }
        }
        // Memory the command buffer uses is made known to the kernel with
        // the submission (listed in it, or made resident on the queue around
        // it), and the queue's global set with every one.
        Line("allocReferenced", grAllocMemory(device, &alloc, &mem));
        const GR_MEMORY_REF ref{mem, GR_MEMORY_REF_READ_ONLY};
        Line("globalReferences", grQueueSetGlobalMemReferences(queue, 1, &ref));
        Line("submitWithReference", grQueueSubmit(queue, 1, &cb, 1, &ref, fence));
        Line("waitReferenced", grWaitForFences(device, 1, &fence, 1, 5.0f));
        Line("clearGlobalReferences", grQueueSetGlobalMemReferences(queue, 0, nullptr));
        // A barrier reaches the hardware layer, which says whether it can
        // record one; End reports what it said.
        Line("reset", grResetCommandBuffer(cb));
        Line("beginBarrier", grBeginCommandBuffer(cb, 0));
        const GR_MEMORY_STATE_TRANSITION transitions[] = {
            {mem, GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, 0, alloc.size},
            {mem, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0, alloc.size}};
        grCmdPrepareMemoryRegions(cb, 2, transitions);
        Line("endBarrier", grEndCommandBuffer(cb));
        const bool nullBarrier = nullGpu && nullLog.Start();
        Line("submitBarrier", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
        if (nullBarrier) {
            NullQueueLog::PrintSubmission(nullLog.Stop(), "barrier ");
        }
        Line("waitBarrier", grWaitForFences(device, 1, &fence, 1, 5.0f));
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back(), "barrier ");
            }
        }
        // Two command buffers in one submission: the first one's end chains
        // straight into the second within one IB.
        GR_CMD_BUFFER second = nullptr;
        Line("createSecond", grCreateCommandBuffer(device, &cbInfo, &second));
        Line("resetFirst", grResetCommandBuffer(cb));
        Line("beginFirst", grBeginCommandBuffer(cb, 0));
        Line("endFirst", grEndCommandBuffer(cb));
        Line("beginSecond", grBeginCommandBuffer(second, 0));
        Line("endSecond", grEndCommandBuffer(second));
        const GR_CMD_BUFFER both[] = {cb, second};
        Line("submitTwo", grQueueSubmit(queue, 2, both, 0, nullptr, fence));
        Line("waitTwo", grWaitForFences(device, 1, &fence, 1, 5.0f));
        if (log.count != nullptr) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back(), "two ");
            }
        }
        Line("destroySecond", grDestroyObject(second));
        Line("freeReferenced", grFreeMemory(mem));
        Line("destroyCmdBuffer", grDestroyObject(cb));
        Line("destroySubmitFence", grDestroyObject(fence));
        Line("destroyDeviceWithQueue", grDestroyDevice(device));
    }
    grLoaderShutdown();
    Line("afterShutdown",
         grGetGpuInfo(count > 0 ? gpus[0] : nullptr, GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, nullptr, nullptr));
    std::printf("done\n");
    return 0;
}

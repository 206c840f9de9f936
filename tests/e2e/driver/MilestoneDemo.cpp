// The third milestone in one run: the driver loaded by name, a device with
// its universal queue, GPU memory mapped and written, a command buffer with
// a memory barrier recorded, submitted with a fence and waited on. Each step
// is printed with its result, then the listing of what the GPU was given:
// read from the simulated kernel driver's log, or, with QVX_NULL_GPU set,
// from the null queue through null memory.
#include "SubmissionListing.h"
#include "gr/GrLoader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int g_failures = 0;

GR_RESULT Step(const char* what, GR_RESULT result) {
    std::printf("step %s: 0x%x%s\n", what, static_cast<unsigned>(result),
                result == GR_RESULT_SUCCESS ? "" : " (failed)");
    g_failures += result == GR_RESULT_SUCCESS ? 0 : 1;
    return result;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool nullGpu = std::getenv("QVX_NULL_GPU") != nullptr;
    std::printf("running on %s\n", nullGpu ? "a null GPU" : "the simulated kernel driver");
    // The driver's own engine name: the newest generation is offered to it
    // whatever the adapter's highest offered level says.
    const GR_APPLICATION_INFO app{"Milestone Demo", GrMakeVersion(1, 0, 0), "QvxInternal", 1, GrMakeVersion(1, 0, 0)};
    GR_UINT32 count = 0;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
    if (Step("initialise", grLoaderInit(&app, nullptr, &count, gpus)) != GR_RESULT_SUCCESS || count == 0) {
        GR_LOADER_MESSAGE m{};
        for (GR_UINT32 i = 0; grLoaderGetMessage(i, &m); ++i) {
            std::printf("message %u %s\n", m.msgCode, m.text);
        }
        std::printf("no GPU offered\n");
        return 1;
    }
    std::printf("gpus %u\n", count);

    const GR_DEVICE_QUEUE_CREATE_INFO universal{GR_QUEUE_UNIVERSAL, 1};
    const GR_DEVICE_CREATE_INFO info{1, &universal, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    GR_DEVICE device = nullptr;
    if (Step("create device", grCreateDevice(gpus[0], &info, &device)) != GR_RESULT_SUCCESS) {
        grLoaderShutdown();
        return 1;
    }
    GR_QUEUE queue = nullptr;
    Step("get universal queue", grGetDeviceQueue(device, GR_QUEUE_UNIVERSAL, 0, &queue));
    GR_MEMORY_ALLOC_INFO alloc{};
    alloc.size = 64 * 1024;
    alloc.heapCount = 1;
    alloc.memPriority = 0x1102;
    GR_GPU_MEMORY memory = nullptr;
    Step("allocate memory", grAllocMemory(device, &alloc, &memory));
    void* data = nullptr;
    if (Step("map memory", grMapMemory(memory, 0, &data)) == GR_RESULT_SUCCESS && data != nullptr) {
        std::memset(data, 0x5A, alloc.size);
        Step("unmap memory", grUnmapMemory(memory));
    }

    const GR_CMD_BUFFER_CREATE_INFO cbInfo{GR_QUEUE_UNIVERSAL, 0};
    GR_CMD_BUFFER cb = nullptr;
    Step("create command buffer", grCreateCommandBuffer(device, &cbInfo, &cb));
    Step("begin", grBeginCommandBuffer(cb, 0));
    const GR_MEMORY_STATE_TRANSITION transitions[] = {
        {memory, GR_MEMORY_STATE_DATA_TRANSFER, GR_MEMORY_STATE_GRAPHICS_SHADER_READ_ONLY, 0, alloc.size},
        {memory, GR_MEMORY_STATE_QUEUE_ATOMIC, GR_MEMORY_STATE_DATA_TRANSFER, 0, alloc.size}};
    grCmdPrepareMemoryRegions(cb, 2, transitions);
    std::printf("step record barrier: data transfer -> shader read, queue atomic -> data transfer\n");
    Step("end", grEndCommandBuffer(cb));
    GR_FLAGS fenceFlags = 0;
    GR_FENCE fence = nullptr;
    Step("create fence", grCreateFence(device, &fenceFlags, &fence));
    gametest::NullQueueLog nullLog;
    const bool catching = nullGpu && nullLog.Start();
    Step("submit", grQueueSubmit(queue, 1, &cb, 0, nullptr, fence));
    const std::string described = catching ? nullLog.Stop() : std::string();
    Step("wait for the fence", grWaitForFences(device, 1, &fence, 1, 5.0f));

    std::printf("listing of what the GPU was given:\n");
    if (nullGpu) {
        gametest::NullQueueLog::PrintSubmission(described);
    } else {
        gametest::KernelLog log;
        if (log.Open()) {
            const std::vector<uint32_t> contexts = log.ContextsWithSubmissions();
            if (!contexts.empty()) {
                log.PrintLastSubmission(contexts.back());
            }
        } else {
            std::printf("the kernel driver's log is not there\n");
        }
    }

    Step("destroy fence", grDestroyObject(fence));
    Step("destroy command buffer", grDestroyObject(cb));
    Step("free memory", grFreeMemory(memory));
    Step("destroy device", grDestroyDevice(device));
    grLoaderShutdown();
    std::printf("%s\n", g_failures == 0 ? "milestone done" : "milestone failed");
    return g_failures == 0 ? 0 : 1;
}

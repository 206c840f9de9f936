// A game as the graphics API sees one: it links the loader, which loads the
// driver by name. It prints what it learns, one "key value" line each, and
// ends with "done".
#include "gr/GrLoader.h"

#include <cstdio>
#include <cstring>

namespace {

void Line(const char* key, unsigned long long value) { std::printf("%s %llu\n", key, value); }

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const GR_APPLICATION_INFO app{"Test Game", GrMakeVersion(1, 0, 0), "Test Engine", 1, GrMakeVersion(1, 0, 0)};
    GR_UINT32 count = 0;
    GR_PHYSICAL_GPU gpus[GR_MAX_PHYSICAL_GPUS] = {};
    const GR_RESULT init = grLoaderInit(&app, nullptr, &count, gpus);
    Line("init", init);
    if (init != GR_RESULT_SUCCESS) {
        return 1;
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
    }
    grLoaderShutdown();
    Line("afterShutdown",
         grGetGpuInfo(count > 0 ? gpus[0] : nullptr, GR_INFO_TYPE_PHYSICAL_GPU_PROPERTIES, nullptr, nullptr));
    std::printf("done\n");
    return 0;
}

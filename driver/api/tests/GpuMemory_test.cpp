#include "DriverFixture.h"
#include "api/Device.h"
#include "api/GpuMemory.h"
#include "layers/decorators/ObjectDecorators.h"

#include <cstring>

namespace {

using namespace apitest;
using Gr::MemoryAllocInfo;

class GpuMemoryTest : public WithLayeredDevice {
protected:
    void SetUp() override {
        WithLayeredDevice::SetUp();
        ASSERT_EQ(Core(device, 6, &heaps), GR_RESULT_SUCCESS);
    }
    GR_RESULT Alloc(const MemoryAllocInfo& info, GR_GPU_MEMORY* mem) { return Core(device, 8, &info, mem); }

    GR_UINT32 heaps = 0;
};

TEST_P(GpuMemoryTest, RealMemoryIsAllocatedMappedWrittenAndFreed) {
    MemoryAllocInfo info{};
    info.size = 64 * 1024;
    info.alignment = 0;
    info.heapCount = 1;
    info.heaps[0] = 0;
    info.memPriority = 0x1102;
    GR_GPU_MEMORY mem = nullptr;
    ASSERT_EQ(Alloc(info, &mem), GR_RESULT_SUCCESS);
    ASSERT_NE(mem, nullptr);
    // The application's memory holds the outer layer's decorator, and the
    // memory below every layer is the platform's.
    const Gr::GpuMemory* object = Gr::ObjectAs<Gr::GpuMemory>(mem);
    EXPECT_EQ(dynamic_cast<Layers::GpuMemoryDecorator*>(object->LayeredMemory()) != nullptr, GetParam());
    EXPECT_EQ(object->LayeredMemory()->BaseGpuMemory(), object->PlatformMemory());
    EXPECT_EQ(dynamic_cast<Layers::GpuMemoryDecorator*>(object->PlatformMemory()), nullptr);
    void* data = nullptr;
    ASSERT_EQ(Core(mem, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x5A, 64 * 1024);
    EXPECT_EQ(Core(mem, 12), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x1105}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x1106}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x10FF}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Core(mem, 11, GR_FLAGS{1}, &data), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Core(mem, 11, GR_FLAGS{0}, static_cast<void**>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    // Memory refuses the generic destroy; grFreeMemory frees it.
    EXPECT_EQ(Core(mem, 19), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

TEST_P(GpuMemoryTest, AllocationInfoIsChecked) {
    GR_GPU_MEMORY mem = reinterpret_cast<GR_GPU_MEMORY>(0x1);
    MemoryAllocInfo info{};
    info.size = 4096;
    info.heapCount = 1;
    info.memPriority = 0x1100;
    info.flags = 4;
    EXPECT_EQ(Alloc(info, &mem), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(mem, nullptr);
    info.flags = 0;
    info.memPriority = 0x1106;
    EXPECT_EQ(Alloc(info, &mem), GR_RESULT_ERROR_INVALID_VALUE);
    info.memPriority = 0x1100;
    info.heaps[0] = heaps; // the first index past the device's heaps
    EXPECT_EQ(Alloc(info, &mem), GR_RESULT_ERROR_INVALID_ORDINAL);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 49u);
    EXPECT_EQ(Messages().back().text, "Invalid heap ordinal (" + std::to_string(heaps) + ") is used in grAllocMemory.");
    info.heaps[0] = heaps - 1; // the last one
    ASSERT_EQ(Alloc(info, &mem), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(Alloc(info, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(device, 8, static_cast<const MemoryAllocInfo*>(nullptr), &mem), GR_RESULT_ERROR_INVALID_POINTER);
}

TEST_P(GpuMemoryTest, VirtualMemoryCannotBeMapped) {
    MemoryAllocInfo info{};
    info.size = 64 * 1024;
    info.flags = Gr::MemoryVirtual;
    GR_GPU_MEMORY mem = nullptr;
    ASSERT_EQ(Alloc(info, &mem), GR_RESULT_SUCCESS);
    void* data = nullptr;
    const GR_RESULT mapped = Core(mem, 11, GR_FLAGS{0}, &data);
    EXPECT_NE(mapped, GR_RESULT_SUCCESS);
    if (mapped == GR_RESULT_ERROR_UNAVAILABLE) {
        EXPECT_EQ(Messages().back().text, "Map is unavailable for non-real memory objects.");
    }
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Layers, GpuMemoryTest, ::testing::Bool(), LayerNames);

} // namespace

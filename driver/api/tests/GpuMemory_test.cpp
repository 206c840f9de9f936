/*
 * Exercises GPU memory through the driver's numbered entry points: entry 8 allocates, 14 pins
 * system memory, 11 and 12 map and unmap, 10 changes the priority and 9 frees. A handle that comes
 * back is turned into the driver's own object with ObjectAs, so the tests can compare what the
 * application asked for with what the platform memory below it holds. Refusals are checked by
 * result code and, for some, by the text that reaches Messages(). The last two tests run the
 * opposite way, from a platform creation record back to the application's allocation info. The
 * whole suite runs with the debug layers off and on.
 */
#include "DriverFixture.h"
#include "api/Device.h"
#include "api/Driver.h"
#include "api/PhysicalGpu.h"
#include "core/Device.h"
#include "api/GpuMemory.h"
#include "api/Image.h"
#include "layers/decorators/ObjectDecorators.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using namespace apitest;
using Gr::MemoryAllocInfo;

// The parameter says whether the layers are on. Tests compare GetParam() with the presence of a
// layer's decorator, so the same body holds for both settings.
class GpuMemoryTest : public WithLayeredDevice {
protected:
    // The base has to run first, because the heap count is asked of the device it makes. A failed
    // assertion here is fatal to the setup, and gtest then skips the test body instead of running
    // it with a heap count of 0.
    void SetUp() override {
        WithLayeredDevice::SetUp();
        ASSERT_EQ(Core(device, 6, &heaps), GR_RESULT_SUCCESS);
    }
    // Takes the info by reference, so a null info cannot go through this helper; the test for that
    // case calls entry 8 directly.
    GR_RESULT Alloc(const MemoryAllocInfo& info, GR_GPU_MEMORY* mem) { return Core(device, 8, &info, mem); }

    // Valid heap ordinals run from 0 to heaps - 1, and heaps itself is the first invalid one.
    GR_UINT32 heaps = 0;
};

// The memory and image below every layer reach no interface parameter: a
// layer would read them as its own decorators.
static_assert(!std::is_convertible_v<Gr::BaseMemory, const Platform::IGpuMemory*> &&
                  !std::is_convertible_v<Gr::BaseMemory, const Platform::IGpuMemory&> &&
                  !std::is_convertible_v<Gr::BaseView<Platform::Image>, const Platform::IImage*> &&
                  !std::is_convertible_v<Gr::BaseView<Platform::Image>, const Platform::IImage&>,
              "the memory and image below every layer convert to no interface");

// Follows one real allocation through its whole life. The priority checks rely on the reversed
// scale of the platform: 0x1100 becomes 3, 0x1102 becomes 2 and 0x1105 becomes 1.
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
    // With layers on, the outer object must be a decorator; with layers off the cast must fail.
    // Either way, BaseGpuMemory leads from the outer object down to the same platform memory.
    EXPECT_EQ(dynamic_cast<Layers::GpuMemoryDecorator*>(object->LayeredMemory()) != nullptr, GetParam());
    EXPECT_EQ(object->LayeredMemory()->BaseGpuMemory(), object->PlatformMemory().Get());
    EXPECT_EQ(dynamic_cast<Layers::GpuMemoryDecorator*>(object->PlatformMemory().Get()), nullptr);
    void* data = nullptr;
    ASSERT_EQ(Core(mem, 11, GR_FLAGS{0}, &data), GR_RESULT_SUCCESS);
    ASSERT_NE(data, nullptr);
    // Writes the full 64 KiB, so a mapping shorter than the allocation would show here and not
    // just at its first byte.
    std::memset(data, 0x5A, 64 * 1024);
    EXPECT_EQ(Core(mem, 12), GR_RESULT_SUCCESS);
    EXPECT_EQ(object->PlatformMemory()->Priority(), 2u) << "0x1102 is the platform's 2";
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x1105}), GR_RESULT_SUCCESS);
    EXPECT_EQ(object->PlatformMemory()->Priority(), 1u) << "the highest is the platform's 1";
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x1100}), GR_RESULT_SUCCESS);
    EXPECT_EQ(object->PlatformMemory()->Priority(), 3u);
    // The accepted priorities are 0x1100 to 0x1105; this value and 0x10FF are the neighbours just
    // outside each end.
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x1106}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x10FF}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Core(mem, 11, GR_FLAGS{1}, &data), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Core(mem, 11, GR_FLAGS{0}, static_cast<void**>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    // Memory refuses the generic destroy; grFreeMemory frees it.
    EXPECT_EQ(Core(mem, 19), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// One field is spoiled at a time and restored before the next, so each refusal can be pinned on a
// single cause.
TEST_P(GpuMemoryTest, AllocationInfoIsChecked) {
    // Starts as a non-null dummy, so the null check after the first refusal proves that the failed
    // call cleared the handle.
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
    // The text is built from the device's own heap count, so the expectation holds however many
    // heaps the device has.
    EXPECT_EQ(Messages().back().text, "Invalid heap ordinal (" + std::to_string(heaps) + ") is used in grAllocMemory.");
    info.heaps[0] = heaps - 1; // the last one
    ASSERT_EQ(Alloc(info, &mem), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(Alloc(info, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(device, 8, static_cast<const MemoryAllocInfo*>(nullptr), &mem), GR_RESULT_ERROR_INVALID_POINTER);
}

// Virtual memory names no heaps: heapCount stays 0 from the initialiser, and the allocation still
// succeeds.
TEST_P(GpuMemoryTest, VirtualMemoryCannotBeMapped) {
    MemoryAllocInfo info{};
    info.size = 64 * 1024;
    info.flags = Gr::MemoryVirtual;
    GR_GPU_MEMORY mem = nullptr;
    ASSERT_EQ(Alloc(info, &mem), GR_RESULT_SUCCESS);
    void* data = nullptr;
    const GR_RESULT mapped = Core(mem, 11, GR_FLAGS{0}, &data);
    // Mapping has to fail, but the exact error is left open; the message is compared when the
    // result is the unavailable one.
    EXPECT_NE(mapped, GR_RESULT_SUCCESS);
    if (mapped == GR_RESULT_ERROR_UNAVAILABLE) {
        EXPECT_EQ(Messages().back().text, "Map is unavailable for non-real memory objects.");
    }
    // Only real memory has a priority; a virtual one is told so.
    EXPECT_EQ(Core(mem, 10, GR_ENUM{0x1103}), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 50u);
    EXPECT_EQ(Messages().back().text, "Memory priority is only available for real allocations.");
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

// Page-aligned system memory becomes GPU memory the CPU already holds: a
// pointer or size off the page is refused with its message (the page size
// named), the pinned memory is real, kept in the heaps pinning goes to, and
// freed like any other. The application's bytes stay where they are.
TEST_P(GpuMemoryTest, PinnedSystemMemoryIsTheApplicationsOwn) {
    ASSERT_TRUE(Gr::Driver::Instance()->PinningAvailable());
    Platform::DeviceProperties props{};
    // The page size is asked of the platform, since every offset, size and message below is
    // derived from it.
    ASSERT_EQ(Gr::ObjectAs<Gr::Device>(device)->Gpu()->platformDevice->GetProperties(&props), Platform::Success);
    const uint64_t page = props.memory.pageSize;
    ASSERT_NE(page, 0u);
    // aligned_alloc wants a size that is a multiple of the alignment, which four pages are. The
    // start is then page aligned, as pinning requires.
    void* system = std::aligned_alloc(page, 4 * page);
    ASSERT_NE(system, nullptr);
    std::memset(system, 0x3C, 4 * page);
    const auto pin = [&](const void* p, GR_SIZE size, GR_GPU_MEMORY* mem) { return Core(device, 14, p, size, mem); };
    GR_GPU_MEMORY mem = reinterpret_cast<GR_GPU_MEMORY>(0x1);
    EXPECT_EQ(pin(nullptr, page, &mem), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(pin(system, page, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    char hex[32];
    std::snprintf(hex, sizeof hex, "0x%llx", static_cast<unsigned long long>(page));
    // Drops whatever the null pointer cases above reported, so that the count of one below belongs
    // to the misaligned pointer alone.
    Messages().clear();
    const auto* bytes = static_cast<const unsigned char*>(system);
    // The size is a whole page here and the pointer is aligned in the next case, so each call
    // breaks one rule. The dummy handle must also come back null.
    EXPECT_EQ(pin(bytes + 16, page, &mem), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(mem, nullptr);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 141u);
    char pointer[32];
    // The two numbers are formatted differently: the pointer has 16 upper-case digits padded with
    // zeros, while sizes are lower case without padding. With 4,096-byte pages the bad size below
    // reads 0x1001.
    std::snprintf(pointer, sizeof pointer, "0x%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(bytes + 16)));
    EXPECT_EQ(Messages()[0].text, std::string("The system memory pointer (") + pointer +
                                      ") is not page aligned. System memory page size is " + hex + ".");
    Messages().clear();
    EXPECT_EQ(pin(system, page + 1, &mem), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 142u);
    char size[32];
    std::snprintf(size, sizeof size, "0x%llx", static_cast<unsigned long long>(page + 1));
    EXPECT_EQ(Messages()[0].text, std::string("The system memory size (") + size +
                                      ") is not page aligned. System memory page size is " + hex + ".");

    ASSERT_EQ(pin(system, 4 * page, &mem), GR_RESULT_SUCCESS);
    ASSERT_NE(mem, nullptr);
    const Gr::GpuMemory* object = Gr::ObjectAs<Gr::GpuMemory>(mem);
    EXPECT_FALSE(object->IsVirtual());
    EXPECT_EQ(object->Size(), 4 * page);
    EXPECT_EQ(object->PageCount(), 4u);
    EXPECT_EQ(object->LayeredMemory()->BaseGpuMemory(), object->PlatformMemory().Get());
    EXPECT_EQ(dynamic_cast<Layers::GpuMemoryDecorator*>(object->LayeredMemory()) != nullptr, GetParam());
    EXPECT_EQ(object->PlatformMemory()->CpuPointer(), system);
    EXPECT_NE(object->PlatformMemory()->GpuVirtAddr(), 0u);
    const Gr::Device* owner = Gr::ObjectAs<Gr::Device>(device);
    ASSERT_GT(object->CreateInfo().heapCount, 0u);
    // The record holds platform heap numbers, which is why they index PlatformHeap directly,
    // without a conversion from the application's ordinals.
    for (uint32_t i = 0; i < object->CreateInfo().heapCount; ++i) {
        EXPECT_NE(owner->PlatformHeap(object->CreateInfo().heaps[i]).flags & (1u << 4), 0u) << i;
    }
    // The pinned object goes before the system memory under it. Reading the last byte afterwards
    // shows that freeing the object left the application's pages in place with their contents.
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(bytes[4 * page - 1], 0x3C);
    std::free(system);
}

// What a memory was made with reads back in the application's form: the
// alignment raised to the GPU's minimum, the virtual flag, the heaps as
// named (each once) and the priority of real memory; virtual memory has
// none.
TEST_P(GpuMemoryTest, CreationRecordConvertsBackToTheAllocationInfo) {
    Gr::Device* object = Gr::ObjectAs<Gr::Device>(device);
    const uint64_t minimum = object->Gpu()->imageValue18;
    // The cases need at least two heaps: with one, last would be 0 and the expected list {last, 0}
    // would name the same heap twice.
    const GR_UINT32 last = heaps - 1;
    struct Case {
        GR_FLAGS flags;
        GR_UINT64 alignment;
        GR_ENUM priority;
        std::vector<GR_UINT32> named;
        std::vector<GR_UINT32> expected;
    };
    // Repeats are folded in the order of first mention: last, 0, last, 0 and so on for eight
    // entries becomes {last, 0}. Real memory goes through all six priorities from 0x1100 to
    // 0x1105.
    const std::vector<Case> cases = {
        {0, 0, 0x1100, {0}, {0}},
        {0, minimum * 4, 0x1101, {last, 0}, {last, 0}},
        {0, 0, 0x1102, {0}, {0}},
        {0, 0, 0x1103, {0, 0, 0, 0, 0, 0, 0, 0}, {0}},
        {0, 0, 0x1104, {last, 0, last, 0, last, 0, last, 0}, {last, 0}},
        {0, 0, 0x1105, {0}, {0}},
        {Gr::MemoryVirtual, 0, 0x1105, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.priority);
        SCOPED_TRACE(c.flags);
        MemoryAllocInfo info{};
        info.size = 64 * 1024;
        info.alignment = c.alignment;
        info.flags = c.flags;
        info.memPriority = c.priority;
        info.heapCount = static_cast<GR_UINT32>(c.named.size());
        // Copies without a bound, so no case may name more heaps than info.heaps can hold.
        std::copy(c.named.begin(), c.named.end(), info.heaps);
        GR_GPU_MEMORY mem = nullptr;
        ASSERT_EQ(Alloc(info, &mem), GR_RESULT_SUCCESS);
        const Gr::GpuMemory* memory = Gr::ObjectAs<Gr::GpuMemory>(mem);
        // The platform's list holds each heap once, so no entry lands past it.
        EXPECT_EQ(memory->CreateInfo().heapCount, c.expected.size());
        MemoryAllocInfo back{};
        // Filled with a pattern that is not zero, so a field the conversion fails to write is
        // caught, including the unused heap slots that must read 0.
        std::memset(&back, 0xCD, sizeof back);
        object->ConvertMemoryRequirements(memory->CreateInfo(), &back);
        EXPECT_EQ(back.size, info.size);
        // An alignment of 0 comes back as the minimum, while four times the minimum is kept as
        // asked.
        EXPECT_EQ(back.alignment, std::max<uint64_t>(c.alignment, minimum));
        EXPECT_EQ(back.flags, c.flags);
        EXPECT_EQ(back.memPriority, (c.flags & Gr::MemoryVirtual) != 0 ? 0u : c.priority);
        ASSERT_EQ(back.heapCount, c.expected.size());
        for (size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(back.heaps[i], c.expected[i]);
        }
        for (size_t i = c.expected.size(); i < std::size(back.heaps); ++i) {
            EXPECT_EQ(back.heaps[i], 0u);
        }
        EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
    }
}

// A platform record may hold what the application cannot name: flag bits
// above the shareable one and heap numbers the platform does not have are
// not passed back.
TEST_P(GpuMemoryTest, ConversionLeavesOutWhatTheApplicationCannotName) {
    Gr::Device* object = Gr::ObjectAs<Gr::Device>(device);
    Platform::GpuMemoryCreateInfo info{};
    // 0xF6 has bits 1, 2 and 4 to 7 set; of these, bit 1 alone comes back, as the value 2.
    info.flags = 0xF6;
    info.size = 4096;
    info.alignment = 256;
    info.priority = 3;
    info.heapCount = 3;
    // Neither 7 nor HeapCount names a platform heap. The valid entry between them must move up to
    // slot 0, so the result has no gaps.
    info.heaps[0] = 7;
    info.heaps[1] = object->ApiHeapToPlatformHeap(0);
    info.heaps[2] = Platform::HeapCount;
    MemoryAllocInfo back{};
    object->ConvertMemoryRequirements(info, &back);
    EXPECT_EQ(back.flags, 2u);
    EXPECT_EQ(back.memPriority, 0x1100u);
    ASSERT_EQ(back.heapCount, 1u);
    EXPECT_EQ(back.heaps[0], 0u);
    info.heaps[3] = 9;
    info.heapCount = 0xFFFFFFFFu; // never read past the record's heaps
    object->ConvertMemoryRequirements(info, &back);
    EXPECT_EQ(back.heapCount, 1u);
}

INSTANTIATE_TEST_SUITE_P(Layers, GpuMemoryTest, ::testing::Bool(), LayerNames);

} // namespace

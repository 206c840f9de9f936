#include "DriverFixture.h"
#include "api/GpuMemory.h"
#include "api/ObjectInfo.h"

#include <cstring>

namespace {

using namespace apitest;

class ObjectInfoTest : public WithDevice {
protected:
    // The base set-up must run first, because the fence is created on the device it leaves behind.
    void SetUp() override {
        WithDevice::SetUp();
        const GR_FLAGS none = 0;
        ASSERT_EQ(Core(device, 22, &none, &fence), GR_RESULT_SUCCESS);
    }
    // The fence goes before the device it was made on. It is still null if set-up stopped early,
    // and then there is nothing to destroy.
    void TearDown() override {
        if (fence != nullptr) {
            EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
        }
        WithDevice::TearDown();
    }
    // grGetObjectInfo through the handle's block.
    static GR_RESULT Info(GR_OBJECT object, GR_ENUM type, GR_SIZE* size, void* data) {
        return Core(object, 20, type, size, data);
    }

    GR_FENCE fence = nullptr;
};

// Walks one query through its three size cases, none given, too small and too large, then reads
// two records that a fence answers with zeros.
TEST_F(ObjectInfoTest, TheParentDeviceIsAnsweredWithinTheGivenSize) {
    GR_SIZE size = 0;
    ASSERT_EQ(Info(fence, GR_INFO_TYPE_PARENT_DEVICE, &size, nullptr), GR_RESULT_SUCCESS);
    // With no data pointer the call reports only the space needed, here one 64-bit handle.
    EXPECT_EQ(size, 8u) << "a size query";
    // Four bytes are refused and said so; the caller's size stays.
    GR_DEVICE parent = nullptr;
    size = 4;
    EXPECT_EQ(Info(fence, GR_INFO_TYPE_PARENT_DEVICE, &size, &parent), GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(parent, nullptr);
    ASSERT_FALSE(Messages().empty());
    // The message is raised against the queried fence itself, not against its device.
    EXPECT_EQ(Messages().back().code, 51u);
    EXPECT_EQ(Messages().back().object, fence);
    EXPECT_EQ(Messages().back().text, "Insufficient amount of memory was provided to retrieve data in grGetObjectInfo. "
                                      "Need 8 bytes, but only 4 bytes were provided.");
    // More than needed is fine: the size written comes back.
    size = 64;
    EXPECT_EQ(Info(fence, GR_INFO_TYPE_PARENT_DEVICE, &size, &parent), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(parent, device);

    // No memory needed and none bound: both records all zero.
    GR_MEMORY_REQUIREMENTS needs;
    // The fill pattern makes sure that the zeros checked below were written by the call and were
    // not there before.
    std::memset(&needs, 0xAB, sizeof needs);
    size = sizeof needs;
    EXPECT_EQ(Info(fence, GR_INFO_TYPE_MEMORY_REQUIREMENTS, &size, &needs), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 56u);
    EXPECT_EQ(needs.size, 0u);
    EXPECT_EQ(needs.heapCount, 0u);
    struct {
        GR_GPU_MEMORY memory;
        GR_UINT64 offset;
    } bound{reinterpret_cast<GR_GPU_MEMORY>(0x1), 7};
    size = sizeof bound;
    EXPECT_EQ(Info(fence, GR_INFO_TYPE_BOUND_GPU_MEMORY, &size, &bound), GR_RESULT_SUCCESS);
    EXPECT_EQ(bound.memory, nullptr);
    EXPECT_EQ(bound.offset, 0u);
}

TEST_F(ObjectInfoTest, EachObjectRefusesWhatItCannotSay) {
    struct Case {
        GR_OBJECT object;
        GR_ENUM type;
        const char* text;
    };
    GR_GPU_MEMORY mem = NewMemory();
    ASSERT_NE(mem, nullptr);
    // The second case passes a raw number, and the expected text shows which name the driver
    // prints for it.
    const Case cases[] = {
        {fence, GR_INFO_TYPE_PARENT_PHYSICAL_GPU,
         "Info type GR_INFO_TYPE_PARENT_PHYSICAL_GPU is unavailable for the given GR_FENCE object."},
        {fence, 0x6300, "Info type GR_INFO_TYPE_FORMAT_PROPERTIES is unavailable for the given GR_FENCE object."},
        {mem, GR_INFO_TYPE_MEMORY_REQUIREMENTS,
         "Info type GR_INFO_TYPE_MEMORY_REQUIREMENTS is unavailable for the given GR_GPU_MEMORY object."},
        {device, GR_INFO_TYPE_PARENT_DEVICE,
         "Info type GR_INFO_TYPE_PARENT_DEVICE is unavailable for the given GR_DEVICE object."},
    };
    for (const Case& c : cases) {
        // Clearing first means the last message can only come from this case.
        Messages().clear();
        // 64 bytes exceed the largest record read in these tests, 56 bytes, so the refusal is
        // about the type and not the room. The size must also come back untouched.
        GR_SIZE size = 64;
        unsigned char data[64] = {};
        EXPECT_EQ(Info(c.object, c.type, &size, data), GR_RESULT_ERROR_INVALID_VALUE) << c.text;
        ASSERT_FALSE(Messages().empty()) << c.text;
        EXPECT_EQ(Messages().back().code, 146u);
        EXPECT_EQ(Messages().back().text, c.text);
        EXPECT_EQ(size, 64u);
    }
    // The device names the GPU handle it was made with; the memory's
    // address needs the bindless extension enabled.
    GR_PHYSICAL_GPU parent = nullptr;
    GR_SIZE size = sizeof parent;
    EXPECT_EQ(Info(device, GR_INFO_TYPE_PARENT_PHYSICAL_GPU, &size, &parent), GR_RESULT_SUCCESS);
    EXPECT_EQ(parent, gpus[0]);
    GR_UINT64 address = 0;
    size = sizeof address;
    EXPECT_EQ(Info(mem, 0x306A00, &size, &address), GR_RESULT_ERROR_INVALID_EXTENSION);
    EXPECT_EQ(Messages().back().text,
              "grGetObjectInfo is unavailable when extension \"GR_BINDLESS_RESOURCES\" isn't enabled at device "
              "creation.");
    struct {
        GR_GPU_MEMORY memory;
        GR_UINT64 offset;
    } bound{mem, 1};
    // A memory object accepts the bound-memory query although it has nothing bound, and the
    // planted handle must be replaced by null.
    size = sizeof bound;
    EXPECT_EQ(Info(mem, GR_INFO_TYPE_BOUND_GPU_MEMORY, &size, &bound), GR_RESULT_SUCCESS);
    EXPECT_EQ(bound.memory, nullptr);
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

TEST_F(ObjectInfoTest, EventsNeedOneByteOfCpuReachableMemory) {
    const GR_FLAGS none = 0;
    GR_EVENT event = nullptr;
    ASSERT_EQ(Core(device, 28, &none, &event), GR_RESULT_SUCCESS);
    GR_MEMORY_REQUIREMENTS needs{};
    GR_SIZE size = sizeof needs;
    ASSERT_EQ(Info(event, GR_INFO_TYPE_MEMORY_REQUIREMENTS, &size, &needs), GR_RESULT_SUCCESS);
    EXPECT_EQ(needs.size, 1u);
    EXPECT_EQ(needs.alignment, 256u);
    // Platform heaps 2, 3, 1, 0 as the device numbers them; heaps it does
    // not offer are left out.
    const Gr::Device* core = Gr::ObjectAs<Gr::Device>(device);
    // Counts the heaps matched so far and is also the next index into the reported list. If
    // platform heap 3 were not offered, heap 2 would be at index 0 and heap 1 at index 1.
    uint32_t expected = 0;
    for (uint32_t heap : {2u, 3u, 1u, 0u}) {
        const uint32_t api = core->PlatformHeapToApiHeap(heap);
        if (api != 0xFFFFFFFFu) {
            // Stops the test before the index below can run past the heaps that were reported.
            ASSERT_LT(expected, needs.heapCount);
            EXPECT_EQ(needs.heaps[expected++], api) << heap;
        }
    }
    // Equal counts rule out extra heaps after the expected ones.
    EXPECT_EQ(needs.heapCount, expected);
    EXPECT_GT(expected, 0u);
    EXPECT_EQ(Core(event, 19), GR_RESULT_SUCCESS);
}

// An object of any type the test names, to bind against.
class TypedObject : public Gr::Object {
public:
    // The type is the one answer that differs between instances; the other overrides return fixed
    // values.
    explicit TypedObject(uint32_t type) : type_(type) {}
    GR_RESULT GetInfo(uint32_t, GR_SIZE*, void*) override { return GR_RESULT_ERROR_UNAVAILABLE; }
    GR_OBJECT GetHandle() const override { return nullptr; }
    uint32_t GetType() const override { return type_; }
    Gr::Object* GetDevice() const override { return nullptr; }
    GR_RESULT Destroy(uint32_t*) override { return GR_RESULT_SUCCESS; }
    GR_RESULT BindMemory(Gr::Object*, GR_UINT64, GR_GPU_MEMORY) override { return GR_RESULT_SUCCESS; }

private:
    uint32_t type_;
};

TEST_F(ObjectInfoTest, BindingsMustFitTheMemoryAndItsAlignment) {
    GR_GPU_MEMORY real = NewMemory(64 * 1024);
    ASSERT_NE(real, nullptr);
    const Gr::GpuMemory* memory = Gr::ObjectAs<Gr::GpuMemory>(real);
    const uint64_t end = memory->Size();
    // The cases below are computed from the end of the memory, so its exact size is settled first.
    ASSERT_EQ(end, 64u * 1024);
    const TypedObject image(GR_OBJECT_TYPE_IMAGE);
    const TypedObject event(GR_OBJECT_TYPE_EVENT);
    struct Case {
        uint64_t offset;
        uint64_t size;
        uint64_t alignment;
        GR_RESULT result;
    };
    // With the end at 65536, offset 65281 plus 256 and offset 65280 plus 257 both reach 65537, one
    // byte too far. Offset 256 is no multiple of 512, hence the alignment error. The huge offset
    // is 2^64 - 256, and adding 512 in 64 bits would wrap to 256 and seem to fit. A size and
    // alignment of zero are accepted.
    const Case cases[] = {
        {256, 256, 256, GR_RESULT_SUCCESS},
        {256, 256, 512, GR_RESULT_ERROR_INVALID_ALIGNMENT},
        {end - 256, 256, 256, GR_RESULT_SUCCESS},
        {end - 255, 256, 1, GR_RESULT_ERROR_INVALID_MEMORY_SIZE},
        {end - 256, 257, 1, GR_RESULT_ERROR_INVALID_MEMORY_SIZE},
        // No wrap-around makes a huge range fit.
        {~uint64_t{0} - 255, 512, 1, GR_RESULT_ERROR_INVALID_MEMORY_SIZE},
        {256, 0, 0, GR_RESULT_SUCCESS},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Gr::CheckMemoryBinding(&event, memory, c.offset, c.size, c.alignment), c.result)
            << c.offset << "+" << c.size << " aligned " << c.alignment;
    }
    // Without memory neither range nor alignment is judged: offset 1 is no multiple of 3 and the
    // size is the largest possible, yet the call succeeds.
    EXPECT_EQ(Gr::CheckMemoryBinding(&event, nullptr, 1, ~uint64_t{0}, 3), GR_RESULT_SUCCESS) << "no memory";

    // Virtual memory holds images only.
    Gr::MemoryAllocInfo info{};
    info.size = 64 * 1024;
    info.flags = Gr::MemoryVirtual;
    GR_GPU_MEMORY virt = nullptr;
    ASSERT_EQ(Core(device, 8, &info, &virt), GR_RESULT_SUCCESS);
    const Gr::GpuMemory* virtualMemory = Gr::ObjectAs<Gr::GpuMemory>(virt);
    // Both calls use the same valid range and alignment, so the object's type alone decides the
    // result.
    EXPECT_EQ(Gr::CheckMemoryBinding(&event, virtualMemory, 0, 256, 256), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Gr::CheckMemoryBinding(&image, virtualMemory, 0, 256, 256), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(virt, 9), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(real, 9), GR_RESULT_SUCCESS);
}

} // namespace

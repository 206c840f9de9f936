/*
 * Tests how a device is created, queried and destroyed through the driver's own entry points,
 * against one simulated GPU. Creation goes through slot 2 of the table that IcdInit fills; each
 * later call goes through the dispatch table in the header of the object's handle. Messages land
 * in a list shared by the whole process, which the tests read for code, text and location right
 * after the call that caused them. A GPU carries one device at a time, so a test has to destroy
 * its device before it can create the next.
 */
#include "DriverFixture.h"
#include "api/Device.h"
#include "api/Messages.h"

#include <cstring>
#include <thread>

namespace {

using namespace apitest;
using Gr::DeviceCreateInfo;
using Gr::DeviceQueueRequest;

// Starts without a device, unlike WithDevice. The inherited TearDown knows nothing of devices, so
// each test destroys those it makes.
class DeviceTest : public DriverTest {
protected:
    // The order matters: the base SetUp deletes the adapters' settings keys, so it runs before
    // OfferNewest writes one, and that setting has to be in place before Init brings the driver
    // up.
    void SetUp() override {
        DriverTest::SetUp();
        UseAdapters({Gpu(141)});
        OfferNewest(0);
        ASSERT_EQ(Init(), GR_RESULT_SUCCESS);
        ASSERT_EQ(count, 1u);
        // Messages from initialisation are dropped, so that tests can count from zero and index
        // from the front.
        Messages().clear();
    }
    GR_RESULT Create(const DeviceCreateInfo& info, GR_DEVICE* device) {
        auto f = reinterpret_cast<PFN_grCreateDeviceEntry>(const_cast<void*>(table[2]));
        return f(nullptr, gpus[0], 0, &info, device);
    }
    // The function type is built from the argument types as passed, and nothing checks it against
    // the slot's real signature. Callers therefore spell types out, as in GR_UINT32{0} or a cast
    // null pointer; a bare nullptr would deduce the wrong type. The handle is dereferenced for its
    // table, so it must not be null.
    template <typename R = GR_RESULT, typename... A> static R Core(GR_OBJECT h, uint32_t slot, A... args) {
        auto* header = reinterpret_cast<Gr::ObjectHeader*>(h);
        return reinterpret_cast<R (*)(GR_OBJECT, A...)>(header->dispatch->core[slot])(h, args...);
    }
    // Tries one creation without queues or extensions. A device that is made is destroyed at once,
    // so calls can follow each other on the same GPU; a refused one must leave the handle null.
    GR_RESULT CreateOnly(uint32_t flags, GR_ENUM level = GR_VALIDATION_LEVEL_0) {
        DeviceCreateInfo info{0, nullptr, 0, nullptr, level, flags};
        GR_DEVICE device = nullptr;
        const GR_RESULT r = Create(info, &device);
        if (r == GR_RESULT_SUCCESS) {
            EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
        } else {
            EXPECT_EQ(device, nullptr);
        }
        return r;
    }
    // Needs at least one recorded message, since back() on an empty vector is undefined.
    const std::string& LastText() { return Messages().back().text; }
};

TEST_F(DeviceTest, OneDevicePerGpuUntilItIsDestroyed) {
    const DeviceCreateInfo info{0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
    GR_DEVICE device = nullptr;
    ASSERT_EQ(Create(info, &device), GR_RESULT_SUCCESS);
    ASSERT_NE(device, nullptr);
    GR_DEVICE second = nullptr;
    EXPECT_EQ(Create(info, &second), GR_RESULT_ERROR_DEVICE_ALREADY_CREATED);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(Messages().back().code, 372u);
    // The device refuses the generic destroy; grDestroyDevice ends it.
    EXPECT_EQ(Core(device, 19), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(LastText(), "An object of GR_DEVICE type cannot be destroyed with grDestroyObject.");
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    // Succeeds only because the destroy above released the GPU.
    ASSERT_EQ(Create(info, &device), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
}

TEST_F(DeviceTest, TwoThreadsCannotBothCreateADeviceOnOneGpu) {
    // Nothing forces the two threads to overlap, so the race is repeated to give it more chances
    // to show.
    for (int round = 0; round < 20; ++round) {
        const DeviceCreateInfo info{0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0};
        GR_DEVICE devices[2] = {};
        GR_RESULT results[2] = {};
        std::thread a([&] { results[0] = Create(info, &devices[0]); });
        std::thread b([&] { results[1] = Create(info, &devices[1]); });
        a.join();
        b.join();
        // The sum is 2 if both got through and 0 if each blocked the other; both are failures.
        const int made = (results[0] == GR_RESULT_SUCCESS) + (results[1] == GR_RESULT_SUCCESS);
        ASSERT_EQ(made, 1) << round;
        for (int i = 0; i < 2; ++i) {
            if (results[i] == GR_RESULT_SUCCESS) {
                // The winner goes before the next round, which would otherwise find the GPU taken
                // and count 0.
                EXPECT_EQ(Core(devices[i], 0), GR_RESULT_SUCCESS);
            } else {
                EXPECT_EQ(results[i], GR_RESULT_ERROR_DEVICE_ALREADY_CREATED);
                EXPECT_EQ(devices[i], nullptr);
            }
        }
    }
}

TEST_F(DeviceTest, CreateInfoIsCheckedInOrder) {
    GR_DEVICE device = nullptr;
    auto f = reinterpret_cast<PFN_grCreateDeviceEntry>(const_cast<void*>(table[2]));
    // Called directly because Create takes the info by reference and cannot pass null. Both
    // pointers are reported from one call, so the first null does not end the checks.
    EXPECT_EQ(f(nullptr, gpus[0], 0, nullptr, nullptr), GR_RESULT_ERROR_INVALID_POINTER);
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[0].text, "The pCreateInfo pointer is NULL in grCreateDevice.");
    EXPECT_EQ(Messages()[1].text, "The pDevice pointer is NULL in grCreateDevice.");

    EXPECT_EQ(CreateOnly(0x2), GR_RESULT_SUCCESS);
    // 0x6 is the accepted 0x2 plus 0x4, and the message names just the refused bit.
    EXPECT_EQ(CreateOnly(0x6), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(LastText(), "Invalid flags (0x4) are " GR_TEXT_GIVEN " in grCreateDevice.");
    EXPECT_EQ(CreateOnly(0, GR_VALIDATION_LEVEL_2), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastText(), "GR_VALIDATION_LEVEL_2 validation level cannot be used without " GR_TEXT_GIVING
                          " GR_DEVICE_CREATE_VALIDATION flag.");
    // With the validation flag set, the level gets past the check above and is refused for its own
    // value.
    EXPECT_EQ(CreateOnly(1, 0x8005), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastText(), "Invalid validation level (0x8005) requested in grCreateDevice.");
    // No validation layer yet: a device asked to validate is refused.
    EXPECT_EQ(CreateOnly(1, GR_VALIDATION_LEVEL_4), GR_RESULT_ERROR_UNAVAILABLE);

    const char* names[] = {"GR_BORDER_COLOR_PALETTE", "GR_PERF_PROFILE"};
    DeviceCreateInfo withExtensions{0, nullptr, 2, names, GR_VALIDATION_LEVEL_0, 0};
    EXPECT_EQ(Create(withExtensions, &device), GR_RESULT_ERROR_INVALID_EXTENSION);
    EXPECT_EQ(LastText(), "Cannot create device with unsupported extension \"GR_PERF_PROFILE\".");
    EXPECT_EQ(Messages().back().location, 1u) << "the name refused";
    const char* withNull[] = {"GR_BORDER_COLOR_PALETTE", nullptr};
    EXPECT_EQ(Create({0, nullptr, 2, withNull, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Messages().back().code, 10u);
    EXPECT_EQ(Messages().back().location, 1u);
    // A count of 1 hides the unsupported second name, so the same array now passes.
    withExtensions.extensionCount = 1;
    ASSERT_EQ(Create(withExtensions, &device), GR_RESULT_SUCCESS);
    EXPECT_EQ(Gr::PhysicalGpu::FromHandle(gpus[0])->enabledMask, 1u << 1);
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
}

TEST_F(DeviceTest, QueueRequestsAreChecked) {
    GR_DEVICE device = nullptr;
    const DeviceQueueRequest twice[] = {{GR_QUEUE_COMPUTE, 1}, {GR_QUEUE_COMPUTE, 1}};
    EXPECT_EQ(Create({2, twice, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Messages().back().code, 367u);
    EXPECT_EQ(Messages().back().location, 1u) << "the request that repeats its kind";
    EXPECT_EQ(LastText(), "GR_QUEUE_COMPUTE queues are requested multiple times at device creation.");
    // A request of a type the API does not name is a universal one: it
    // makes the universal queue, and meets a universal request as a repeat.
    const DeviceQueueRequest unnamed[] = {{0x1234, 1}};
    ASSERT_EQ(Create({1, unnamed, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_SUCCESS);
    GR_QUEUE made = nullptr;
    EXPECT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &made), GR_RESULT_SUCCESS);
    EXPECT_NE(made, nullptr);
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    const DeviceQueueRequest unnamedTwice[] = {{GR_QUEUE_UNIVERSAL, 1}, {0x1234, 1}};
    EXPECT_EQ(Create({2, unnamedTwice, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastText(), "GR_QUEUE_UNIVERSAL queues are requested multiple times at device creation.");
    const DeviceQueueRequest tooMany[] = {{GR_QUEUE_UNIVERSAL, 2}};
    EXPECT_EQ(Create({1, tooMany, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(LastText(),
              "Too many GR_QUEUE_UNIVERSAL queues (2) are requested at device creation; only 1 are available.");
    // Count 0 passes and creates nothing.
    const DeviceQueueRequest none[] = {{GR_QUEUE_UNIVERSAL, 0}};
    ASSERT_EQ(Create({1, none, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_SUCCESS);
    // Starts as a non-null dummy, so the null found afterwards must have been written by the
    // failing call.
    GR_QUEUE queue = reinterpret_cast<GR_QUEUE>(0x1);
    // A request of count 0 asks for no queue of its kind.
    EXPECT_EQ(Core(device, 1, GR_ENUM{GR_QUEUE_UNIVERSAL}, GR_UINT32{0}, &queue), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(queue, nullptr);
    EXPECT_EQ(Core(device, 1, GR_ENUM{0x1234}, GR_UINT32{0}, &queue), GR_RESULT_ERROR_INVALID_QUEUE_TYPE);
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    // A universal queue is made with the device; a compute queue is not
    // built yet and fails the creation, leaving nothing behind.
    const DeviceQueueRequest one[] = {{GR_QUEUE_UNIVERSAL, 1}};
    ASSERT_EQ(Create({1, one, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
    const DeviceQueueRequest both[] = {{GR_QUEUE_UNIVERSAL, 1}, {GR_QUEUE_COMPUTE, 1}};
    EXPECT_EQ(Create({2, both, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_ERROR_UNAVAILABLE);
    // The variable still held the handle of the device destroyed above, so this null comes from
    // the failed creation.
    EXPECT_EQ(device, nullptr);
    EXPECT_EQ(CreateOnly(0), GR_RESULT_SUCCESS);
}

TEST_F(DeviceTest, HeapInformationAndTheMessageFilter) {
    GR_DEVICE device = nullptr;
    ASSERT_EQ(Create({0, nullptr, 0, nullptr, GR_VALIDATION_LEVEL_0, 0}, &device), GR_RESULT_SUCCESS);
    GR_UINT32 heaps = 0;
    ASSERT_EQ(Core(device, 6, &heaps), GR_RESULT_SUCCESS);
    EXPECT_GT(heaps, 0u);
    EXPECT_LE(heaps, 4u);
    EXPECT_EQ(Core(device, 6, static_cast<GR_UINT32*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    GR_SIZE size = 0;
    // With no data pointer the call only reports the size needed.
    EXPECT_EQ(
        Core(device, 7, GR_UINT32{0}, GR_ENUM{GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES}, &size, static_cast<void*>(nullptr)),
        GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 48u);
    unsigned char data[48];
    // The fill pattern makes bytes the driver leaves alone recognisable later.
    std::memset(data, 0xEE, sizeof data);
    size = 47;
    EXPECT_EQ(
        Core(device, 7, GR_UINT32{0}, GR_ENUM{GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES}, &size, static_cast<void*>(data)),
        GR_RESULT_ERROR_INVALID_MEMORY_SIZE);
    size = 48;
    // Ordinals run from 0 to heaps - 1, so heaps itself is the first one refused.
    EXPECT_EQ(Core(device, 7, heaps, GR_ENUM{GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES}, &size, static_cast<void*>(data)),
              GR_RESULT_ERROR_INVALID_ORDINAL);
    EXPECT_EQ(Core(device, 7, heaps - 1, GR_ENUM{GR_INFO_TYPE_MEMORY_HEAP_PROPERTIES}, &size, static_cast<void*>(data)),
              GR_RESULT_SUCCESS);
    // Offset 0x2C is 44, the start of the last four of the 48 bytes; it keeps the pattern even
    // though the call succeeded.
    EXPECT_EQ(data[0x2C], 0xEE);
    EXPECT_EQ(Core(device, 7, GR_UINT32{0}, GR_ENUM{0x6100}, &size, static_cast<void*>(data)),
              GR_RESULT_ERROR_INVALID_VALUE);

    // This call and the next each change one value of the pair 556 and 0x20802. Bad values are
    // refused as such before the lack of validation is considered.
    EXPECT_EQ(Core(device, 101, GR_ENUM{557}, GR_ENUM{0x20802}), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Core(device, 101, GR_ENUM{556}, GR_ENUM{0x20803}), GR_RESULT_ERROR_INVALID_VALUE);
    // Without validation the filter is not kept.
    EXPECT_EQ(Core(device, 101, GR_ENUM{556}, GR_ENUM{0x20802}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Core(device, 100, GR_ENUM{GR_VALIDATION_LEVEL_1}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Core(device, 103, GR_ENUM{0}, GR_SIZE{0}, static_cast<void*>(nullptr)), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Core(device, 5), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(device, 0), GR_RESULT_SUCCESS);
}

} // namespace

#include "DriverFixture.h"
#include "api/Messages.h"
#include "api/PhysicalGpu.h"
#include "api/Sync.h"
#include "core/Device.h"
#include "core/QueueSemaphore.h"
#include "layers/decorators/ObjectDecorators.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using namespace apitest;

// Both debug layers on and off: fences, events and semaphores reach the
// platform through their decorators.
using SyncTest = WithLayeredDevice;

TEST_P(SyncTest, FencesAreCreatedCheckedAndWaitedFor) {
    GR_FLAGS flags = 1;
    GR_FENCE fence = reinterpret_cast<GR_FENCE>(0x1);
    EXPECT_EQ(Core(device, 22, &flags, &fence), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(fence, nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text, "Invalid flags (0x1) are " GR_TEXT_GIVEN " in grCreateFence.");
    EXPECT_EQ(Core(device, 22, static_cast<GR_FLAGS*>(nullptr), &fence), GR_RESULT_ERROR_INVALID_POINTER);
    flags = 0;
    ASSERT_EQ(Core(device, 22, &flags, &fence), GR_RESULT_SUCCESS);
    ASSERT_NE(fence, nullptr);

    // Never submitted: no status yet.
    Messages().clear();
    EXPECT_EQ(Core(fence, 23), GR_RESULT_ERROR_UNAVAILABLE);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 297u);
    EXPECT_EQ(Messages()[0].object, fence);

    GR_FENCE fences[2] = {fence, nullptr};
    EXPECT_EQ(Core(device, 24, GR_UINT32{0}, static_cast<const GR_FENCE*>(fences), GR_BOOL{1}, 0.0f),
              GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(Core(device, 24, GR_UINT32{1}, static_cast<const GR_FENCE*>(nullptr), GR_BOOL{1}, 0.0f),
              GR_RESULT_ERROR_INVALID_POINTER);
    EXPECT_EQ(Core(device, 24, GR_UINT32{2}, static_cast<const GR_FENCE*>(fences), GR_BOOL{1}, 0.0f),
              GR_RESULT_ERROR_INVALID_HANDLE);

    // A fence takes no memory.
    EXPECT_EQ(Core(fence, 21, static_cast<GR_GPU_MEMORY>(nullptr), GR_UINT64{0}), GR_RESULT_ERROR_UNAVAILABLE);
    EXPECT_EQ(Messages().back().text, "Cannot bind memory to object with zero memory requirements.");
    EXPECT_EQ(Core(fence, 19), GR_RESULT_SUCCESS);
}

// Timeouts in nanoseconds at their edges: nothing for negative, zero and
// unordered ones, half a second within float precision, the largest float
// below 2^64 nanoseconds exactly, and for ever from 2^64 on.
TEST(FenceTimeout, NanosecondsAtTheirEdges) {
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(-0.5f), 0u);
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(0.0f), 0u);
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(std::nanf("")), 0u);
    EXPECT_NEAR(static_cast<double>(Gr::FenceTimeoutNanoseconds(0.5f)), 5e8, 64.0);
    // Seconds whose product with 10^9 is the last float below 2^64, and the
    // next float up, whose product reaches 2^64.
    const float last = std::nextafter(18446744073709551616.0f, 0.0f);
    float seconds = last / 1e9f;
    while (seconds * 1e9f >= 18446744073709551616.0f) {
        seconds = std::nextafter(seconds, 0.0f);
    }
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(seconds), static_cast<uint64_t>(seconds * 1e9f));
    EXPECT_LT(Gr::FenceTimeoutNanoseconds(seconds), UINT64_MAX);
    float beyond = std::nextafter(seconds, INFINITY);
    while (beyond * 1e9f < 18446744073709551616.0f) {
        beyond = std::nextafter(beyond, INFINITY);
    }
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(beyond), UINT64_MAX);
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(std::numeric_limits<float>::max()), UINT64_MAX);
    EXPECT_EQ(Gr::FenceTimeoutNanoseconds(INFINITY), UINT64_MAX);
}

TEST_P(SyncTest, EventsAreSetAndResetByTheCpu) {
    GR_FLAGS flags = 2;
    GR_EVENT event = nullptr;
    EXPECT_EQ(Core(device, 28, &flags, &event), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Messages().back().text, "Invalid flags (0x2) are " GR_TEXT_GIVEN " in grCreateEvent.");
    flags = 0;
    ASSERT_EQ(Core(device, 28, &flags, &event), GR_RESULT_SUCCESS);
    Platform::IGpuEvent* platformEvent = Gr::ObjectAs<Gr::Event>(event)->PlatformObject();
    EXPECT_EQ(dynamic_cast<Layers::GpuEventDecorator*>(platformEvent) != nullptr, GetParam());
    EXPECT_EQ(Gr::ObjectAs<Gr::Event>(event)->PlatformEvent(), platformEvent->BaseGpuEvent());
    // A new event starts reset; the CPU sets and resets it.
    EXPECT_EQ(Core(event, 29), GR_RESULT_EVENT_RESET);
    EXPECT_EQ(Core(event, 30), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(event, 29), GR_RESULT_EVENT_SET);
    EXPECT_EQ(Core(event, 31), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(event, 29), GR_RESULT_EVENT_RESET);
    // Wrong kind through the event's block: a fence entry.
    EXPECT_EQ(Core(event, 23), GR_RESULT_ERROR_INVALID_OBJECT_TYPE);
    EXPECT_EQ(Core(event, 19), GR_RESULT_SUCCESS);
}

TEST_P(SyncTest, QueueSemaphoresCountFromZeroTo31) {
    GR_QUEUE_SEMAPHORE semaphore = nullptr;
    Gr::QueueSemaphoreCreateInfo info{32, 0};
    EXPECT_EQ(Core(device, 25, &info, &semaphore), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(semaphore, nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().code, 154u);
    EXPECT_EQ(Messages().back().text, "Invalid initial semaphore value 32. The valid range is 0 to 31.");
    info = {0, 4};
    EXPECT_EQ(Core(device, 25, &info, &semaphore), GR_RESULT_ERROR_INVALID_FLAGS);
    EXPECT_EQ(Messages().back().text, "Invalid flags (0x4) are " GR_TEXT_GIVEN " in grCreateQueueSemaphore.");
    // The last valid count passes the checks and makes a kernel semaphore of
    // the Windows device.
    info = {31, 0};
    ASSERT_EQ(Core(device, 25, &info, &semaphore), GR_RESULT_SUCCESS);
    ASSERT_NE(semaphore, nullptr);
    EXPECT_EQ(Core(semaphore, 19), GR_RESULT_SUCCESS);
}

// A platform semaphore that answers its queries with fixed values: the
// Windows device makes none yet.
class AnsweringSemaphore final : public Platform::QueueSemaphore {
public:
    explicit AnsweringSemaphore(Platform::Device* device) : QueueSemaphore(device) {}
    bool HasStalledQueues() override { return true; }
    uint64_t GetShareHandle() const override { return 0x1234000056; }
    uint32_t GetKernelHandle() const override { return 0x40000080; }
    Platform::Result Signal(Platform::Queue*) override { return Platform::Success; }
    Platform::Result Wait(Platform::Queue*, bool*) override { return Platform::Success; }
};

TEST_P(SyncTest, QueueSemaphoresAnswerTheirHandlesAndStallsOnlyToValidation) {
    Gr::Device* core = Gr::ObjectAs<Gr::Device>(device);
    Platform::Device* platformDevice = core->Gpu()->platformDevice->BaseDevice();
    GR_QUEUE_SEMAPHORE semaphore = nullptr;
    ASSERT_EQ(Gr::MakePlacedObject<Gr::QueueSemaphore>(
                  sizeof(AnsweringSemaphore), Gr::PlainBlock(), Gr::PlainExtensionTable(), &semaphore,
                  [&](Gr::QueueSemaphore* object, void* placement) {
                      *object->PlatformSlot() = new (placement) AnsweringSemaphore(platformDevice);
                      return GR_RESULT_SUCCESS;
                  },
                  core),
              GR_RESULT_SUCCESS);
    uint64_t handles[2] = {};
    GR_SIZE size = 0;
    EXPECT_EQ(Core(semaphore, 20, GR_ENUM{0x306B00}, &size, static_cast<void*>(nullptr)), GR_RESULT_SUCCESS);
    EXPECT_EQ(size, 16u);
    size = 15;
    EXPECT_EQ(Core(semaphore, 20, GR_ENUM{0x306B00}, &size, static_cast<void*>(handles)),
              GR_RESULT_ERROR_INVALID_MEMORY_SIZE)
        << "one byte short";
    size = 16;
    ASSERT_EQ(Core(semaphore, 20, GR_ENUM{0x306B00}, &size, static_cast<void*>(handles)), GR_RESULT_SUCCESS);
    EXPECT_EQ(handles[0], 0x1234000056u);
    EXPECT_EQ(handles[1], 0x40000080u);
    // Without validation the stall query succeeds and leaves the data alone.
    uint32_t stalled = 7;
    size = sizeof stalled;
    EXPECT_EQ(Core(semaphore, 20, GR_ENUM{0x20D00}, &size, static_cast<void*>(&stalled)), GR_RESULT_SUCCESS);
    EXPECT_EQ(stalled, 7u);
    // The rest is what every object answers.
    GR_MEMORY_REQUIREMENTS req{};
    size = sizeof req;
    EXPECT_EQ(Core(semaphore, 20, GR_ENUM{GR_INFO_TYPE_MEMORY_REQUIREMENTS}, &size, static_cast<void*>(&req)),
              GR_RESULT_SUCCESS);
    EXPECT_EQ(req.size, 0u);
    EXPECT_EQ(Core(semaphore, 19), GR_RESULT_SUCCESS);
}

TEST_P(SyncTest, QueryPoolsAreCheckedThenMadeByThePlatform) {
    GR_OBJECT pool = reinterpret_cast<GR_OBJECT>(0x1);
    EXPECT_EQ(Core(device, 32, static_cast<const GR_QUERY_POOL_CREATE_INFO*>(nullptr), &pool),
              GR_RESULT_ERROR_INVALID_POINTER);
    // The two query types are the last accepted on each side.
    for (GR_ENUM type : {GR_ENUM{0x19FF}, GR_ENUM{0x1A02}}) {
        const GR_QUERY_POOL_CREATE_INFO info{type, 8};
        EXPECT_EQ(Core(device, 32, &info, &pool), GR_RESULT_ERROR_INVALID_VALUE) << type;
        EXPECT_EQ(pool, reinterpret_cast<GR_OBJECT>(0x1));
    }
    Messages().clear();
    for (GR_ENUM type : {GR_ENUM{GR_QUERY_OCCLUSION}, GR_ENUM{GR_QUERY_PIPELINE_STATISTICS}}) {
        const GR_QUERY_POOL_CREATE_INFO info{type, 8};
        pool = nullptr;
        ASSERT_EQ(Core(device, 32, &info, &pool), GR_RESULT_SUCCESS) << type;
        ASSERT_NE(pool, nullptr);
        EXPECT_EQ(Core(pool, 19), GR_RESULT_SUCCESS);
    }
    EXPECT_TRUE(Messages().empty());
    // No slots is reported, and creation goes on to the platform's refusal.
    const GR_QUERY_POOL_CREATE_INFO empty{GR_QUERY_OCCLUSION, 0};
    EXPECT_EQ(Core(device, 32, &empty, &pool), GR_RESULT_ERROR_INVALID_VALUE);
    EXPECT_EQ(pool, nullptr);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back().text, "Cannot create a query pool with no slots.");
}

// grCalibrateGpuTimestamp: a null output is explained naming no object;
// the simulated kernel interface reads no calibrated clocks, so the device
// answers unsupported and leaves the output as it was.
TEST_P(SyncTest, CalibratedTimestampsComeFromThePlatformDevice) {
    Messages().clear();
    EXPECT_EQ(Extension(device, 23, static_cast<GR_UINT64*>(nullptr)), GR_RESULT_ERROR_INVALID_POINTER);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].code, 10u);
    EXPECT_EQ(Messages()[0].object, nullptr);
    EXPECT_EQ(Messages()[0].text, "The pCalibrationData pointer is NULL in grCalibrateGpuTimestamp.");
    GR_UINT64 values[2] = {0x1111, 0x2222};
    EXPECT_EQ(Extension(device, 23, values), GR_RESULT_UNSUPPORTED);
    EXPECT_EQ(values[0], 0x1111u);
    EXPECT_EQ(values[1], 0x2222u);
}

// Objects that need no memory refuse it (message 143, unavailable); an
// event takes it and stays as it was.
TEST_P(SyncTest, ObjectsWithoutMemoryNeedsRefuseMemoryAndEventsIgnoreIt) {
    const GR_GPU_MEMORY mem = NewMemory();
    GR_FLAGS flags = 0;
    GR_FENCE fence = nullptr;
    ASSERT_EQ(Core(device, 22, &flags, &fence), GR_RESULT_SUCCESS);
    Gr::QueueSemaphoreCreateInfo info{0, 0};
    GR_QUEUE_SEMAPHORE semaphore = nullptr;
    ASSERT_EQ(Core(device, 25, &info, &semaphore), GR_RESULT_SUCCESS);
    for (GR_OBJECT o : {static_cast<GR_OBJECT>(fence), static_cast<GR_OBJECT>(semaphore)}) {
        Messages().clear();
        EXPECT_EQ(Core(o, 21, mem, GR_UINT64{0}), GR_RESULT_ERROR_UNAVAILABLE);
        ASSERT_EQ(Messages().size(), 1u);
        EXPECT_EQ(Messages()[0].code, 143u);
        EXPECT_EQ(Messages()[0].text, "Cannot bind memory to object with zero memory requirements.");
        EXPECT_EQ(Messages()[0].object, o);
    }
    Messages().clear();
    GR_EVENT event = nullptr;
    ASSERT_EQ(Core(device, 28, &flags, &event), GR_RESULT_SUCCESS);
    ASSERT_EQ(Core(event, 30), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(event, 21, mem, GR_UINT64{0}), GR_RESULT_SUCCESS);
    EXPECT_EQ(Core(event, 29), GR_RESULT_EVENT_SET) << "the event's own memory still holds its state";
    EXPECT_TRUE(Messages().empty());
    for (GR_OBJECT o :
         {static_cast<GR_OBJECT>(event), static_cast<GR_OBJECT>(semaphore), static_cast<GR_OBJECT>(fence)}) {
        EXPECT_EQ(Core(o, 19), GR_RESULT_SUCCESS);
    }
    EXPECT_EQ(Core(mem, 9), GR_RESULT_SUCCESS);
}

INSTANTIATE_TEST_SUITE_P(Layers, SyncTest, ::testing::Bool(), LayerNames);

} // namespace

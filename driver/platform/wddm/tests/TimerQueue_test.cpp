/*
 * Checks timer-queue delays from the arithmetic up to the public interface. The tick conversion is
 * tested as a plain static call. Two tests then build a queue by hand on an opened device, send
 * delays, and read back through the Kmt functions what was submitted: once as private data, once
 * as a command word with patch entries. The last test lets the device place the queue in caller
 * memory. In the hand-built cases InitKernelObjects comes before ContextHandle, and that handle is
 * the key to the recorded submissions.
 */
#include "DeviceFixture.h"
#include "d3dkmthk.h"
#include "wddm/TimerQueue.h"

#include <cstring>

namespace {

using namespace wddmtest;

// Without the blank, a fine count is the delay times 1,000,000 and a coarse one the delay times
// 1,000: 0.0000016 gives 1.6, so 2, and 0.0014 gives 1.4, so 1. After the blank the factors are 1
// and 1/1000, so 1500 is 1500 fine ticks or 1.5 coarse ones, rounded to 2.
TEST(TimerQueueTicks, HalfATickRoundsUp) {
    struct Case {
        float delay;
        bool afterVsync;
        bool fine;
        uint32_t ticks;
    } cases[] = {
        {0.0000014f, false, true, 1},
        {0.0000016f, false, true, 2},
        {0.0016f, false, false, 2},
        {0.0014f, false, false, 1},
        // microseconds after the blank, counted in milliseconds
        {1500.0f, true, false, 2},
        {1500.0f, true, true, 1500},
        {0.0f, false, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Wddm::TimerQueue::DelayTicks(c.delay, c.afterVsync, c.fine), c.ticks) << c.delay;
    }
}

TEST_F(RealDeviceTest, TimerQueueSendsItsDelayCommand) {
    ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
    ::Platform::QueueCreateInfo ci{};
    ci.queueType = ::Platform::QueueTypeTimer;
    ci.engineType = ::Platform::EngineTypeTimer;
    // With both flags true the delay travels as private data and counts fine ticks; the
    // older-interface test passes false for both.
    auto* queue = new Wddm::TimerQueue(Dev(0), ci, true, true);
    ASSERT_EQ(queue->InitKernelObjects(), ::Platform::Success);
    const uint32_t context = queue->ContextHandle();

    struct Case {
        float delay;
        const Wddm::DelayDisplay* display;
        uint32_t word;
        uint32_t ticks;
        uint32_t source;
        uint32_t vsync;
    };
    const Wddm::DelayDisplay display{true, 3};
    // 0.25 without a display is 0.25 * 1,000,000 = 250000 ticks. 40 after the blank stays 40, and
    // source 3 goes out with the vsync word set.
    const Case cases[] = {{0.25f, nullptr, 191 * 1024 + 1, 250000, 0, 0}, {40.0f, &display, 191 * 1024 + 1, 40, 3, 1}};
    for (const auto& c : cases) {
        ASSERT_EQ(queue->SendDelay(c.delay, c.display), ::Platform::Success);
        KmtSubmission s{};
        ASSERT_TRUE(KmtGetSubmission(context, KmtSubmissionCount(context) - 1, &s));
        ASSERT_EQ(s.privateDataSize, 80u);
        EXPECT_EQ(At<uint32_t>(s.privateData, 0), real->RecordTag());
        EXPECT_EQ(At<uint32_t>(s.privateData, 4), 1u);
        EXPECT_EQ(At<uint32_t>(s.privateData, 8), 4u);
        EXPECT_EQ(At<uint32_t>(s.privateData, 12), 72u);
        EXPECT_EQ(At<uint32_t>(s.privateData, 16), c.word);
        EXPECT_EQ(At<uint32_t>(s.privateData, 24), c.ticks);
        EXPECT_EQ(At<uint32_t>(s.privateData, 28), c.source);
        EXPECT_EQ(At<uint32_t>(s.privateData, 32), c.vsync);
    }
    const Wddm::DelayDisplay noBlank{false, 1};
    // A display whose flag is false is refused; the call does not fall back to a delay without
    // vsync.
    EXPECT_EQ(queue->SendDelay(10.0f, &noBlank), -74);
    const ::Platform::SubmitInfo submit{};
    const ::Platform::InternalSubmitInfo internal{};
    EXPECT_EQ(queue->OsSubmit(submit, internal), ::Platform::ErrorUnavailable);
    // Destroy leaves the storage to the caller, so the memory from new goes back through a bare
    // operator delete, which runs no destructor.
    queue->Destroy();
    ::operator delete(queue);
}

TEST_F(RealDeviceTest, OlderInterfaceDelayIsAPatchEntryAndOneCommandWord) {
    ASSERT_EQ(Open({AdapterJson(GpuJson(110, 1), false)}), ::Platform::Success);
    ::Platform::QueueCreateInfo ci{};
    ci.queueType = ::Platform::QueueTypeTimer;
    ci.engineType = ::Platform::EngineTypeTimer;
    auto* queue = new Wddm::TimerQueue(Dev(0), ci, false, false);
    ASSERT_EQ(queue->InitKernelObjects(), ::Platform::Success);
    const uint32_t context = queue->ContextHandle();

    struct Case {
        float delay;
        const Wddm::DelayDisplay* display;
        uint32_t sub;
        uint32_t ticks;
        uint32_t source;
    };
    const Wddm::DelayDisplay display{true, 0x1C7}; // the source id goes out unmasked
    // 1.6 rounds to 2 ticks; 2600 after the blank is 2.6 coarse ticks, so 3. A display also
    // changes the sub code from 0 to 2.
    const Case cases[] = {{0.0016f, nullptr, 0, 2, 0}, {2600.0f, &display, 2, 3, 0x1C7}};
    for (const auto& c : cases) {
        // Submissions are numbered from 0, so the count before the send is the index of the new
        // one.
        const uint32_t before = KmtSubmissionCount(context);
        ASSERT_EQ(queue->SendDelay(c.delay, c.display), ::Platform::Success);
        ASSERT_EQ(KmtSubmissionCount(context), before + 1) << "the lists are fresh for every delay";
        KmtSubmission s{};
        ASSERT_TRUE(KmtGetSubmission(context, before, &s));
        EXPECT_EQ(s.kind, 0u);
        EXPECT_EQ(s.commandLength, 4u);
        EXPECT_EQ(At<uint32_t>(s.commands, 0), Wddm::TimerQueue::DelayCommand);
        ASSERT_EQ(s.allocationCount, 1u) << "only the empty entry 0";
        EXPECT_EQ(s.allocations[0], 0u);
        ASSERT_EQ(s.patchCount, 3u);
        EXPECT_EQ(s.patches[0].code, 29u);
        EXPECT_EQ(s.patches[0].sub, 3u);
        EXPECT_EQ(s.patches[0].value, real->RecordTag() << 24);
        EXPECT_EQ(s.patches[1].code, 143u);
        EXPECT_EQ(s.patches[1].sub, 1u);
        EXPECT_EQ(s.patches[2].code, 191u);
        EXPECT_EQ(s.patches[2].sub, c.sub);
        EXPECT_EQ(s.patches[2].value, c.ticks);
        EXPECT_EQ(s.patches[2].driverId, c.source);
    }
    KmtInjectGpuException(context);
    EXPECT_EQ(queue->OsDelay(0.001f, nullptr), Wddm::DeviceExecutionStateToResult(KMT_DEVICEEXECUTION_ERROR_DMAFAULT))
        << "a GPU exception becomes the device's state";
    // The exception was injected on the context, the hang on the device handle; from here the
    // delay reports a lost device instead of the earlier fault.
    KmtInjectHang(Dev(0)->KernelDeviceHandle());
    EXPECT_EQ(queue->OsDelay(0.001f, nullptr), ::Platform::ErrorDeviceLost);
    queue->Destroy();
    ::operator delete(queue);
}

TEST_F(RealDeviceTest, DevicePlacesATimerQueue) {
    ASSERT_EQ(Open({AdapterJson(GpuJson(141, 1), true)}), ::Platform::Success);
    ::Platform::QueueCreateInfo ci{};
    ci.queueType = ::Platform::QueueTypeTimer;
    ci.engineType = ::Platform::EngineTypeTimer;
    ::Platform::Result r = ::Platform::Success;
    const size_t size = Dev(0)->GetQueueSize(ci, &r);
    ASSERT_EQ(r, ::Platform::Success);
    // aligned_alloc wants a size that is a multiple of the alignment, hence the rounding: 100
    // bytes would become 163 / 64 * 64 = 128.
    void* placement = std::aligned_alloc(64, (size + 63) / 64 * 64);
    ::Platform::IQueue* queue = nullptr;
    r = Dev(0)->CreateQueue(ci, placement, &queue);
    // After a failure there is no queue to destroy, so only the memory goes back.
    if (r != ::Platform::Success) {
        std::free(placement);
        FAIL() << "timer queue creation: " << r;
    }
    const uint32_t context = static_cast<Wddm::TimerQueue*>(queue)->ContextHandle();
    const uint32_t before = KmtSubmissionCount(context);
    EXPECT_EQ(queue->Delay(0.001f), ::Platform::Success);
    EXPECT_EQ(KmtSubmissionCount(context), before + 1);
    queue->Destroy();
    std::free(placement);
}

} // namespace

/*
 * Drives a queue through submits, fences, delays and presents against a test operating-system
 * layer that logs what it receives. Nothing completes by itself: a test retires submissions by
 * hand, by timestamp or all at once, and fences and idle waits then change their answers. Refused
 * calls are checked twice, by their result and by the absence of a log line. The last case retires
 * from a second thread, to show that an endless fence wait really blocks until the work is done.
 */
#include "TestDoubles.h"

#include "core/Fence.h"
#include "core/QueueSemaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace Platform;
using namespace TestDoubles;

class QueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        queue = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "gfx", &log);
        ASSERT_NE(queue, nullptr);
        allocator = f.CreateCmdAllocator(CmdAllocatorAutoReuse | CmdAllocatorThreadSafe);
    }
    void TearDown() override {
        // Command buffers were created from the allocator, so they are destroyed before it, and
        // the queue goes last.
        for (CmdBuffer* cb : cmdBuffers) {
            f.DestroyCmdBuffer(cb);
        }
        f.DestroyCmdAllocator(allocator);
        f.DestroyQueue(queue);
    }
    // Returns a command buffer that has been begun, given one small packet and ended, so it is
    // ready to submit. The fixture keeps it in its list and destroys it in TearDown.
    TestCmdBuffer* Recorded(uint32_t queueType = QueueTypeUniversal) {
        TestCmdBuffer* cb = f.CreateCmdBuffer(allocator, queueType);
        cmdBuffers.push_back(cb);
        EXPECT_EQ(cb->Begin(CmdBufferBuildInfo{}), Success);
        cb->WritePacket(TestCmdBuffer::OpcodeNop, 2);
        EXPECT_EQ(cb->End(), Success);
        return cb;
    }
    TestQueue* Test() { return static_cast<TestQueue*>(queue); }

    DeviceFixture f;
    OsLog log;
    Queue* queue = nullptr;
    CmdAllocator* allocator = nullptr;
    std::vector<CmdBuffer*> cmdBuffers;
};

TEST_F(QueueTest, SubmissionsReachTheOsLayerInOrderAndFencesWaitForTheGpu) {
    ICmdBuffer* a = Recorded();
    CmdBuffer* b = Recorded();
    alignas(16) char fencePlace[sizeof(Fence)];
    IFence* fence = nullptr;
    ASSERT_EQ(f.device->CreateFence(FenceCreateInfo{}, fencePlace, &fence), Success);
    // A fence starts out as never submitted, which is an error and differs from the NotReady it
    // reports once a submit carries it.
    EXPECT_EQ(fence->GetStatus(), ErrorFenceNeverSubmitted);
    SubmitInfo one = {};
    one.cmdBufferCount = 1;
    one.cmdBuffers = &a;
    ASSERT_EQ(queue->Submit(one), Success);
    ICmdBuffer* both[] = {a, b};
    SubmitInfo two = {};
    two.cmdBufferCount = 2;
    two.cmdBuffers = both;
    two.fence = fence;
    ASSERT_EQ(queue->Submit(two), Success);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"gfx:submit:1", "gfx:submit:2"}));
    // The first buffer was part of both submits, so its first chunk counts 2.
    EXPECT_EQ(CmdBuffer::Of(a)->MainStream()->FirstChunk()->submitCount.load(), 2u);
    EXPECT_EQ(fence->GetStatus(), NotReady);
    // A timeout of 0 only polls, so an unfinished fence gives Timeout at once.
    EXPECT_EQ(f.device->WaitForFences(1, &fence, true, 0), Timeout);
    EXPECT_EQ(queue->WaitIdle(), NotReady);
    // The fence came with the second submit, so retiring up to 1 leaves it waiting and retiring up
    // to 2 completes it.
    Test()->Retire(1);
    EXPECT_EQ(fence->GetStatus(), NotReady);
    Test()->Retire(2);
    EXPECT_EQ(fence->GetStatus(), Success);
    EXPECT_EQ(f.device->WaitForFences(1, &fence, true, 1000), Success);
    EXPECT_EQ(queue->WaitIdle(), Success);
    // Resetting takes the fence back to never submitted, not to NotReady.
    EXPECT_EQ(f.device->ResetFences(1, &fence), Success);
    EXPECT_EQ(fence->GetStatus(), ErrorFenceNeverSubmitted);
    fence->Destroy();
}

// The operating-system layer learns whether any command buffer of a
// submission ran vertex work on the geometry stage.
TEST_F(QueueTest, TheSubmissionSaysWhetherAnyCommandBufferRanGsVertexWork) {
    TestCmdBuffer* plain = Recorded();
    TestCmdBuffer* gs = Recorded();
    gs->gsVertex = true;
    ICmdBuffer* both[] = {plain, gs};
    // With a count of 1 only the plain buffer is submitted. With 2 the marked one is included, and
    // it alone is enough to change the whole submission's log line.
    for (uint32_t count : {1u, 2u}) {
        SubmitInfo info = {};
        info.cmdBufferCount = count;
        info.cmdBuffers = both;
        ASSERT_EQ(queue->Submit(info), Success);
    }
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"gfx:submit:1", "gfx:submit-gs-vertex:2"}));
}

TEST_F(QueueTest, SubmitValidation) {
    ICmdBuffer* ready = Recorded();
    // This buffer is begun but not ended, which makes it the not executable case below.
    TestCmdBuffer* building = f.CreateCmdBuffer(allocator);
    cmdBuffers.push_back(building);
    ASSERT_EQ(building->Begin(CmdBufferBuildInfo{}), Success);
    ICmdBuffer* compute = Recorded(QueueTypeCompute);
    ICmdBuffer* none = nullptr;
    GpuMemoryRef nullRef = {0, nullptr};
    // The entries are null, but the expected error is the one for a bad value: the count of 17 is
    // what gets refused.
    IGpuMemory* limited[17] = {};
    struct Case {
        const char* name;
        SubmitInfo info;
        Result expected;
    };
    SubmitInfo nullArray = {};
    // The array pointer stays null from the initialisation above, so a count of 1 promises a
    // buffer that is not there.
    nullArray.cmdBufferCount = 1;
    SubmitInfo notExecutable = {};
    notExecutable.cmdBufferCount = 1;
    ICmdBuffer* const buildingList[] = {building};
    notExecutable.cmdBuffers = buildingList;
    SubmitInfo otherQueue = {};
    otherQueue.cmdBufferCount = 1;
    otherQueue.cmdBuffers = &compute;
    SubmitInfo nullBuffer = {};
    nullBuffer.cmdBufferCount = 1;
    nullBuffer.cmdBuffers = &none;
    SubmitInfo nullMemory = {};
    nullMemory.cmdBufferCount = 1;
    nullMemory.cmdBuffers = &ready;
    nullMemory.memoryRefCount = 1;
    nullMemory.memoryRefs = &nullRef;
    SubmitInfo tooLimited = {};
    tooLimited.limitedMemoryCount = 17;
    tooLimited.limitedMemory = limited;
    const Case cases[] = {
        {"null array", nullArray, ErrorInvalidPointer},
        {"not executable", notExecutable, ErrorIncompleteCommandBuffer},
        {"other queue type", otherQueue, ErrorIncompatibleQueue},
        {"null command buffer", nullBuffer, ErrorInvalidPointer},
        {"null memory reference", nullMemory, ErrorInvalidPointer},
        {"17 limited entries", tooLimited, ErrorInvalidValue},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(queue->Submit(c.info), c.expected) << c.name;
    }
    // Each refusal has to come before the operating-system layer is reached, so nothing may have
    // been logged.
    EXPECT_TRUE(log.Lines().empty());
    // Recording is closed here, since TearDown destroys this buffer along with the finished ones.
    ASSERT_EQ(building->End(), Success);
}

TEST_F(QueueTest, TimerQueueRefusesSubmitsAndOtherQueuesRefuseDelays) {
    Queue* timer = f.CreateQueue(QueueTypeTimer, EngineTypeTimer, "timer", &log);
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->Submit(SubmitInfo{}), ErrorUnavailable);
    EXPECT_EQ(queue->Delay(1.0f), ErrorUnavailable);
    EXPECT_EQ(timer->Delay(0.5f), Success);
    // The delay of 0.5 arrives as 500, a factor of 1000. The two refused calls leave no line.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"timer:delay:500"}));
    f.DestroyQueue(timer);
}

TEST_F(QueueTest, EmptySubmitWithFenceTiesTheFence) {
    alignas(16) char fencePlace[sizeof(Fence)];
    IFence* fence = nullptr;
    ASSERT_EQ(f.device->CreateFence(FenceCreateInfo{}, fencePlace, &fence), Success);
    alignas(16) char otherPlace[sizeof(Fence)];
    IFence* other = nullptr;
    ASSERT_EQ(f.device->CreateFence(FenceCreateInfo{}, otherPlace, &other), Success);
    // Nothing has been submitted yet, so the call reports an error, but it still attaches the
    // fence, as the status on the next line shows.
    EXPECT_EQ(queue->AssociateFenceWithLastSubmit(other), ErrorUnavailable);
    EXPECT_EQ(other->GetStatus(), NotReady) << "attached to a queue with nothing submitted: waiting, not unattached";
    SubmitInfo info = {};
    info.fence = fence;
    ASSERT_EQ(queue->Submit(info), Success);
    EXPECT_EQ(Fence::Of(fence)->Context(), queue->GetSubmissionContext());
    EXPECT_EQ(queue->AssociateFenceWithLastSubmit(other), Success);
    // A submit without command buffers still takes a timestamp. It was the queue's first, so the
    // fence attached afterwards gets 1 and completes together with the one that was submitted.
    EXPECT_EQ(Fence::Of(other)->Timestamp(), 1u);
    Test()->RetireAll();
    EXPECT_EQ(fence->GetStatus(), Success);
    EXPECT_EQ(other->GetStatus(), Success);
    fence->Destroy();
    other->Destroy();
}

TEST_F(QueueTest, DeviceWaitIdleAsksEveryQueue) {
    ICmdBuffer* a = Recorded();
    SubmitInfo info = {};
    info.cmdBufferCount = 1;
    info.cmdBuffers = &a;
    ASSERT_EQ(queue->Submit(info), Success);
    // The device is idle only when its queues are, so one unretired submission is enough for
    // NotReady.
    EXPECT_EQ(f.device->WaitIdle(), NotReady);
    Test()->RetireAll();
    EXPECT_EQ(f.device->WaitIdle(), Success);
}

TEST_F(QueueTest, PresentNeedsASupportedModeAndIsCounted) {
    // The mode is left at 0 here, which this queue supports, unlike full screen.
    PresentDirectInfo windowed = {};
    PresentDirectInfo fullscreen = {};
    fullscreen.presentMode = PresentModeFullscreen;
    const uint64_t before = f.device->PresentCount();
    EXPECT_EQ(queue->PresentDirect(windowed), Success);
    EXPECT_EQ(queue->PresentDirect(fullscreen), ErrorUnavailable);
    // The count goes up by 2 because the refused present is counted as well. Only the accepted one
    // reaches the log below.
    EXPECT_EQ(f.device->PresentCount(), before + 2);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"gfx:present:0"}));
}

} // namespace

namespace {

using namespace Platform;
using namespace TestDoubles;

TEST(FenceWait, EndlessTimeoutWaitsForTheGpu) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    OsLog log;
    auto* queue = static_cast<TestQueue*>(f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "gfx", &log));
    ASSERT_NE(queue, nullptr);
    alignas(16) char place[sizeof(Fence)];
    IFence* fence = nullptr;
    ASSERT_EQ(f.device->CreateFence(FenceCreateInfo{}, place, &fence), Success);
    SubmitInfo info = {};
    info.fence = fence;
    ASSERT_EQ(queue->Submit(info), Success);
    // Plays the GPU: it retires the submission about 20 milliseconds after the main thread has
    // started to wait or is about to.
    std::thread gpu([queue] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue->RetireAll();
    });
    // All bits set means no time limit. If the wait gave up early, the result would not be
    // Success.
    EXPECT_EQ(f.device->WaitForFences(1, &fence, true, ~uint64_t{0}), Success);
    // The thread uses the queue, so it has to finish before the queue is destroyed.
    gpu.join();
    fence->Destroy();
    f.DestroyQueue(queue);
}

} // namespace

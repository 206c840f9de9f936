/*
 * Checks counting semaphores between queues that log what reaches the operating-system layer. A
 * wait that the count cannot satisfy stalls its queue, and later work on that queue is held in a
 * batch instead of being logged. A signal from another queue releases waiters in the order they
 * waited and replays the batch until it is empty or meets another unsatisfied wait. The fixture
 * owns two queues and the semaphores, while the threaded case at the end builds its own and checks
 * that waiting for idle covers batched work.
 */
#include "TestDoubles.h"

#include "core/QueueSemaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Both queues write to one log, so comparing its lines checks the order across queues and not just
// within one.
class SemaphoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(f.device, nullptr);
        producer = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "A", &log);
        consumer = f.CreateQueue(QueueTypeCompute, EngineTypeCompute, "B", &log);
        ASSERT_NE(producer, nullptr);
        ASSERT_NE(consumer, nullptr);
    }
    void TearDown() override {
        // Semaphores go before the queues. Destroy ends the object but leaves its memory, which
        // came from aligned_alloc, so free has to follow it.
        for (QueueSemaphore* s : semaphores) {
            s->Destroy();
            std::free(s);
        }
        f.DestroyQueue(producer);
        f.DestroyQueue(consumer);
    }
    QueueSemaphore* Create(uint32_t initial, uint32_t flags = 0, uint32_t max = 4) {
        QueueSemaphoreCreateInfo info = {flags, max, initial};
        Result check = Success;
        const size_t size = f.device->GetQueueSemaphoreSize(info, &check);
        EXPECT_EQ(check, Success);
        // The size passed to aligned_alloc is kept a multiple of the alignment by rounding up: 40
        // bytes become (40 + 15) / 16 * 16 = 48.
        void* place = std::aligned_alloc(16, (size + 15) / 16 * 16);
        IQueueSemaphore* s = nullptr;
        EXPECT_EQ(f.device->CreateQueueSemaphore(info, place, &s), Success);
        // From here TearDown owns the semaphore. A test that destroys one itself has to take it
        // off this list.
        semaphores.push_back(QueueSemaphore::Of(s));
        return QueueSemaphore::Of(s);
    }
    std::string Handle(const QueueSemaphore* s) { return std::to_string(s->GetKernelHandle()); }

    DeviceFixture f;
    OsLog log;
    Queue* producer = nullptr;
    Queue* consumer = nullptr;
    std::vector<QueueSemaphore*> semaphores;
};

TEST_F(SemaphoreTest, CountsAreCheckedBySizeQuery) {
    struct Case {
        uint32_t max;
        uint32_t initial;
        Result expected;
    };
    // The initial count may equal the maximum but not pass it, so 31 with 31 is accepted and 2
    // with 3 is refused. Maxima of 0 and 32 are refused even with an initial count of 0.
    for (const Case c : {Case{0, 0, ErrorInvalidValue}, Case{32, 0, ErrorInvalidValue}, Case{31, 31, Success},
                         Case{2, 3, ErrorInvalidValue}}) {
        Result result = Success;
        f.device->GetQueueSemaphoreSize(QueueSemaphoreCreateInfo{0, c.max, c.initial}, &result);
        EXPECT_EQ(result, c.expected) << c.max << " " << c.initial;
    }
}

TEST_F(SemaphoreTest, WaitBeforeSignalStallsTheConsumerUntilTheSignal) {
    QueueSemaphore* s = Create(0);
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    EXPECT_TRUE(consumer->IsStalled());
    EXPECT_TRUE(s->HasStalledQueues());
    ASSERT_EQ(consumer->Submit(SubmitInfo{}), Success);
    PresentDirectInfo present = {};
    f.device->SetPresentModes(QueueTypeCompute, 1);
    ASSERT_EQ(consumer->PresentDirect(present), Success);
    // Only the submit is counted here, although the wait and the present are held back too.
    EXPECT_EQ(consumer->PendingBatchedSubmits(), 1u);
    EXPECT_TRUE(log.Lines().empty());

    ASSERT_EQ(producer->Submit(SubmitInfo{}), Success);
    ASSERT_EQ(producer->SignalQueueSemaphore(s), Success);
    EXPECT_FALSE(consumer->IsStalled());
    EXPECT_EQ(consumer->PendingBatchedSubmits(), 0u);
    // The signal call itself replays B's batch, so B's lines follow A's signal: the wait first,
    // then the submit and the present in the order they were made.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"A:submit:0", "A:signal:" + Handle(s), "B:wait:" + Handle(s),
                                                     "B:submit:0", "B:present:0"}));
}

TEST_F(SemaphoreTest, InitialCountLetsTheFirstWaitThrough) {
    QueueSemaphore* s = Create(1);
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    EXPECT_FALSE(consumer->IsStalled());
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    EXPECT_TRUE(consumer->IsStalled());
    // The initial count of 1 pays for the first wait and leaves 0. The second wait stalls, so it
    // has not reached the log.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"B:wait:" + Handle(s)}));
    ASSERT_EQ(producer->SignalQueueSemaphore(s), Success);
    EXPECT_FALSE(consumer->IsStalled());
}

TEST_F(SemaphoreTest, OneSignalReleasesOnlyTheFirstOfTwoWaiters) {
    QueueSemaphore* s = Create(0);
    Queue* third = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "C", &log);
    ASSERT_NE(third, nullptr);
    // The order of these two waits decides the outcome: the first signal goes to the consumer, the
    // second to the third queue.
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    ASSERT_EQ(third->WaitQueueSemaphore(s), Success);
    ASSERT_EQ(producer->SignalQueueSemaphore(s), Success);
    EXPECT_FALSE(consumer->IsStalled());
    EXPECT_TRUE(third->IsStalled());
    ASSERT_EQ(producer->SignalQueueSemaphore(s), Success);
    EXPECT_FALSE(third->IsStalled());
    // The fixture does not know this queue, so the test has to destroy it.
    f.DestroyQueue(third);
}

TEST_F(SemaphoreTest, SecondUnsatisfiedWaitInTheBatchKeepsTheRestQueued) {
    QueueSemaphore* first = Create(0);
    QueueSemaphore* second = Create(0);
    ASSERT_EQ(consumer->WaitQueueSemaphore(first), Success);
    ASSERT_EQ(consumer->WaitQueueSemaphore(second), Success);
    ASSERT_EQ(consumer->Submit(SubmitInfo{}), Success);
    ASSERT_EQ(producer->SignalQueueSemaphore(first), Success);
    // The first signal lets the batch run only as far as the wait on the second semaphore, so the
    // submit behind that wait is still pending.
    EXPECT_TRUE(consumer->IsStalled());
    EXPECT_EQ(consumer->PendingBatchedSubmits(), 1u);
    ASSERT_EQ(producer->SignalQueueSemaphore(second), Success);
    EXPECT_FALSE(consumer->IsStalled());
    EXPECT_EQ(consumer->PendingBatchedSubmits(), 0u);
}

TEST_F(SemaphoreTest, ShareableSemaphoresNeverStall) {
    QueueSemaphore* s = Create(0, SemaphoreShareable);
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    EXPECT_FALSE(consumer->IsStalled());
    EXPECT_NE(s->GetShareHandle(), 0u);
}

TEST_F(SemaphoreTest, OpenedAliasStallsOnTheTargetAndSeesOnlyItsWaiters) {
    QueueSemaphore* s = Create(0);
    f.device->multiGpuFlags = 0;
    Result check = Success;
    const size_t size = f.device->GetSharedQueueSemaphoreSize(s, &check);
    EXPECT_EQ(check, ErrorIncompatibleDevice);
    // Sharing depends on the device's multi-GPU flags: with none set the query reports an
    // incompatible device, with bit 4 set it succeeds.
    f.device->multiGpuFlags = 1u << 4;
    f.device->GetSharedQueueSemaphoreSize(s, &check);
    EXPECT_EQ(check, Success);
    void* place = std::aligned_alloc(16, (size + 15) / 16 * 16);
    IQueueSemaphore* alias = nullptr;
    ASSERT_EQ(f.device->OpenSharedQueueSemaphore(s, place, &alias), Success);
    semaphores.push_back(QueueSemaphore::Of(alias));
    EXPECT_EQ(alias->GetKernelHandle(), s->GetKernelHandle());
    // The target and its alias share one kernel handle and one line of waiters, yet
    // HasStalledQueues on the alias answers just for waits made through the alias.
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    EXPECT_FALSE(alias->HasStalledQueues());
    ASSERT_EQ(producer->WaitQueueSemaphore(alias), Success);
    EXPECT_TRUE(alias->HasStalledQueues());
    Queue* signaller = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "S", &log);
    // A signal through the alias releases the consumer, which waited first and through the target.
    // The next signal, through the target, releases the producer, which waited through the alias.
    ASSERT_EQ(signaller->SignalQueueSemaphore(alias), Success);
    EXPECT_FALSE(consumer->IsStalled());
    ASSERT_EQ(signaller->SignalQueueSemaphore(s), Success);
    EXPECT_FALSE(producer->IsStalled());
    f.DestroyQueue(signaller);
}

TEST_F(SemaphoreTest, KernelObjectIsDestroyedWithTheOwner) {
    const uint32_t before = f.kernel.destroyed;
    QueueSemaphore* s = Create(0);
    s->Destroy();
    std::free(s);
    // TearDown would otherwise destroy and free the same semaphore again.
    semaphores.pop_back();
    EXPECT_EQ(f.kernel.destroyed, before + 1);
}

} // namespace

namespace {

using namespace Platform;
using namespace TestDoubles;

// WaitIdle on a stalled queue returns only once another thread's signal has
// released the batched submission.
TEST(SemaphoreThreads, WaitIdleReturnsAfterAnotherThreadsSignal) {
    DeviceFixture f;
    ASSERT_NE(f.device, nullptr);
    OsLog log;
    Queue* producer = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "A", &log);
    auto* consumer = static_cast<TestQueue*>(f.CreateQueue(QueueTypeCompute, EngineTypeCompute, "B", &log));
    ASSERT_NE(producer, nullptr);
    ASSERT_NE(consumer, nullptr);
    // The semaphore lives in this array, so it needs Destroy at the end but no free.
    alignas(16) char place[sizeof(LocalQueueSemaphore)];
    IQueueSemaphore* s = nullptr;
    ASSERT_EQ(f.device->CreateQueueSemaphore(QueueSemaphoreCreateInfo{0, 1, 0}, place, &s), Success);
    ASSERT_EQ(consumer->WaitQueueSemaphore(s), Success);
    ASSERT_EQ(consumer->Submit(SubmitInfo{}), Success);
    std::atomic<bool> idle{false};
    std::thread waiter([&] {
        // No GPU completes work here, so this thread retires it by hand. It has to do so again
        // after each failed wait, because the submission is only made once the signal arrives.
        consumer->RetireAll();
        while (consumer->WaitIdle() != Success) {
            consumer->RetireAll();
        }
        idle = true;
    });
    // Gives the waiter time to reach WaitIdle, so that the check below can catch a return that
    // comes too early.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(idle.load());
    ASSERT_EQ(producer->SignalQueueSemaphore(s), Success);
    waiter.join();
    EXPECT_TRUE(idle.load());
    EXPECT_EQ(consumer->submissions.load(), 1u);
    s->Destroy();
    f.DestroyQueue(consumer);
    f.DestroyQueue(producer);
}

} // namespace

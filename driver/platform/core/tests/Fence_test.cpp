/*
 * Tests fences against real Windows events and a queue context whose progress the test sets by
 * hand. A stamped fence can finish in two ways: the context's retired timestamp reaches its stamp,
 * or its event is set. FenceSet builds many fences on one context, and the tests then move retired
 * or call SetEvent from a second thread while the main thread waits. A fence must be associated,
 * and the context's last timestamp set, before Stamp. The last test follows fences opened from an
 * existing handle or a name.
 */
#include "core/Fence.h"
#include "core/SubmissionContext.h"

#include "TestDoubles.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

using namespace Platform;

// One fence as the one-entry list a wait takes; it lives to the end of the
// call it is made in.
struct OneFence {
    IFence* fence;
    IFence* const* List() const { return &fence; }
};

// A queue's context whose retired timestamp the test moves.
class SteppedContext : public SubmissionContext {
public:
    explicit SteppedContext(const AllocCallbacks& cb) : SubmissionContext(cb) {}
    // The comparison includes the value itself: with retired at 1 the fence stamped 1 is done and
    // the one stamped 2 is not. At 0 none of the stamps used here is.
    bool IsTimestampRetired(uint64_t ts) const override { return ts <= retired.load(); }
    // Atomic because a helper thread stores it while the main thread is inside a wait that reads
    // it.
    std::atomic<uint64_t> retired{0};
};

// Holds n unsignalled fences stamped 1 to n in order, so setting retired to k finishes the first k
// of them.
struct FenceSet {
    // The storage gets its full size here and must not grow later, since the fences are built
    // inside it and are held by pointer.
    explicit FenceSet(uint32_t n) : places(n) {
        callbacks = allocator.Callbacks();
        void* p = Allocate(callbacks, sizeof(SteppedContext), 8, AllocInternal);
        context = new (p) SteppedContext(callbacks);
        for (uint32_t i = 0; i < n; ++i) {
            fences.push_back(new (&places[i]) Fence());
            EXPECT_EQ(fences.back()->Create(FenceCreateInfo{0, nullptr}, true), Success);
            fences.back()->Associate(context);
            // Stamp takes the context's last timestamp, so this must come first: fence 0 gets 1
            // and fence 99 gets 100.
            context->SetLastTimestamp(i + 1);
            EXPECT_EQ(fences.back()->Stamp(), Success);
            EXPECT_EQ(fences.back()->Timestamp(), i + 1u);
        }
    }
    // The fences go before the context they are associated with. The context is given up by
    // dropping its reference, not by delete.
    ~FenceSet() {
        for (Fence* f : fences) {
            f->Destroy();
        }
        context->ReleaseRef();
    }
    // The list decides what is waited on; the first fence only lends its method. The pointers are
    // copied because an array of Fence pointers does not convert to one of IFence pointers.
    Result Wait(bool all, uint64_t ns) {
        const std::vector<IFence*> listed(fences.begin(), fences.end());
        return fences[0]->Wait(nullptr, Count(), listed.data(), all, ns);
    }
    uint32_t Count() const { return static_cast<uint32_t>(fences.size()); }
    HANDLE Event(uint32_t i) const {
        return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(fences[i]->EventHandle()));
    }

    // Raw room for one fence with its alignment, so that fences can be built in place in a vector.
    struct alignas(16) Place {
        char bytes[sizeof(Fence)];
    };
    TestDoubles::CountingAllocator allocator;
    AllocCallbacks callbacks{};
    std::vector<Place> places;
    std::vector<Fence*> fences;
    SteppedContext* context = nullptr;
};

TEST(Fence, StatusThroughCreateResetAndAttach) {
    alignas(16) char place[sizeof(Fence)];
    Fence* fence = new (place) Fence();
    ASSERT_EQ(fence->Create(FenceCreateInfo{FenceCreateSignaled, nullptr}, true), Success);
    ASSERT_NE(fence->EventHandle(), 0u);
    EXPECT_EQ(fence->GetStatus(), Success) << "created signalled, never attached";
    // A zero timeout polls the kernel event directly, apart from what GetStatus reports.
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(fence->EventHandle()), 0), WAIT_OBJECT_0);
    EXPECT_EQ(fence->Wait(nullptr, 1, OneFence{fence}.List(), true, 0), Success);
    EXPECT_EQ(fence->Reset(), Success);
    EXPECT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(fence->EventHandle()), 0), WAIT_TIMEOUT);
    EXPECT_EQ(fence->GetStatus(), ErrorFenceNeverSubmitted);
    // If the wait were not refused, nothing would ever end it and the test would hang.
    EXPECT_EQ(fence->Wait(nullptr, 1, OneFence{fence}.List(), true, Fence::WaitForever), ErrorFenceNeverSubmitted)
        << "refused at once, not waited on";
    fence->Destroy();

    // Without an event there is nothing to reset.
    Fence bare;
    EXPECT_EQ(bare.Reset(), ErrorUnavailable);
}

TEST(Fence, WaitsOnAHundredFencesAllAndAny) {
    // A hundred events are more than the 64 handles one Windows wait call takes, so the wait
    // cannot hand them over in one go.
    FenceSet set(100);
    EXPECT_EQ(set.Wait(true, 0), Timeout);
    EXPECT_EQ(set.Wait(false, 0), Timeout);
    // The first fence is retired before this list is used, so a wait for any could succeed on it
    // at once. The error shows that the null entry is found first.
    IFence* withNull[] = {set.fences[0], nullptr};
    set.context->retired = 100;
    EXPECT_EQ(set.fences[0]->Wait(nullptr, 2, withNull, false, 0), ErrorInvalidPointer) << "checked before waiting";
    set.context->retired = 0;

    // Any: the 90th fence's event (past one wait call's 64) is set by the
    // kernel while its queue has not yet retired anything.
    std::thread kernel([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        SetEvent(set.Event(89));
    });
    // The ten-second limit makes a missed event end in Timeout instead of a hang. The result is
    // the same if the event is set before the wait begins.
    EXPECT_EQ(set.Wait(false, 10'000'000'000ull), Success);
    kernel.join();
    // One event out of a hundred is set and nothing is retired, so waiting for all must still time
    // out.
    EXPECT_EQ(set.Wait(true, 1'000'000), Timeout);

    // All: the queue retires everything but sets no event; the wait must
    // still end.
    std::thread queue([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        set.context->retired = 100;
    });
    EXPECT_EQ(set.Wait(true, 10'000'000'000ull), Success);
    queue.join();

    // All by events only: the kernel sets each of the hundred.
    for (Fence* f : set.fences) {
        // The 90th event is still set from above and the old stamps are all retired, so each fence
        // is cleared and attached afresh.
        ASSERT_EQ(f->Reset(), Success);
        f->Associate(set.context);
        ASSERT_EQ(f->Stamp(), Success);
    }
    // The stamps just taken are no higher than 100, which is already retired. Stamping again at
    // 1000 leaves every fence ahead of retired, so only the events can finish them.
    set.context->SetLastTimestamp(1000);
    for (Fence* f : set.fences) {
        f->Stamp();
    }
    std::thread setter([&] {
        for (uint32_t i = 0; i < set.Count(); ++i) {
            // Events are set from the last fence to the first, so the order of the list gives the
            // wait no help.
            SetEvent(set.Event(set.Count() - 1 - i));
        }
    });
    EXPECT_EQ(set.Wait(true, Fence::WaitForever), Success);
    setter.join();
}

TEST(Fence, TimeoutsRoundUpToWholeMilliseconds) {
    FenceSet set(1);
    // Rounding down would turn these into 0 and 1 ms and end the wait early; rounding up gives 1
    // and 2 ms.
    const std::pair<uint64_t, int64_t> cases[] = {{999'999, 1}, {1'000'001, 2}};
    for (auto [ns, leastMs] : cases) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(set.Wait(true, ns), Timeout);
        const auto waited = std::chrono::steady_clock::now() - start;
        // Only the lower bound is checked, since a busy machine may wake the thread later.
        EXPECT_GE(waited, std::chrono::milliseconds(leastMs)) << ns;
    }
    // The longest finite wait is a wait, not for ever: it still ends when the
    // fence does.
    std::thread queue([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        set.context->retired = 1;
    });
    // No event is set here, so the wait has to notice the retired timestamp by itself.
    EXPECT_EQ(set.Wait(true, Fence::WaitForever - 1), Success);
    queue.join();
}

TEST(Fence, OpenedByHandleOrName) {
    // A manual-reset event that starts unset. It stays set once signalled, so the status check and
    // the wait after it can both see it.
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(event, nullptr);
    {
        alignas(16) char place[sizeof(Fence)];
        Fence* fence = new (place) Fence();
        ASSERT_EQ(fence->Open(FenceOpenInfo{FenceOpenHandleNotOwned, reinterpret_cast<uintptr_t>(event), nullptr}),
                  Success);
        EXPECT_EQ(fence->GetStatus(), NotReady) << "an opened fence follows its event";
        SetEvent(event);
        EXPECT_EQ(fence->GetStatus(), Success);
        EXPECT_EQ(fence->Wait(nullptr, 1, OneFence{fence}.List(), true, 0), Success);
        fence->Destroy();
    }
    // Runs after Destroy, so success shows that the handle survived the fence. Closing it is left
    // to the test.
    EXPECT_TRUE(ResetEvent(event)) << "a handle the fence does not own stays open";
    EXPECT_TRUE(CloseHandle(event));

    // Created under a name, opened by it elsewhere: one event.
    const char16_t* name = u"ValtorFenceTest-OpenedByName";
    alignas(16) char a[sizeof(Fence)];
    alignas(16) char b[sizeof(Fence)];
    Fence* created = new (a) Fence();
    // The named event has to exist before the second fence can open it, so the creator comes first
    // and lives until both are checked.
    ASSERT_EQ(created->Create(FenceCreateInfo{0, name}, true), Success);
    Fence* opened = new (b) Fence();
    ASSERT_EQ(opened->Open(FenceOpenInfo{0, 0, name}), Success);
    EXPECT_EQ(opened->GetStatus(), NotReady);
    // Set through the creator's handle and read through the other fence, which shows that both
    // refer to the same event.
    SetEvent(reinterpret_cast<HANDLE>(created->EventHandle()));
    EXPECT_EQ(opened->GetStatus(), Success);
    opened->Destroy();
    created->Destroy();
}

} // namespace

/*
 * Checks how a swap chain lends out image indices and how queues pass presents to its scheduler.
 * Acquiring takes the index at the front of a free list and couples its semaphore through the
 * scheduler, and a finished present puts the index back at the end. With the release-on-queue flag
 * the index returns earlier, when the present is handed on. A scheduler double records these calls
 * and can be made to fail, and one test runs acquires and completions on two threads to show that
 * no index is lost.
 */
#include "TestDoubles.h"
#include "core/Image.h"
#include "core/PresentScheduler.h"
#include "core/Queue.h"
#include "core/SurfaceLayoutManager.h"
#include "core/QueueSemaphore.h"
#include "core/SwapChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace Platform;
using namespace TestDoubles;

// Stands in for the present scheduler: it records what it is asked and returns results chosen by
// the test. It deletes itself in Destroy, so it has to be created with new.
class TestScheduler final : public PresentScheduler {
public:
    void Destroy() override { delete this; }
    Result WaitIdle() override { return Success; }
    Result SignalOnAcquire(QueueSemaphore* image, QueueSemaphore*, IFence*) override {
        // Counted before the result is chosen, so failed couplings are included.
        couplings.fetch_add(1);
        return image == nullptr ? ErrorInvalidPointer : fail.load();
    }
    Result SubmitPresent(const PresentSwapChainInfo& info, Queue* queue) override {
        presents.push_back({info, queue});
        return presentResult;
    }
    std::atomic<uint32_t> couplings{0};
    std::vector<std::pair<PresentSwapChainInfo, Queue*>> presents;
    Result presentResult = Success;
    std::atomic<Result> fail{Success};
};

class TestSwapChain final : public SwapChain {
public:
    TestSwapChain(Device* device, const SwapChainCreateInfo& info, TestScheduler* scheduler)
        : SwapChain(device, info, false) {
        SetPresentScheduler(scheduler);
    }
};

// Only the flags and the image count are set, by their position in the field array. The rest stays
// zero.
SwapChainCreateInfo Info(uint32_t images, uint32_t flags = 0) {
    SwapChainCreateInfo info{};
    info.fields[0] = flags;
    info.fields[7] = images;
    return info;
}

class SwapChainTest : public ::testing::Test {
protected:
    // Builds a fresh scheduler and chain, replacing any earlier ones. Without an init pointer Init
    // has to succeed. With one, the caller gets the result and judges it.
    TestSwapChain* Make(uint32_t images, uint32_t flags = 0, Result* init = nullptr) {
        scheduler = new TestScheduler();
        chain = std::make_unique<TestSwapChain>(f.device, Info(images, flags), scheduler);
        const size_t size = f.device->GetQueueSemaphoreSize(QueueSemaphoreCreateInfo{0, 31, 1}, nullptr);
        // Room for one semaphore per image, limited to 16 because larger counts are refused. The
        // extra byte keeps the pointer usable when the count is 0. The old chain is already gone
        // here, so its semaphores are not overwritten while in use.
        semaphores.assign(size * (images > 16 ? 16 : images) + 1, 0);
        const Result r = chain->Init(semaphores.data());
        if (init != nullptr) {
            *init = r;
        } else {
            EXPECT_EQ(r, Success);
        }
        return chain.get();
    }
    uint32_t Acquire(uint64_t timeout, Result expected = Success) {
        // The 99 is outside the indices used here, so an index that was not written is easy to
        // notice.
        uint32_t index = 99;
        EXPECT_EQ(chain->AcquireNextImage({timeout, nullptr, nullptr}, &index), expected);
        return index;
    }
    // The chain goes first, while the semaphore storage and the device it was built on still
    // exist.
    void TearDown() override { chain.reset(); }

    DeviceFixture f;
    TestScheduler* scheduler = nullptr;
    std::vector<char> semaphores;
    std::unique_ptr<TestSwapChain> chain;
};

TEST_F(SwapChainTest, HandsOutFreeImagesFirstInFirstOut) {
    Make(3);
    Queue* queue = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "present", nullptr);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(Acquire(0), 0u);
    EXPECT_EQ(Acquire(0), 1u);
    EXPECT_EQ(Acquire(0), 2u);
    Acquire(0, Timeout);
    // The acquire that timed out had no image to couple, so three calls were made and not four.
    EXPECT_EQ(scheduler->couplings.load(), 3u);
    // Presents complete in another order; indices come back in that order.
    EXPECT_EQ(chain->PresentDone(queue, 2), Success);
    EXPECT_EQ(chain->PresentDone(queue, 0), Success);
    EXPECT_EQ(Acquire(0), 2u);
    EXPECT_EQ(Acquire(0), 0u);
    // The chain has only indices 0 to 2, so 7 is refused.
    EXPECT_EQ(chain->PresentDone(queue, 7), ErrorInvalidValue);
    f.DestroyQueue(queue);
}

TEST_F(SwapChainTest, FlagBitOneFreesAnImageWhenItsPresentIsQueued) {
    Make(2, SwapChainReleaseOnQueue);
    Queue* queue = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "present", nullptr);
    EXPECT_EQ(Acquire(0), 0u);
    // The queue gives the index back as it accepts the present...
    EXPECT_EQ(chain->ReleaseImage(0), Success);
    // Both images are free although the present has not completed yet.
    EXPECT_EQ(chain->FreeCount(), 2u);
    // ...and the completed present only signals the image's semaphore.
    EXPECT_EQ(chain->PresentDone(queue, 0), Success);
    EXPECT_EQ(chain->FreeCount(), 2u);
    f.DestroyQueue(queue);
}

TEST_F(SwapChainTest, ImageCountsOutsideOneToSixteenAreRefused) {
    for (const auto& [images, expected] : std::vector<std::pair<uint32_t, Result>>{
             {0, ErrorInvalidValue}, {1, Success}, {16, Success}, {17, ErrorInvalidValue}}) {
        SCOPED_TRACE(images);
        // Starts as a value that no case expects, so a result that was not filled in fails the
        // test.
        Result r = ErrorUnknown;
        Make(images, 0, &r);
        EXPECT_EQ(r, expected);
        chain.reset();
    }
}

TEST_F(SwapChainTest, AFailedCouplingLeavesTheImageFree) {
    Make(2);
    scheduler->fail.store(ErrorOutOfMemory);
    Acquire(0, ErrorOutOfMemory);
    // The index was taken off the list before the coupling failed and has to be put back, or the
    // chain would be one image short.
    EXPECT_EQ(chain->FreeCount(), 2u);
    scheduler->fail.store(Success);
    // Index 0 went back to the end of the list.
    EXPECT_EQ(Acquire(0), 1u);
    EXPECT_EQ(Acquire(0), 0u);
}

TEST(SwapChain, TimeoutsRoundUpToMillisecondsAndOnlyAllOnesIsForEver) {
    const struct {
        uint64_t ns;
        uint32_t ms;
    } cases[] = {
        {0, 0},
        {1, 1},
        {1000000, 1},
        {1000001, 2},
        {uint64_t{0xFFFFFFFE} * 1000000, 0xFFFFFFFEu},
        {uint64_t{0xFFFFFFFF} * 1000000, 0xFFFFFFFEu}, // would be "for ever": saturates below it
        {~uint64_t{0} - 1, 0xFFFFFFFEu},
        {~uint64_t{0}, 0xFFFFFFFFu},
    };
    // Any started millisecond counts as a whole one, so 1000001 ns gives 2. Long but finite times
    // stop at 0xFFFFFFFE, because 0xFFFFFFFF is kept for the endless wait.
    for (const auto& c : cases) {
        EXPECT_EQ(SwapChain::TimeoutToMilliseconds(c.ns), c.ms) << c.ns;
    }
}

TEST_F(SwapChainTest, AcquiresRaceCompletedPresentsWithoutLosingAnImage) {
    Make(3);
    Queue* queue = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "present", nullptr);
    std::mutex lock;
    std::deque<uint32_t> presented;
    std::atomic<bool> failed{false};
    constexpr uint32_t Rounds = 300;
    // Completes the presents that the main thread queues up. It counts only rounds in which it
    // found an index, and leaves early once a failure is flagged.
    std::thread worker([&] {
        for (uint32_t done = 0; done < Rounds && !failed.load();) {
            uint32_t index = 0;
            {
                std::lock_guard g(lock);
                if (presented.empty()) {
                    continue;
                }
                index = presented.front();
                presented.pop_front();
            }
            // Called after the lock on the test's own list is released, so that list does not
            // serialise the chain calls being raced.
            if (chain->PresentDone(queue, index) != Success) {
                failed.store(true);
            }
            ++done;
        }
    });
    for (uint32_t i = 0; i < Rounds; ++i) {
        uint32_t index = 0;
        // Bounded, so a lost image fails the test instead of hanging it.
        if (chain->AcquireNextImage({uint64_t{5} * 1000000000, nullptr, nullptr}, &index) != Success) {
            // The worker has to hear of this, because it would otherwise spin for indices that
            // will not be pushed any more.
            failed.store(true);
            break;
        }
        std::lock_guard g(lock);
        presented.push_back(index);
    }
    worker.join();
    EXPECT_FALSE(failed.load());
    // After the join every acquired index has been completed, so all three have to be back on the
    // list.
    EXPECT_EQ(chain->FreeCount(), 3u);
    f.DestroyQueue(queue);
}

// An image as the queue's swap-chain present reads it: only its create
// info, so it is never laid out.
struct UnplacedImage {
    UnplacedImage(Device* device, bool presentable, bool flipCapable) {
        ImageCreateInfo ci{};
        ci.imageType = ImageType2d;
        ci.swizzledFormat = {32, {SwizzleX, SwizzleY, SwizzleZ, SwizzleW}};
        ci.width = ci.height = 8;
        ci.depth = ci.mipLevels = ci.arraySize = ci.samples = ci.fragments = 1;
        ci.presentable = presentable;
        ci.flipCapable = flipCapable;
        const SurfaceLayoutManager* manager = device->GetSurfaceLayoutManager();
        // The record size is needed to compute the placement size, and 64 is used when the device
        // has no layout manager.
        const uint32_t recordSize = manager != nullptr ? manager->AddrRecordSize() : 64;
        // The vector counts in units of 8 bytes. Both divisions may drop a remainder, and the 2
        // extra elements make up for that.
        place.resize(Image::PlacementSize(device, ci, recordSize) / 8 + sizeof(Image) / 8 + 2);
        // The image object sits at the start of the storage, and the memory it is given begins at
        // the first whole element behind it.
        image = new (place.data()) Image(device, ci, {}, place.data() + sizeof(Image) / 8 + 1);
    }
    // Only ends the image. The memory belongs to the vector, which is released after this.
    ~UnplacedImage() { image->Destroy(); }
    std::vector<uint64_t> place;
    Image* image;
};

// A queue hands a swap chain's present to the swap chain's scheduler with
// itself, after checking the image, the mode and the index; every call is
// counted as a present, refused or not.
TEST_F(SwapChainTest, QueuesHandPresentsToTheSchedulerAfterTheirChecks) {
    Make(3);
    Queue* queue = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "present", nullptr);
    ASSERT_NE(queue, nullptr);
    UnplacedImage windowed(f.device, true, false);
    UnplacedImage flippable(f.device, true, true);
    UnplacedImage plain(f.device, false, false);
    struct Case {
        const char* name;
        uint32_t mode;
        Image* image;
        bool withChain;
        uint32_t index;
        Result expected;
    };
    const Case cases[] = {
        {"windowed", 0, windowed.image, true, 0, Success},
        {"last index", 0, windowed.image, true, 2, Success},
        {"index of the image count", 0, windowed.image, true, 3, ErrorInvalidValue},
        {"not presentable", 0, plain.image, true, 0, ErrorInvalidValue},
        {"full screen of a windowed image", PresentModeFullscreen, windowed.image, true, 1, ErrorInvalidValue},
        {"full screen of a flip-capable image", PresentModeFullscreen, flippable.image, true, 1, Success},
        {"no image", 0, nullptr, true, 0, ErrorInvalidPointer},
        {"no swap chain", 0, windowed.image, false, 0, ErrorInvalidPointer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the size check below sees just this case's present.
        scheduler->presents.clear();
        const uint64_t counted = f.device->PresentCount();
        const PresentSwapChainInfo info{c.mode, c.image, c.withChain ? chain.get() : nullptr, c.index, 1};
        EXPECT_EQ(queue->PresentSwapChain(info), c.expected);
        EXPECT_EQ(f.device->PresentCount(), counted + 1);
        // A refused present must not reach the scheduler, so its list stays empty. An accepted one
        // appears exactly once.
        ASSERT_EQ(scheduler->presents.size(), c.expected == Success ? 1u : 0u);
        if (c.expected == Success) {
            EXPECT_EQ(scheduler->presents[0].second, queue);
            EXPECT_EQ(scheduler->presents[0].first.imageIndex, c.index);
            EXPECT_EQ(scheduler->presents[0].first.flags, 1u);
        }
    }
    // The scheduler's failure is the present's.
    scheduler->presentResult = ErrorDeviceLost;
    EXPECT_EQ(queue->PresentSwapChain({0, windowed.image, chain.get(), 0, 0}), ErrorDeviceLost);
    f.DestroyQueue(queue);
}

// With create flag bit 1 the index is free again as soon as the queue has
// handed the present on; without it, only when the present is done.
TEST_F(SwapChainTest, ReleaseOnQueueFreesTheIndexWhenThePresentIsHandedOn) {
    Queue* queue = f.CreateQueue(QueueTypeUniversal, EngineTypeUniversal, "present", nullptr);
    ASSERT_NE(queue, nullptr);
    UnplacedImage image(f.device, true, false);
    for (const uint32_t flags : {0u, SwapChainReleaseOnQueue}) {
        SCOPED_TRACE(flags);
        // The single image makes the free count after the present either 0 or 1, which tells the
        // two modes apart. The scheduler double does not complete presents, so without the flag
        // the index stays out.
        Make(1, flags);
        EXPECT_EQ(Acquire(0), 0u);
        ASSERT_EQ(queue->PresentSwapChain({0, image.image, chain.get(), 0, 0}), Success);
        EXPECT_EQ(chain->FreeCount(), flags != 0 ? 1u : 0u);
    }
    f.DestroyQueue(queue);
}

} // namespace

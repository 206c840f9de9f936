// Bursts of a source event folded into grouped events, through a running
// event window: single-shot and repeating modes, stopping mid-burst, and the
// two groupers the event manager keeps for its grouped ids.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "EventManager.h"
#include "GroupedEvent.h"
#include "ServiceLocator.h"

namespace {

constexpr uint32_t kSource = 0x8400;
constexpr uint32_t kGrouped = 0x8401;

struct Recorder final : Core::EventManagerClient {
    std::mutex mutex;
    std::vector<uint64_t> times;
    int OnEvent(const EventArgs*) override {
        std::lock_guard<std::mutex> guard(mutex);
        times.push_back(GetTickCount64());
        return 0;
    }
    std::vector<uint64_t> Times() {
        std::lock_guard<std::mutex> guard(mutex);
        return times;
    }
};

// One event window for the whole suite: its class is registered once per
// process.
class GroupedEventTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        em_ = Core::ServiceLocator::GetEventManager();
        loop_ = std::thread([] { em_->Run(nullptr); });
        for (int i = 0; i < 1000 && !em_->EventWindow(); ++i) Sleep(2);
    }
    static void TearDownTestSuite() {
        if (em_->EventWindow()) PostMessageW(em_->EventWindow(), Core::WMQK_EXIT, 0, 0);
        loop_.join();
        Core::ServiceLocator::Teardown();
    }
    void SetUp() override {
        if (!em_->EventWindow()) GTEST_SKIP() << "another test of this process already ran an event window";
    }
    // Posts the source every `everyMs` for `count` times; returns the time
    // just before the last post. Taken after it, a test thread preempted
    // between the post and the clock read would see the grouped event the
    // post caused stamped before its own post.
    uint64_t Burst(uint32_t source, int count, int everyMs, uint64_t* first = nullptr) {
        uint64_t last = 0;
        for (int i = 0; i < count; ++i) {
            if (i) Sleep(everyMs);
            last = GetTickCount64();
            if (i == 0 && first) *first = last;
            em_->PostEvent(source, 0, 0);
        }
        return last;
    }

    static Core::EventManager* em_;
    static std::thread loop_;
};

Core::EventManager* GroupedEventTest::em_ = nullptr;
std::thread GroupedEventTest::loop_;

TEST_F(GroupedEventTest, ModesPostAsSpecifiedPerBurst) {
    // A repeating grouper posts at most once a period while the burst lasts
    // and once after it; the burst's length is what the sleeps gave, which a
    // loaded machine stretches.
    constexpr size_t kOnceAPeriodOfTheBurst = 0;
    struct Case {
        const char* what;
        bool repeating;
        int sources;
        int everyMs;
        size_t minPosts;
        size_t maxPosts;
    } cases[] = {
        {"single-shot, one source", false, 1, 0, 1, 1},
        {"single-shot, a burst longer than the delay", false, 12, 20, 1, 1},
        {"repeating, one source", true, 1, 0, 1, 1},
        // 240 ms of burst with a 100 ms period: about two posts during it, one after.
        {"repeating, a burst", true, 13, 20, 2, kOnceAPeriodOfTheBurst},
    };
    for (const Case& c : cases) {
        Recorder grouped;
        em_->RegisterForEvent(7, kGrouped, &grouped);
        Core::GroupedEvent grouper(em_, kSource, kGrouped, 100, c.repeating);
        grouper.Start();
        grouper.Start();
        uint64_t first = 0;
        uint64_t last = Burst(kSource, c.sources, c.everyMs, &first);
        Sleep(450);
        std::vector<uint64_t> times = grouped.Times();
        const size_t maxPosts = c.maxPosts != kOnceAPeriodOfTheBurst ? c.maxPosts : (last - first) / 100 + 2;
        EXPECT_GE(times.size(), c.minPosts) << c.what;
        EXPECT_LE(times.size(), maxPosts) << c.what;
        // Single-shot posts a delay after the burst's last source event;
        // repeating posts once more at its first tick after the burst.
        if (!times.empty()) {
            EXPECT_GE(times.back() + 5, last + (c.repeating ? 0 : 100)) << c.what;
        }
        grouper.Stop();
        em_->UnregisterForEvent(7, kGrouped, &grouped);
    }
}

TEST_F(GroupedEventTest, StopMidBurstPostsNothingAndStartGroupsAgain) {
    Recorder grouped;
    em_->RegisterForEvent(7, kGrouped, &grouped);
    Core::GroupedEvent grouper(em_, kSource, kGrouped, 100, false);
    grouper.Start();
    em_->PostEvent(kSource, 0, 0);
    Sleep(30);
    grouper.Stop();
    Sleep(200);
    EXPECT_TRUE(grouped.Times().empty());
    grouper.Start();
    em_->PostEvent(kSource, 0, 0);
    Sleep(250);
    EXPECT_EQ(grouped.Times().size(), 1u);
    grouper.Stop();
    em_->UnregisterForEvent(7, kGrouped, &grouped);
}

TEST_F(GroupedEventTest, ManagerGroupsDisplayChangesWhileTheGroupedIdHasSubscribers) {
    DWORD delay = 100;
    RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", u"WM_DISPLAYCHANGE_DELAY", REG_DWORD, &delay,
                    sizeof delay);
    Recorder a, b;
    em_->RegisterForEvent(16, Core::WM_DISPLAYCHANGE_GROUPED, &a);
    em_->RegisterForEvent(34, Core::WM_DISPLAYCHANGE_GROUPED, &b);
    Burst(WM_DISPLAYCHANGE, 5, 20);
    Sleep(300);
    EXPECT_EQ(a.Times().size(), 1u);
    EXPECT_EQ(b.Times().size(), 1u);

    // One subscriber left: the grouper keeps running.
    em_->UnregisterForEvent(16, Core::WM_DISPLAYCHANGE_GROUPED, &a);
    em_->PostEvent(WM_DISPLAYCHANGE, 0, 0);
    Sleep(300);
    EXPECT_EQ(b.Times().size(), 2u);

    // None left: the grouper stops and a new subscriber hears nothing of a
    // display change that came while nobody listened.
    em_->UnregisterForEvent(34, Core::WM_DISPLAYCHANGE_GROUPED, &b);
    em_->PostEvent(WM_DISPLAYCHANGE, 0, 0);
    Sleep(30);
    em_->RegisterForEvent(34, Core::WM_DISPLAYCHANGE_GROUPED, &b);
    Sleep(300);
    EXPECT_EQ(b.Times().size(), 2u);
    em_->UnregisterForEvent(34, Core::WM_DISPLAYCHANGE_GROUPED, &b);

    Recorder gallery;
    em_->RegisterForEvent(19, Core::QK_EVENT_GALLERY_ITEM_UPDATED_GROUPED, &gallery);
    em_->PostEvent(Core::QK_EVENT_GALLERY_ITEM_UPDATED, 0, 0);
    Sleep(1200);
    EXPECT_EQ(gallery.Times().size(), 1u) << "one gallery update gives one grouped event, 500 ms later";
    em_->UnregisterForEvent(19, Core::QK_EVENT_GALLERY_ITEM_UPDATED_GROUPED, &gallery);
}

} // namespace

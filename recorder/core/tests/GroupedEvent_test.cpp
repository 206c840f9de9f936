#include "core/GroupedEvent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"

using namespace Core;

namespace {

class Counter final : public EventManagerClient {
public:
    int32_t OnEvent(const EventArgs*) override {
        ++count;
        return 0;
    }
    std::atomic<int> count{0};
};

// An owner-made grouper, as the audio endpoint notification keeps one.
TEST(GroupedEvent, AudioDeviceBurstBeforeAndAfterTheWindowExists) {
    EventManager* events = ServiceLocator::GetEventManager();
    GroupedEvent grouper(DVR_EVENT_AUDIO_DEVICE_CHANGE, DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, 200);
    Counter grouped;
    events->RegisterForEvent(kEventManagerComponent, DVR_EVENT_AUDIO_DEVICE_CHANGE, &grouper);
    events->RegisterForEvent(kPipelineComponent, DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, &grouped);

    // No window yet: no timer can be made, and the grouper waits for the next
    // notice instead of giving up for good.
    EventArgs early{DVR_EVENT_AUDIO_DEVICE_CHANGE, 0, 0};
    grouper.OnEvent(&early);
    EXPECT_FALSE(events->HasSubscribers(DVR_EVENT_TIMER_BASE));

    std::thread loop([events] { events->Run(nullptr); });
    for (int i = 0; i < 500 && !events->GetWindowHandle(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_NE(events->GetWindowHandle(), nullptr);
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) {
        PostMessageW(events->GetWindowHandle(), DVR_EVENT_AUDIO_DEVICE_CHANGE, 0, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    for (int i = 0; i < 1000 && grouped.count.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_EQ(grouped.count.load(), 1);
    // One quiet period after the last of the burst, never during it. The
    // grouper measures the quiet period in whole milliseconds of the tick
    // count, so against this finer clock it may end up to one tick early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(180 + 200 - 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(grouped.count.load(), 1);

    grouper.Stop();
    PostMessageW(events->GetWindowHandle(), DVR_CMD_EXIT, 0, 0);
    loop.join();
    events->UnregisterForEvent(kPipelineComponent, DVR_EVENT_AUDIO_DEVICE_CHANGE_GROUPED, &grouped);
    ServiceLocator::Teardown();
}

} // namespace

#pragma once
// The host's event loop on a thread of its own, for tests of what overlays
// post to the event window: Posted() answers every subscribed message that
// arrived before the call, in order.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"

namespace overlaytest {

class HostEventLoop final : public Core::EventManagerClient {
public:
    static constexpr uint32_t kSentinel = 0x8311;

    // False when the loop's window did not come up.
    bool Start(std::initializer_list<uint32_t> ids) {
        events_ = Core::ServiceLocator::GetEventManager();
        for (uint32_t id : ids) events_->RegisterForEvent(7, id, this);
        events_->RegisterForEvent(7, kSentinel, this);
        loop_ = std::thread([this] { events_->Run(nullptr); });
        for (int i = 0; i < 2500 && !events_->GetWindowHandle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return events_->GetWindowHandle() != nullptr;
    }
    // Before the service locator's teardown.
    void Stop() {
        if (!loop_.joinable()) return;
        PostMessageW(events_->GetWindowHandle(), Core::DVR_CMD_EXIT, 0, 0);
        loop_.join();
    }
    ~HostEventLoop() { Stop(); }

    int32_t OnEvent(const Core::EventArgs* args) override {
        std::lock_guard<std::mutex> guard(mutex_);
        if (args->id == kSentinel)
            sentinel_ = true;
        else
            got_.push_back(*args);
        changed_.notify_all();
        return 0;
    }
    // The loop keeps posted messages in order, so the sentinel comes last.
    std::vector<Core::EventArgs> Posted() {
        PostMessageW(events_->GetWindowHandle(), kSentinel, 0, 0);
        std::unique_lock<std::mutex> lock(mutex_);
        EXPECT_TRUE(changed_.wait_for(lock, std::chrono::seconds(10), [this] { return sentinel_; }));
        sentinel_ = false;
        return std::exchange(got_, {});
    }

private:
    Core::EventManager* events_ = nullptr;
    std::thread loop_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Core::EventArgs> got_;
    bool sentinel_ = false;
};

} // namespace overlaytest

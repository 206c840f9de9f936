/*
 * Checks that events raised on any thread reach their owner on the UI thread, one at a time. A
 * recording owner notes the thread and order of its calls, while a helper function raises events
 * from a second thread and keeps the UI thread's event loop turning. The remaining tests cover an
 * event raised on the UI thread itself, a helper built on the wrong thread and a helper without an
 * owner.
 */
#include "FakeShellServices.h"
#include "UIThreadHelper.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

using UI_Common::UIThreadHelper;

// QCoreApplication keeps references to argc and argv, so they are static to live as long as it
// does. The thread of the first call becomes the UI thread.
QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "UIThreadHelper_test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QCoreApplication> app = std::make_unique<QCoreApplication>(argc, argv);
    return *app;
}

// Records on which thread, with what, and in which order it was called.
class Owner : public Core::EventManagerClient {
public:
    std::vector<uint32_t> events;
    std::vector<QThread*> threads;
    std::atomic<bool> inside{false};
    std::atomic<bool> overlapped{false};
    int OnEvent(const EventArgs* args) override {
        // exchange returns the earlier value, so a second call entering during the first finds
        // true and marks the overlap. The 20 ms sleep below widens the time in which that could
        // happen.
        if (inside.exchange(true)) overlapped = true;
        events.push_back(args->eventId);
        threads.push_back(QThread::currentThread());
        QThread::msleep(20);
        inside = false;
        return 1;
    }
};

// Runs work on another thread while the UI thread keeps its event loop
// turning, as the main thread's dispatch does against the UI thread.
template <class Work> void FromMainThread(Work work) {
    // A plain join would block the UI thread, and calls queued to it could not run. The loop
    // therefore turns until work is finished.
    std::atomic<bool> done{false};
    std::thread t([&] {
        work();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    t.join();
}

TEST(UIThreadHelper, EventsFromAnotherThreadRunOnTheUIThreadOneAfterTheOther) {
    App();
    Owner owner;
    UIThreadHelper helper(&owner);
    std::vector<int> results;
    FromMainThread([&] {
        for (uint32_t id : {0x8001u, 0x8002u}) {
            // args lasts for one turn of this loop, so the owner must be done with it by the time
            // OnEvent returns.
            EventArgs args{id, 1, 2};
            results.push_back(helper.OnEvent(&args));
        }
    });
    // The owner returns 1, yet the caller sees 0: its result isn't passed on.
    EXPECT_EQ(results, (std::vector<int>{0, 0}));
    EXPECT_EQ(owner.events, (std::vector<uint32_t>{0x8001u, 0x8002u}));
    for (QThread* t : owner.threads) EXPECT_EQ(t, App().thread());
    EXPECT_FALSE(owner.overlapped);
}

TEST(UIThreadHelper, EventRaisedOnTheUIThreadIsHandledAtOnce) {
    App();
    Owner owner;
    UIThreadHelper helper(&owner);
    EventArgs args{0x8003, 0, 0};
    EXPECT_EQ(helper.OnEvent(&args), 0);
    EXPECT_EQ(owner.events, std::vector<uint32_t>{0x8003u});
}

TEST(UIThreadHelper, HelperMadeOffTheUIThreadNeverCallsItsOwner) {
    App();
    FakeShellServices services;
    UI_Common::ShellServices::Install(&services);
    Owner owner;
    std::unique_ptr<UIThreadHelper> helper;
    int result = 0;
    // The join comes before result and the owner's events are read, so these need no lock.
    std::thread([&] {
        helper = std::make_unique<UIThreadHelper>(&owner);
        EventArgs args{0x8004, 0, 0};
        result = helper->OnEvent(&args);
    }).join();
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(services.errorLines, QStringList{QStringLiteral("UIThreadHelper was not created on the UI thread.")});
    UI_Common::ShellServices::Install(nullptr);
}

TEST(UIThreadHelper, WithoutOwnerTheSlotReportsFalse) {
    App();
    UIThreadHelper helper(nullptr);
    EventArgs args{0x8005, 0, 0};
    // The slot tells a missing owner apart by returning false, while OnEvent still reports 0.
    EXPECT_FALSE(helper.onEvent(&args));
    EXPECT_EQ(helper.OnEvent(&args), 0);
    EXPECT_EQ(static_cast<Core::EventManagerClient*>(&helper), qobject_cast<Core::EventManagerClient*>(&helper));
}

} // namespace

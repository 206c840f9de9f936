// Wakes meant for Qt's main thread reach the UI thread that owns the
// application object: the process's own main thread touched Qt first (as the
// resident instance does), and one UI thread after another builds its
// application on another thread, as a restart of the UI does.
#include "UIThreadWakeForwarder.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "testsupport/WaitFor.h"

namespace {

using valtor::test::WaitFor;

TEST(UIThreadWakeForwarder, WakesFromOtherThreadsReachEachLaterUIThread) {
    // This thread becomes Qt's main thread, and runs no Qt event loop.
    QObject first;
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        std::atomic<QAbstractEventDispatcher*> loop{nullptr};
        std::atomic<int> awake{0};
        std::atomic<bool> installed{false};
        std::thread ui([&] {
            int argc = 1;
            char name[] = "wake";
            char* argv[] = {name, nullptr};
            QCoreApplication application(argc, argv);
            installed = Core::UIThreadWakeForwarder::InstallForCurrentApplication();
            QAbstractEventDispatcher* own = QThread::currentThread()->eventDispatcher();
            QObject::connect(own, &QAbstractEventDispatcher::awake, [&] { ++awake; });
            // Idle, with no timer of its own: only a wake lets it see the
            // quit request below.
            QTimer::singleShot(0, [&] { loop = own; });
            application.exec();
        });
        ASSERT_TRUE(WaitFor(10000, [&] { return loop.load() != nullptr; }));
        EXPECT_TRUE(installed);
        QAbstractEventDispatcher* woken = QCoreApplication::eventDispatcher();
        ASSERT_NE(woken, nullptr) << "Qt's main thread has nothing to wake";
        EXPECT_NE(woken, loop.load());
        const int before = awake;
        woken->wakeUp();
        EXPECT_TRUE(WaitFor(10000, [&] { return awake > before; })) << "the UI thread was not woken";
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [] { QCoreApplication::quit(); }, Qt::QueuedConnection);
        ui.join();
    }
}

} // namespace

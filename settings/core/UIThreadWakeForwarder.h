#pragma once
// Qt takes the first thread that touches any of its objects for its main
// thread, and its window-system reader thread wakes only that thread's event
// dispatcher when input arrives. The resident instance touches Qt on its own
// main thread long before a UI thread builds the application object, so X
// events would wait in the queue until a timer or a posted message woke the
// UI thread: clicks and hovers seemed lost.
#include <QAbstractEventDispatcher>

namespace Core {

// Stands in for the dispatcher of a main thread that runs no Qt event loop,
// and passes every wake on to the thread that owns the application object.
class UIThreadWakeForwarder final : public QAbstractEventDispatcher {
public:
    // Once the application object exists on the calling thread: when Qt's
    // main thread is another one without a dispatcher, gives it a
    // forwarder (once per process; it serves every later UI thread too).
    // Answers whether wakes now reach the calling thread's dispatcher.
    static bool InstallForCurrentApplication();

    bool processEvents(QEventLoop::ProcessEventsFlags) override { return false; }
    bool hasPendingEvents() override { return false; }
    void registerSocketNotifier(QSocketNotifier*) override {}
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int, int, Qt::TimerType, QObject*) override {}
    bool unregisterTimer(int) override { return false; }
    bool unregisterTimers(QObject*) override { return false; }
    QList<TimerInfo> registeredTimers(QObject*) const override { return {}; }
    int remainingTime(int) override { return -1; }
    void wakeUp() override;
    void interrupt() override {}
    void flush() override {}
};

} // namespace Core

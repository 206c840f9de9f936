#include "UIThreadWakeForwarder.h"

#include <QCoreApplication>
#include <QThread>

namespace Core {

bool UIThreadWakeForwarder::InstallForCurrentApplication() {
    QAbstractEventDispatcher* own = QThread::currentThread()->eventDispatcher();
    QAbstractEventDispatcher* woken = QCoreApplication::eventDispatcher();
    if (!own) return false;
    if (woken == own || dynamic_cast<UIThreadWakeForwarder*>(woken)) return true;
    // A main thread with a dispatcher of its own runs its own loop: its
    // wakes are not ours to take.
    if (woken) return false;
    QCoreApplication::setEventDispatcher(new UIThreadWakeForwarder());
    return dynamic_cast<UIThreadWakeForwarder*>(QCoreApplication::eventDispatcher()) != nullptr;
}

// Called from Qt's reader threads; the application object outlives them.
void UIThreadWakeForwarder::wakeUp() {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return;
    QAbstractEventDispatcher* target = application->thread()->eventDispatcher();
    if (target && target != this) target->wakeUp();
}

} // namespace Core

#include "UIThreadHelper.h"

#include "ShellServices.h"

#include <QCoreApplication>
#include <QThread>

namespace UI_Common {

UIThreadHelper::UIThreadHelper(Core::EventManagerClient* owner) : QObject(nullptr), m_owner(owner) {
    connect(this, &UIThreadHelper::event, this, &UIThreadHelper::onEvent, Qt::BlockingQueuedConnection);
}

UIThreadHelper::~UIThreadHelper() = default;

int UIThreadHelper::OnEvent(const EventArgs* args) {
    QCoreApplication* application = QCoreApplication::instance();
    if (!application) return 0;
    if (thread() != application->thread()) {
        if (ShellServices* services = ShellServices::Current())
            services->LogError(eventmanager_component,
                               QStringLiteral("UIThreadHelper was not created on the UI thread."));
        return -1;
    }
    if (!args) return 0;
    const EventArgs copy = *args;
    if (QThread::currentThread() == application->thread()) {
        // Already on the UI thread: a queued call to ourselves would never run.
        if (m_owner) m_owner->OnEvent(&copy);
    } else {
        emit event(&copy);
    }
    return 0;
}

bool UIThreadHelper::onEvent(const EventArgs* args) {
    if (!m_owner) return false;
    return m_owner->OnEvent(args) != 0;
}

} // namespace UI_Common

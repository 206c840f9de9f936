#include "QkApplicationItem.h"

#include "ShellServices.h"

#include <QQmlContext>
#include <QVariant>

namespace UI_Common {

namespace {

void LogError(const QString& line) {
    if (ShellServices* services = ShellServices::Current()) services->LogError(ui_controls_component, line);
}

} // namespace

QkApplicationItem::QkApplicationItem(QQuickItem* parent) : QQuickItem(parent) {}

int QkApplicationItem::ShellId() {
    if (m_shellIdRead) return m_shellId;
    m_shellIdRead = true;
    m_shellId = 0;
    QQmlContext* context = qmlContext(this);
    if (!context) {
        LogError(QStringLiteral("QkApplicationItem failed to get qml context"));
        return m_shellId;
    }
    const QVariant value = context->contextProperty(QStringLiteral("shellId"));
    if (!value.isValid()) {
        LogError(QStringLiteral("QkApplicationItem shellId is not set"));
        return m_shellId;
    }
    bool ok = false;
    const int id = value.toInt(&ok);
    if (!ok || (value.userType() != QMetaType::Int && value.userType() != QMetaType::UInt &&
                value.userType() != QMetaType::LongLong && value.userType() != QMetaType::Double)) {
        LogError(QStringLiteral("QkApplicationItem shellId is not integer"));
        return m_shellId;
    }
    m_shellId = id;
    return m_shellId;
}

void QkApplicationItem::NotifyLifecyclePreloadComplete() {
    if (m_preloadReported) return;
    m_preloadReported = true;
    if (ShellServices* services = ShellServices::Current())
        m_preloadResult = services->NotifyApplicationPreloadComplete(m_applicationId);
}

void QkApplicationItem::NotifyLifecycleClose() {
    if (ShellServices* services = ShellServices::Current())
        services->PostEvent(WMQK_HIDE, static_cast<std::uintptr_t>(ShellId()), m_applicationId);
}

} // namespace UI_Common

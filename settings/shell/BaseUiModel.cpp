/*
 * Keeps a page's visible flag and passes its usage reports to the current ShellServices. Reports
 * are dropped while the page is hidden or no services object exists.
 */
#include "BaseUiModel.h"

#include "ShellServices.h"

namespace UI_Common {

BaseUiModel::BaseUiModel(QObject* parent) : QObject(parent) {}

void BaseUiModel::setVisible(bool value) {
    // Setting the same value again emits nothing, so bindings are not run for no change.
    if (m_visible == value) return;
    m_visible = value;
    emit visibleChanged();
}

void BaseUiModel::updateAnalyticsSupportedState(QString componentID_, QString key_, QString featureName_,
                                                int featurestate_) {
    ShellServices* services = ShellServices::Current();
    if (!m_visible || !services) return;
    // Named so that its bytes outlive the call below, which gets a pointer into them; an empty key
    // goes as null.
    const QByteArray context = key_.toLatin1();
    services->SetAnalyticsIntValue(componentID_.toInt(), featureName_.toUtf8().constData(), featurestate_,
                                   key_.isEmpty() ? nullptr : context.constData());
}

void BaseUiModel::updateAnalyticsData(QString componentID_, QString key_, QString featureName_, QString featureValue_) {
    ShellServices* services = ShellServices::Current();
    if (!m_visible || !services) return;
    const QByteArray context = key_.toLatin1();
    services->SetAnalyticsStringValue(componentID_.toInt(), featureName_.toUtf8().constData(), featureValue_,
                                      key_.isEmpty() ? nullptr : context.constData());
}

} // namespace UI_Common

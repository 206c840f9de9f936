#pragma once

#include <QObject>
#include <QString>

namespace UI_Common {

// The base of every model a QML page binds to: the page's visibility, the
// requests the model makes of its page (close, show, hide), and the page's
// usage reports, accepted only while the page is shown.
class BaseUiModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ visible WRITE setVisible NOTIFY visibleChanged)

public:
    explicit BaseUiModel(QObject* parent = nullptr);

    bool visible() const { return m_visible; }
    virtual void setVisible(bool value);

signals:
    void doClose();
    void visibleChanged();
    void show();
    void hide();

public slots:
    void updateAnalyticsSupportedState(QString componentID_, QString key_, QString featureName_, int featurestate_);
    void updateAnalyticsData(QString componentID_, QString key_, QString featureName_, QString featureValue_);

private:
    bool m_visible = false;
};

} // namespace UI_Common

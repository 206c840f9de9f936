#pragma once

#include <QQuickItem>

namespace UI_Common {

// Root item of an application page placed inside a shell window.
class QkApplicationItem : public QQuickItem {
    Q_OBJECT
    Q_PROPERTY(int applicationId READ applicationId WRITE setApplicationId)

public:
    enum UiId {
        Unknown = 0,
        Video = 14,
        SimplifiedPanorilla = 16,
        HdmiScaling = 15,
        Infocenter = 17,
        GameManager = 13,
        DisplayUi = 47,
        Dvr = 52,
        Social = 66,
        SnelvPopup = 70,
        PCYLPopup = 73,
        PerfPopup = 74,
        PrefMetrics = 76,
        DisplayColorPopup = 65,
        AdaptrixPopup = 77,
        Preference = 61,
    };
    Q_ENUM(UiId)

    explicit QkApplicationItem(QQuickItem* parent = nullptr);

    Q_INVOKABLE void NotifyLifecyclePreloadComplete();
    Q_INVOKABLE void NotifyLifecycleClose();

    int applicationId() const { return m_applicationId; }
    void setApplicationId(int id) { m_applicationId = id; }

private:
    int ShellId();

    int m_applicationId = 0;
    int m_shellId = 0;
    bool m_shellIdRead = false;
    bool m_preloadReported = false;
    bool m_preloadResult = false;
};

} // namespace UI_Common

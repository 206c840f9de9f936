#pragma once

#include <QQuickWindow>

namespace UI_Common {

// The invisible window that loads QML ahead of use. It never takes the focus
// and reports its first paint as the end of the hidden preload.
class HiddenPreloadWindow : public QQuickWindow {
    Q_OBJECT
    Q_PROPERTY(double opacity READ windowOpacity WRITE setWindowOpacity NOTIFY opacityChanged)

public:
    explicit HiddenPreloadWindow(QWindow* parent = nullptr);

    double windowOpacity() const { return QQuickWindow::opacity(); }
    void setWindowOpacity(double value) { QQuickWindow::setOpacity(value); }

signals:
    void opacityChanged(double opacity_);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void OnFirstFrame();

    bool m_preloadReported = false;
};

} // namespace UI_Common

#include "HiddenPreloadWindow.h"

#include "QkApplicationWindow.h"
#include "ShellServices.h"

namespace UI_Common {

HiddenPreloadWindow::HiddenPreloadWindow(QWindow* parent) : QQuickWindow(parent) {
    connect(this, &QQuickWindow::frameSwapped, this, &HiddenPreloadWindow::OnFirstFrame);
}

void HiddenPreloadWindow::showEvent(QShowEvent* event) {
    setFlags(flags() | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    QQuickWindow::showEvent(event);
}

void HiddenPreloadWindow::OnFirstFrame() {
    if (m_preloadReported) return;
    m_preloadReported = true;
    disconnect(this, &QQuickWindow::frameSwapped, this, &HiddenPreloadWindow::OnFirstFrame);
    if (ShellServices* services = ShellServices::Current())
        services->NotifyPreloadComplete(QkApplicationWindow::HiddenPreload);
}

} // namespace UI_Common

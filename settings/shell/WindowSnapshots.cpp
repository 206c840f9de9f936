#include "WindowSnapshots.h"

#include <win32/crt.h>

#include <QBuffer>
#include <QQuickWindow>
#include <QScreen>

#include <cstdio>

#include "ShellServices.h"

namespace UI_Common {

namespace {
constexpr int kThrottleMs = 200;
}

WindowSnapshots* WindowSnapshots::CreateIfRequested(QQuickWindow* window, int uiId) {
    const QString folder = qEnvironmentVariable("VALTOR_SNAPSHOT_DIR");
    if (folder.isEmpty() || !window) return nullptr;
    return new WindowSnapshots(window, QStringLiteral("%1/window-%2.png").arg(folder).arg(uiId));
}

WindowSnapshots::WindowSnapshots(QQuickWindow* window, QString path)
    : QObject(window), window_(window), path_(std::move(path)) {
    throttle_.setSingleShot(true);
    throttle_.setInterval(kThrottleMs);
    connect(&throttle_, &QTimer::timeout, this, &WindowSnapshots::Write);
    connect(window_, &QQuickWindow::frameSwapped, this, &WindowSnapshots::OnFrame);
}

void WindowSnapshots::OnShown() { firstFramePending_ = true; }

void WindowSnapshots::OnHidden() {
    firstFramePending_ = false;
    throttle_.stop();
}

void WindowSnapshots::OnFrame() {
    if (!window_->isVisible()) return;
    if (firstFramePending_) {
        firstFramePending_ = false;
        Write();
    } else if (!throttle_.isActive()) {
        throttle_.start();
    }
}

void WindowSnapshots::Write() {
    if (!window_->isVisible()) return;
    QScreen* on = window_->screen();
    QByteArray png;
    QBuffer buffer(&png);
    if (!on || !on->grabWindow(window_->winId()).save(&buffer, "PNG")) return;
    // Written through the run-time library, which makes the file readable by
    // the user alone, then renamed over the last picture.
    const QString partial = path_ + QStringLiteral(".part");
    FILE* file = _wfopen(partial.toStdU16String().c_str(), u"wbN");
    bool written = file && std::fwrite(png.constData(), 1, static_cast<size_t>(png.size()), file) ==
                               static_cast<size_t>(png.size());
    if (file) written = std::fclose(file) == 0 && written;
    if (written) written = std::rename(partial.toLocal8Bit().constData(), path_.toLocal8Bit().constData()) == 0;
    if (!written) {
        std::remove(partial.toLocal8Bit().constData());
        if (ShellServices* services = ShellServices::Current())
            services->LogError(ui_controls_component, QStringLiteral("Snapshot %1 could not be written").arg(path_));
    }
}

} // namespace UI_Common

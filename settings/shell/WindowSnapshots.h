#pragma once
// Diagnostics for tests and bug reports: while VALTOR_SNAPSHOT_DIR names a
// folder, a shown window writes a picture of itself there as
// "window-<ui id>.png": at its first frame after each show, then at most
// every 200 ms while it keeps drawing, so the file follows what the user
// sees (a badge that appears, a page that opens). Each picture replaces the
// last one whole, so a reader never meets half a file.
#include <QObject>
#include <QString>
#include <QTimer>

class QQuickWindow;

namespace UI_Common {

class WindowSnapshots : public QObject {
    Q_OBJECT

public:
    // Null when snapshots are not asked for.
    static WindowSnapshots* CreateIfRequested(QQuickWindow* window, int uiId);

    void OnShown();
    void OnHidden();

private:
    WindowSnapshots(QQuickWindow* window, QString path);
    void OnFrame();
    void Write();

    QQuickWindow* window_;
    const QString path_;
    bool firstFramePending_ = false;
    QTimer throttle_;
};

} // namespace UI_Common

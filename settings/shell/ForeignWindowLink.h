#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <windows.h>

#include <memory>

namespace UI_Common {

// Makes a QML window (a pop-up menu) a foreign window of the Windows layer,
// as the shell windows are: other processes see it, activating it in the
// toolkit moves the layer's foreground, and losing the foreground to any
// window of any process is reported with `deactivated()`.
class ForeignWindowLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(QQuickWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit ForeignWindowLink(QObject* parent = nullptr);
    ~ForeignWindowLink() override;

    QQuickWindow* window() const { return m_window; }
    void setWindow(QQuickWindow* window);

    HWND nativeHandle() const;

signals:
    void windowChanged();
    void deactivated();

private:
    // Shared with the layer's thread, which may still run a callback while
    // the link goes; it then finds no link to call.
    struct Channel;

    void Register();
    void Unregister();
    void OnActiveChanged();
    void OnVisibleChanged();
    static void CALLBACK RequestProc(void* context, HWND hwnd, int request);

    QPointer<QQuickWindow> m_window;
    std::shared_ptr<Channel> m_channel;
    HWND m_native = nullptr;
    QMetaObject::Connection m_activeConnection;
    QMetaObject::Connection m_visibleConnection;
};

} // namespace UI_Common

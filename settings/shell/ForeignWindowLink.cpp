/*
 * Registers a QML window with the Windows layer and carries events both ways. Changes of the
 * toolkit window go out through OnActiveChanged and OnVisibleChanged; the layer's requests come in
 * through RequestProc and are queued to the link's thread. Register and Unregister form a pair
 * around each window.
 */
#include "ForeignWindowLink.h"

#include <win32/foreignwindow.h>

#include <QMetaObject>

namespace UI_Common {

struct ForeignWindowLink::Channel {
    QPointer<ForeignWindowLink> link;
};

ForeignWindowLink::ForeignWindowLink(QObject* parent) : QObject(parent) {}

ForeignWindowLink::~ForeignWindowLink() { Unregister(); }

HWND ForeignWindowLink::nativeHandle() const { return m_native; }

void ForeignWindowLink::setWindow(QQuickWindow* window) {
    if (m_window == window) return;
    // The old registration must go first, since Register overwrites the handle, the channel and
    // both connections.
    Unregister();
    m_window = window;
    if (m_window) Register();
    emit windowChanged();
}

void ForeignWindowLink::Register() {
    m_channel = std::make_shared<Channel>();
    m_channel->link = this;
    ValtorForeignWindowDesc desc{};
    desc.cbSize = sizeof desc;
    desc.className = u"Qt5QWindowIcon";
    desc.title = u"Valtor Settings";
    desc.visible = m_window->isVisible() ? TRUE : FALSE;
    // The layer takes edges, not a size: x 100 and width 200 give a right edge of 300.
    desc.rect =
        RECT{m_window->x(), m_window->y(), m_window->x() + m_window->width(), m_window->y() + m_window->height()};
    desc.onRequest = &ForeignWindowLink::RequestProc;
    // The layer holds a raw pointer: it is the channel, which outlives every
    // callback because unregistering waits for a running one.
    desc.context = m_channel.get();
    m_native = ValtorRegisterForeignWindow(&desc);
    m_activeConnection = connect(m_window, &QWindow::activeChanged, this, &ForeignWindowLink::OnActiveChanged);
    m_visibleConnection = connect(m_window, &QWindow::visibleChanged, this, &ForeignWindowLink::OnVisibleChanged);
}

void ForeignWindowLink::Unregister() {
    disconnect(m_activeConnection);
    disconnect(m_visibleConnection);
    // This must come before the channel is released, as a running callback still reads it. Without
    // a registration the handle is null and the call is skipped.
    if (m_native) ValtorUnregisterForeignWindow(m_native);
    m_native = nullptr;
    m_channel.reset();
}

void ForeignWindowLink::OnActiveChanged() {
    // Only gaining activation is sent; losing the foreground is reported by the layer through
    // RequestProc.
    if (m_native && m_window && m_window->isActive()) ValtorSetForeignWindowActive(m_native);
}

void ForeignWindowLink::OnVisibleChanged() {
    if (m_native && m_window) ValtorSetForeignWindowState(m_native, m_window->isVisible() ? TRUE : FALSE, FALSE);
}

// The layer's thread: the report is handed to the UI thread.
void CALLBACK ForeignWindowLink::RequestProc(void* context, HWND, int request) {
    if (request != VALTOR_FOREIGN_DEACTIVATE && request != VALTOR_FOREIGN_FOREGROUND) return;
    QPointer<ForeignWindowLink> link = static_cast<Channel*>(context)->link;
    if (!link) return;
    QMetaObject::invokeMethod(
        link.data(),
        [link, request] {
            // This runs later than the request, so the link or its window may be gone by now; both
            // are QPointers and then read as null.
            if (!link) return;
            if (request == VALTOR_FOREIGN_DEACTIVATE)
                emit link->deactivated();
            else if (link->m_window)
                link->m_window->requestActivate();
        },
        Qt::QueuedConnection);
}

} // namespace UI_Common

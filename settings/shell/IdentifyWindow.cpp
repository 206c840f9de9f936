#include "IdentifyWindow.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include "QkQmlTypes.h"

namespace UI_Common {

QRect IdentifyWindowGeometry(const DisplayGroupOffsets& offsets, bool fullSize) {
    const double scale = fullSize ? 1.0 : 0.25;
    return QRect(offsets.x + 10, offsets.y + 10, static_cast<int>(1920 * scale), static_cast<int>(1080 * scale));
}

QQuickWindow* ShowIdentifyWindow(QQmlEngine* engine, const DisplayGroupLookup& groups, int adapterIndex,
                                 int displayIndex, const QString& identifyText, unsigned duration, bool fullSize,
                                 const QUrl& document) {
    DisplayGroupOffsets offsets;
    if (!engine || !groups || !groups(adapterIndex, displayIndex, &offsets)) return nullptr;
    QkQmlTypes::RegisterHiddenPreloadWindowType();
    QQmlComponent component(engine, document);
    QObject* made = component.create(engine->rootContext());
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        delete made;
        return nullptr;
    }
    QQmlEngine::setObjectOwnership(window, QQmlEngine::CppOwnership);
    window->setGeometry(IdentifyWindowGeometry(offsets, fullSize));
    window->setProperty("duration", duration);
    window->setProperty("visible", true);
    window->setProperty("identifyString", identifyText);
    QObject::connect(window, &QWindow::visibleChanged, window, [window](bool visible) {
        if (!visible) window->deleteLater();
    });
    return window;
}

} // namespace UI_Common

#pragma once
// The short-lived window that names a display on the display itself (the
// display page's "identify" action). The window's own document closes it
// after its duration.
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace UI_Common {

// Where a display lies in its display group, as the display services give it.
struct DisplayGroupOffsets {
    int x = 0;
    int y = 0;
};

// The display's offsets within its group; false when the display is in no
// group of the current topology.
using DisplayGroupLookup = std::function<bool(int adapterIndex, int displayIndex, DisplayGroupOffsets* out)>;

// 10 pixels right of and below the display's offsets; 1920 x 1080 at full
// size, a quarter of it otherwise.
QRect IdentifyWindowGeometry(const DisplayGroupOffsets& offsets, bool fullSize);

// Shows the identify window on the display; the window made, or null when
// the display is in no group or the window cannot be made. Nothing keeps the
// window: it is deleted once it hides.
QQuickWindow* ShowIdentifyWindow(QQmlEngine* engine, const DisplayGroupLookup& groups, int adapterIndex,
                                 int displayIndex, const QString& identifyText, unsigned duration, bool fullSize,
                                 const QUrl& document = QUrl(QStringLiteral("qrc:/Qml/Common/IdentifyWindow.qml")));

} // namespace UI_Common

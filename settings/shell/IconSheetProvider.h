#pragma once

#include <QHash>
#include <QImage>
#include <QPoint>
#include <QQuickImageProvider>
#include <QString>

namespace UI_Common {

// Serves "image://iconsheet/<id>": small monochrome icons cut from one sprite
// sheet of 72 x 72 cells, each icon centred in its cell.
class IconSheetProvider : public QQuickImageProvider {
public:
    explicit IconSheetProvider(const QString& sheetPath = QStringLiteral(":/img/icon-sheet.png"));

    QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;

private:
    void AddSmall(const QString& id, int row, int column);
    void AddLarge(const QString& id, int row, int column);

    QImage m_sheet;
    QHash<QString, QPoint> m_smallIcons; // (column, row)
    QHash<QString, QPoint> m_largeIcons;
};

} // namespace UI_Common

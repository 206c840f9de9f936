#include "IconSheetProvider.h"

#include "ShellServices.h"

namespace UI_Common {

namespace {

constexpr int kCellSize = 72;
constexpr int kSmallIconSize = 32;
constexpr int kLargeIconSize = 40;

void LogDebug(const QString& line) {
    if (ShellServices* services = ShellServices::Current()) services->LogDebug(launcher_ui_component, line);
}

} // namespace

IconSheetProvider::IconSheetProvider(const QString& sheetPath)
    : QQuickImageProvider(QQuickImageProvider::Image, QQmlImageProviderBase::ForceAsynchronousImageLoading),
      m_sheet(sheetPath) {
    LogDebug(QString::asprintf("IconSheetProvider %d", m_sheet.isNull() ? 0 : 1));

    AddSmall(QStringLiteral("play"), 6, 9);
    AddSmall(QStringLiteral("pause"), 2, 9);
    AddSmall(QStringLiteral("imagefile"), 3, 8);
    AddSmall(QStringLiteral("videofile"), 0, 10);
    AddSmall(QStringLiteral("film"), 0, 3);
    AddSmall(QStringLiteral("screensize"), 1, 15);
    AddSmall(QStringLiteral("trash"), 2, 15);
    AddSmall(QStringLiteral("folder"), 5, 8);
    AddSmall(QStringLiteral("openvideo"), 2, 13);
    AddSmall(QStringLiteral("trim"), 2, 16);
    AddSmall(QStringLiteral("reset"), 3, 4);
    AddSmall(QStringLiteral("back"), 3, 5);
    AddSmall(QStringLiteral("clock"), 2, 5);
    AddSmall(QStringLiteral("share"), 2, 4);
    AddSmall(QStringLiteral("queue"), 3, 9);
    AddSmall(QStringLiteral("sort"), 2, 1);
    AddSmall(QStringLiteral("filter"), 3, 1);
    AddSmall(QStringLiteral("info"), 0, 8);
    AddSmall(QStringLiteral("delete"), 2, 15);
    AddSmall(QStringLiteral("camera"), 0, 12);
    AddSmall(QStringLiteral("pen"), 5, 14);
    AddLarge(QStringLiteral("twitter"), 7, 0);
    AddLarge(QStringLiteral("facebook"), 7, 1);
    AddLarge(QStringLiteral("twitch"), 7, 3);
    AddLarge(QStringLiteral("youtube"), 7, 4);
}

void IconSheetProvider::AddSmall(const QString& id, int row, int column) {
    m_smallIcons.insert(id, QPoint(column, row));
}

void IconSheetProvider::AddLarge(const QString& id, int row, int column) {
    m_largeIcons.insert(id, QPoint(column, row));
}

QImage IconSheetProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
    QPoint cell;
    int iconSize = 0;
    if (auto it = m_smallIcons.constFind(id); it != m_smallIcons.cend()) {
        cell = it.value();
        iconSize = kSmallIconSize;
    } else if (auto large = m_largeIcons.constFind(id); large != m_largeIcons.cend()) {
        cell = large.value();
        iconSize = kLargeIconSize;
    } else {
        return QImage();
    }

    const int row = cell.y();
    const int column = cell.x();
    const int x = (kCellSize - iconSize) / 2 + kCellSize * column;
    const int y = (kCellSize - iconSize) / 2 + kCellSize * row;
    LogDebug(QString::asprintf("IconSheetProvider::requestImage %d %d %d %d %d %d", row, column, x, y,
                               requestedSize.width(), requestedSize.height()));

    // copy() of a null sheet is a null image of size 0 x 0.
    QImage icon = m_sheet.copy(x, y, iconSize, iconSize);
    if (size) *size = icon.size();
    return icon;
}

} // namespace UI_Common

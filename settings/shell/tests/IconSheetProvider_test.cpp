/*
 * Checks the image provider that cuts named icons out of one large sheet. SetUp saves a made-up
 * sheet whose pixels hold their own coordinates; a test asks for an icon by id, and Origin decodes
 * its first pixel to tell where the cut began. Unknown ids and absent, corrupt or undersized
 * sheets cover the failures, which differ in what happens to the reported size. The installed
 * services collect the debug lines that some tests compare.
 */
#include "FakeShellServices.h"
#include "IconSheetProvider.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using UI_Common::IconSheetProvider;

// Every pixel encodes its own position, so a cut-out tells where it came from.
QImage MakeSheet() {
    // At 1224 x 576 neither coordinate fits one byte. Red and green take the low bytes, and blue
    // takes the high bits, x in its upper half and y in its lower. The point (668, 452) becomes
    // red 156, green 196, blue 0x21.
    QImage sheet(72 * 17, 72 * 8, QImage::Format_ARGB32);
    for (int y = 0; y < sheet.height(); ++y)
        for (int x = 0; x < sheet.width(); ++x)
            sheet.setPixel(x, y, qRgba(x & 0xff, y & 0xff, ((x >> 8) << 4) | (y >> 8), 255));
    return sheet;
}

QPoint Origin(const QImage& icon) {
    // Undoes the packing of MakeSheet: blue 0x21 with red 156 gives 2 * 256 + 156 = 668.
    const QRgb p = icon.pixel(0, 0);
    return QPoint(((qBlue(p) >> 4) << 8) | qRed(p), ((qBlue(p) & 0xf) << 8) | qGreen(p));
}

class IconSheetProviderTest : public ::testing::Test {
protected:
    FakeShellServices services;
    QTemporaryDir dir;
    QString sheetPath;

    void SetUp() override {
        UI_Common::ShellServices::Install(&services);
        ASSERT_TRUE(dir.isValid());
        sheetPath = dir.filePath(QStringLiteral("icon-sheet.png"));
        // PNG is lossless, so the coordinates in the colours survive saving and loading.
        ASSERT_TRUE(MakeSheet().save(sheetPath));
    }
    void TearDown() override { UI_Common::ShellServices::Install(nullptr); }
};

TEST_F(IconSheetProviderTest, IconsAreCutFromTheirCells) {
    IconSheetProvider provider(sheetPath);
    EXPECT_EQ(services.debugLines.value(0), QStringLiteral("IconSheetProvider 1"));
    EXPECT_EQ(provider.imageType(), QQmlImageProviderBase::Image);
    EXPECT_TRUE(provider.flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading);

    struct Case {
        const char* id;
        int size;
        int x;
        int y;
    };
    // Icons sit in the middle of 72-pixel cells. "play" is in column 9, row 6: 9 * 72 + (72 - 32)
    // / 2 = 668 and 6 * 72 + 20 = 452. A 40-pixel icon has a margin of 16. "trash" and "delete"
    // share a cell.
    const Case cases[] = {
        {"play", 32, 668, 452},    {"twitter", 40, 16, 520}, {"trash", 32, 1100, 164},
        {"delete", 32, 1100, 164}, {"pen", 32, 1028, 380},   {"youtube", 40, 304, 520},
    };
    for (const Case& c : cases) {
        QSize size;
        // The 64 x 64 asked for is not applied; the icon keeps its own size.
        const QImage icon = provider.requestImage(QString::fromLatin1(c.id), &size, QSize(64, 64));
        ASSERT_FALSE(icon.isNull()) << c.id;
        EXPECT_EQ(size, QSize(c.size, c.size)) << c.id;
        EXPECT_EQ(icon.size(), QSize(c.size, c.size)) << c.id;
        EXPECT_EQ(Origin(icon), QPoint(c.x, c.y)) << c.id;
    }
    EXPECT_TRUE(services.debugLines.contains(QStringLiteral("IconSheetProvider::requestImage 6 9 668 452 64 64")));
}

TEST_F(IconSheetProviderTest, UnknownIdsGiveNullImageAndLeaveSize) {
    IconSheetProvider provider(sheetPath);
    for (const char* id : {"Play", "nothing", "", "play/extra"}) {
        // An odd starting value shows that an unknown id leaves the size alone. Ids match exactly,
        // case included.
        QSize size(-7, -7);
        EXPECT_TRUE(provider.requestImage(QString::fromLatin1(id), &size, QSize()).isNull()) << id;
        EXPECT_EQ(size, QSize(-7, -7)) << id;
    }
}

TEST_F(IconSheetProviderTest, MissingSheetGivesNullIcons) {
    IconSheetProvider provider(dir.filePath(QStringLiteral("absent.png")));
    EXPECT_EQ(services.debugLines.value(0), QStringLiteral("IconSheetProvider 0"));
    QSize size(-1, -1);
    EXPECT_TRUE(provider.requestImage(QStringLiteral("play"), &size, QSize()).isNull());
    // A known id does write the size, here that of the null image.
    EXPECT_EQ(size, QSize(0, 0));
}

TEST_F(IconSheetProviderTest, CorruptOrSmallSheetNeverCrashes) {
    QFile corrupt(dir.filePath(QStringLiteral("corrupt.png")));
    ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
    corrupt.write("\x89PNG\r\n\x1a\n not really a png");
    corrupt.close();
    IconSheetProvider broken(corrupt.fileName());
    QSize size;
    EXPECT_TRUE(broken.requestImage(QStringLiteral("pen"), &size, QSize()).isNull());

    // A sheet too small for the cell: the part outside the sheet is transparent.
    const QString smallPath = dir.filePath(QStringLiteral("small.png"));
    ASSERT_TRUE(MakeSheet().copy(0, 0, 100, 100).save(smallPath));
    IconSheetProvider small(smallPath);
    const QImage icon = small.requestImage(QStringLiteral("youtube"), &size, QSize());
    // The cut for "youtube" starts at (304, 520), wholly outside the 100 x 100 sheet, yet the full
    // icon size is reported.
    EXPECT_EQ(size, QSize(40, 40));
}

} // namespace

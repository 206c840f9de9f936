// The maker's logo for the launcher's pages: the file the registry names,
// else a transparent 1 x 1 picture.
#include "BrandingImageProvider.h"
#include "TestApp.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QTemporaryDir>

namespace {

using UI_Common::BrandingImageProvider;

void ExpectTransparentPixel(const QImage& image, const QSize& size, const char* what) {
    EXPECT_EQ(size, QSize(1, 1)) << what;
    ASSERT_EQ(image.size(), QSize(1, 1)) << what;
    EXPECT_EQ(image.format(), QImage::Format_ARGB32) << what;
    EXPECT_EQ(image.pixel(0, 0), 0u) << what;
}

TEST(BrandingImageProvider, TheLogoFileOrATransparentPixel) {
    TestApp();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString logo = folder.filePath(QStringLiteral("logo.png"));
    QImage picture(40, 20, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(logo));
    const QString notAnImage = folder.filePath(QStringLiteral("notes.png"));
    {
        QFile file(notAnImage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }

    QString named = logo;
    BrandingImageProvider provider([&named] { return named; });
    QSize size;
    QImage image = provider.requestImage(QStringLiteral("OEMLogo"), &size, QSize());
    EXPECT_EQ(size, QSize(40, 20));
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::red));

    image = provider.requestImage(QStringLiteral("Other"), &size, QSize());
    ExpectTransparentPixel(image, size, "another id");
    for (const QString& file : {QString(), folder.filePath(QStringLiteral("missing.png")), notAnImage}) {
        named = file;
        image = provider.requestImage(QStringLiteral("OEMLogo"), &size, QSize());
        ExpectTransparentPixel(image, size, qPrintable(file));
    }
    EXPECT_EQ(provider.imageType(), QQmlImageProviderBase::Image);
}

} // namespace

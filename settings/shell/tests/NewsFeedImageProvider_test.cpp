/*
 * Checks that the news image provider serves only files that lie inside its root folder. Each test
 * builds folders in a temporary directory, with valid images inside and outside the root, and asks
 * for them by path in various disguises. A refused or unreadable file shows up as a null pixmap,
 * while ServedFile tells whether the path itself was accepted. The later tests cover a root that
 * appears after the provider is made, and links that lead out of it.
 */
#include "NewsFeedImageProvider.h"
#include "TestApp.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using UI_NewsFeed::NewsFeedImageProvider;

class NewsFeedImageProviderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString root;
    QString images;

    void SetUp() override {
        TestApp();
        ASSERT_TRUE(dir.isValid());
        root = dir.filePath(QStringLiteral("NewsFeed"));
        // Three levels below the temporary directory, so "/../../../outside.png" climbs exactly to
        // the image saved there.
        images = root + QStringLiteral("/us/NewsFeedImages");
        ASSERT_TRUE(QDir().mkpath(images));
        QImage image(40, 20, QImage::Format_ARGB32);
        image.fill(Qt::red);
        ASSERT_TRUE(image.save(images + QStringLiteral("/QK_LARGE_IMAGE_1.png")));
        // A valid image that exists, so a refusal can only come from where it lies.
        ASSERT_TRUE(image.save(dir.filePath(QStringLiteral("outside.png"))));
        QFile corrupt(images + QStringLiteral("/QK_SMALL_IMAGE_2.png"));
        ASSERT_TRUE(corrupt.open(QIODevice::WriteOnly));
        // A PNG signature followed by text: the file is present and inside the folder but cannot
        // be decoded.
        corrupt.write("\x89PNG\r\n\x1a\n this is no image");
    }
};

TEST_F(NewsFeedImageProviderTest, ServesImagesInsideTheFolderOnly) {
    NewsFeedImageProvider provider(root);
    EXPECT_EQ(provider.imageType(), QQmlImageProviderBase::Pixmap);
    EXPECT_TRUE(provider.flags() & QQmlImageProviderBase::ForceAsynchronousImageLoading);
    struct Case {
        const char* name;
        QString id;
        bool served;
    };
    const QString inside = images + QStringLiteral("/QK_LARGE_IMAGE_1.png");
    // Ids are plain absolute paths. Dots are resolved before the folder is compared, so the second
    // row is served although it contains "..", and a scheme in front spoils even a path that would
    // be served.
    const std::vector<Case> cases = {
        {"inside", inside, true},
        {"inside through dots", images + QStringLiteral("/../NewsFeedImages/QK_LARGE_IMAGE_1.png"), true},
        {"outside through dots", images + QStringLiteral("/../../../outside.png"), false},
        {"outside absolute", dir.filePath(QStringLiteral("outside.png")), false},
        {"another scheme", QStringLiteral("file://") + inside, false},
        {"a web address", QStringLiteral("http://example/x.png"), false},
        {"relative", QStringLiteral("us/NewsFeedImages/QK_LARGE_IMAGE_1.png"), false},
        {"missing", images + QStringLiteral("/none.png"), false},
        {"the folder itself", root, false},
        {"empty", QString(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QSize size;
        const QPixmap pixmap = provider.requestPixmap(c.id, &size, QSize(10, 10));
        EXPECT_EQ(pixmap.isNull(), !c.served);
        // Holds for refused ids too, and matches neither the 10 x 10 asked for nor the 40 x 20 of
        // the file.
        EXPECT_EQ(size, QSize(300, 150)) << "the size asked for is always the banner's";
        if (c.served) {
            EXPECT_EQ(pixmap.size(), QSize(40, 20)) << "the requested size is not applied";
        }
    }
}

TEST_F(NewsFeedImageProviderTest, CorruptImageGivesTheEmptyImage) {
    NewsFeedImageProvider provider(root);
    const QString corrupt = images + QStringLiteral("/QK_SMALL_IMAGE_2.png");
    // ServedFile judges the path, not the content, so the corrupt file passes here and fails only
    // when it is decoded. The null size pointer in the next call is accepted.
    EXPECT_FALSE(provider.ServedFile(corrupt).isEmpty());
    EXPECT_TRUE(provider.requestPixmap(corrupt, nullptr, QSize()).isNull());
}

TEST_F(NewsFeedImageProviderTest, MissingFolderServesNothing) {
    NewsFeedImageProvider provider(dir.filePath(QStringLiteral("absent")));
    // The image exists, but with an absent root there is no folder for it to be inside.
    EXPECT_TRUE(provider.requestPixmap(images + QStringLiteral("/QK_LARGE_IMAGE_1.png"), nullptr, QSize()).isNull());
}

// On a first start the launcher makes the provider before the news download
// makes the folder: what arrives there later is served, and the folder still
// bounds what is.
TEST_F(NewsFeedImageProviderTest, AFolderMadeAfterTheProviderIsServedFromThen) {
    const QString later = dir.filePath(QStringLiteral("Later"));
    NewsFeedImageProvider provider(later);
    const QString banner = later + QStringLiteral("/us/NewsFeedImages/QK_LARGE_IMAGE_1.png");
    // This request comes before the folder exists and must not settle the matter: a root resolved
    // once, at construction or on first use, would make the check after the copy fail.
    EXPECT_TRUE(provider.requestPixmap(banner, nullptr, QSize()).isNull());
    ASSERT_TRUE(QDir().mkpath(later + QStringLiteral("/us/NewsFeedImages")));
    ASSERT_TRUE(QFile::copy(images + QStringLiteral("/QK_LARGE_IMAGE_1.png"), banner));
    EXPECT_EQ(provider.requestPixmap(banner, nullptr, QSize()).size(), QSize(40, 20));
    // Both paths name existing images outside the new root, so the late folder has not loosened
    // the bound.
    EXPECT_TRUE(provider.ServedFile(images + QStringLiteral("/QK_LARGE_IMAGE_1.png")).isEmpty());
    EXPECT_TRUE(provider.ServedFile(later + QStringLiteral("/../outside.png")).isEmpty());
}

// Links are followed on disk before the folder bounds them: one inside the
// folder that leads out is refused, one that stays inside is served; a
// folder whose name another folder begins with lends that one nothing.
TEST_F(NewsFeedImageProviderTest, LinksAndLookAlikeFoldersAreBoundedByWhereTheyLead) {
    NewsFeedImageProvider provider(root);
    const QString outside = dir.filePath(QStringLiteral("outside.png"));
    // The first argument is the target and the second the new link, so the link lies inside the
    // root and leads to the outside image.
    ASSERT_TRUE(QFile::link(outside, images + QStringLiteral("/QK_LARGE_IMAGE_3.png")));
    ASSERT_TRUE(QFile::link(images + QStringLiteral("/QK_LARGE_IMAGE_1.png"),
                            images + QStringLiteral("/QK_LARGE_IMAGE_4.png")));
    // "NewsFeedX" begins with "NewsFeed", so comparing path prefixes without the separator would
    // let its image through.
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("X")));
    ASSERT_TRUE(QFile::copy(outside, root + QStringLiteral("X/QK_LARGE_IMAGE_1.png")));
    // Links a folder inside the root to the temporary directory above it; "up/outside.png"
    // contains no dots and still ends outside.
    ASSERT_TRUE(QFile::link(dir.path(), images + QStringLiteral("/up")));
    struct Case {
        const char* name;
        QString id;
        bool served;
    };
    // The percent-encoded row is refused whichever way it is read: decoded, it climbs three levels
    // to outside.png, and taken literally, it names folders that do not exist.
    const std::vector<Case> cases = {
        {"a link inside leading out", images + QStringLiteral("/QK_LARGE_IMAGE_3.png"), false},
        {"a link inside staying inside", images + QStringLiteral("/QK_LARGE_IMAGE_4.png"), true},
        {"through a folder link leading out", images + QStringLiteral("/up/outside.png"), false},
        {"a look-alike folder", root + QStringLiteral("X/QK_LARGE_IMAGE_1.png"), false},
        {"percent-encoded dots", images + QStringLiteral("/%2E%2E/%2E%2E/%2E%2E/outside.png"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(provider.requestPixmap(c.id, nullptr, QSize()).isNull(), !c.served);
    }
}

} // namespace

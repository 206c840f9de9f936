// The identify window: nothing for a display in no group or without its
// document; otherwise a window 10 pixels inside the display's offsets, a
// quarter of 1920 x 1080 unless full size, with its duration and text, gone
// once it hides.
#include "IdentifyWindow.h"
#include "TestApp.h"

#include <QFile>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using UI_Common::DisplayGroupOffsets;

TEST(IdentifyWindow, GeometryAtTheDisplaysOffsets) {
    // Ten is added to each offset, negative ones included: -1280 becomes -1270 and 200 becomes
    // 210. The smaller size is 1920 / 4 = 480 by 1080 / 4 = 270.
    const struct {
        DisplayGroupOffsets offsets;
        bool fullSize;
        QRect expected;
    } cases[] = {
        {{0, 0}, false, QRect(10, 10, 480, 270)},
        {{1920, 0}, false, QRect(1930, 10, 480, 270)},
        {{-1280, 200}, true, QRect(-1270, 210, 1920, 1080)},
    };
    for (const auto& c : cases) EXPECT_EQ(UI_Common::IdentifyWindowGeometry(c.offsets, c.fullSize), c.expected);
}

TEST(IdentifyWindow, ShownOnlyForADisplayInAGroupAndWithItsDocument) {
    TestApp();
    QQmlEngine engine;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("Identify.qml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The document has to declare both properties, because the test reads them back to see that
    // the duration and the text reached the window.
    file.write("import QtQuick 2.3\nimport QtQuick.Window 2.2\n"
               "Window { property int duration: 0; property string identifyString: \"\" }\n");
    file.close();
    const QUrl document = QUrl::fromLocalFile(path);

    // Starts at -1 so that the checks below prove the lookup was called, with the adapter first
    // and the display second.
    int askedAdapter = -1, askedDisplay = -1;
    auto noGroup = [&](int adapter, int display, DisplayGroupOffsets*) {
        askedAdapter = adapter;
        askedDisplay = display;
        return false;
    };
    // The document exists here, so the missing group alone is the reason for the null result.
    EXPECT_EQ(UI_Common::ShowIdentifyWindow(&engine, noGroup, 2, 1, QStringLiteral("1"), 3, false, document), nullptr);
    EXPECT_EQ(askedAdapter, 2);
    EXPECT_EQ(askedDisplay, 1);

    auto inGroup = [](int, int, DisplayGroupOffsets* out) {
        *out = {1920, 0};
        return true;
    };
    // Now the group is found and only the document is missing.
    EXPECT_EQ(UI_Common::ShowIdentifyWindow(&engine, inGroup, 0, 0, QStringLiteral("1"), 3, false,
                                            QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.qml")))),
              nullptr);

    // A QPointer turns null when its object is destroyed, so the deletion can be watched without
    // touching a dead window.
    QPointer<QQuickWindow> window =
        UI_Common::ShowIdentifyWindow(&engine, inGroup, 0, 0, QStringLiteral("2"), 3, false, document);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->geometry(), QRect(1930, 10, 480, 270));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->property("duration").toInt(), 3);
    EXPECT_EQ(window->property("identifyString").toString(), QStringLiteral("2"));
    window->hide();
    // The window need not be gone when hide returns; the wait keeps events running for up to five
    // seconds so that a deferred deletion can take place.
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 5000)) << "a hidden window is deleted";
}

} // namespace

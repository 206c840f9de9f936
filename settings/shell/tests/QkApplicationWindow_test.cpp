#include "FakeShellServices.h"
#include "QkApplicationItem.h"
#include "QkApplicationWindow.h"
#include "QkQmlTypes.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI_Common::QkApplicationItem;
using UI_Common::QkApplicationWindow;

QGuiApplication& App()
{
    static int argc = 1;
    static char name[] = "QkApplicationWindow_test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    return *app;
}

class CountingWindow : public QkApplicationWindow
{
public:
    int topMostChanges = 0;

protected:
    void ApplyTopMost(bool value) override
    {
        ++topMostChanges;
        QkApplicationWindow::ApplyTopMost(value);
    }
};

class ShellWindowTest : public ::testing::Test
{
protected:
    FakeShellServices services;
    void SetUp() override
    {
        App();
        UI_Common::ShellServices::Install(&services);
    }
    void TearDown() override { UI_Common::ShellServices::Install(nullptr); }
};

TEST_F(ShellWindowTest, PropertyWritesSignalOnlyOnChange)
{
    QkApplicationWindow window;
    QSignalSpy caption(&window, &QkApplicationWindow::captionRectChanged);
    QSignalSpy buttons(&window, &QkApplicationWindow::captionButtonRectChanged);
    QSignalSpy dpi(&window, &QkApplicationWindow::dpiChanged);
    QSignalSpy keyboard(&window, &QkApplicationWindow::keyboardUsedChanged);
    QSignalSpy position(&window, &QkApplicationWindow::initPosChanged);
    QSignalSpy tooltip(&window, &QkApplicationWindow::tooltipChanged);

    window.setCaptionRect(QRectF(0, 0, 100, 30));
    window.setCaptionRect(QRectF(0, 0, 100, 30));
    window.setCaptionRect(QRectF(0, 0, 100 + 1e-13, 30));
    window.setCaptionButtonRect(QRectF(80, 0, 20, 30));
    window.setDpi(1.25);
    window.setDpi(1.25);
    window.setKeyboardUsed(true);
    window.setKeyboardUsed(true);
    window.setInitialPosition(QkApplicationWindow::TopLeft);
    window.setInitialPosition(QkApplicationWindow::TopLeft);
    window.setTooltipText(QStringLiteral("tip"));
    window.setTooltipText(QStringLiteral("tip"));

    EXPECT_EQ(caption.count(), 1);
    EXPECT_EQ(buttons.count(), 1);
    EXPECT_EQ(dpi.count(), 1);
    EXPECT_EQ(keyboard.count(), 1);
    EXPECT_EQ(position.count(), 1);
    EXPECT_EQ(tooltip.count(), 1);
}

TEST_F(ShellWindowTest, TopMostChangesZOrderOnce)
{
    CountingWindow window;
    QSignalSpy spy(&window, &QkApplicationWindow::topMostChanged);
    window.setTopMost(true);
    window.setTopMost(true);
    EXPECT_EQ(window.topMostChanges, 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_TRUE(window.flags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ShellWindowTest, PopupUiIdMarksWindowForKeyboardFeed)
{
    QkApplicationWindow popup;
    QSignalSpy spy(&popup, &QkApplicationWindow::uiIdChanged);
    popup.setUiId(QkApplicationWindow::Popup);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(popup.property("UIComponentId").toInt(), 32);
    EXPECT_EQ(popup.property("7f9fe6e5-d3f2-5397-9b88-4fc40649380e").toInt(), 1);

    QkApplicationWindow launcher;
    launcher.setUiId(QkApplicationWindow::Launcher);
    EXPECT_EQ(launcher.property("UIComponentId").toInt(), 12);
    EXPECT_FALSE(launcher.property("7f9fe6e5-d3f2-5397-9b88-4fc40649380e").isValid());

    QkApplicationWindow unknown;
    unknown.setUiId(QkApplicationWindow::Unknown);
    EXPECT_EQ(services.errorLines, QStringList{QStringLiteral("PublishUiIdAsWindowsPropertyfFailed. Unknown UiId")});
}

TEST_F(ShellWindowTest, KeyDownSetsKeyboardUsed)
{
    QkApplicationWindow window;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &key);
    EXPECT_TRUE(window.keyboardUsed());
}

TEST_F(ShellWindowTest, LifecycleReportsAndClose)
{
    QkApplicationWindow window;
    window.setUiId(QkApplicationWindow::Launcher);
    window.NotifyLifecyclePreloadComplete();
    window.NotifyLifecyclePreloadComplete();
    EXPECT_EQ(services.preloadReports, std::vector<int>{12});
    window.NotifyLifecycleClose();
    ASSERT_EQ(services.posted.size(), 1u);
    EXPECT_EQ(services.posted[0].id, 0x8002u);
    EXPECT_EQ(services.posted[0].wParam, 12u);
    EXPECT_EQ(services.posted[0].lParam, 0);
}

TEST_F(ShellWindowTest, FullScreenOrMaximized)
{
    QkApplicationWindow window;
    EXPECT_FALSE(window.isFullScreenOrMaximized());
    window.setWindowStates(Qt::WindowMaximized);
    EXPECT_TRUE(window.isFullScreenOrMaximized());
    window.setWindowStates(Qt::WindowFullScreen);
    EXPECT_TRUE(window.isFullScreenOrMaximized());
    window.setWindowStates(Qt::WindowMinimized);
    EXPECT_FALSE(window.isFullScreenOrMaximized());
}

TEST_F(ShellWindowTest, RefreshDpiAlwaysNotifies)
{
    QkApplicationWindow window;
    QSignalSpy spy(&window, &QkApplicationWindow::dpiChanged);
    window.refreshDpi();
    window.refreshDpi();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GT(window.dpi(), 0.0);
}

TEST_F(ShellWindowTest, ApplicationItemReportsPreloadOnceAndClosesInItsShell)
{
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("shellId"), 12);
    QQmlComponent component(&engine);
    component.setData("import QkQml 1.0\nQkApplicationItem { applicationId: QkApplicationItem.Dvr }", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* item = qobject_cast<QkApplicationItem*>(object.get());
    ASSERT_TRUE(item);
    item->NotifyLifecyclePreloadComplete();
    item->NotifyLifecyclePreloadComplete();
    EXPECT_EQ(services.applicationPreloadReports, std::vector<int>{52});
    item->NotifyLifecycleClose();
    ASSERT_EQ(services.posted.size(), 1u);
    EXPECT_EQ(services.posted[0].wParam, 12u);
    EXPECT_EQ(services.posted[0].lParam, 52);
}

TEST_F(ShellWindowTest, ApplicationItemWithoutShellIdUsesZero)
{
    struct Case
    {
        const char* setup;
        const char* error;
    };
    const Case cases[] = {{nullptr, "QkApplicationItem failed to get qml context"},
                          {"", "QkApplicationItem shellId is not set"},
                          {"text", "QkApplicationItem shellId is not integer"}};
    for (const Case& c : cases) {
        services.errorLines.clear();
        services.posted.clear();
        QQmlEngine engine;
        std::unique_ptr<QkApplicationItem> plain;
        std::unique_ptr<QObject> created;
        QkApplicationItem* item = nullptr;
        if (!c.setup) {
            plain = std::make_unique<QkApplicationItem>();
            item = plain.get();
        } else {
            UI_Common::QkQmlTypes::RegisterApplicationItemType();
            if (*c.setup)
                engine.rootContext()->setContextProperty(QStringLiteral("shellId"), QString::fromLatin1(c.setup));
            QQmlComponent component(&engine);
            component.setData("import QkQml 1.0\nQkApplicationItem { applicationId: 14 }", QUrl());
            created.reset(component.create());
            item = qobject_cast<QkApplicationItem*>(created.get());
        }
        ASSERT_TRUE(item);
        item->NotifyLifecycleClose();
        item->NotifyLifecycleClose();
        EXPECT_EQ(services.errorLines, QStringList{QString::fromLatin1(c.error)}) << "read once, logged once";
        ASSERT_EQ(services.posted.size(), 2u);
        EXPECT_EQ(services.posted[0].wParam, 0u);
    }
}

} // namespace

// The in-game popup window: its scale from the game's desktop, the tooltip it
// leaves to its pages, its place at the origin, the ignored monitor DPI
// change, its close asking the recording host for the toolbar toggle, and
// its QML type.
#include "FakeShellServices.h"
#include "PopupWindow.h"
#include "QkQmlTypes.h"

#include <windows.h>

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace {

using UI_Popup::PopupWindow;

QGuiApplication& App() {
    static int argc = 1;
    static char name[] = "PopupWindow_test";
    static char* argv[] = {name, nullptr};
    static std::unique_ptr<QGuiApplication> app = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return std::make_unique<QGuiApplication>(argc, argv);
    }();
    return *app;
}

// Opens the protected operations the lifecycle and the window's own message
// handling reach.
class ProbeWindow : public PopupWindow {
public:
    using PopupWindow::GetDpiScale;
    using PopupWindow::GetInitialPositionAnchors;
    using PopupWindow::HandleDpiChanged;
};

class PopupWindowTest : public ::testing::Test {
protected:
    FakeShellServices services;
    void SetUp() override {
        App();
        services.shellModes[32] = 1;
        UI_Common::ShellServices::Install(&services);
    }
    void TearDown() override { UI_Common::ShellServices::Install(nullptr); }
};

TEST_F(PopupWindowTest, ScaleFollowsTheGamesSmallerSide) {
    const struct {
        int width, height;
        double scale;
    } cases[] = {
        {-1, -1, 1.0},     {1920, -1, 1.0},    {1366, 768, 0.875}, {1024, 769, 1.0},  {1920, 1080, 1.0},
        {2560, 1439, 1.0}, {2560, 1440, 1.25}, {3840, 2159, 1.25}, {3840, 2160, 2.0}, {0, 1080, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        EXPECT_EQ(PopupWindow::ScaleForGameDesktop(c.width, c.height), c.scale);
    }
    ProbeWindow window;
    services.gameWidth = 2560;
    services.gameHeight = 1440;
    EXPECT_EQ(window.GetDpiScale(), 1.25);
    window.refreshDpi();
    EXPECT_EQ(window.dpi(), 1.25);
    // A monitor DPI change is handled by ignoring it.
    EXPECT_TRUE(window.HandleDpiChanged(WM_DPICHANGED, MAKEWPARAM(192, 192), 0));
    EXPECT_EQ(window.dpi(), 1.25);
}

TEST_F(PopupWindowTest, PlacedAtTheOrigin) {
    ProbeWindow window;
    double horizontal = -1, vertical = -1;
    window.GetInitialPositionAnchors(horizontal, vertical);
    EXPECT_EQ(horizontal, 0);
    EXPECT_EQ(vertical, 0);
}

TEST_F(PopupWindowTest, TooltipIsLeftToThePages) {
    PopupWindow window;
    QSignalSpy changes(&window, &UI_Common::QkApplicationWindow::tooltipChanged);
    window.showTooltip(QStringLiteral("Record"));
    window.showTooltip(QStringLiteral("Record"));
    EXPECT_EQ(changes.count(), 2) << "the same text is announced again";
    EXPECT_EQ(window.tooltipText(), QStringLiteral("Record"));
    window.hideTooltip();
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(window.tooltipText(), QString());
    EXPECT_TRUE(QGuiApplication::topLevelWindows().size() == 1) << "no tooltip window is made";
}

TEST_F(PopupWindowTest, CloseAsksTheRecordingHostForItsToolbarToggle) {
    PopupWindow window;
    // Without the recording host nothing is posted (and nothing fails).
    window.NotifyLifecycleClose();

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.lpszClassName = u"PopupWindowTestHost";
    RegisterClassW(&windowClass);
    // Another program's window without the mark, then the recording host's.
    HWND other =
        CreateWindowExW(0, u"PopupWindowTestHost", u"other", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    HWND marked =
        CreateWindowExW(0, u"PopupWindowTestHost", u"marked", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(marked, nullptr);
    ASSERT_TRUE(SetPropW(marked, u"{4E0714A7-D68E-48EF-B92B-D7B7E8DFCF7E}", reinterpret_cast<HANDLE>(1)));
    window.NotifyLifecycleClose();
    MSG msg{};
    ASSERT_TRUE(PeekMessageW(&msg, marked, 0x80D0, 0x80D0, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, 0);
    EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0x80D0, 0x80D0, PM_REMOVE)) << "posted once";
    DestroyWindow(marked);
    DestroyWindow(other);
}

TEST_F(PopupWindowTest, RegisteredAsQkInGameWindow) {
    UI_Popup::RegisterInGameWindowType();
    UI_Popup::RegisterInGameWindowType();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QkQml 1.0\nQkInGameWindow { width: 100; height: 80 }\n", QUrl());
    std::unique_ptr<QObject> object(component.create());
    ASSERT_TRUE(object) << component.errorString().toStdString();
    auto* window = qobject_cast<PopupWindow*>(object.get());
    ASSERT_NE(window, nullptr);
}

} // namespace

#include "FakeShellServices.h"

#include <filesystem>
#include <fstream>
#include "QkApplicationItem.h"
#include "QkApplicationWindow.h"
#include "QkQmlTypes.h"
#include "TestApp.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <windows.h>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using UI_Common::QkApplicationItem;
using UI_Common::QkApplicationWindow;

class CountingWindow : public QkApplicationWindow {
public:
    int topMostChanges = 0;

protected:
    void ApplyTopMost(bool value) override {
        ++topMostChanges;
        QkApplicationWindow::ApplyTopMost(value);
    }
};

class ShellWindowTest : public ::testing::Test {
protected:
    FakeShellServices services;
    void SetUp() override {
        TestApp();
        UI_Common::ShellServices::Install(&services);
    }
    void TearDown() override { UI_Common::ShellServices::Install(nullptr); }
};

TEST_F(ShellWindowTest, PropertyWritesSignalOnlyOnChange) {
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

TEST_F(ShellWindowTest, TopMostChangesZOrderOnce) {
    CountingWindow window;
    QSignalSpy spy(&window, &QkApplicationWindow::topMostChanged);
    window.setTopMost(true);
    window.setTopMost(true);
    EXPECT_EQ(window.topMostChanges, 1);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toBool(), true);
    EXPECT_TRUE(window.flags() & Qt::WindowStaysOnTopHint);
}

TEST_F(ShellWindowTest, PopupUiIdMarksWindowForKeyboardFeed) {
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

TEST_F(ShellWindowTest, KeyDownSetsKeyboardUsed) {
    QkApplicationWindow window;
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &key);
    EXPECT_TRUE(window.keyboardUsed());
}

TEST_F(ShellWindowTest, LifecycleReportsAndClose) {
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

TEST_F(ShellWindowTest, FullScreenOrMaximized) {
    QkApplicationWindow window;
    EXPECT_FALSE(window.isFullScreenOrMaximized());
    window.setWindowStates(Qt::WindowMaximized);
    EXPECT_TRUE(window.isFullScreenOrMaximized());
    window.setWindowStates(Qt::WindowFullScreen);
    EXPECT_TRUE(window.isFullScreenOrMaximized());
    window.setWindowStates(Qt::WindowMinimized);
    EXPECT_FALSE(window.isFullScreenOrMaximized());
}

TEST_F(ShellWindowTest, RefreshDpiAlwaysNotifies) {
    QkApplicationWindow window;
    QSignalSpy spy(&window, &QkApplicationWindow::dpiChanged);
    window.refreshDpi();
    window.refreshDpi();
    EXPECT_EQ(spy.count(), 2);
    EXPECT_GT(window.dpi(), 0.0);
}

TEST_F(ShellWindowTest, ApplicationItemReportsPreloadOnceAndClosesInItsShell) {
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

TEST_F(ShellWindowTest, ApplicationItemWithoutShellIdUsesZero) {
    struct Case {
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

namespace {

TEST(ShellWindowHitTest, BordersCaptionAndControls) {
    const QRect window(100, 200, 400, 300); // right edge 500, bottom 500
    const QRectF caption(0, 0, 400, 40), buttons(340, 0, 60, 40), logo(0, 0, 40, 40);
    struct Case {
        int x, y, code;
    };
    const Case cases[] = {
        {100, 499, HTBOTTOMLEFT}, {499, 499, HTBOTTOMRIGHT}, {104, 200, HTTOPLEFT}, {495, 204, HTTOPRIGHT},
        {102, 300, HTLEFT},       {499, 300, HTRIGHT},       {498, 300, HTRIGHT},   {497, 300, HTCLIENT},
        {300, 496, HTBOTTOM},     {300, 201, HTTOP},         {300, 220, HTCAPTION}, {120, 220, HTCLIENT},
        {460, 220, HTCLIENT},     {300, 260, HTCLIENT},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QkApplicationWindow::HitTest(QPoint(c.x, c.y), window, caption, buttons, logo), c.code)
            << c.x << "," << c.y;
}

TEST(ShellWindowPlacement, AnchorsOfInitialPositions) {
    struct Case {
        QkApplicationWindow::InitialPositions position;
        double horizontal, vertical;
    };
    const Case cases[] = {
        {QkApplicationWindow::Center, 0.5, 0.5},      {QkApplicationWindow::TopLeft, 0.1, 0.1},
        {QkApplicationWindow::Right, 0.9, 0.5},       {QkApplicationWindow::Bottom, 0.5, 0.9},
        {QkApplicationWindow::BottomRight, 0.9, 0.9}, {QkApplicationWindow::Top, 0.5, 0.1},
    };
    for (const Case& c : cases) {
        double h = 0, v = 0;
        QkApplicationWindow::AnchorsFor(c.position, h, v);
        EXPECT_DOUBLE_EQ(h, c.horizontal);
        EXPECT_DOUBLE_EQ(v, c.vertical);
    }
}

TEST_F(ShellWindowTest, NativeMessagesOfTheFrame) {
    QkApplicationWindow window;
    window.setUiId(QkApplicationWindow::Launcher);
    struct Case {
        UINT message;
        WPARAM wParam;
        bool handled;
        LRESULT result; // checked when handled; -7: none written
    };
    const Case cases[] = {
        {WM_CLOSE, 0, true, -7},      {WM_QUERYENDSESSION, 0, true, 1},
        {WM_NCCALCSIZE, 0, false, 0}, {WM_NCCALCSIZE, 1, true, 0},
        {WM_NCPAINT, 0, false, 0},    {WM_NCACTIVATE, 1, false, 0},
        {WM_KEYDOWN, 0x41, false, 0}, {0x0401, 0, false, 0},
    };
    for (const Case& c : cases) {
        LRESULT result = -7;
        EXPECT_EQ(window.HandleNativeMessage(c.message, c.wParam, 0, &result), c.handled) << std::hex << c.message;
        if (c.handled) {
            EXPECT_EQ(result, c.result) << std::hex << c.message;
        }
    }
    ASSERT_EQ(services.posted.size(), 1u) << "WM_CLOSE asks for hiding and keeps the window";
    EXPECT_EQ(services.posted[0].id, 0x8002u);
    EXPECT_TRUE(window.keyboardUsed());
    ValtorWindowComposition composition{};
    ASSERT_TRUE(ValtorGetWindowComposition(window.NativeHandle(), &composition));
    EXPECT_EQ(composition.ncRenderingPolicy, DWMNCRP_ENABLED);
}

// The small icon the window shows: the branding's icon file when there is
// one, else the program's icon resource of the product type.
TEST_F(ShellWindowTest, ShownWindowCarriesTheSmallIconOfBrandingOrProduct) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(qEnvironmentVariable("VALTOR_ROOT").toStdString()) / "icons";
    WCHAR program[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, program, MAX_PATH), 0u);
    const fs::path resources = QString::fromStdU16String(program).toStdString() + ".rsrc";
    // Any well-formed icon file serves: one PNG image.
    std::string icon("\0\0\1\0\1\0", 6);
    const std::string image = std::string("\x89PNG\r\n\x1a\n", 8) + std::string(16, '\0');
    const char entry[16] = {16, 16, 0, 0, 1, 0, 32, 0, static_cast<char>(image.size()), 0, 0, 0, 22, 0, 0, 0};
    icon += std::string(entry, 16) + image;
    for (const fs::path& file :
         {root / "branding" / "icon_qk.ico", resources / "icon-1.ico", resources / "icon-2.ico"}) {
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary) << icon;
    }
    auto shared = [](HINSTANCE module, LPCWSTR name, UINT flags) {
        return reinterpret_cast<LRESULT>(
            LoadImageW(module, name, IMAGE_ICON, 16, 16, LR_SHARED | LR_DEFAULTSIZE | flags));
    };
    const std::u16string brandingIcon =
        QString::fromStdString((root / "branding" / "icon_qk.ico").string()).toStdU16String();
    struct Case {
        const char* what;
        QString brandingDir;
        int productType;
        LRESULT expected;
    };
    const Case cases[] = {
        {"branding icon", QString::fromStdString((root / "branding").string() + "/"), 1,
         shared(nullptr, brandingIcon.c_str(), LR_LOADFROMFILE)},
        {"branding folder without icon", QString::fromStdString(root.string() + "/"), 1,
         shared(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), 0)},
        {"consumer", QString(), 1, shared(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1), 0)},
        {"workstation", QString(), 2, shared(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(2), 0)},
    };
    for (const Case& c : cases) {
        ASSERT_NE(c.expected, 0) << c.what;
        services.brandingInstallDir = c.brandingDir;
        services.productType = c.productType;
        QkApplicationWindow window;
        window.setUiId(QkApplicationWindow::Launcher);
        EXPECT_EQ(SendMessageW(window.NativeHandle(), WM_GETICON, ICON_SMALL, 0), 0) << c.what;
        LRESULT ignored = 0;
        window.HandleNativeMessage(WM_SHOWWINDOW, TRUE, 0, &ignored);
        EXPECT_EQ(SendMessageW(window.NativeHandle(), WM_GETICON, ICON_SMALL, 0), c.expected) << c.what;
    }
    fs::remove_all(resources);
}

TEST_F(ShellWindowTest, DpiChangeFollowsTheMonitorOnlyWhenItDiffers) {
    QkApplicationWindow window;
    QSignalSpy spy(&window, &QkApplicationWindow::dpiChanged);
    RECT suggested{10, 20, 610, 420};
    LRESULT result = 0;
    EXPECT_TRUE(
        window.HandleNativeMessage(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested), &result));
    EXPECT_EQ(spy.count(), 0) << "an unchanged dpi changes nothing";
    EXPECT_TRUE(
        window.HandleNativeMessage(WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested), &result));
    EXPECT_EQ(spy.count(), 1);
    EXPECT_DOUBLE_EQ(window.dpi(), 1.5);
    EXPECT_EQ(window.geometry(), QRect(10, 20, 600, 400));
    RECT native{};
    ASSERT_TRUE(GetWindowRect(window.NativeHandle(), &native));
    EXPECT_EQ(native.right, 610);
}

TEST_F(ShellWindowTest, OtherProcessesFindTheWindowByItsProperties) {
    QkApplicationWindow popup;
    popup.setUiId(QkApplicationWindow::Popup);
    QkApplicationWindow launcher;
    launcher.setUiId(QkApplicationWindow::Launcher);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropW(launcher.NativeHandle(), u"UIComponentId")), 12);
    EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropW(popup.NativeHandle(), u"UIComponentId")), 32);
    const char16_t* feed = u"7f9fe6e5-d3f2-5397-9b88-4fc40649380e";
    EXPECT_EQ(reinterpret_cast<INT_PTR>(GetPropW(popup.NativeHandle(), feed)), 1);
    EXPECT_EQ(GetPropW(launcher.NativeHandle(), feed), nullptr);
    // The hit test is answered by the window procedure from its geometry.
    launcher.setGeometry(100, 100, 300, 200);
    launcher.setCaptionRect(QRectF(0, 0, 300, 30));
    EXPECT_EQ(SendMessageW(launcher.NativeHandle(), WM_NCHITTEST, 0, MAKELPARAM(200, 110)), HTCAPTION);
    EXPECT_EQ(SendMessageW(launcher.NativeHandle(), WM_NCHITTEST, 0, MAKELPARAM(399, 200)), HTRIGHT);
}

// Records the input events the window received.
class InputRecorder : public QObject {
public:
    std::vector<std::unique_ptr<QEvent>> events;
    bool eventFilter(QObject*, QEvent* e) override {
        if (auto* key = dynamic_cast<QKeyEvent*>(e))
            events.push_back(std::make_unique<QKeyEvent>(*key));
        else if (auto* mouse = dynamic_cast<QMouseEvent*>(e))
            events.push_back(std::make_unique<QMouseEvent>(*mouse));
        else if (auto* wheel = dynamic_cast<QWheelEvent*>(e))
            events.push_back(std::make_unique<QWheelEvent>(*wheel));
        return false;
    }
};

TEST_F(ShellWindowTest, InputForwardedByTheRecordingHostArrivesAsQtEvents) {
    QkApplicationWindow window;
    InputRecorder recorder;
    window.installEventFilter(&recorder);
    auto mouse = [&](int x, int y, unsigned flags, int wheel) {
        EventArgs args{0x800F, static_cast<uint64_t>((uint16_t(int16_t(y)) << 16) | uint16_t(int16_t(x))),
                       static_cast<int64_t>((uint32_t(uint16_t(int16_t(wheel))) << 16) | flags)};
        window.OnEvent(&args);
    };
    auto key = [&](uint16_t flags, uint16_t vk, const char16_t* text, DWORD size = 0) {
        std::vector<char> record(6 + 2 * (std::char_traits<char16_t>::length(text) + 1));
        uint16_t head[3] = {flags, vk, 7};
        std::memcpy(record.data(), head, 6);
        std::memcpy(record.data() + 6, text, record.size() - 6);
        COPYDATASTRUCT copy{1031, size ? size : static_cast<DWORD>(record.size()), record.data()};
        EventArgs args{WM_COPYDATA, 1031, reinterpret_cast<int64_t>(&copy)};
        window.OnEvent(&args);
    };
    mouse(10, -5, 0x1, 0);
    mouse(10, 20, 0x2, 0);
    mouse(11, 21, 0x0, 0);
    mouse(0, 0, 0x400, -120);
    key(0, 0x10, u""); // Shift down
    key(0, 0x09, u"\t"); // Tab with Shift: back-tab
    key(1, 0x10, u""); // Shift up
    key(0, 0xBA, u";"); // no Qt key: dropped
    key(0, 'A', u"a", 4); // record shorter than its header: ignored
    key(1, 'A', u"a");
    QCoreApplication::processEvents();

    ASSERT_EQ(recorder.events.size(), 8u);
    auto* press = static_cast<QMouseEvent*>(recorder.events[0].get());
    EXPECT_EQ(press->type(), QEvent::MouseButtonPress);
    EXPECT_EQ(press->button(), Qt::LeftButton);
    EXPECT_EQ(press->localPos(), QPointF(10, -5));
    EXPECT_EQ(recorder.events[1]->type(), QEvent::MouseButtonRelease);
    EXPECT_EQ(static_cast<QMouseEvent*>(recorder.events[1].get())->buttons(), Qt::NoButton);
    EXPECT_EQ(recorder.events[2]->type(), QEvent::MouseMove);
    ASSERT_EQ(recorder.events[3]->type(), QEvent::Wheel);
    EXPECT_EQ(static_cast<QWheelEvent*>(recorder.events[3].get())->angleDelta().y(), -120);
    auto* shift = static_cast<QKeyEvent*>(recorder.events[4].get());
    EXPECT_EQ(shift->key(), Qt::Key_Shift);
    auto* backtab = static_cast<QKeyEvent*>(recorder.events[5].get());
    EXPECT_EQ(backtab->key(), Qt::Key_Backtab);
    EXPECT_EQ(backtab->modifiers(), Qt::ShiftModifier);
    EXPECT_EQ(backtab->nativeScanCode(), 7u);
    EXPECT_EQ(recorder.events[6]->type(), QEvent::KeyRelease);
    auto* release = static_cast<QKeyEvent*>(recorder.events[7].get());
    EXPECT_EQ(release->key(), Qt::Key_A);
    EXPECT_EQ(release->modifiers(), Qt::NoModifier);
    EXPECT_EQ(release->text(), QStringLiteral("a"));
    EXPECT_TRUE(window.keyboardUsed());
}

} // namespace

/*
 * Checks that writing the hidden window's opacity changes the value without a signal, and that
 * showing it reports preload 33 once, however many frames follow, with flags that keep it from
 * taking focus.
 */
#include "FakeShellServices.h"
#include "HiddenPreloadWindow.h"
#include "TestApp.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using UI_Common::HiddenPreloadWindow;

TEST(HiddenPreloadWindow, OpacityWriteEmitsNothing) {
    TestApp();
    HiddenPreloadWindow window;
    QSignalSpy spy(&window, &HiddenPreloadWindow::opacityChanged);
    window.setProperty("opacity", 0.25);
    EXPECT_DOUBLE_EQ(window.property("opacity").toDouble(), 0.25);
    EXPECT_EQ(spy.count(), 0);
}

TEST(HiddenPreloadWindow, FirstPaintReportsPreloadOnceAndNeverTakesFocus) {
    TestApp();
    FakeShellServices services;
    UI_Common::ShellServices::Install(&services);
    {
        HiddenPreloadWindow window;
        QSignalSpy swapped(&window, &QQuickWindow::frameSwapped);
        window.resize(50, 50);
        window.show();
        EXPECT_TRUE(window.flags() & Qt::WindowDoesNotAcceptFocus);
        EXPECT_TRUE(window.flags() & Qt::FramelessWindowHint);
        ASSERT_TRUE(swapped.count() > 0 || swapped.wait(5000));
        // Asks for another frame, which could bring a second report; the wait's result is ignored
        // because that frame may not come.
        window.contentItem()->update();
        swapped.wait(500);
        EXPECT_EQ(services.preloadReports, std::vector<int>{33});
    }
    UI_Common::ShellServices::Install(nullptr);
}

} // namespace

/*
 * Checks the names, numbers and member order that QML sees once the shell types are registered.
 * Enumerators are read by compiling a tiny QML object around each expression and taking back its
 * value property, so registration, import and lookup are all exercised. The window test instead
 * creates the registered type and walks its meta-object. Registration has to come before a
 * component that imports QkQml is created.
 */
#include "FakeShellServices.h"
#include "QkQmlTypes.h"
#include "TestApp.h"

#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Returns the value of a QML expression, or the compile error as text, which the caller prints
// next to the failed case. The component and the object end here, so the result is held in the
// QVariant.
QVariant Evaluate(QQmlEngine& engine, const QByteArray& expression) {
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.2\nimport QkQml 1.0\nQtObject { property var value: " + expression + " }",
                      QUrl());
    std::unique_ptr<QObject> object(component.create());
    if (!object) return QVariant(component.errorString());
    return object->property("value");
}

TEST(QkQmlTypes, EnumerationsReadableFromQml) {
    TestApp();
    FakeShellServices services;
    UI_Common::ShellServices::Install(&services);
    UI_Common::QkQmlTypes::RegisterShellTypes();
    // Registering a second time must be harmless: the test expects no error line from the services
    // at its end.
    UI_Common::QkQmlTypes::RegisterShellTypes();
    UI_Common::QkQmlTypes::RegisterMetricsShellTypes();
    UI_Common::QkQmlTypes::RegisterHotkeyIdType();
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
    UI_Common::QkQmlTypes::RegisterHiddenPreloadWindowType();
    QQmlEngine engine;

    struct Case {
        const char* expression;
        int value;
    };
    // The numbers are spelled out so that a reordered enumeration shows up here. The support modes
    // combine as bits: SUPPORTED with UIOPENED gives 6, clear of 1 and 8. HK_COUNT is one past the
    // last key listed, 13.
    const Case cases[] = {
        {"UIModes.UIMode_Window", 1},
        {"UIModes.UIMode_InContent", 2},
        {"HotkeyID.HK_DVR_Toolbar", 0},
        {"HotkeyID.HK_DVR_PerfUI", 12},
        {"HotkeyID.HK_SNELV_ToggleKey", 13},
        {"HotkeyID.HK_COUNT", 14},
        {"FeatureSupportModes.FeatureSupportMode_NOTSUPPORTED", 1},
        {"FeatureSupportModes.FeatureSupportMode_SUPPORTED | FeatureSupportModes.FeatureSupportMode_UIOPENED", 6},
        {"FeatureSupportModes.FeatureSupportMode_TOUCHED", 8},
        {"QkApplicationWindow.Popup", 32},
        {"QkApplicationWindow.Metrics", 71},
        {"QkApplicationWindow.BottomRight", 8},
        {"QkApplicationItem.Dvr", 52},
        {"QkApplicationItem.AdaptrixPopup", 77},
        {"QkApplicationItem.Preference", 61},
    };
    for (const Case& c : cases) {
        const QVariant value = Evaluate(engine, c.expression);
        EXPECT_EQ(value.toInt(), c.value) << c.expression << " " << value.toString().toStdString();
    }
    EXPECT_TRUE(services.errorLines.isEmpty());
    // The fake lives on this stack frame, so the installed pointer must be cleared before it goes.
    // The checks above are EXPECTs, which carry on after a failure and still reach this line.
    UI_Common::ShellServices::Install(nullptr);
}

TEST(QkQmlTypes, ShellWindowInterfaceOrder) {
    TestApp();
    UI_Common::QkQmlTypes::RegisterShellTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QkQml 1.0\nQkApplicationWindow {}", QUrl());
    std::unique_ptr<QObject> window(component.create());
    ASSERT_TRUE(window) << component.errorString().toStdString();
    // An object made from QML may carry a meta-object derived from the C++ one, so the walk climbs
    // to the class by name. It ends at null if the name isn't found.
    const QMetaObject* meta = window->metaObject();
    while (meta && QByteArray(meta->className()) != "UI_Common::QkApplicationWindow") meta = meta->superClass();
    ASSERT_TRUE(meta);

    // Positions count from the class's own methodOffset, which skips inherited methods. A method
    // inserted in the middle shifts those after it and fails from that index on. The bound of 19
    // must grow with the list.
    const char* methods[] = {"dpiChanged()",
                             "isBlurSupportedChanged()",
                             "topMostChanged(bool)",
                             "initPosChanged()",
                             "captionButtonRectChanged()",
                             "captionLogoRectChanged()",
                             "captionRectChanged()",
                             "keyboardUsedChanged()",
                             "uiIdChanged()",
                             "tooltipChanged()",
                             "OnSceneChanged()",
                             "NotifyLifecycleClose()",
                             "NotifyLifecyclePreloadComplete()",
                             "StopInContentRendering()",
                             "StartInContentRendering()",
                             "refreshDpi()",
                             "showTooltip(QString)",
                             "hideTooltip()",
                             "isFullScreenOrMaximized()"};
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(meta->method(meta->methodOffset() + i).methodSignature(), QByteArray(methods[i])) << i;
    // Property order is separate from the signal order above: captionRect comes first here, while
    // its signal comes seventh.
    const char* properties[] = {"captionRect",     "captionButtonRect", "captionLogoRect", "dpi",
                                "topMost",         "keyboardUsed",      "isBlurSupported", "uiId",
                                "initialPosition", "tooltipText"};
    for (int i = 0; i < 10; ++i) EXPECT_STREQ(meta->property(meta->propertyOffset() + i).name(), properties[i]) << i;
}

} // namespace

#pragma once
// The models' tests run a Qt application of their own on the display-less
// platform; it lives to the end of the process.
#include <QGuiApplication>

inline QGuiApplication& TestApp() {
    static int argc = 1;
    static char name[] = "settings_models_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        qputenv("QT_QUICK_BACKEND", "software");
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

#pragma once
// The settings application's unit tests run one Qt application per process;
// it lives to the end of the process, since destroyed by the exit handlers it
// would outlive the thread storage of its OpenGL contexts.
//
// Without a platform chosen by the caller the tests draw off screen, and the
// offscreen platform has no OpenGL, so the software renderer paints. A run on
// an X display (QT_QPA_PLATFORM=xcb) keeps its platform and renders with
// OpenGL.
#include <QGuiApplication>

inline QGuiApplication& TestApp() {
    static int argc = 1;
    static char name[] = "settings_test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
            qputenv("QT_QUICK_BACKEND", "software");
        }
        return new QGuiApplication(argc, argv);
    }();
    return *app;
}

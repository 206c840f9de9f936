#include "QtPlatform.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/qtgui-config.h>

#include <cstdio>
#include <mutex>

#include "ComponentId.h"
#include "Logger.h"
#include "UIThreadWakeForwarder.h"

namespace Core {

namespace {

const char kPlatformVariable[] = "QT_QPA_PLATFORM";
const char kFallbackPlatform[] = "offscreen";

// The platforms Qt tries in order: the variable's list ("a;b", each name
// optionally followed by ":options"), or the one it was built for.
QByteArray RequestedPlatforms() {
    const QByteArray requested = qgetenv(kPlatformVariable);
    return requested.isEmpty() ? QByteArray(QT_QPA_DEFAULT_PLATFORM_NAME) : requested;
}

bool Names(const QByteArray& platforms, const QByteArray& name) {
    for (const QByteArray& entry : platforms.split(';'))
        if (entry.split(':').first().trimmed() == name) return true;
    return false;
}

// Whether an OpenGL context can be made current here; asked once, since Qt
// Quick settles its renderer once per process.
bool OpenGLAvailable() {
    static const bool available = [] {
        QOffscreenSurface surface;
        surface.create();
        QOpenGLContext context;
        if (!context.create() || !context.makeCurrent(&surface)) return false;
        context.doneCurrent();
        return true;
    }();
    return available;
}

} // namespace

std::unique_ptr<QApplication> CreateApplicationOnDisplay(int& argc, char** argv) {
    const QByteArray requested = RequestedPlatforms();
    const bool hadVariable = qEnvironmentVariableIsSet(kPlatformVariable);
    const QByteArray original = qgetenv(kPlatformVariable);
    // A platform without a display is fatal to Qt unless another one in its
    // list starts: the display-less one is put last, and taken as the sign
    // that none of the requested platforms had a display.
    const bool probing = !Names(requested, kFallbackPlatform);
    if (probing) qputenv(kPlatformVariable, requested + ';' + kFallbackPlatform);
    // The sign-in windows' web views draw through contexts shared with the
    // windows that hold them; the web engine needs the sharing set up before
    // the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    auto application = std::make_unique<QApplication>(argc, argv);
    if (probing) {
        if (hadVariable)
            qputenv(kPlatformVariable, original);
        else
            qunsetenv(kPlatformVariable);
    }
    if (!probing || QGuiApplication::platformName() != QLatin1String(kFallbackPlatform)) {
        if (!UIThreadWakeForwarder::InstallForCurrentApplication())
            Logger::LogErrorString(lifecycle_component,
                                   QStringLiteral("Window-system input may wait: Qt's main thread runs a loop of its "
                                                  "own."));
        return application;
    }
    application.reset();
    const QString text = QStringLiteral("No display is available (Qt platform \"%1\"): windows cannot be shown, "
                                        "the application keeps running without them.")
                             .arg(QString::fromLocal8Bit(requested));
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
    Logger::LogErrorString(lifecycle_component, text);
    return nullptr;
}

void ChooseSceneGraphBackend() {
    if (OpenGLAvailable()) return;
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
    static std::once_flag said;
    std::call_once(said, [] {
        Logger::LogWarningString(lifecycle_component,
                                 QStringLiteral("No OpenGL context can be had: Qt Quick draws with its software "
                                                "renderer."));
    });
}

} // namespace Core

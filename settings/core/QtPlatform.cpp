#include "QtPlatform.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QtGui/qtgui-config.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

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

// The arguments Qt is given, with the platform list last when one is named:
// Qt takes a list named in its arguments over its environment's, and the
// environment is not written while other threads read it. Qt keeps the count
// and the list for the application's life and takes out what it reads.
struct QtArguments {
    QtArguments(int argc, char** argv, const QByteArray& platforms) {
        for (int i = 0; i < argc; ++i) words.emplace_back(argv[i]);
        if (!platforms.isEmpty()) {
            words.emplace_back("-platform");
            words.emplace_back(platforms.constData());
        }
        for (std::string& word : words) list.push_back(word.data());
        list.push_back(nullptr);
        count = static_cast<int>(words.size());
    }
    std::vector<std::string> words;
    std::vector<char*> list;
    int count = 0;
};

// The arguments are made before the application that reads them, and go
// with it.
class ApplicationWithArguments : private QtArguments, public QApplication {
public:
    ApplicationWithArguments(int argc, char** argv, const QByteArray& platforms)
        : QtArguments(argc, argv, platforms), QApplication(count, list.data()) {}
};

} // namespace

std::unique_ptr<QApplication> CreateApplicationOnDisplay(int argc, char** argv) {
    const QByteArray requested = RequestedPlatforms();
    // A platform without a display is fatal to Qt unless another one in its
    // list starts: the display-less one is put last, and taken as the sign
    // that none of the requested platforms had a display.
    const bool probing = !Names(requested, kFallbackPlatform);
    // The sign-in windows' web views draw through contexts shared with the
    // windows that hold them; the web engine needs the sharing set up before
    // the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    std::unique_ptr<QApplication> application = std::make_unique<ApplicationWithArguments>(
        argc, argv, probing ? requested + ';' + kFallbackPlatform : QByteArray());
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

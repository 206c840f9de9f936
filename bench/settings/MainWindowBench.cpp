// The main window on the offscreen platform with the software scene graph,
// against stand-ins of the launcher's models: from the show request (the
// launcher's navigation, visible and show(), as WMQK_SHOW has the UI thread
// do it) to the window's first frame, with the document preloaded and with it
// made on the request; and the notification page's rebuild of 100 rows to
// its next frame; the preferences page made in a shown window to its first
// frame, and a slider with 200 tick marks made and drawn.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "FakeLauncherModels.h"
#include "QkQmlTypes.h"
#include "QmlCommonResources.h"
#include "QmlLauncherResources.h"

namespace {

// Points to the engine that is a local of main. It is set before the benchmarks run and must not
// be used once main returns.
QQmlEngine* g_engine = nullptr;

// The objects behind the names that the QML documents look up. A context stores plain pointers to
// them and does not own them, so a Models has to outlive the context and the window made from it.
struct Models {
    FakeLauncherModel shell;
    FakeNotificationModel notifications;
    FakeNewsFeedModel newsfeed;
    FakeDriverUpdateModel driverUpdate;
    QObject apps;
};

// The new context is a child of the root context, so documents also find branding and appConfig,
// which main sets there. The names are set before a document is created, so its bindings find them
// on first evaluation.
std::unique_ptr<QQmlContext> MakeContext(Models& models) {
    auto context = std::make_unique<QQmlContext>(g_engine->rootContext());
    context->setContextProperty(QStringLiteral("shellId"), 12);
    context->setContextProperty(QStringLiteral("shell"), &models.shell);
    context->setContextProperty(QStringLiteral("apps"), &models.apps);
    context->setContextProperty(QStringLiteral("driverUpdate"), &models.driverUpdate);
    context->setContextProperty(QStringLiteral("notificationModel"), &models.notifications);
    context->setContextProperty(QStringLiteral("newsfeedModel"), &models.newsfeed);
    return context;
}

// Creates the launcher document in the given context and passes ownership to the caller. A
// document that cannot be created ends the program after its errors are printed, since no launcher
// figure would mean anything then.
std::unique_ptr<QQuickWindow> MakeWindow(QQmlContext* context) {
    QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/Qml/Launcher/Launcher.qml")));
    std::unique_ptr<QObject> object(component.create(context));
    if (!object) {
        for (const QQmlError& error : component.errors()) qWarning("%s", qPrintable(error.toString()));
        qFatal("the main window cannot be made");
    }
    // Can only be set now, as the object did not exist earlier. Bindings that use the name are
    // evaluated again once it is set.
    context->setContextProperty(QStringLiteral("launcherWindow"), object.get());
    return std::unique_ptr<QQuickWindow>(qobject_cast<QQuickWindow*>(object.release()));
}

// Runs the action and handles events until the window has swapped a frame. A window that does not
// draw ends the wait after 10 seconds instead of hanging the run.
template <typename Action> void ActAndWaitForFrame(QQuickWindow* window, Action action) {
    bool drawn = false;
    // Connected before the action, so a frame drawn during the action itself is not missed. The
    // plain bool is enough because the software backend renders on this thread; a threaded
    // renderer would need an atomic.
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    action();
    QElapsedTimer waited;
    waited.start();
    while (!drawn && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The lambda refers to the local flag, so the connection must be gone before this function
    // returns.
    QObject::disconnect(connection);
}

// Navigation comes first, while the window is still hidden, so the page change belongs to the
// first frame and not to a second one.
void ShowRequest(Models& models) {
    emit models.shell.navigateToDefault();
    models.shell.setProperty("visible", true);
    emit models.shell.show();
}

// Undoes ShowRequest. Without it, visible would already be true on the next round and setting it
// would change nothing.
void HideRequest(Models& models) {
    models.shell.setProperty("visible", false);
    emit models.shell.hide();
}

// Context and window are made once, outside the loop, so an iteration covers the show request and
// the frame, not the loading of the document.
void BM_MainWindowShowToFirstFramePreloaded(benchmark::State& state) {
    Models models;
    auto context = MakeContext(models);
    auto window = MakeWindow(context.get());
    for (auto _ : state) {
        ActAndWaitForFrame(window.get(), [&models] { ShowRequest(models); });
        state.PauseTiming();
        HideRequest(models);
        // Lets the hide take effect while the clock is stopped, so its events do not fall into the
        // next measurement.
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
// Real time is used because part of an iteration is waiting for a frame, which CPU time would not
// show in full.
BENCHMARK(BM_MainWindowShowToFirstFramePreloaded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Models, context and window are made inside the timed part, so compared with the preloaded case
// the figure adds the cost of creating the document.
void BM_MainWindowShowToFirstFrameUnloaded(benchmark::State& state) {
    for (auto _ : state) {
        Models models;
        auto context = MakeContext(models);
        std::unique_ptr<QQuickWindow> window = MakeWindow(context.get());
        ActAndWaitForFrame(window.get(), [&models] { ShowRequest(models); });
        state.PauseTiming();
        HideRequest(models);
        // The window goes before its context, and both go before the models they refer to.
        // Deferred deletions are carried out here too, so they do not burden the next round.
        window.reset();
        context.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MainWindowShowToFirstFrameUnloaded)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_NotificationPageRebuildOf100(benchmark::State& state) {
    Models models;
    for (int i = 0; i < 100; ++i)
        models.notifications.add(1000 + i, QStringLiteral("Notification %1").arg(i),
                                 QStringLiteral("What happened, in a line or two of text."), i % 3 == 0, false);
    auto context = MakeContext(models);
    auto window = MakeWindow(context.get());
    // The window is shown and switched to the page before timing starts, each step with its own
    // frame, so the loop measures the rebuild of the rows alone.
    ActAndWaitForFrame(window.get(), [&models] { ShowRequest(models); });
    ActAndWaitForFrame(window.get(), [&window] { window->setProperty("showPrefPage", 3); });
    for (auto _ : state) {
        ActAndWaitForFrame(window.get(), [&models] { models.notifications.RefreshUI(); });
    }
}
BENCHMARK(BM_NotificationPageRebuildOf100)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A shown window of its own that the pages are made into.
std::unique_ptr<QQuickWindow> MakeHostWindow() {
    // The explicit update asks for a frame that the wait can end on. The window's own first frame
    // is thus paid for before a page is timed.
    auto window = std::make_unique<QQuickWindow>();
    window->resize(1000, 480);
    window->show();
    ActAndWaitForFrame(window.get(), [&window] { window->update(); });
    return window;
}

// Times a page from creation to its first frame in a window that is already shown. The configure
// callback lets a caller set properties before creation completes.
template <typename Make>
void MakeIntoWindowAndDraw(benchmark::State& state, QQmlComponent& component, QQmlContext* context, Make configure) {
    auto window = MakeHostWindow();
    for (auto _ : state) {
        std::unique_ptr<QObject> object;
        ActAndWaitForFrame(window.get(), [&] {
            // Creation is split in two: between beginCreate and completeCreate the item gets its
            // parent and its properties, so they are in place when the completion handlers run.
            object.reset(component.beginCreate(context));
            if (!object) {
                for (const QQmlError& error : component.errors()) qWarning("%s", qPrintable(error.toString()));
                qFatal("the page cannot be made");
            }
            auto* item = qobject_cast<QQuickItem*>(object.get());
            // This sets the visual parent only; the unique_ptr outside the lambda still owns the
            // item and deletes it with the clock stopped.
            item->setParentItem(window->contentItem());
            configure(item);
            component.completeCreate();
        });
        state.PauseTiming();
        object.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PreferencesPageToFirstFrame(benchmark::State& state) {
    Models models;
    auto context = MakeContext(models);
    QQmlComponent component(g_engine, QUrl(QStringLiteral("qrc:/Qml/Launcher/Preferences.qml")));
    MakeIntoWindowAndDraw(state, component, context.get(), [](QQuickItem* page) {
        // The size comes from here, as the page has no layout around it; 1000 by 400 fits into the
        // 1000 by 480 host window.
        page->setSize(QSizeF(1000, 400));
        page->setProperty("enabled", true);
    });
}
BENCHMARK(BM_PreferencesPageToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_SliderWith200TickMarks(benchmark::State& state) {
    Models models;
    auto context = MakeContext(models);
    QQmlComponent component(g_engine);
    // Values from 0 to 199 in steps of 1 give 200 positions, hence 200 tick marks. The document is
    // compiled from this text; the address passed with it serves as the base for relative names
    // and for error messages.
    component.setData("import QtQuick 2.3\n"
                      "import QtQuick.Controls 1.2\n"
                      "import \"qrc:/Qml/Common\"\n"
                      "Slider {\n"
                      "    width: 900; height: 60\n"
                      "    minimumValue: 0; maximumValue: 199; stepSize: 1; value: 100\n"
                      "    tickmarksEnabled: true\n"
                      "    property var qkstyle: QkStyles {}\n"
                      "    style: qkstyle.style.sliderstlye\n"
                      "    function getText(i) { return \"\" + i }\n"
                      "}\n",
                      QUrl(QStringLiteral("qrc:/Qml/Common/BenchSlider.qml")));
    // Nothing to configure, as the text already sets width, height and value.
    MakeIntoWindowAndDraw(state, component, context.get(), [](QQuickItem*) {});
}
BENCHMARK(BM_SliderWith200TickMarks)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // A machine root of its own: the windows register with the Windows layer.
    bench_floors::OwnMachineRoot root("valtor-bench", /*keepCallers=*/true);
    // Both variables must be set before Qt starts: the platform is chosen when the application
    // object is made, the scene graph backend when Qt Quick first needs it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    // Resources and types are registered before an engine loads a document, since the documents
    // are addressed by qrc paths.
    UI_Common::QmlCommonResources::Init();
    UI_Common::QmlLauncherResources::Init();
    UI_Common::QkQmlTypes::RegisterShellTypes();
    UI_Common::QkQmlTypes::RegisterApplicationItemType();
    QQmlEngine engine;
    g_engine = &engine;
    // The built-in look (no skin), outside benchmark mode.
    FakeBranding branding;
    FakeAppConfig configuration;
    // Set on the root context, so the child contexts made by MakeContext inherit both names.
    engine.rootContext()->setContextProperty(QStringLiteral("branding"), &branding);
    engine.rootContext()->setContextProperty(QStringLiteral("appConfig"), &configuration);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

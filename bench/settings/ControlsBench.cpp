// The shared controls as a page uses them, on the offscreen platform with the
// software scene graph: a standard panel holding 100 setting rows created
// and drawn to its first frame, and a drop-down list of 50 entries opened
// (until its window has drawn) and closed again.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "QkQmlTypes.h"
#include "QmlCommonResources.h"

namespace {

QQmlEngine* g_engine = nullptr;

constexpr char kPanel[] = R"(
import QtQuick 2.3
import QtQuick.Window 2.2
import "qrc:/Qml/Common"
Window {
    width: 1000
    height: 800
    QkStyles { id: qkstyle }
    Component { id: toggleRow; ComboBoxToggle { text: "Toggle"; checked: true } }
    Component { id: buttonRow; ComboBoxButton { caption: "Folder"; selectedItemString: "/home/user" } }
    Component { id: dropDownRow; ComboBoxDropDown { caption: "Depth"; model: ["6 bpc", "8 bpc", "10 bpc"] } }
    Component { id: radioRow; ComboBoxRadioButton { text: "Balanced" } }
    StandardAppPanel {
        anchors.fill: parent
        appDescription: "Settings of the display."
        showApplyButton: true
        showDefaultButton: true
        Column {
            width: 600
            Repeater {
                model: 100
                delegate: Loader {
                    width: 600
                    sourceComponent: [toggleRow, buttonRow, dropDownRow, radioRow][index % 4]
                }
            }
        }
    }
}
)";

constexpr char kDropDown[] = R"(
import QtQuick 2.3
import QtQuick.Window 2.2
import "qrc:/Qml/Common"
Window {
    width: 400
    height: 300
    // A menu opens only over a shown owner.
    visible: true
    property alias menu: menu
    QkStyles { id: qkstyle }
    PopupMenu {
        id: menu
        window: null
        menuItemHeight: 32
        model: {
            var list = []
            for (var i = 0; i < 50; ++i)
                list.push("Entry " + i)
            return list
        }
    }
}
)";

std::unique_ptr<QObject> Create(const char* source) {
    QQmlComponent component(g_engine);
    component.setData(source, QUrl(QStringLiteral("qrc:/bench/Bench.qml")));
    std::unique_ptr<QObject> object(component.create());
    if (!object) {
        for (const QQmlError& error : component.errors()) qWarning("%s", qPrintable(error.toString()));
        qFatal("the benchmark's page cannot be made");
    }
    return object;
}

// Runs what shows a window, then the loop until the window has drawn a
// frame; the offscreen platform may draw it before the action returns.
template <typename Show> void ShowAndWaitForFrame(QQuickWindow* window, Show show) {
    bool drawn = false;
    auto connection = QObject::connect(window, &QQuickWindow::frameSwapped, [&drawn] { drawn = true; });
    show();
    QElapsedTimer waited;
    waited.start();
    while (!drawn && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QObject::disconnect(connection);
}

void BM_PanelWith100RowsFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<QObject> root = Create(kPanel);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ShowAndWaitForFrame(window, [window] { window->show(); });
        state.PauseTiming();
        window->hide();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelWith100RowsFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_DropDownOf50OpenAndClose(benchmark::State& state) {
    std::unique_ptr<QObject> root = Create(kDropDown);
    auto* menu = qobject_cast<QQuickWindow*>(root->property("menu").value<QObject*>());
    if (!menu) qFatal("the benchmark's menu cannot be found");
    for (auto _ : state) {
        // The guard against reopening right after a close is for users.
        menu->setProperty("lastCloseTime", 0);
        ShowAndWaitForFrame(menu, [menu] {
            if (!QMetaObject::invokeMethod(menu, "popup", Q_ARG(QVariant, 10), Q_ARG(QVariant, 10),
                                           Q_ARG(QVariant, 200)))
                qFatal("the benchmark's menu does not open");
        });
        QMetaObject::invokeMethod(menu, "closeDropDown");
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_DropDownOf50OpenAndClose)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char** argv) {
    // A machine root of its own: the menus register with the Windows layer.
    bench_floors::OwnMachineRoot root("valtor-bench", /*keepCallers=*/true);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QGuiApplication app(argc, argv);
    UI_Common::QmlCommonResources::Init();
    UI_Common::QkQmlTypes::RegisterShellTypes();
    QQmlEngine engine;
    g_engine = &engine;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

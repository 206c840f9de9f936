// The shared controls as a page uses them, on the offscreen platform with the
// software scene graph: a standard panel holding 100 setting rows (and one
// holding 100 slider rows) created and drawn to its first frame, a drop-down
// list of 50 entries opened (until its window has drawn) and closed again,
// and the pairing-code square repainted (200 x 200 model reads).
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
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

constexpr char kSliderPanel[] = R"(
import QtQuick 2.3
import QtQuick.Window 2.2
import "qrc:/Qml/Common"
Window {
    width: 1000
    height: 800
    QkStyles { id: qkstyle }
    Component {
        id: simpleRow
        ComboBoxSimpleSlider {
            controlWidth: 600; captionText: "Brightness"; sliderText: "50"
            sliderMin: 0; sliderMax: 100; sliderStep: 1; sliderValue: 50
        }
    }
    Component {
        id: previewRow
        ComboBoxPreviewSlider {
            width: 600; colWidth: 200; parentWidth: 700; toggleLabel: "Instant replay"; toggleChecked: true
            sliderMin: 15; sliderMax: 1200; sliderStep: 15; sliderValue: 300; previewText: "450 MB"
        }
    }
    StandardAppPanel {
        anchors.fill: parent
        appDescription: "Settings of the recording."
        Column {
            width: 600
            Repeater {
                model: 100
                delegate: Loader { width: 600; sourceComponent: index % 2 ? previewRow : simpleRow }
            }
        }
    }
}
)";

constexpr char kQRDialog[] = R"(
import QtQuick 2.3
import QtQuick.Window 2.2
import "qrc:/Qml/Common"
Window {
    width: 640
    height: 480
    visible: true
    property alias dialog: dialog
    QkStyles { id: qkstyle }
    QRDialogBox { id: dialog; visible: true; dialogText: "Scan this code."; dialogButtonText: "Close" }
}
)";

// The pairing model's interface as the dialog reads it: a 200 x 200 matrix
// of a 33-module code, answered from a fixed pattern.
class BenchPairingModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(int qrMatrixSize READ qrMatrixSize CONSTANT)
    Q_PROPERTY(int qrImageSize READ qrImageSize CONSTANT)

public:
    int qrMatrixSize() const { return 200; }
    int qrImageSize() const { return 33; }
    Q_INVOKABLE int GetQRMatrixValue(int i, int j) const { return i < 33 && j < 33 ? ((i * 7 + j * 13) % 3 == 0) : 0; }
};

// The skin as the styles ask it: every brandable colour keeps its default,
// as with no skin installed.
class BenchBranding : public QObject {
    Q_OBJECT

public:
    Q_INVOKABLE QString GetColor(const QString&, const QString& fallback) const { return fallback; }
    Q_INVOKABLE bool GetCenterIconSupport() const { return false; }
};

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

void BM_PanelWith100SliderRowsFirstFrame(benchmark::State& state) {
    for (auto _ : state) {
        std::unique_ptr<QObject> root = Create(kSliderPanel);
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        ShowAndWaitForFrame(window, [window] { window->show(); });
        state.PauseTiming();
        window->hide();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PanelWith100SliderRowsFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// From the repaint request until the canvas has painted and the window has
// drawn the new square.
void BM_QRDialogRepaint(benchmark::State& state) {
    BenchPairingModel model;
    g_engine->rootContext()->setContextProperty(QStringLiteral("mobileModel"), &model);
    std::unique_ptr<QObject> root = Create(kQRDialog);
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    QObject* dialog = root->property("dialog").value<QObject*>();
    QObject* canvas = dialog ? dialog->findChild<QObject*>(QStringLiteral("qrcodecanvas")) : nullptr;
    if (!window || !canvas) qFatal("the benchmark's dialog cannot be found");
    ShowAndWaitForFrame(window, [] {});
    for (auto _ : state) {
        bool painted = false;
        auto connection = QObject::connect(canvas, SIGNAL(painted()), window, SLOT(update()));
        auto marker = QObject::connect(window, &QQuickWindow::frameSwapped, [&painted] { painted = true; });
        QMetaObject::invokeMethod(dialog, "repaint");
        QElapsedTimer waited;
        waited.start();
        while (!painted && waited.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QObject::disconnect(connection);
        QObject::disconnect(marker);
    }
    root.reset();
    g_engine->rootContext()->setContextProperty(QStringLiteral("mobileModel"), nullptr);
}
BENCHMARK(BM_QRDialogRepaint)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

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
    BenchBranding branding;
    engine.rootContext()->setContextProperty(QStringLiteral("branding"), &branding);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "ControlsBench.moc"

#include "QkQmlTypes.h"

#include "FeatureSupportModeClass.h"
#include "ForeignWindowLink.h"
#include "HiddenPreloadWindow.h"
#include "HotkeyIDClass.h"
#include "QkGraph.h"
#include "QkApplicationItem.h"
#include "QkApplicationWindow.h"
#include "ShellServices.h"
#include "UIModeClass.h"

#include <QtQml>

#include <mutex>

namespace UI_Common {

const char* const QkQmlTypes::ModuleName = "QkQml";

namespace {

constexpr int kMajor = 1;
constexpr int kMinor = 0;

std::once_flag g_applicationWindowOnce;
std::once_flag g_uiModesOnce;
std::once_flag g_featureSupportModesOnce;
std::once_flag g_applicationItemOnce;
std::once_flag g_hotkeyIdOnce;
std::once_flag g_hiddenPreloadWindowOnce;
std::once_flag g_graphOnce;

} // namespace

void QkQmlTypes::RegisterApplicationWindowType() {
    std::call_once(g_applicationWindowOnce, [] {
        if (qmlRegisterType<QkApplicationWindow>(ModuleName, kMajor, kMinor, "QkApplicationWindow") < 0) {
            if (ShellServices* services = ShellServices::Current())
                services->LogError(ui_controls_component, QStringLiteral("Failed to register QkApplicationWindow."));
        }
        // The pop-up menus of the shells' pages register their windows with it.
        qmlRegisterType<ForeignWindowLink>(ModuleName, kMajor, kMinor, "ForeignWindowLink");
    });
}

void QkQmlTypes::RegisterUIModesType() {
    std::call_once(g_uiModesOnce, [] { qmlRegisterType<UIModeClass>(ModuleName, kMajor, kMinor, "UIModes"); });
}

void QkQmlTypes::RegisterFeatureSupportModesType() {
    std::call_once(g_featureSupportModesOnce, [] {
        qmlRegisterType<Runtime::FeatureSupportModeClass>(ModuleName, kMajor, kMinor, "FeatureSupportModes");
    });
}

void QkQmlTypes::RegisterShellTypes() {
    RegisterApplicationWindowType();
    RegisterUIModesType();
    RegisterFeatureSupportModesType();
}

void QkQmlTypes::RegisterMetricsShellTypes() {
    RegisterApplicationWindowType();
    RegisterUIModesType();
}

void QkQmlTypes::RegisterApplicationItemType() {
    std::call_once(g_applicationItemOnce,
                   [] { qmlRegisterType<QkApplicationItem>(ModuleName, kMajor, kMinor, "QkApplicationItem"); });
}

void QkQmlTypes::RegisterHotkeyIdType() {
    std::call_once(g_hotkeyIdOnce,
                   [] { qmlRegisterType<Utilities::HotkeyIDClass>(ModuleName, kMajor, kMinor, "HotkeyID"); });
}

void QkQmlTypes::RegisterHiddenPreloadWindowType() {
    std::call_once(g_hiddenPreloadWindowOnce,
                   [] { qmlRegisterType<HiddenPreloadWindow>(ModuleName, kMajor, kMinor, "HiddenPreloadWindow"); });
}

void QkQmlTypes::RegisterGraphTypes() {
    std::call_once(g_graphOnce, [] {
        QkGraph::RegisterMetaTypes();
        qmlRegisterType<QkGraph>(ModuleName, kMajor, kMinor, "QkGraph");
    });
}

} // namespace UI_Common

/*
 * Binds component ids to small concrete classes over three bases: StandInRuntime,
 * StandInApplicationUI and StandInShellUI. Each class has a constructor without arguments that
 * hands its id and fixed texts to its base, where the behaviour lives; the analytics class alone
 * adds methods of its own. None of them declares data here, so they share no state through this
 * header. The order of the classes has no effect by itself: the application tables set the
 * registration order, and their test compares each row's id with the id the made object reports.
 */
#pragma once
// The runtimes, UIs and services that later parts of the application build.
// Until each is built it stands in here under its own name and id, so the
// start-up registers everything in its fixed order; each entry is replaced by
// the real class when its feature lands.
#include <QString>

#include "ComponentId.h"
#include "StandInApplicationUI.h"
#include "StandInRuntime.h"
#include "StandInShellUI.h"

namespace Runtime {
class DnDServices final : public Core::StandInRuntime {
public:
    // Class name, id and label are independent of each other: this label reads DISPLAY SERVICES
    // while the id is dnd_runtime_component. The table test compares ids, so a label can change
    // alone, but another id here must also go into the table row.
    DnDServices() : StandInRuntime(Core::dnd_runtime_component, L"DISPLAY SERVICES") {}
};
} // namespace Runtime
namespace Runtime {
class GameManagerRuntime final : public Core::StandInRuntime {
public:
    // The runtime labels are wide literals, while the UI classes further down pass narrow ones.
    // Neither kind converts implicitly to the other, so the L prefix has to stay when an entry is
    // copied.
    GameManagerRuntime() : StandInRuntime(Core::game_manager_runtime_component, L"GAME MANAGER") {}
};
} // namespace Runtime
namespace Runtime {
class ClockvaneRuntime final : public Core::StandInRuntime {
public:
    // The id is gpu_cv_runtime_component, which does not follow the class name; search for the id,
    // not for Clockvane, to find the table position and the rows that need this runtime.
    ClockvaneRuntime() : StandInRuntime(Core::gpu_cv_runtime_component, L"GPU TUNING") {}
};
} // namespace Runtime
namespace Runtime {
class Valtor3DRuntime final : public Core::StandInRuntime {
public:
    Valtor3DRuntime() : StandInRuntime(Core::valtor3d_runtime_component, L"3D SETTINGS") {}
};
} // namespace Runtime
namespace Runtime {
class DisplayScalingRuntime final : public Core::StandInRuntime {
public:
    DisplayScalingRuntime() : StandInRuntime(Core::displayscaling_runtime_component, L"DISPLAY SCALING") {}
};
} // namespace Runtime
namespace Runtime {
class FramerateRuntime final : public Core::StandInRuntime {
public:
    FramerateRuntime() : StandInRuntime(Core::framerate_runtime_component, L"FRAME RATE TARGET") {}
};
} // namespace Runtime
namespace Runtime {
class VirtualmemoryRuntime final : public Core::StandInRuntime {
public:
    VirtualmemoryRuntime() : StandInRuntime(Core::virtualmemory_runtime_component, L"VIRTUAL MEMORY") {}
};
} // namespace Runtime
namespace Runtime {
// A separate participant from AdaptrixPopupUI below: this one is registered as a runtime and that
// one as an application UI, each under its own id, so replacing one leaves the other in place.
class AdaptrixRuntime final : public Core::StandInRuntime {
public:
    AdaptrixRuntime() : StandInRuntime(Core::adaptrix_runtime_component, L"VARIABLE REFRESH") {}
};
} // namespace Runtime
namespace Runtime {
class VirtualResolutionRuntime final : public Core::StandInRuntime {
public:
    VirtualResolutionRuntime() : StandInRuntime(Core::virtualresolution_runtime_component, L"VIRTUAL RESOLUTION") {}
};
} // namespace Runtime
namespace Runtime {
class DisplaySpecRuntime final : public Core::StandInRuntime {
public:
    DisplaySpecRuntime() : StandInRuntime(Core::displayspec_runtime_component, L"DISPLAY SPECIFICATIONS") {}
};
} // namespace Runtime
namespace Runtime {
class ColorMappingRuntime final : public Core::StandInRuntime {
public:
    ColorMappingRuntime() : StandInRuntime(Core::color_mapping_runtime_component, L"COLOR MAPPING") {}
};
} // namespace Runtime
namespace Runtime {
class HDCPRuntime final : public Core::StandInRuntime {
public:
    HDCPRuntime() : StandInRuntime(Core::hdcp_runtime_component, L"CONTENT PROTECTION") {}
};
} // namespace Runtime
namespace Runtime {
// Neighbours here need not be neighbours at start-up. The runtime table puts the infocenter,
// notifications and hdmi_underscan ids between HDCPRuntime and this one.
class VideoRuntime final : public Core::StandInRuntime {
public:
    VideoRuntime() : StandInRuntime(Core::video_runtime_component, L"VIDEO") {}
};
} // namespace Runtime
namespace Runtime {
class CustomResolutionRuntime final : public Core::StandInRuntime {
public:
    CustomResolutionRuntime() : StandInRuntime(Core::customresolution_runtime_component, L"CUSTOM RESOLUTION") {}
};
} // namespace Runtime
namespace Runtime {
class DisplayPropsRuntime final : public Core::StandInRuntime {
public:
    DisplayPropsRuntime() : StandInRuntime(Core::displayprops_runtime_component, L"DISPLAY PROPERTIES") {}
};
} // namespace Runtime
namespace Runtime {
class JuxtralRuntime final : public Core::StandInRuntime {
public:
    JuxtralRuntime() : StandInRuntime(Core::juxtral_runtime_component, L"SWITCHABLE GRAPHICS") {}
};
} // namespace Runtime
namespace Runtime {
// Callers need this concrete type to reach the two setters, since neither is declared virtual or
// override here; a class that replaces this one has to keep both signatures for those calls to
// compile.
class AnalyticDataUploader final : public Core::StandInRuntime {
public:
    AnalyticDataUploader() : StandInRuntime(Core::analytics_component, L"USAGE ANALYTICS") {}
    // No usage data set is registered until the uploader is built.
    bool SetStringValue(int, const char*, QString, const char*) { return false; }
    // Ignores its arguments and keeps nothing, as SetStringValue does for text. The false is the
    // same for a value of 0 as for 500, so a caller learns nothing about the value from it.
    bool SetIntValue(int, const char*, int, const char*) { return false; }
};
} // namespace Runtime
namespace Runtime {
class SocialRuntime final : public Core::StandInRuntime {
public:
    SocialRuntime() : StandInRuntime(Core::social_runtime_component, L"SOCIAL") {}
};
} // namespace Runtime
namespace Runtime {
class DisplayColorRuntime final : public Core::StandInRuntime {
public:
    DisplayColorRuntime() : StandInRuntime(Core::displaycolor_runtime_component, L"DISPLAY COLOR") {}
};
} // namespace Runtime
namespace Runtime {
class MobileServerRuntime final : public Core::StandInRuntime {
public:
    MobileServerRuntime() : StandInRuntime(Core::mobile_runtime_component, L"MOBILE COMPANION") {}
};
} // namespace Runtime
namespace Runtime {
class GamePerformanceRuntime final : public Core::StandInRuntime {
public:
    // The id constant is spelled prefmonitor, not perfmonitor; the same spelling ends the runtime
    // table, where this is the last entry.
    GamePerformanceRuntime() : StandInRuntime(Core::prefmonitor_runtime_component, L"PERFORMANCE METRICS") {}
};
} // namespace Runtime
namespace UI_GameManager {
class GameManager final : public Core::StandInApplicationUI {
public:
    // Application UIs pass a braced number between id and name. The pages pass 12, the popups 32
    // and MetricsPerfMonitorUI 71, so check that number as well as the id when copying an entry.
    GameManager() : StandInApplicationUI(Core::game_manager_ui_component, {12}, "GameManager") {}
};
} // namespace UI_GameManager
namespace UI_Video {
class VideoUI final : public Core::StandInApplicationUI {
public:
    VideoUI() : StandInApplicationUI(Core::video_ui_component, {12}, "Video") {}
};
} // namespace UI_Video
namespace UI_InfoCenter {
class InfoCenterUI final : public Core::StandInApplicationUI {
public:
    InfoCenterUI() : StandInApplicationUI(Core::infocenter_ui_component, {12}, "InfoCenter") {}
};
} // namespace UI_InfoCenter
namespace UI_Panorilla {
class PanorillaUI final : public Core::StandInApplicationUI {
public:
    // The id carries a simple_ prefix that neither the class nor the name string has.
    PanorillaUI() : StandInApplicationUI(Core::simple_panorilla_ui_component, {12}, "Panorilla") {}
};
} // namespace UI_Panorilla
namespace UI_Display {
class DisplayUI final : public Core::StandInApplicationUI {
public:
    DisplayUI() : StandInApplicationUI(Core::display_ui_component, {12}, "Display") {}
};
} // namespace UI_Display
namespace UI_Social {
class SocialUI final : public Core::StandInApplicationUI {
public:
    SocialUI() : StandInApplicationUI(Core::social_ui_component, {12}, "Social") {}
};
} // namespace UI_Social
namespace UI_SnelvPopup {
class SnelvPopupUI final : public Core::StandInApplicationUI {
public:
    // The first popup entry. In the application UI table the popups follow the pages, with
    // metrics_ui_monitor_component between the perf and the displaycolor popup.
    SnelvPopupUI() : StandInApplicationUI(Core::snelv_ui_popup_component, {32}, "SnelvPopup") {}
};
} // namespace UI_SnelvPopup
namespace UI_PCYLPopup {
class PCYLPopupUI final : public Core::StandInApplicationUI {
public:
    PCYLPopupUI() : StandInApplicationUI(Core::pcyl_ui_popup_component, {32}, "PCYLPopup") {}
};
} // namespace UI_PCYLPopup
namespace UI_PerfPopup {
class PerfPopupUI final : public Core::StandInApplicationUI {
public:
    PerfPopupUI() : StandInApplicationUI(Core::perf_ui_popup_component, {32}, "PerfPopup") {}
};
} // namespace UI_PerfPopup
namespace UI_Metrics {
class MetricsPerfMonitorUI final : public Core::StandInApplicationUI {
public:
    // Easily confused with Metrics below: both are in UI_Metrics, but this is an application UI
    // with metrics_ui_monitor_component, checked through GetApplicationId.
    MetricsPerfMonitorUI() : StandInApplicationUI(Core::metrics_ui_monitor_component, {71}, "MetricsPerfMonitor") {}
};
} // namespace UI_Metrics
namespace UI_DisplayColorPopup {
class DisplayColorPopupUI final : public Core::StandInApplicationUI {
public:
    DisplayColorPopupUI() : StandInApplicationUI(Core::displaycolor_ui_popup_component, {32}, "DisplayColorPopup") {}
};
} // namespace UI_DisplayColorPopup
namespace UI_AdaptrixPopup {
class AdaptrixPopupUI final : public Core::StandInApplicationUI {
public:
    AdaptrixPopupUI() : StandInApplicationUI(Core::adaptrix_ui_popup_component, {32}, "AdaptrixPopup") {}
};
} // namespace UI_AdaptrixPopup
namespace UI_Metrics {
class Metrics final : public Core::StandInShellUI {
public:
    // Leaves the placeholder argument at its default of false, so this shell takes the path on
    // which building its models fails and no window is shown. The id and URL are still stored:
    // GetShellId returns metrics_ui_component, which is what its row in the shell table is
    // compared with.
    Metrics() : StandInShellUI(Core::metrics_ui_component, "qrc:/Qml/Launcher/MetricsWindow.qml") {}
};
} // namespace UI_Metrics

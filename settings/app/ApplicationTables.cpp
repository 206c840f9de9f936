#include "ApplicationTables.h"

#include <QString>

#include "AppMain.h"
#include "BrandingResources.h"
#include "ComponentId.h"
#include "DriverUpdate.h"
#include "DvrCommand.h"
#include "CoreLauncherServices.h"
#include "CoreShellServices.h"
#include "DvrComposition.h"
#include "DvrRuntime.h"
#include "DvrUI.h"
#include "EventIds.h"
#include "EventManager.h"
#include "FrameMetricsSources.h"
#include "GameInfo.h"
#include "HdmiUnderscanRuntime.h"
#include "HotkeyManager.h"
#include "InfoCenter.h"
#include "Launcher.h"
#include "Lifecycle.h"
#include "Localization.h"
#include "NewsFeed.h"
#include "NewsFeedRegistrySettings.h"
#include "Notifications.h"
#include "Popup.h"
#include "RegistryConfig.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "StandIns.h"
#include "PerfMonUtility.h"
#include "SystemServices.h"
#include "SystemTray.h"
#include "Win32SkinRegistry.h"

namespace Core {

namespace {

// A singleton the service locator makes and owns, under its type's name.
template <typename T, typename Participant>
ComponentRow<Participant> Located(const char* name, int id, std::vector<int> prerequisites = {}) {
    return {id, std::move(prerequisites), [name] { ServiceLocator::Provide<T>(name); },
            [](ApplicationContext&) -> Participant* { return ServiceLocator::Get<T>(); }};
}

// A UI the application object owns.
template <typename T, typename Participant>
ComponentRow<Participant> Owned(std::unique_ptr<T> ApplicationContext::*owner, int id,
                                std::vector<int> prerequisites = {}) {
    return {id, std::move(prerequisites), nullptr, [owner](ApplicationContext& context) -> Participant* {
                context.*owner = std::make_unique<T>();
                return (context.*owner).get();
            }};
}

template <typename T> RuntimeRow RuntimeOf(const char* name, int id, std::vector<int> prerequisites = {}) {
    return Located<T, Foundations::IRuntimeLifecycleParticipant>(name, id, std::move(prerequisites));
}

template <typename T> ApplicationUIRow ApplicationUIOf(const char* name, int id, std::vector<int> prerequisites = {}) {
    return Located<T, Foundations::IUIApplicationLifecycleParticipant>(name, id, std::move(prerequisites));
}

std::unique_ptr<BrandingResources> MakeBrandingResources() {
    // The skins' registry lives as long as the process: branding resources made
    // again after a teardown read through the same one.
    static Branding::Win32SkinRegistry registry(QString::fromStdU16String(Utilities::DriverClassKey()));
    return std::make_unique<BrandingResources>(registry, *CoreShellServices::Instance());
}

// The launcher over the application's services; what it is made over lives
// as long as the process.
Foundations::IUIShellLifecycleParticipant* MakeLauncher(ApplicationContext& context) {
    static CoreLauncherServices services;
    static RuntimeDriverUpdate driverUpdate;
    static AbsentNewsFeed newsFeed;
    static UI_NewsFeed::NewsFeedRegistrySettings newsFeedSettings(*ServiceLocator::GetRegistryConfig());
    UI_Launcher::LauncherParts parts;
    parts.services = &services;
    parts.driverUpdate = &driverUpdate;
    Runtime::NewsFeed* runtime = ServiceLocator::Get<Runtime::NewsFeed>();
    parts.newsFeed = runtime ? static_cast<UI_NewsFeed::NewsFeedRuntime*>(runtime) : &newsFeed;
    if (runtime)
        parts.scheduleNewsCheck = [runtime](bool hiding) {
            // Shown again: impressions keep counting and go out after the next hide.
            if (!hiding) runtime->StopAnalyticsDelayTimer();
            runtime->ScheduleJsonCheck(hiding);
        };
    parts.newsFeedSettings = &newsFeedSettings;
    parts.notifications = ServiceLocator::Get<Runtime::Notifications>();
    parts.eventManager = ServiceLocator::GetEventManager();
    parts.newsFeedFolder = ServiceLocator::GetRegistryConfig()->GetUserDataDir() + QStringLiteral("/NewsFeed");
    parts.isRuntimeBuilt = [&context](int id) {
        for (const RuntimeRow& row : RuntimeTable())
            if (row.id == id) return dynamic_cast<StandInRuntime*>(row.make(context)) == nullptr;
        return false;
    };
    context.launcher = std::make_unique<UI_Launcher::Launcher>(parts);
    return context.launcher.get();
}

// The in-game popup over the lifecycle and the recording host's command tool;
// the running game's record comes from the system services.
Foundations::IUIShellLifecycleParticipant* MakePopup(ApplicationContext& context) {
    UI_Popup::PopupParts parts;
    parts.model.shellUIMode = [](int shellId) { return ServiceLocator::GetLifecycle()->GetShellUIMode(shellId); };
    parts.model.postShowRequest = [](int shellId, int applicationId) {
        Lifecycle::PostShowRequest(shellId, applicationId);
    };
    parts.gameInfo = [](GameInfo* out) {
        SystemServices* system = ServiceLocator::Get<SystemServices>();
        if (!out || !system) return false;
        *out = system->GetGameInfo();
        return true;
    };
    parts.runDvrCommand = [](const QString& word) { return RunDvrCommand(word); };
    parts.productType = [] { return ServiceLocator::GetRegistryConfig()->GetProductType(); };
    parts.notifications = ServiceLocator::Get<Runtime::Notifications>();
    parts.eventManager = ServiceLocator::GetEventManager();
    context.popup = std::make_unique<UI_Popup::Popup>(parts);
    return context.popup.get();
}

// Performance figures; frame rates are looked for on the displays the
// system services list.
std::unique_ptr<PerfMonUtility> MakePerfMonUtility() {
    PerfMonUtility::Sources sources;
    sources.topology = [] {
        SystemServices* system = ServiceLocator::Get<SystemServices>();
        return system ? FrameMetricsSourcesOf(system->GetAllQvxDisplays())
                      : std::vector<PerfMonUtility::DisplaySource>();
    };
    return std::make_unique<PerfMonUtility>(std::move(sources));
}

// The language service over the system's locale and the registry
// configuration's folders; the user's choice goes to the usage data.
std::unique_ptr<Localization> MakeLocalization() {
    Localization::Sources sources;
    sources.osType = [] { return CoreShellServices::Instance()->GetOSType(); };
    sources.reportLanguage = [](const QString& code) {
        if (auto* uploader = ServiceLocator::Get<Runtime::AnalyticDataUploader>())
            uploader->SetStringValue(preferences_component, "Language", code, nullptr);
    };
    return std::make_unique<Localization>(std::move(sources));
}

// The configuration tells the event manager's subscribers when a restore of
// the defaults switches the tray icon.
std::unique_ptr<RegistryConfig> MakeRegistryConfig() {
    auto config = std::make_unique<RegistryConfig>();
    config->SetSystemTrayChangedCallback([](bool enabled) {
        ServiceLocator::GetEventManager()->PostEvent(QK_EVENT_SYSTEM_TRAY_CHANGED, 0, enabled ? 1 : 0);
    });
    config->SetLanguageSource([] { return ServiceLocator::Get<Localization>()->GetLanguage(); },
                              [] { return ServiceLocator::Get<Localization>()->GetHelpLanguageCode(); });
    config->SetDriverPackageVersionSource([] {
        SystemServices* system = ServiceLocator::Get<SystemServices>();
        return system ? system->GetOmnipakVersion() : -1;
    });
    config->SetGpuDriverPathsSource([] {
        std::vector<std::u16string> paths;
        if (SystemServices* system = ServiceLocator::Get<SystemServices>())
            for (const GPUInfo& gpu : system->GetGPUs())
                paths.push_back(QString::fromStdString(gpu.GetDriverRegistryPath()).toStdU16String());
        return paths;
    });
    // The software version the feedback page asks for: the driver package
    // the application was installed with.
    config->SetSoftwareVersionSource([] {
        WCHAR version[260] = {};
        Utilities::ReadRegistryString(u"SOFTWARE\\Qvx\\Qk", u"DriverVersion", version, sizeof version - sizeof(WCHAR),
                                      false);
        return QString::fromUtf16(version);
    });
    return config;
}

// Every singleton of the locator, in the order the teardown deletes them.
const char* const kTeardownOrder[] = {
    "Core::BrandingResources",
    "Core::SystemServices",
    "Core::RegistryConfig",
    "Core::ErrorFlags",
    "Runtime::Valtor3DRuntime",
    "Runtime::DisplayScalingRuntime",
    "Runtime::FramerateRuntime",
    "Runtime::VirtualmemoryRuntime",
    "Runtime::AdaptrixRuntime",
    "Runtime::HDCPRuntime",
    "Runtime::VirtualResolutionRuntime",
    "Runtime::ClockvaneRuntime",
    "Runtime::HdmiUnderscanRuntime",
    "Runtime::VideoRuntime",
    "Runtime::DnDServices",
    "Core::Localization",
    "Core::CommandLineArgs",
    "Runtime::InfoCenter",
    "Runtime::Notifications",
    "Runtime::ColorMappingRuntime",
    "Runtime::JuxtralRuntime",
    "Runtime::GameManagerRuntime",
    "Runtime::MobileServerRuntime",
    "Runtime::SystemTray",
    "Runtime::DriverUpdate",
    "Runtime::NewsFeed",
    "Runtime::CustomResolutionRuntime",
    "Runtime::DisplayPropsRuntime",
    "Runtime::DvrRuntime",
    "Runtime::DisplaySpecRuntime",
    "Runtime::DisplayColorRuntime",
    "UI_Video::VideoUI",
    "UI_InfoCenter::InfoCenterUI",
    "UI_Panorilla::PanorillaUI",
    "UI_Display::DisplayUI",
    "UI_Dvr::DvrUI",
    "Runtime::AnalyticDataUploader",
    "Utilities::HotkeyManager",
    "Core::PerfMonUtility",
    "UI_SnelvPopup::SnelvPopupUI",
    "UI_PCYLPopup::PCYLPopupUI",
    "UI_PerfPopup::PerfPopupUI",
    "UI_AdaptrixPopup::AdaptrixPopupUI",
    "UI_DisplayColorPopup::DisplayColorPopupUI",
    "Runtime::GamePerformanceRuntime",
    "Core::Lifecycle",
    "Core::EventManager",
    "Runtime::SocialRuntime",
    "UI_Social::SocialUI",
    "UI_Metrics::MetricsPerfMonitorUI",
};

} // namespace

const std::vector<RuntimeRow>& RuntimeTable() {
    static const std::vector<RuntimeRow> table = {
        RuntimeOf<SystemServices>("Core::SystemServices", system_services_component),
        RuntimeOf<Runtime::DnDServices>("Runtime::DnDServices", dnd_runtime_component),
        RuntimeOf<Runtime::GameManagerRuntime>("Runtime::GameManagerRuntime", game_manager_runtime_component),
        RuntimeOf<Runtime::ClockvaneRuntime>("Runtime::ClockvaneRuntime", gpu_cv_runtime_component),
        RuntimeOf<Runtime::Valtor3DRuntime>("Runtime::Valtor3DRuntime", valtor3d_runtime_component),
        RuntimeOf<Runtime::DisplayScalingRuntime>("Runtime::DisplayScalingRuntime", displayscaling_runtime_component),
        RuntimeOf<Runtime::FramerateRuntime>("Runtime::FramerateRuntime", framerate_runtime_component),
        RuntimeOf<Runtime::VirtualmemoryRuntime>("Runtime::VirtualmemoryRuntime", virtualmemory_runtime_component),
        RuntimeOf<Runtime::AdaptrixRuntime>("Runtime::AdaptrixRuntime", adaptrix_runtime_component),
        RuntimeOf<Runtime::VirtualResolutionRuntime>("Runtime::VirtualResolutionRuntime",
                                                     virtualresolution_runtime_component),
        RuntimeOf<Runtime::DisplaySpecRuntime>("Runtime::DisplaySpecRuntime", displayspec_runtime_component),
        RuntimeOf<Runtime::ColorMappingRuntime>("Runtime::ColorMappingRuntime", color_mapping_runtime_component),
        RuntimeOf<Runtime::HDCPRuntime>("Runtime::HDCPRuntime", hdcp_runtime_component),
        RuntimeOf<Runtime::InfoCenter>("Runtime::InfoCenter", infocenter_runtime_component),
        RuntimeOf<Runtime::Notifications>("Runtime::Notifications", notifications_runtime_component),
        RuntimeOf<Runtime::HdmiUnderscanRuntime>("Runtime::HdmiUnderscanRuntime", hdmi_underscan_runtime_component),
        RuntimeOf<Runtime::VideoRuntime>("Runtime::VideoRuntime", video_runtime_component),
        RuntimeOf<Runtime::DriverUpdate>("Runtime::DriverUpdate", driverupdate_runtime_component),
        RuntimeOf<Runtime::NewsFeed>("Runtime::NewsFeed", news_feed_runtime_component),
        RuntimeOf<Runtime::CustomResolutionRuntime>("Runtime::CustomResolutionRuntime",
                                                    customresolution_runtime_component),
        RuntimeOf<Runtime::DisplayPropsRuntime>("Runtime::DisplayPropsRuntime", displayprops_runtime_component),
        RuntimeOf<Runtime::DvrRuntime>("Runtime::DvrRuntime", dvr_runtime_component),
        RuntimeOf<Runtime::JuxtralRuntime>("Runtime::JuxtralRuntime", juxtral_runtime_component),
        RuntimeOf<Runtime::AnalyticDataUploader>("Runtime::AnalyticDataUploader", analytics_component),
        RuntimeOf<Runtime::SocialRuntime>("Runtime::SocialRuntime", social_runtime_component),
        RuntimeOf<Runtime::DisplayColorRuntime>("Runtime::DisplayColorRuntime", displaycolor_runtime_component),
        RuntimeOf<Runtime::MobileServerRuntime>("Runtime::MobileServerRuntime", mobile_runtime_component),
        RuntimeOf<Runtime::GamePerformanceRuntime>("Runtime::GamePerformanceRuntime", prefmonitor_runtime_component),
    };
    return table;
}

const std::vector<ShellUIRow>& ShellUITable() {
    static const std::vector<ShellUIRow> table = {
        {launcher_ui_component, {}, nullptr, MakeLauncher},
        {popup_ui_component, {}, nullptr, MakePopup},
        Owned<UI_Metrics::Metrics, Foundations::IUIShellLifecycleParticipant>(&ApplicationContext::metrics,
                                                                              metrics_ui_component),
    };
    return table;
}

const std::vector<ApplicationUIRow>& ApplicationUITable() {
    static const std::vector<ApplicationUIRow> table = {
        Owned<UI_GameManager::GameManager, Foundations::IUIApplicationLifecycleParticipant>(
            &ApplicationContext::gameManager, game_manager_ui_component),
        ApplicationUIOf<UI_Video::VideoUI>("UI_Video::VideoUI", video_ui_component),
        ApplicationUIOf<UI_InfoCenter::InfoCenterUI>("UI_InfoCenter::InfoCenterUI", infocenter_ui_component),
        ApplicationUIOf<UI_Panorilla::PanorillaUI>("UI_Panorilla::PanorillaUI", simple_panorilla_ui_component),
        ApplicationUIOf<UI_Display::DisplayUI>("UI_Display::DisplayUI", display_ui_component),
        {dvr_ui_component,
         {},
         [] { ServiceLocator::Provide<UI_Dvr::DvrUI>("UI_Dvr::DvrUI", MakeDvrUI); },
         [](ApplicationContext&) -> Foundations::IUIApplicationLifecycleParticipant* {
             return ServiceLocator::Get<UI_Dvr::DvrUI>();
         }},
        ApplicationUIOf<UI_Social::SocialUI>("UI_Social::SocialUI", social_ui_component),
        ApplicationUIOf<UI_SnelvPopup::SnelvPopupUI>("UI_SnelvPopup::SnelvPopupUI", snelv_ui_popup_component),
        ApplicationUIOf<UI_PCYLPopup::PCYLPopupUI>("UI_PCYLPopup::PCYLPopupUI", pcyl_ui_popup_component),
        ApplicationUIOf<UI_PerfPopup::PerfPopupUI>("UI_PerfPopup::PerfPopupUI", perf_ui_popup_component),
        ApplicationUIOf<UI_Metrics::MetricsPerfMonitorUI>("UI_Metrics::MetricsPerfMonitorUI",
                                                          metrics_ui_monitor_component),
        ApplicationUIOf<UI_DisplayColorPopup::DisplayColorPopupUI>("UI_DisplayColorPopup::DisplayColorPopupUI",
                                                                   displaycolor_ui_popup_component),
        ApplicationUIOf<UI_AdaptrixPopup::AdaptrixPopupUI>("UI_AdaptrixPopup::AdaptrixPopupUI",
                                                           adaptrix_ui_popup_component),
    };
    return table;
}

void ProvideApplicationSingletons() {
    for (const RuntimeRow& row : RuntimeTable())
        if (row.provide) row.provide();
    for (const ApplicationUIRow& row : ApplicationUITable())
        if (row.provide) row.provide();
    ServiceLocator::Provide<RegistryConfig>("Core::RegistryConfig", MakeRegistryConfig);
    ServiceLocator::Provide<BrandingResources>("Core::BrandingResources", MakeBrandingResources);
    ServiceLocator::Provide<Localization>("Core::Localization", MakeLocalization);
    ServiceLocator::Provide<PerfMonUtility>("Core::PerfMonUtility", MakePerfMonUtility);
    ServiceLocator::Provide<Utilities::HotkeyManager>("Utilities::HotkeyManager");
    ServiceLocator::Provide<Runtime::SystemTray>("Runtime::SystemTray");
    ServiceLocator::SetTeardownOrder(std::vector<std::string>(std::begin(kTeardownOrder), std::end(kTeardownOrder)));
}

} // namespace Core

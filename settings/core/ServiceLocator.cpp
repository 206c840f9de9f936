#include "ServiceLocator.h"

#include "CoreShellServices.h"
#include "RegistryUtils.h"
#include "Win32SkinRegistry.h"

#include "ErrorFlags.h"
#include "EventManager.h"
#include "Lifecycle.h"
#include "RecursiveLock.h"
#include "RegistryConfig.h"

namespace Core {

namespace {

// Created by the first accessor call, not during static initialisation: the
// platform layer must not be touched before the entry function runs, since
// it fixes its machine root on first use.
RecursiveLock* LocatorLock() {
  static RecursiveLock* lock = [] {
    auto* l = new RecursiveLock;
    l->Initialize();
    return l;
  }();
  return lock;
}

std::function<void(const char*)> g_observer;

template <typename T>
T* GetOrCreate(T*& slot) {
  ScopedLock guard(LocatorLock());
  if (!slot) slot = new T();
  return slot;
}

template <typename T>
void DeleteSingleton(T*& slot, const char* name) {
  if (!slot) return;
  if (g_observer) g_observer(name);
  delete slot;
  slot = nullptr;
}

Runtime::AnalyticDataUploader* g_Runtime_AnalyticDataUploader = nullptr;
Core::BrandingResources* g_Core_BrandingResources = nullptr;
UI_SnelvPopup::SnelvPopupUI* g_UI_SnelvPopup_SnelvPopupUI = nullptr;
Runtime::ColorMappingRuntime* g_Runtime_ColorMappingRuntime = nullptr;
Core::CommandLineArgs* g_Core_CommandLineArgs = nullptr;
Core::RegistryConfig* g_Core_RegistryConfig = nullptr;
Runtime::CustomResolutionRuntime* g_Runtime_CustomResolutionRuntime = nullptr;
UI_DisplayColorPopup::DisplayColorPopupUI* g_UI_DisplayColorPopup_DisplayColorPopupUI = nullptr;
Runtime::DisplayColorRuntime* g_Runtime_DisplayColorRuntime = nullptr;
Runtime::DisplayPropsRuntime* g_Runtime_DisplayPropsRuntime = nullptr;
Runtime::DisplayScalingRuntime* g_Runtime_DisplayScalingRuntime = nullptr;
Runtime::DisplaySpecRuntime* g_Runtime_DisplaySpecRuntime = nullptr;
UI_Display::DisplayUI* g_UI_Display_DisplayUI = nullptr;
Runtime::DnDServices* g_Runtime_DnDServices = nullptr;
Runtime::DriverUpdate* g_Runtime_DriverUpdate = nullptr;
Runtime::DvrRuntime* g_Runtime_DvrRuntime = nullptr;
UI_Dvr::DvrUI* g_UI_Dvr_DvrUI = nullptr;
Core::ErrorFlags* g_Core_ErrorFlags = nullptr;
Core::EventManager* g_Core_EventManager = nullptr;
UI_Panorilla::PanorillaUI* g_UI_Panorilla_PanorillaUI = nullptr;
UI_PCYLPopup::PCYLPopupUI* g_UI_PCYLPopup_PCYLPopupUI = nullptr;
Runtime::FramerateRuntime* g_Runtime_FramerateRuntime = nullptr;
UI_AdaptrixPopup::AdaptrixPopupUI* g_UI_AdaptrixPopup_AdaptrixPopupUI = nullptr;
Runtime::AdaptrixRuntime* g_Runtime_AdaptrixRuntime = nullptr;
Runtime::GameManagerRuntime* g_Runtime_GameManagerRuntime = nullptr;
Runtime::GamePerformanceRuntime* g_Runtime_GamePerformanceRuntime = nullptr;
Runtime::HDCPRuntime* g_Runtime_HDCPRuntime = nullptr;
Runtime::HdmiUnderscanRuntime* g_Runtime_HdmiUnderscanRuntime = nullptr;
Utilities::HotkeyManager* g_Utilities_HotkeyManager = nullptr;
Runtime::InfoCenter* g_Runtime_InfoCenter = nullptr;
UI_InfoCenter::InfoCenterUI* g_UI_InfoCenter_InfoCenterUI = nullptr;
Core::Localization* g_Core_Localization = nullptr;
Core::Lifecycle* g_Core_Lifecycle = nullptr;
UI_Metrics::MetricsPerfMonitorUI* g_UI_Metrics_MetricsPerfMonitorUI = nullptr;
Runtime::MobileServerRuntime* g_Runtime_MobileServerRuntime = nullptr;
Runtime::NewsFeed* g_Runtime_NewsFeed = nullptr;
Runtime::Notifications* g_Runtime_Notifications = nullptr;
Runtime::ClockvaneRuntime* g_Runtime_ClockvaneRuntime = nullptr;
UI_PerfPopup::PerfPopupUI* g_UI_PerfPopup_PerfPopupUI = nullptr;
Core::PerfMonUtility* g_Core_PerfMonUtility = nullptr;
Runtime::JuxtralRuntime* g_Runtime_JuxtralRuntime = nullptr;
Runtime::Valtor3DRuntime* g_Runtime_Valtor3DRuntime = nullptr;
Runtime::SocialRuntime* g_Runtime_SocialRuntime = nullptr;
UI_Social::SocialUI* g_UI_Social_SocialUI = nullptr;
Core::SystemServices* g_Core_SystemServices = nullptr;
Runtime::SystemTray* g_Runtime_SystemTray = nullptr;
Runtime::VideoRuntime* g_Runtime_VideoRuntime = nullptr;
UI_Video::VideoUI* g_UI_Video_VideoUI = nullptr;
Runtime::VirtualResolutionRuntime* g_Runtime_VirtualResolutionRuntime = nullptr;
Runtime::VirtualmemoryRuntime* g_Runtime_VirtualmemoryRuntime = nullptr;

}  // namespace

Runtime::AnalyticDataUploader* ServiceLocator::GetAnalyticDataUploader() { return GetOrCreate(g_Runtime_AnalyticDataUploader); }
Core::BrandingResources* ServiceLocator::GetBrandingResources() {
  ScopedLock guard(LocatorLock());
  if (!g_Core_BrandingResources) {
    static Branding::Win32SkinRegistry* registry =
        new Branding::Win32SkinRegistry(QString::fromStdU16String(Utilities::DriverClassKey()));
    g_Core_BrandingResources = new Core::BrandingResources(*registry, *CoreShellServices::Instance());
  }
  return g_Core_BrandingResources;
}
UI_SnelvPopup::SnelvPopupUI* ServiceLocator::GetSnelvPopupUI() { return GetOrCreate(g_UI_SnelvPopup_SnelvPopupUI); }
Runtime::ColorMappingRuntime* ServiceLocator::GetColorMappingRuntime() { return GetOrCreate(g_Runtime_ColorMappingRuntime); }
Core::CommandLineArgs* ServiceLocator::GetCommandLine() { return GetOrCreate(g_Core_CommandLineArgs); }
Core::RegistryConfig* ServiceLocator::GetRegistryConfig() { return GetOrCreate(g_Core_RegistryConfig); }
Runtime::CustomResolutionRuntime* ServiceLocator::GetCustomResolutionRuntime() { return GetOrCreate(g_Runtime_CustomResolutionRuntime); }
UI_DisplayColorPopup::DisplayColorPopupUI* ServiceLocator::GetDisplayColorPopupUI() { return GetOrCreate(g_UI_DisplayColorPopup_DisplayColorPopupUI); }
Runtime::DisplayColorRuntime* ServiceLocator::GetDisplayColorRuntime() { return GetOrCreate(g_Runtime_DisplayColorRuntime); }
Runtime::DisplayPropsRuntime* ServiceLocator::GetDisplayPropsRuntime() { return GetOrCreate(g_Runtime_DisplayPropsRuntime); }
Runtime::DisplayScalingRuntime* ServiceLocator::GetDisplayScalingRuntime() { return GetOrCreate(g_Runtime_DisplayScalingRuntime); }
Runtime::DisplaySpecRuntime* ServiceLocator::GetDisplaySpecRuntime() { return GetOrCreate(g_Runtime_DisplaySpecRuntime); }
UI_Display::DisplayUI* ServiceLocator::GetDisplayUI() { return GetOrCreate(g_UI_Display_DisplayUI); }
Runtime::DnDServices* ServiceLocator::GetDnDServices() { return GetOrCreate(g_Runtime_DnDServices); }
Runtime::DriverUpdate* ServiceLocator::GetDriverUpdate() { return GetOrCreate(g_Runtime_DriverUpdate); }
Runtime::DvrRuntime* ServiceLocator::GetDvrRuntime() { return GetOrCreate(g_Runtime_DvrRuntime); }
UI_Dvr::DvrUI* ServiceLocator::GetDvrUI() { return GetOrCreate(g_UI_Dvr_DvrUI); }
Core::ErrorFlags* ServiceLocator::GetErrorFlags() { return GetOrCreate(g_Core_ErrorFlags); }
Core::EventManager* ServiceLocator::GetEventManager() { return GetOrCreate(g_Core_EventManager); }
UI_Panorilla::PanorillaUI* ServiceLocator::GetPanorillaUI() { return GetOrCreate(g_UI_Panorilla_PanorillaUI); }
UI_PCYLPopup::PCYLPopupUI* ServiceLocator::GetPCYLPopupUI() { return GetOrCreate(g_UI_PCYLPopup_PCYLPopupUI); }
Runtime::FramerateRuntime* ServiceLocator::GetFramerateRuntime() { return GetOrCreate(g_Runtime_FramerateRuntime); }
UI_AdaptrixPopup::AdaptrixPopupUI* ServiceLocator::GetAdaptrixPopupUI() { return GetOrCreate(g_UI_AdaptrixPopup_AdaptrixPopupUI); }
Runtime::AdaptrixRuntime* ServiceLocator::GetAdaptrixRuntime() { return GetOrCreate(g_Runtime_AdaptrixRuntime); }
Runtime::GameManagerRuntime* ServiceLocator::GetGameManagerRuntime() { return GetOrCreate(g_Runtime_GameManagerRuntime); }
Runtime::GamePerformanceRuntime* ServiceLocator::GetGamePerformanceRuntime() { return GetOrCreate(g_Runtime_GamePerformanceRuntime); }
Runtime::HDCPRuntime* ServiceLocator::GetHDCPRuntime() { return GetOrCreate(g_Runtime_HDCPRuntime); }
Runtime::HdmiUnderscanRuntime* ServiceLocator::GetHdmiUnderscanRuntime() { return GetOrCreate(g_Runtime_HdmiUnderscanRuntime); }
Utilities::HotkeyManager* ServiceLocator::GetHotkeyManager() { return GetOrCreate(g_Utilities_HotkeyManager); }
Runtime::InfoCenter* ServiceLocator::GetInfoCenter() { return GetOrCreate(g_Runtime_InfoCenter); }
UI_InfoCenter::InfoCenterUI* ServiceLocator::GetInfoCenterUI() { return GetOrCreate(g_UI_InfoCenter_InfoCenterUI); }
Core::Localization* ServiceLocator::GetLocalization() { return GetOrCreate(g_Core_Localization); }
Core::Lifecycle* ServiceLocator::GetLifecycle() { return GetOrCreate(g_Core_Lifecycle); }
UI_Metrics::MetricsPerfMonitorUI* ServiceLocator::GetMetricsPerfMonitorUI() { return GetOrCreate(g_UI_Metrics_MetricsPerfMonitorUI); }
Runtime::MobileServerRuntime* ServiceLocator::GetMobileServerRuntime() { return GetOrCreate(g_Runtime_MobileServerRuntime); }
Runtime::NewsFeed* ServiceLocator::GetNewsFeed() { return GetOrCreate(g_Runtime_NewsFeed); }
Runtime::Notifications* ServiceLocator::GetNotifications() { return GetOrCreate(g_Runtime_Notifications); }
Runtime::ClockvaneRuntime* ServiceLocator::GetClockvaneRuntime() { return GetOrCreate(g_Runtime_ClockvaneRuntime); }
UI_PerfPopup::PerfPopupUI* ServiceLocator::GetPerfPopupUI() { return GetOrCreate(g_UI_PerfPopup_PerfPopupUI); }
Core::PerfMonUtility* ServiceLocator::GetPerfMonUtility() { return GetOrCreate(g_Core_PerfMonUtility); }
Runtime::JuxtralRuntime* ServiceLocator::GetJuxtralRuntime() { return GetOrCreate(g_Runtime_JuxtralRuntime); }
Runtime::Valtor3DRuntime* ServiceLocator::GetValtor3DRuntime() { return GetOrCreate(g_Runtime_Valtor3DRuntime); }
Runtime::SocialRuntime* ServiceLocator::GetSocialRuntime() { return GetOrCreate(g_Runtime_SocialRuntime); }
UI_Social::SocialUI* ServiceLocator::GetSocialUI() { return GetOrCreate(g_UI_Social_SocialUI); }
Core::SystemServices* ServiceLocator::GetSystemServices() { return GetOrCreate(g_Core_SystemServices); }
Runtime::SystemTray* ServiceLocator::GetSystemTray() { return GetOrCreate(g_Runtime_SystemTray); }
Runtime::VideoRuntime* ServiceLocator::GetVideoRuntime() { return GetOrCreate(g_Runtime_VideoRuntime); }
UI_Video::VideoUI* ServiceLocator::GetVideoUI() { return GetOrCreate(g_UI_Video_VideoUI); }
Runtime::VirtualResolutionRuntime* ServiceLocator::GetVirtualResolutionRuntime() { return GetOrCreate(g_Runtime_VirtualResolutionRuntime); }
Runtime::VirtualmemoryRuntime* ServiceLocator::GetVirtualmemoryRuntime() { return GetOrCreate(g_Runtime_VirtualmemoryRuntime); }

void ServiceLocator::SetTeardownObserver(std::function<void(const char*)> observer) {
  ScopedLock guard(LocatorLock());
  g_observer = std::move(observer);
}

void ServiceLocator::Teardown() {
  ScopedLock guard(LocatorLock());
  DeleteSingleton(g_Core_BrandingResources, "Core::BrandingResources");
  DeleteSingleton(g_Core_SystemServices, "Core::SystemServices");
  DeleteSingleton(g_Core_RegistryConfig, "Core::RegistryConfig");
  DeleteSingleton(g_Core_ErrorFlags, "Core::ErrorFlags");
  DeleteSingleton(g_Runtime_Valtor3DRuntime, "Runtime::Valtor3DRuntime");
  DeleteSingleton(g_Runtime_DisplayScalingRuntime, "Runtime::DisplayScalingRuntime");
  DeleteSingleton(g_Runtime_FramerateRuntime, "Runtime::FramerateRuntime");
  DeleteSingleton(g_Runtime_VirtualmemoryRuntime, "Runtime::VirtualmemoryRuntime");
  DeleteSingleton(g_Runtime_AdaptrixRuntime, "Runtime::AdaptrixRuntime");
  DeleteSingleton(g_Runtime_HDCPRuntime, "Runtime::HDCPRuntime");
  DeleteSingleton(g_Runtime_VirtualResolutionRuntime, "Runtime::VirtualResolutionRuntime");
  DeleteSingleton(g_Runtime_ClockvaneRuntime, "Runtime::ClockvaneRuntime");
  DeleteSingleton(g_Runtime_HdmiUnderscanRuntime, "Runtime::HdmiUnderscanRuntime");
  DeleteSingleton(g_Runtime_VideoRuntime, "Runtime::VideoRuntime");
  DeleteSingleton(g_Runtime_DnDServices, "Runtime::DnDServices");
  DeleteSingleton(g_Core_Localization, "Core::Localization");
  DeleteSingleton(g_Core_CommandLineArgs, "Core::CommandLineArgs");
  DeleteSingleton(g_Runtime_InfoCenter, "Runtime::InfoCenter");
  DeleteSingleton(g_Runtime_Notifications, "Runtime::Notifications");
  DeleteSingleton(g_Runtime_ColorMappingRuntime, "Runtime::ColorMappingRuntime");
  DeleteSingleton(g_Runtime_JuxtralRuntime, "Runtime::JuxtralRuntime");
  DeleteSingleton(g_Runtime_GameManagerRuntime, "Runtime::GameManagerRuntime");
  DeleteSingleton(g_Runtime_MobileServerRuntime, "Runtime::MobileServerRuntime");
  DeleteSingleton(g_Runtime_SystemTray, "Runtime::SystemTray");
  DeleteSingleton(g_Runtime_DriverUpdate, "Runtime::DriverUpdate");
  DeleteSingleton(g_Runtime_NewsFeed, "Runtime::NewsFeed");
  DeleteSingleton(g_Runtime_CustomResolutionRuntime, "Runtime::CustomResolutionRuntime");
  DeleteSingleton(g_Runtime_DisplayPropsRuntime, "Runtime::DisplayPropsRuntime");
  DeleteSingleton(g_Runtime_DvrRuntime, "Runtime::DvrRuntime");
  DeleteSingleton(g_Runtime_DisplaySpecRuntime, "Runtime::DisplaySpecRuntime");
  DeleteSingleton(g_Runtime_DisplayColorRuntime, "Runtime::DisplayColorRuntime");
  DeleteSingleton(g_UI_Video_VideoUI, "UI_Video::VideoUI");
  DeleteSingleton(g_UI_InfoCenter_InfoCenterUI, "UI_InfoCenter::InfoCenterUI");
  DeleteSingleton(g_UI_Panorilla_PanorillaUI, "UI_Panorilla::PanorillaUI");
  DeleteSingleton(g_UI_Display_DisplayUI, "UI_Display::DisplayUI");
  DeleteSingleton(g_UI_Dvr_DvrUI, "UI_Dvr::DvrUI");
  DeleteSingleton(g_Runtime_AnalyticDataUploader, "Runtime::AnalyticDataUploader");
  DeleteSingleton(g_Utilities_HotkeyManager, "Utilities::HotkeyManager");
  DeleteSingleton(g_Core_PerfMonUtility, "Core::PerfMonUtility");
  DeleteSingleton(g_UI_SnelvPopup_SnelvPopupUI, "UI_SnelvPopup::SnelvPopupUI");
  DeleteSingleton(g_UI_PCYLPopup_PCYLPopupUI, "UI_PCYLPopup::PCYLPopupUI");
  DeleteSingleton(g_UI_PerfPopup_PerfPopupUI, "UI_PerfPopup::PerfPopupUI");
  DeleteSingleton(g_UI_AdaptrixPopup_AdaptrixPopupUI, "UI_AdaptrixPopup::AdaptrixPopupUI");
  DeleteSingleton(g_UI_DisplayColorPopup_DisplayColorPopupUI, "UI_DisplayColorPopup::DisplayColorPopupUI");
  DeleteSingleton(g_Runtime_GamePerformanceRuntime, "Runtime::GamePerformanceRuntime");
  DeleteSingleton(g_Core_Lifecycle, "Core::Lifecycle");
  DeleteSingleton(g_Core_EventManager, "Core::EventManager");
  DeleteSingleton(g_Runtime_SocialRuntime, "Runtime::SocialRuntime");
  DeleteSingleton(g_UI_Social_SocialUI, "UI_Social::SocialUI");
  DeleteSingleton(g_UI_Metrics_MetricsPerfMonitorUI, "UI_Metrics::MetricsPerfMonitorUI");
}

}  // namespace Core

#pragma once
// The accessors of every process-wide singleton. Each creates its object on
// first use under one global recursive lock; Teardown deletes them all in one
// fixed order.
#include <functional>
#include <string>

#include "StandIns.h"

namespace Core {
class EventManager;
class Lifecycle;
class ErrorFlags;
class RegistryConfig;

class ServiceLocator {
 public:
  static Runtime::AnalyticDataUploader* GetAnalyticDataUploader();
  static Core::BrandingResources* GetBrandingResources();
  static UI_SnelvPopup::SnelvPopupUI* GetSnelvPopupUI();
  static Runtime::ColorMappingRuntime* GetColorMappingRuntime();
  static Core::CommandLineArgs* GetCommandLine();
  static Core::RegistryConfig* GetRegistryConfig();
  static Runtime::CustomResolutionRuntime* GetCustomResolutionRuntime();
  static UI_DisplayColorPopup::DisplayColorPopupUI* GetDisplayColorPopupUI();
  static Runtime::DisplayColorRuntime* GetDisplayColorRuntime();
  static Runtime::DisplayPropsRuntime* GetDisplayPropsRuntime();
  static Runtime::DisplayScalingRuntime* GetDisplayScalingRuntime();
  static Runtime::DisplaySpecRuntime* GetDisplaySpecRuntime();
  static UI_Display::DisplayUI* GetDisplayUI();
  static Runtime::DnDServices* GetDnDServices();
  static Runtime::DriverUpdate* GetDriverUpdate();
  static Runtime::DvrRuntime* GetDvrRuntime();
  static UI_Dvr::DvrUI* GetDvrUI();
  static Core::ErrorFlags* GetErrorFlags();
  static Core::EventManager* GetEventManager();
  static UI_Panorilla::PanorillaUI* GetPanorillaUI();
  static UI_PCYLPopup::PCYLPopupUI* GetPCYLPopupUI();
  static Runtime::FramerateRuntime* GetFramerateRuntime();
  static UI_AdaptrixPopup::AdaptrixPopupUI* GetAdaptrixPopupUI();
  static Runtime::AdaptrixRuntime* GetAdaptrixRuntime();
  static Runtime::GameManagerRuntime* GetGameManagerRuntime();
  static Runtime::GamePerformanceRuntime* GetGamePerformanceRuntime();
  static Runtime::HDCPRuntime* GetHDCPRuntime();
  static Runtime::HdmiUnderscanRuntime* GetHdmiUnderscanRuntime();
  static Utilities::HotkeyManager* GetHotkeyManager();
  static Runtime::InfoCenter* GetInfoCenter();
  static UI_InfoCenter::InfoCenterUI* GetInfoCenterUI();
  static Core::Localization* GetLocalization();
  static Core::Lifecycle* GetLifecycle();
  static UI_Metrics::MetricsPerfMonitorUI* GetMetricsPerfMonitorUI();
  static Runtime::MobileServerRuntime* GetMobileServerRuntime();
  static Runtime::NewsFeed* GetNewsFeed();
  static Runtime::Notifications* GetNotifications();
  static Runtime::ClockvaneRuntime* GetClockvaneRuntime();
  static UI_PerfPopup::PerfPopupUI* GetPerfPopupUI();
  static Core::PerfMonUtility* GetPerfMonUtility();
  static Runtime::JuxtralRuntime* GetJuxtralRuntime();
  static Runtime::Valtor3DRuntime* GetValtor3DRuntime();
  static Runtime::SocialRuntime* GetSocialRuntime();
  static UI_Social::SocialUI* GetSocialUI();
  static Core::SystemServices* GetSystemServices();
  static Runtime::SystemTray* GetSystemTray();
  static Runtime::VideoRuntime* GetVideoRuntime();
  static UI_Video::VideoUI* GetVideoUI();
  static Runtime::VirtualResolutionRuntime* GetVirtualResolutionRuntime();
  static Runtime::VirtualmemoryRuntime* GetVirtualmemoryRuntime();

  static void Teardown();
  // Called with the type name just before each deletion of the teardown
  // (tests observe the order through it).
  static void SetTeardownObserver(std::function<void(const char*)> observer);
};

}  // namespace Core

// Registry values of every type and size under the names the recording host
// reads, read back through its settings store and its log settings: a value
// of the wrong type, size or text gives the documented default, never a crash
// or a read past the value. Input: records of (key, hive and name choice,
// type, length, bytes); each input starts from keys without values.
#include <cstdint>
#include <string>
#include <windows.h>

#include "core/Configurations.h"
#include "core/base/HotkeyText.h"
#include "core/ServiceLocator.h"
#include "core/base/LoggerSettings.h"

namespace {

const char16_t* const kKeys[] = {
    u"SOFTWARE\\Qvx\\DVR",
    u"SOFTWARE\\Qvx\\DVR\\LOG",
    u"SOFTWARE\\Qvx\\DVR\\Encoder",
    u"SOFTWARE\\Qvx\\Qk",
    u"SOFTWARE\\Vkq\\OLM\\Settings\\Runtime",
};

const char16_t* const kNames[] = {
    u"AudioBoostLevel",
    u"AudioInputCaptureEnabled",
    u"AudioInputDeviceName",
    u"AudioOutputCaptureEnabled",
    u"AudioOutputDeviceName",
    u"Bitrate",
    u"BorderlessEnabled",
    u"CameraAnchor",
    u"CameraCustomOffset",
    u"CameraCustomRect",
    u"CameraEnabled",
    u"CameraName",
    u"CameraOffset",
    u"CameraOpacity",
    u"CameraRect",
    u"CameraShownOnScreen",
    u"CameraSize",
    u"CaptureAll",
    u"CaptureFileOutput",
    u"ChatCustomOffset",
    u"ChatCustomRect",
    u"ChatFontSize",
    u"ChatOffset",
    u"ChatOverlayAnchor",
    u"ChatOverlayEnabled",
    u"ChatOverlaySize",
    u"ChatRect",
    u"ChatShowViewer",
    u"CheckDiskSpaceInterval",
    u"ChromaKeyCustom",
    u"ChromaKeyEnabled",
    u"ChromaKeyStrength",
    u"CustomOverlayEnabled",
    u"CustomOverlayPath",
    u"DebugOverlay",
    u"DesktopRecordingEnabled",
    u"DvrEnabled",
    u"DvrLocalisation",
    u"DvrPipSupportDisabled",
    u"EncodeProfile",
    u"EncoderType",
    u"FileAudioBitRate",
    u"FileAudioSampleRate",
    u"ForceDX9",
    u"FrameRate",
    u"IgnoreMPBS",
    u"IndicatorPosition",
    u"InstantReplayDuration",
    u"InstantReplayEnabled",
    u"Language",
    u"LazyPreload",
    u"MicPassthroughEnabled",
    u"MicPushToTalkEnabled",
    u"MicPushToTalkHotkey",
    u"MicVolumeLevel",
    u"MicVolumeMax",
    u"MinFreeMB",
    u"OclDJInterval",
    u"OverrideIsWS",
    u"OverrideProductType",
    u"OverrideSOption",
    u"PerformanceMonitorOpacity",
    u"PerformanceMonitorWindowPosition",
    u"QkBrandingInstallDir",
    u"RecordPerfUI",
    u"RegionCaptureHandle",
    u"RegionCaptureResumeSupport",
    u"RelaunchVyPerfUiHotkey",
    u"Resolution",
    u"RigInfoOverlayAnchor",
    u"RigInfoOverlayDuration",
    u"RigInfoOverlayEnabled",
    u"SaveInstantReplayHotkey",
    u"ScreenshotFileType",
    u"StreamAudioBitRate",
    u"StreamAudioSampleRate",
    u"StreamingArchiveEnabled",
    u"StreamingService",
    u"TakeScreenshotHotkey",
    u"ToastDuration",
    u"ToggleCameraHotkey",
    u"ToggleDvrRecordingHotkey",
    u"ToggleDvrToolbarHotkey",
    u"ToggleMicrophoneHotkey",
    u"ToggleRegionRecordingHotkey",
    u"ToggleRegionStreamingHotkey",
    u"ToggleStreamingHotkey",
    u"ToggleVyHotkey",
    u"ToggleVyPerfRecordingHotkey",
    u"ToggleVyPerfUiHotkey",
    u"ToolbarPosType",
    u"TrimMemory",
    u"UserProfile",
    u"log_component_ids",
    u"log_destination",
    u"log_enabled",
    u"log_minpriority",
    u"YoutubeServer",
    u"YoutubeKey",
    u"TwitchServer",
    u"TwitchKey",
    u"StageTenServer",
    u"StageTenKey",
    u"FacebookServer",
    u"FacebookKey",
    u"CustomServer",
    u"CustomKey",
    u"MixerServer",
    u"MixerKey",
    u"SinaWeiboServer",
    u"SinaWeiboKey",
    u"QuanminTVServer",
    u"QuanminTVKey",
    u"WM_DISPLAYCHANGE_DELAY",
};

void ReadEverything(Core::Configurations* store) {
    // What the key's change notification does: every value is read afresh.
    store->OnEvent(nullptr);
    using C = Core::Configurations;
    for (int i = 0; i < C::kBoolSettingCount; ++i) store->GetBool(static_cast<C::BoolSetting>(i));
    for (int i = 0; i < C::kIntSettingCount; ++i) store->GetInt(static_cast<C::IntSetting>(i));
    for (int i = 0; i < C::kTextSettingCount; ++i) store->GetText(static_cast<C::TextSetting>(i));
    for (int i = 0; i < C::kHotkeySettingCount; ++i) {
        Core::HotkeyRecord record{};
        store->GetHotkey(static_cast<C::HotkeySetting>(i), &record);
    }
    for (int service = 0; service < 8; ++service) store->GetStreamingUrl(service);
    store->GetChatOverlayEnabled();
    store->GetChatShowViewer();
    store->GetCaptureFileOutput();
    store->GetProductType();
    store->GetOverrideSOption();
    store->GetQkBrandingInstallDir();
    store->GetCameraRect();
    store->GetChatRect();
    store->GetRegionCaptureRect();
    Core::Logger::ReadSettings();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (HKEY hive : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE})
        for (const char16_t* key : kKeys) RegDeleteTreeW(hive, key);
    while (size >= 4) {
        const char16_t* key = kKeys[data[0] % std::size(kKeys)];
        const HKEY hive = data[1] & 0x80 ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
        const char16_t* name = kNames[(data[1] & 0x7F) % std::size(kNames)];
        const DWORD type = data[2] % 12;
        const size_t length = std::min<size_t>(data[3], size - 4);
        HKEY opened = nullptr;
        if (RegCreateKeyExW(hive, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &opened, nullptr) == ERROR_SUCCESS) {
            RegSetValueExW(opened, name, 0, type, data + 4, static_cast<DWORD>(length));
            RegCloseKey(opened);
        }
        data += 4 + length;
        size -= 4 + length;
    }
    ReadEverything(Core::ServiceLocator::GetConfigurations());
    return 0;
}

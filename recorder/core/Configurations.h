#pragma once
// The host's reader of SOFTWARE\Qvx\DVR: every value with its default, cached
// until the key changes, the handful of values the host writes back, and the
// named shared-memory block it creates for the settings application.
#include <cstdint>
#include <memory>
#include <string>

#include <windows.h>

#include "core/DVRSharedMemory.h"
#include "core/EventManagerClient.h"
#include "core/base/HotkeyText.h"
#include "core/base/RecursiveLock.h"

namespace Core {

struct RegionRect {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// The quality of a recording (kind 0), an instant replay (1) or a stream (2).
struct CaptureProfile {
    int32_t frameRateCode; // 0 = 30 fps, 1 = 60 fps, -1 = no usable profile
    int32_t resolution; // 0 InGame, 1 360, 2 480, 3 720, 4 1080, 5 1440, 6 4K/2160
    int32_t profile; // 0 Custom, 1 Low, 2 Medium, 3 High, 4 SuperHigh
    int32_t kind;
    int32_t encoderType; // 1 AVC, 2 HEVC
    int32_t bitRate; // kbit/s
};

class Configurations final : public EventManagerClient {
public:
    enum BoolSetting {
        kDvrEnabled,
        kInstantReplayEnabled,
        kDesktopRecordingEnabled,
        kStreamingArchiveEnabled,
        kCaptureAll,
        kDebugOverlay,
        kIgnoreMPBS,
        kForceDX9,
        kTrimMemory,
        kLazyPreload,
        kCameraEnabled,
        kCameraShownOnScreen,
        kCameraSize,
        kCustomOverlayEnabled,
        kChatOverlaySize,
        kChatOverlayEnabledRaw,
        kChatShowViewerRaw,
        kRigInfoOverlayEnabled,
        kChromaKeyEnabled,
        kAudioOutputCaptureEnabled,
        kAudioInputCaptureEnabled,
        kMicPushToTalkEnabled,
        kMicPassthroughEnabled,
        kRecordPerfUI,
        kRegionCaptureResumeSupport,
        kDvrPipSupportDisabled,
        kDvrPipSupportDisabledStrict,
        kBoolSettingCount
    };
    enum IntSetting {
        kInstantReplayDuration,
        kIndicatorPosition,
        kToolbarPosType,
        kCameraAnchor,
        kChatOverlayAnchor,
        kRigInfoOverlayAnchor,
        kRigInfoOverlayDuration,
        kPerformanceMonitorWindowPosition,
        kPerformanceMonitorOpacity,
        kCameraOpacity,
        kChromaKeyStrength,
        kChatFontSize,
        kToastDuration,
        kFileAudioSampleRate,
        kStreamAudioSampleRate,
        kFileAudioBitRate,
        kStreamAudioBitRate,
        kMicVolumeLevel,
        kAudioBoostLevel,
        kMinFreeMB,
        kCheckDiskSpaceInterval,
        kOclDJInterval,
        kBorderlessEnabled,
        kRegionCaptureHandle,
        kIntSettingCount
    };
    enum TextSetting {
        kScreenshotFileType,
        kEncodeProfile,
        kChromaKeyCustom,
        kAudioOutputDeviceName,
        kAudioInputDeviceName,
        kCameraName,
        kCustomOverlayPath,
        kTextSettingCount
    };

    enum HotkeySetting {
        kToggleDvrToolbarHotkey,
        kToggleDvrRecordingHotkey,
        kToggleStreamingHotkey,
        kToggleCameraHotkey,
        kToggleMicrophoneHotkey,
        kTakeScreenshotHotkey,
        kSaveInstantReplayHotkey,
        kMicPushToTalkHotkey,
        kToggleVyHotkey,
        kToggleVyPerfUiHotkey,
        kRelaunchVyPerfUiHotkey,
        kToggleVyPerfRecordingHotkey,
        kToggleRegionRecordingHotkey,
        kToggleRegionStreamingHotkey,
        kHotkeySettingCount
    };

    Configurations();
    ~Configurations();

    int32_t OnEvent(const EventArgs* args) override;

    bool GetBool(BoolSetting which);
    int32_t GetInt(IntSetting which);
    std::u16string GetText(TextSetting which);

    // Copies the hotkey to out; false when the value is absent, empty or not
    // parsable (then it is read again on the next call).
    bool GetHotkey(HotkeySetting which, HotkeyRecord* out);
#define CONFIGURATIONS_HOTKEY_GETTER(name)                                                                             \
    bool Get##name(HotkeyRecord* out) { return GetHotkey(k##name, out); }
    CONFIGURATIONS_HOTKEY_GETTER(ToggleDvrToolbarHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleDvrRecordingHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleStreamingHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleCameraHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleMicrophoneHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(TakeScreenshotHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(SaveInstantReplayHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(MicPushToTalkHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleVyHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleVyPerfUiHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(RelaunchVyPerfUiHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleVyPerfRecordingHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleRegionRecordingHotkey)
    CONFIGURATIONS_HOTKEY_GETTER(ToggleRegionStreamingHotkey)
#undef CONFIGURATIONS_HOTKEY_GETTER

    bool GetDvrEnabled() { return GetBool(kDvrEnabled); }
    bool GetInstantReplayEnabled() { return GetBool(kInstantReplayEnabled); }
    bool GetDesktopRecordingEnabled() { return GetBool(kDesktopRecordingEnabled); }
    bool GetStreamingArchiveEnabled() { return GetBool(kStreamingArchiveEnabled); }
    bool GetCaptureAll() { return GetBool(kCaptureAll); }
    bool GetDebugOverlay() { return GetBool(kDebugOverlay); }
    bool GetIgnoreMPBS() { return GetBool(kIgnoreMPBS); }
    bool GetForceDX9() { return GetBool(kForceDX9); }
    bool GetTrimMemory() { return GetBool(kTrimMemory); }
    bool GetLazyPreload() { return GetBool(kLazyPreload); }
    bool GetCameraEnabled() { return GetBool(kCameraEnabled); }
    bool GetCameraShownOnScreen() { return GetBool(kCameraShownOnScreen); }
    bool GetCameraSize() { return GetBool(kCameraSize); }
    bool GetCustomOverlayEnabled() { return GetBool(kCustomOverlayEnabled); }
    bool GetChatOverlaySize() { return GetBool(kChatOverlaySize); }
    bool GetChatOverlayEnabled();
    bool GetChatShowViewer();
    bool GetRigInfoOverlayEnabled() { return GetBool(kRigInfoOverlayEnabled); }
    bool GetChromaKeyEnabled() { return GetBool(kChromaKeyEnabled); }
    bool GetAudioOutputCaptureEnabled() { return GetBool(kAudioOutputCaptureEnabled); }
    bool GetAudioInputCaptureEnabled() { return GetBool(kAudioInputCaptureEnabled); }
    bool GetMicPushToTalkEnabled() { return GetBool(kMicPushToTalkEnabled); }
    bool GetMicPassthroughEnabled() { return GetBool(kMicPassthroughEnabled); }
    bool GetRecordPerfUI() { return GetBool(kRecordPerfUI); }
    bool GetRegionCaptureResumeSupport() { return GetBool(kRegionCaptureResumeSupport); }
    bool GetDvrPipSupportDisabled() { return GetBool(kDvrPipSupportDisabled); }
    bool GetDvrPipSupportDisabledStrict() { return GetBool(kDvrPipSupportDisabledStrict); }

    int32_t GetInstantReplayDuration() { return GetInt(kInstantReplayDuration); }
    // Seconds between the OpenCL keep-alive dispatches; 0 or below: none.
    int32_t GetOclDJInterval() { return GetInt(kOclDJInterval); }
    int32_t GetIndicatorPosition() { return GetInt(kIndicatorPosition); }
    int32_t GetPerformanceMonitorWindowPosition() { return GetInt(kPerformanceMonitorWindowPosition); }
    int32_t GetPerformanceMonitorOpacity() { return GetInt(kPerformanceMonitorOpacity); }
    int32_t GetToolbarPosType() { return GetInt(kToolbarPosType); }
    int32_t GetCameraAnchor() { return GetInt(kCameraAnchor); }
    int32_t GetChatFontSize() { return GetInt(kChatFontSize); }
    // Percent.
    int32_t GetCameraOpacity() { return GetInt(kCameraOpacity); }
    // 0 to 2, weakest to strongest.
    int32_t GetChromaKeyStrength() { return GetInt(kChromaKeyStrength); }
    int32_t GetChatOverlayAnchor() { return GetInt(kChatOverlayAnchor); }
    int32_t GetMicVolumeLevel() { return GetInt(kMicVolumeLevel); }
    int32_t GetAudioBoostLevel() { return GetInt(kAudioBoostLevel); }
    int32_t GetMinFreeMB() { return GetInt(kMinFreeMB); }
    int32_t GetCheckDiskSpaceInterval() { return GetInt(kCheckDiskSpaceInterval); }
    int32_t GetRegionCaptureHandle() { return GetInt(kRegionCaptureHandle); }

    std::u16string GetScreenshotFileType() { return GetText(kScreenshotFileType); }
    std::u16string GetEncodeProfile() { return GetText(kEncodeProfile); }
    std::u16string GetCameraName() { return GetText(kCameraName); }
    // Six hexadecimal digits, red, green, blue.
    std::u16string GetChromaKeyCustom() { return GetText(kChromaKeyCustom); }
    std::u16string GetAudioInputDeviceName() { return GetText(kAudioInputDeviceName); }
    std::u16string GetAudioOutputDeviceName() { return GetText(kAudioOutputDeviceName); }
    std::u16string GetCustomOverlayPath() { return GetText(kCustomOverlayPath); }

    CaptureProfile GetCaptureProfile(int32_t kind);
    // 0-7 the selected streaming service, 8 none.
    int32_t GetStreamingService();
    // The ingest address of a service with its stream key; empty when the
    // server, the key or its unprotection is missing. Holds the key: never log
    // it.
    std::u16string GetStreamingUrl(int32_t service);
    std::u16string GetCaptureFileOutput();
    // 1 consumer, 2 workstation, or the override; 0 with no GPU and no
    // override. Computed once per process.
    int32_t GetProductType();
    bool GetOverrideSOption();
    // Starts the helper program that fetches a stream connection for
    // services 3, 6 and 7; other services have none.
    void LaunchStreamConnectionClient(int32_t service);
    void LaunchStreamConnectionDelete();
    std::u16string GetLocalAppDataFolder();
    // The install folder of the helper programs and resource libraries
    // (HKLM SOFTWARE\Qvx\Qk); empty while absent, and then read again.
    std::u16string GetQkBrandingInstallDir();
    RegionRect GetCameraRect();
    RegionRect GetChatRect();

    bool SetInstantReplayEnabled(bool value) { return SetBool(kInstantReplayEnabled, value); }
    bool SetCameraEnabled(bool value) { return SetBool(kCameraEnabled, value); }
    bool SetDesktopRecordingEnabled(bool value) { return SetBool(kDesktopRecordingEnabled, value); }
    bool SetAudioInputCaptureEnabled(bool value) { return SetBool(kAudioInputCaptureEnabled, value); }
    bool SetIndicatorPosition(int32_t value) { return SetInt(kIndicatorPosition, value); }
    bool SetCameraAnchor(int32_t value) { return SetInt(kCameraAnchor, value); }
    bool SetRegionCaptureHandle(int32_t handle) { return SetInt(kRegionCaptureHandle, handle); }
    bool ClearStreamingArchiveEnabled();
    bool CycleToolbarPosType();

    RegionRect GetRegionCaptureRect();
    void SetRegionCaptureRect(const RegionRect& rect);
    bool IsRegionCaptureMode();
    void SetRegionCaptureMode(bool on);

    // A new view of the block shared with the settings application; the view
    // inside is null when the mapping could not be created.
    std::shared_ptr<DVRSharedMemory> GetSharedMemory();
    bool IsAnyCaptureActiveInSharedMemory();

    int32_t RegistryEventId() const { return registryEventId_; }

private:
    bool SetBool(BoolSetting which, bool value);
    bool SetInt(IntSetting which, int32_t value);
    RegionRect ReadOverlayRect(bool camera);
    bool ReadDword(const char16_t* name, int32_t* out);
    bool ReadText(const char16_t* name, std::u16string* out);
    bool ReadStreamKey(const std::u16string& name, std::u16string* key);
    void OpenSourceKeys();
    void CloseSourceKeys();

    template <typename T> struct Slot {
        T value{};
        bool dirty = true;
    };

    RecursiveLock lock_;
    int32_t registryEventId_ = -1;
    Slot<bool> bools_[kBoolSettingCount];
    Slot<int32_t> ints_[kIntSettingCount];
    Slot<std::u16string> texts_[kTextSettingCount];
    Slot<int32_t> streamingService_;
    Slot<std::u16string> streamingUrls_[8];
    Slot<std::u16string> captureFolder_;
    Slot<std::u16string> appDataFolder_;
    Slot<std::u16string> brandingInstallDir_;
    Slot<int32_t> productType_;
    Slot<bool> overrideSOption_;
    Slot<RegionRect> cameraRect_;
    Slot<RegionRect> chatRect_;
    std::unique_ptr<HotkeyRecord> hotkeys_[kHotkeySettingCount];
    int32_t profileIndex_[3] = {-1, -1, -1};
    int32_t encoderType_[3] = {0, 0, 0};
    std::unique_ptr<CaptureProfile> profiles_[3][5];
    RegionRect regionRect_{0, 0, 0, 0};
    bool regionMode_ = false;
    // The recorder key under the user and the machine, opened once per change
    // of the key (a key deleted and made again needs a fresh handle).
    HKEY userKey_ = nullptr;
    HKEY machineKey_ = nullptr;
    bool keysOpened_ = false;
    RecursiveLock mappingLock_;
    HANDLE mapping_ = nullptr;
};

} // namespace Core

#include "core/Configurations.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/SystemServices.h"
#include "core/base/EventIds.h"
#include "core/base/ExecutableDirectory.h"
#include "core/base/Logger.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/RegistryAccess.h"
#include "core/base/WideText.h"

namespace Core {

namespace {

enum class BoolRead { kEquals1, kNonZero, kEquals3, kFalseOnlyWhenZero };

struct BoolRule {
    const char16_t* name;
    bool defaultValue;
    BoolRead read;
    bool dirtyWhileAbsent;
    bool once;
};

const BoolRule kBoolRules[Configurations::kBoolSettingCount] = {
    {u"DvrEnabled", false, BoolRead::kEquals1, false, false},
    {u"InstantReplayEnabled", false, BoolRead::kEquals1, false, false},
    {u"DesktopRecordingEnabled", true, BoolRead::kEquals1, true, false},
    {u"StreamingArchiveEnabled", false, BoolRead::kEquals1, false, false},
    {u"CaptureAll", false, BoolRead::kNonZero, false, false},
    {u"DebugOverlay", false, BoolRead::kNonZero, false, false},
    {u"IgnoreMPBS", false, BoolRead::kEquals1, false, false},
    {u"ForceDX9", true, BoolRead::kEquals1, false, false},
    {u"TrimMemory", true, BoolRead::kEquals1, false, false},
    {u"LazyPreload", false, BoolRead::kEquals1, false, false},
    {u"CameraEnabled", false, BoolRead::kEquals1, false, false},
    {u"CameraShownOnScreen", true, BoolRead::kEquals1, false, false},
    {u"CameraSize", false, BoolRead::kEquals3, false, false},
    {u"CustomOverlayEnabled", false, BoolRead::kEquals1, false, false},
    {u"ChatOverlaySize", false, BoolRead::kEquals3, false, false},
    {u"ChatOverlayEnabled", false, BoolRead::kEquals1, false, false},
    {u"ChatShowViewer", false, BoolRead::kEquals1, false, false},
    {u"RigInfoOverlayEnabled", false, BoolRead::kEquals1, false, false},
    {u"ChromaKeyEnabled", false, BoolRead::kEquals1, false, false},
    {u"AudioOutputCaptureEnabled", false, BoolRead::kEquals1, false, false},
    {u"AudioInputCaptureEnabled", false, BoolRead::kEquals1, false, false},
    {u"MicPushToTalkEnabled", false, BoolRead::kEquals1, false, false},
    {u"MicPassthroughEnabled", false, BoolRead::kEquals1, false, false},
    {u"RecordPerfUI", false, BoolRead::kEquals1, false, false},
    {u"RegionCaptureResumeSupport", true, BoolRead::kFalseOnlyWhenZero, false, false},
    {u"DvrPipSupportDisabled", false, BoolRead::kEquals1, false, true},
    {u"DvrPipSupportDisabled", false, BoolRead::kEquals1, false, true},
};

struct IntRule {
    const char16_t* name;
    int32_t defaultValue;
};

const IntRule kIntRules[Configurations::kIntSettingCount] = {
    {u"InstantReplayDuration", 15},
    {u"IndicatorPosition", 0},
    {u"ToolbarPosType", 1},
    {u"CameraAnchor", 0},
    {u"ChatOverlayAnchor", 0},
    {u"RigInfoOverlayAnchor", 3},
    {u"RigInfoOverlayDuration", 8000},
    {u"PerformanceMonitorWindowPosition", 1},
    {u"PerformanceMonitorOpacity", 178},
    {u"CameraOpacity", 100},
    {u"ChromaKeyStrength", 0},
    {u"ChatFontSize", 1},
    {u"ToastDuration", 5},
    {u"FileAudioSampleRate", 48000},
    {u"StreamAudioSampleRate", 44100},
    {u"FileAudioBitRate", 128},
    {u"StreamAudioBitRate", 128},
    {u"MicVolumeLevel", 0},
    {u"AudioBoostLevel", 100},
    {u"MinFreeMB", 300},
    {u"CheckDiskSpaceInterval", 3000},
    {u"OclDJInterval", 0},
    {u"BorderlessEnabled", 0},
    {u"RegionCaptureHandle", 0},
};

struct TextRule {
    const char16_t* name;
    const char16_t* defaultValue; // null: keep the last text, stay dirty while absent
    bool dirtyWhileAbsent;
    bool lowerCase;
};

const TextRule kTextRules[Configurations::kTextSettingCount] = {
    {u"ScreenshotFileType", u"png", false, true},  {u"EncodeProfile", u"main", false, false},
    {u"ChromaKeyCustom", u"00FF00", false, false}, {u"AudioOutputDeviceName", u"", false, false},
    {u"AudioInputDeviceName", u"", false, false},  {u"CameraName", u"", true, false},
    {u"CustomOverlayPath", nullptr, true, false},
};

const char16_t* const kQkKey = u"SOFTWARE\\Qvx\\Qk";

// The settings application protects stream keys with the same entropy.
const uint32_t kStreamKeyEntropy[4] = {0x5176584B, 0x9E3779B9, 0x2545F491, 0x61C88647};

// Value-name prefixes of the streaming services' server and key values.
const char16_t* const kServicePrefixes[8] = {u"Youtube", u"Twitch", u"StageTen",  u"Facebook",
                                             u"Custom",  u"Mixer",  u"SinaWeibo", u"QuanminTV"};

void Wipe(void* data, size_t bytes) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) p[i] = 0;
}

// Streaming services by their StreamingService text (case ignored).
const char16_t* const kServiceNames[8] = {u"youtube", u"twitch", u"stageten",  u"facebook",
                                          u"custom",  u"mixer",  u"sinaWeibo", u"quanminTV"};

std::u16string Lower(std::u16string text) {
    for (auto& c : text) {
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    }
    return text;
}

const char16_t* const kHotkeyNames[Configurations::kHotkeySettingCount] = {
    u"ToggleDvrToolbarHotkey",      u"ToggleDvrRecordingHotkey",    u"ToggleStreamingHotkey",
    u"ToggleCameraHotkey",          u"ToggleMicrophoneHotkey",      u"TakeScreenshotHotkey",
    u"SaveInstantReplayHotkey",     u"MicPushToTalkHotkey",         u"ToggleVyHotkey",
    u"ToggleVyPerfUiHotkey",        u"RelaunchVyPerfUiHotkey",      u"ToggleVyPerfRecordingHotkey",
    u"ToggleRegionRecordingHotkey", u"ToggleRegionStreamingHotkey",
};

bool ParsePair(const std::u16string& text, int* a, int* b) {
    return std::sscanf(ToUtf8(text).c_str(), "%d,%d", a, b) == 2;
}

} // namespace

Configurations::Configurations() {
    EventManager* events = ServiceLocator::GetEventManager();
    uint32_t id = 0;
    if (events->CreateRegistryEvent(HKEY_CURRENT_USER, Utilities::kRecorderKey, &id, false) != 0) {
        Logger::LogError(kEventManagerComponent, "Failed to subscribe to SOFTWARE\\Qvx\\DVR changes");
    } else {
        registryEventId_ = static_cast<int32_t>(id);
        events->RegisterForEvent(kConfigurationsComponent, id, this);
    }
}

Configurations::~Configurations() {
    CloseSourceKeys();
    if (registryEventId_ >= 0) {
        EventManager* events = ServiceLocator::GetEventManager();
        events->UnregisterForEvent(kConfigurationsComponent, static_cast<uint32_t>(registryEventId_), this);
        events->KillRegistryEvent(static_cast<uint32_t>(registryEventId_));
    }
}

void Configurations::OpenSourceKeys() {
    if (keysOpened_) return;
    RegOpenKeyExW(HKEY_CURRENT_USER, Utilities::kRecorderKey, 0, KEY_QUERY_VALUE, &userKey_);
    RegOpenKeyExW(HKEY_LOCAL_MACHINE, Utilities::kRecorderKey, 0, KEY_QUERY_VALUE, &machineKey_);
    keysOpened_ = true;
}

void Configurations::CloseSourceKeys() {
    if (userKey_) RegCloseKey(userKey_);
    if (machineKey_) RegCloseKey(machineKey_);
    userKey_ = machineKey_ = nullptr;
    keysOpened_ = false;
}

bool Configurations::ReadDword(const char16_t* name, int32_t* out) {
    OpenSourceKeys();
    DWORD value = 0;
    if (Utilities::ReadRegistryDwordFromKey(userKey_, name, &value) ||
        Utilities::ReadRegistryDwordFromKey(machineKey_, name, &value) ||
        Utilities::ReadRegistryDwordDriver(name, &value)) {
        *out = static_cast<int32_t>(value);
        return true;
    }
    return false;
}

bool Configurations::ReadText(const char16_t* name, std::u16string* out) {
    OpenSourceKeys();
    char16_t buffer[261] = {};
    if (Utilities::ReadRegistryStringFromKey(userKey_, name, buffer, 520) && buffer[0]) {
        *out = buffer;
        return true;
    }
    std::memset(buffer, 0, sizeof(buffer));
    if (Utilities::ReadRegistryStringFromKey(machineKey_, name, buffer, 520) && buffer[0]) {
        *out = buffer;
        return true;
    }
    std::memset(buffer, 0, sizeof(buffer));
    if (Utilities::ReadRegistryStringDriver(name, buffer, 520)) {
        *out = buffer;
        return true;
    }
    return false;
}

int32_t Configurations::OnEvent(const EventArgs*) {
    ScopedLock guard(&lock_);
    CloseSourceKeys();
    for (int i = 0; i < kBoolSettingCount; ++i) {
        if (!kBoolRules[i].once) bools_[i].dirty = true;
    }
    for (auto& slot : ints_) slot.dirty = true;
    for (auto& slot : texts_) slot.dirty = true;
    for (auto& hotkey : hotkeys_) hotkey.reset();
    for (int kind = 0; kind < 3; ++kind) {
        profileIndex_[kind] = -1;
        encoderType_[kind] = 0;
        for (auto& profile : profiles_[kind]) profile.reset();
    }
    streamingService_.dirty = true;
    for (auto& url : streamingUrls_) url.dirty = true;
    captureFolder_.dirty = true;
    cameraRect_.dirty = true;
    chatRect_.dirty = true;
    EventManager* events = ServiceLocator::GetEventManager();
    if (HWND hwnd = events->GetWindowHandle()) PostMessageW(hwnd, DVR_CONFIGCHANGED, 0, 0);
    return 0;
}

bool Configurations::GetBool(BoolSetting which) {
    ScopedLock guard(&lock_);
    Slot<bool>& slot = bools_[which];
    if (!slot.dirty) return slot.value;
    const BoolRule& rule = kBoolRules[which];
    slot.value = rule.defaultValue;
    int32_t raw = 0;
    bool found = ReadDword(rule.name, &raw);
    slot.dirty = found ? false : rule.dirtyWhileAbsent;
    if (found) {
        switch (rule.read) {
        case BoolRead::kEquals1: slot.value = raw == 1; break;
        case BoolRead::kNonZero: slot.value = raw != 0; break;
        case BoolRead::kEquals3: slot.value = raw == 3; break;
        case BoolRead::kFalseOnlyWhenZero: slot.value = raw != 0; break;
        }
    }
    return slot.value;
}

int32_t Configurations::GetInt(IntSetting which) {
    ScopedLock guard(&lock_);
    Slot<int32_t>& slot = ints_[which];
    if (!slot.dirty) return slot.value;
    slot.value = kIntRules[which].defaultValue;
    slot.dirty = false;
    int32_t raw = 0;
    if (ReadDword(kIntRules[which].name, &raw) || (which == kMicVolumeLevel && ReadDword(u"MicVolumeMax", &raw))) {
        slot.value = raw;
    }
    return slot.value;
}

std::u16string Configurations::GetText(TextSetting which) {
    ScopedLock guard(&lock_);
    Slot<std::u16string>& slot = texts_[which];
    if (!slot.dirty) return slot.value;
    const TextRule& rule = kTextRules[which];
    std::u16string text;
    if (ReadText(rule.name, &text)) {
        slot.value = rule.lowerCase ? Lower(text) : text;
        slot.dirty = false;
    } else {
        if (rule.defaultValue) slot.value = rule.defaultValue;
        slot.dirty = rule.dirtyWhileAbsent;
    }
    return slot.value;
}

bool Configurations::GetHotkey(HotkeySetting which, HotkeyRecord* out) {
    ScopedLock guard(&lock_);
    if (which < 0 || which >= kHotkeySettingCount || !out) return false;
    if (!hotkeys_[which]) {
        std::u16string text;
        auto record = std::make_unique<HotkeyRecord>();
        if (!ReadText(kHotkeyNames[which], &text) || text.empty() || !ParseHotkey(text, record.get())) return false;
        hotkeys_[which] = std::move(record);
    }
    *out = *hotkeys_[which];
    return true;
}

CaptureProfile Configurations::GetCaptureProfile(int32_t kind) {
    ScopedLock guard(&lock_);
    const CaptureProfile failure{-1, -1, -1, -1, 1, -1};
    if (kind < 0 || kind > 2) return failure;
    const std::u16string kindName = kind == 2 ? u"Web" : u"File";
    static const char16_t* const kProfileNames[5] = {u"Custom", u"Low", u"Medium", u"High", u"SuperHigh"};
    if (profileIndex_[kind] < 0) {
        std::u16string text;
        if (ReadText((u"UserProfile" + kindName).c_str(), &text)) {
            for (int i = 0; i < 5; ++i) {
                if (text == kProfileNames[i]) profileIndex_[kind] = i;
            }
        }
        if (profileIndex_[kind] < 0) return failure;
    }
    int32_t index = profileIndex_[kind];
    std::unique_ptr<CaptureProfile>& cached = profiles_[kind][index];
    if (!cached) {
        std::u16string prefix = kindName + kProfileNames[index];
        int32_t frameRate = 0, bitRate = 0;
        std::u16string resolutionText;
        int32_t frameRateCode = -1, resolution = -1;
        if (ReadDword((prefix + u"FrameRate").c_str(), &frameRate)) {
            frameRateCode = frameRate == 30 ? 0 : frameRate == 60 ? 1 : -1;
        }
        if (ReadText((prefix + u"Resolution").c_str(), &resolutionText)) {
            static const char16_t* const kResolutions[] = {u"InGame", u"360", u"480", u"720", u"1080", u"1440", u"4K"};
            for (int i = 0; i < 7; ++i) {
                if (resolutionText == kResolutions[i]) resolution = i;
            }
            if (resolutionText == u"2160") resolution = 6;
        }
        bool bitRateValid = ReadDword((prefix + u"Bitrate").c_str(), &bitRate) && bitRate != 0;
        if (frameRateCode < 0 || resolution < 0 || !bitRateValid) return failure;
        cached = std::make_unique<CaptureProfile>(CaptureProfile{frameRateCode, resolution, index, kind, 1, bitRate});
    }
    if (encoderType_[kind] == 0) {
        std::u16string text;
        encoderType_[kind] = ReadText((kindName + u"EncoderType").c_str(), &text) && Lower(text) == u"hevc" ? 2 : 1;
    }
    CaptureProfile result = *cached;
    result.encoderType = encoderType_[kind];
    return result;
}

int32_t Configurations::GetStreamingService() {
    ScopedLock guard(&lock_);
    if (!streamingService_.dirty) return streamingService_.value;
    streamingService_.value = 8;
    streamingService_.dirty = false;
    std::u16string text;
    if (ReadText(u"StreamingService", &text)) {
        std::u16string lower = Lower(text);
        for (int i = 0; i < 8; ++i) {
            if (lower == Lower(kServiceNames[i])) streamingService_.value = i;
        }
    }
    return streamingService_.value;
}

bool Configurations::ReadStreamKey(const std::u16string& name, std::u16string* key) {
    BYTE sealed[520] = {};
    DWORD size = 0;
    if (!Utilities::ReadRegistryBinaryRecorderUser(name.c_str(), sealed, &size) &&
        !Utilities::ReadRegistryBinaryRecorderMachine(name.c_str(), sealed, &size) &&
        !Utilities::ReadRegistryBinaryDriver(name.c_str(), sealed, &size)) {
        return false;
    }
    BYTE entropyBytes[sizeof(kStreamKeyEntropy)];
    for (size_t i = 0; i < 4; ++i) {
        for (size_t b = 0; b < 4; ++b) entropyBytes[i * 4 + b] = static_cast<BYTE>(kStreamKeyEntropy[i] >> (8 * b));
    }
    // Only the bytes the value holds are the protected block; the zeros after
    // them in the buffer are not part of it.
    DATA_BLOB in{size, sealed};
    DATA_BLOB entropy{sizeof(entropyBytes), entropyBytes};
    DATA_BLOB out{0, nullptr};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, 0, &out)) return false;
    char16_t plain[1024] = {};
    std::memcpy(plain, out.pbData, std::min<size_t>(out.cbData, sizeof(plain)));
    size_t length = 0;
    while (length < 1024 && plain[length]) ++length;
    key->assign(plain, length);
    Wipe(plain, sizeof(plain));
    Wipe(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return true;
}

std::u16string Configurations::GetStreamingUrl(int32_t service) {
    ScopedLock guard(&lock_);
    if (service < 0 || service > 7) return u"";
    Slot<std::u16string>& slot = streamingUrls_[service];
    if (!slot.dirty) return slot.value;
    // A failure leaves the empty text, kept until the key changes.
    slot.value.clear();
    slot.dirty = false;
    const std::u16string prefix = kServicePrefixes[service];
    std::u16string server, key;
    if (!ReadText((prefix + u"Server").c_str(), &server) || server.empty()) return u"";
    if (!ReadStreamKey(prefix + u"Key", &key)) return u"";
    std::u16string url;
    if (service == 2) {
        const std::u16string placeholder = u"{stream_key}";
        url = server;
        const size_t at = url.find(placeholder);
        if (at == std::u16string::npos) {
            Logger::LogDebug(kDvrManagerComponent, "Failed to prepare Stage TEN rtmp URL! %s", ToUtf8(server).c_str());
        } else {
            url.replace(at, placeholder.size(), key);
        }
    } else if (service == 5) {
        url = server + u" " + key;
    } else {
        url = server + (server.back() == u'/' ? u"" : u"/") + key;
    }
    Wipe(key.data(), key.size() * sizeof(char16_t));
    slot.value = url;
    return url;
}

int32_t Configurations::GetProductType() {
    {
        ScopedLock guard(&lock_);
        if (!productType_.dirty) return productType_.value;
    }
    // The GPU facts are fetched before this store's lock is taken: the system
    // services call into the store while holding their own lock.
    const std::vector<GPUInfo> gpus = ServiceLocator::GetSystemServices()->GetGPUs();
    ScopedLock guard(&lock_);
    if (!productType_.dirty) return productType_.value;
    int32_t type = 0;
    for (const GPUInfo& gpu : gpus) {
        if (gpu.familyClass >= 2 && gpu.familyClass <= 4) {
            type = 2;
            break;
        }
        type = 1;
    }
    DWORD value = 0;
    if (Utilities::ReadRegistryDwordMachine(kQkKey, u"OverrideIsWS", &value)) type = value == 1 ? 2 : 1;
    if (type != 2 && Utilities::ReadRegistryDwordMachine(kQkKey, u"OverrideProductType", &value) && value != 0) {
        type = static_cast<int32_t>(value);
    }
    productType_.value = type;
    productType_.dirty = false;
    return type;
}

bool Configurations::GetOverrideSOption() {
    const int32_t productType = GetProductType();
    ScopedLock guard(&lock_);
    if (overrideSOption_.dirty) {
        DWORD value = 0;
        overrideSOption_.value = productType != 2;
        if (Utilities::ReadRegistryDwordMachine(Utilities::kRecorderKey, u"OverrideSOption", &value)) {
            overrideSOption_.value = value == 1;
        }
        overrideSOption_.dirty = false;
    }
    return overrideSOption_.value;
}

namespace {

// Starts a streaming service's helper program from the host's folder,
// hidden; whether it started is not reported.
void LaunchHelper(const char16_t* relativePath, const char16_t* parameters) {
    const std::u16string program = GetExecutableDirectory() + u"\\" + relativePath;
    ShellExecuteW(nullptr, nullptr, program.c_str(), parameters, nullptr, 0);
}

} // namespace

void Configurations::LaunchStreamConnectionClient(int32_t service) {
    switch (service) {
    case 3:
        Logger::LogDebug(kDvrManagerComponent, "launching facebook client");
        LaunchHelper(u"facebook\\FacebookBridge.exe", u"get_stream_connection");
        break;
    case 6:
        Logger::LogDebug(kDvrManagerComponent, "launching weibo client");
        LaunchHelper(u"sinaWeibo\\SinaWeiboBridge.exe", u"-type get_stream_connection");
        break;
    case 7:
        Logger::LogDebug(kDvrManagerComponent, "launching quanminTV client");
        LaunchHelper(u"quanminTV\\QuanminTVBridge.exe", u"-type get_stream_connection");
        break;
    default: break;
    }
}

void Configurations::LaunchStreamConnectionDelete() {
    Logger::LogDebug(kDvrManagerComponent, "launching weibo client to delete streaming connection");
    LaunchHelper(u"sinaWeibo\\SinaWeiboBridge.exe", u"-type delete_stream_connection");
}

bool Configurations::GetChatOverlayEnabled() {
    ScopedLock guard(&lock_);
    int32_t service = GetStreamingService();
    return GetBool(kChatOverlayEnabledRaw) && (service == 0 || service == 1 || service == 3 || service == 5);
}

bool Configurations::GetChatShowViewer() {
    ScopedLock guard(&lock_);
    int32_t service = GetStreamingService();
    return GetBool(kChatShowViewerRaw) &&
           (service == 0 || service == 1 || service == 3 || service == 5 || service == 6);
}

std::u16string Configurations::GetCaptureFileOutput() {
    ScopedLock guard(&lock_);
    if (captureFolder_.dirty) {
        std::u16string text;
        if (ReadText(u"CaptureFileOutput", &text) && !text.empty()) {
            captureFolder_.value = text;
        } else {
            PWSTR videos = nullptr;
            if (SHGetKnownFolderPath(FOLDERID_Videos, 0, nullptr, &videos) == S_OK && videos) {
                captureFolder_.value = ToWide((std::filesystem::path(ToUtf8(videos)) / "Valtor Kinrec").string());
            } else {
                captureFolder_.value = GetExecutableDirectory();
            }
            CoTaskMemFree(videos);
        }
        captureFolder_.dirty = false;
    }
    if (!captureFolder_.value.empty()) SHCreateDirectoryExW(nullptr, captureFolder_.value.c_str(), nullptr);
    return captureFolder_.value;
}

std::u16string Configurations::GetQkBrandingInstallDir() {
    ScopedLock guard(&lock_);
    if (brandingInstallDir_.dirty) {
        char16_t text[261] = {};
        if (Utilities::ReadRegistryStringMachine(u"SOFTWARE\\Qvx\\Qk", u"QkBrandingInstallDir", text, 520) && text[0]) {
            brandingInstallDir_.value = text;
            brandingInstallDir_.dirty = false;
        }
    }
    return brandingInstallDir_.dirty ? std::u16string() : brandingInstallDir_.value;
}

std::u16string Configurations::GetLocalAppDataFolder() {
    ScopedLock guard(&lock_);
    if (appDataFolder_.dirty) {
        PWSTR local = nullptr;
        std::string path;
        if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local) == S_OK && local) {
            path = (std::filesystem::path(ToUtf8(local)) / "Qvx" / "DVR").string();
        }
        CoTaskMemFree(local);
        std::error_code ec;
        if (!path.empty()) SHCreateDirectoryExW(nullptr, ToWide(path).c_str(), nullptr);
        if (!path.empty() && std::filesystem::is_directory(path, ec)) {
            appDataFolder_.value = ToWide(path);
            appDataFolder_.dirty = false;
        } else {
            Logger::LogError(kConfigurationsComponent, "Error creating DVR local appdata folder: %s", path.c_str());
        }
    }
    return appDataFolder_.dirty ? std::u16string() : appDataFolder_.value;
}

RegionRect Configurations::ReadOverlayRect(bool camera) {
    RegionRect rect{40, 40, 280, 220};
    std::u16string text;
    const char16_t* offsetName = camera ? (GetCameraAnchor() == 4 ? u"CameraCustomOffset" : u"CameraOffset")
                                        : (GetChatOverlayAnchor() == 4 ? u"ChatCustomOffset" : u"ChatOffset");
    int a = 0, b = 0;
    if (ReadText(offsetName, &text) && ParsePair(text, &a, &b)) rect = RegionRect{a, b, a + 240, b + 240};
    const char16_t* sizeName = camera ? (GetCameraSize() ? u"CameraCustomRect" : u"CameraRect")
                                      : (GetChatOverlaySize() ? u"ChatCustomRect" : u"ChatRect");
    if (ReadText(sizeName, &text) && ParsePair(text, &a, &b)) {
        rect.right = rect.left + a;
        rect.bottom = rect.top + b;
    }
    return rect;
}

RegionRect Configurations::GetCameraRect() {
    ScopedLock guard(&lock_);
    if (cameraRect_.dirty) {
        cameraRect_.value = ReadOverlayRect(true);
        cameraRect_.dirty = false;
    }
    return cameraRect_.value;
}

RegionRect Configurations::GetChatRect() {
    ScopedLock guard(&lock_);
    if (chatRect_.dirty) {
        chatRect_.value = ReadOverlayRect(false);
        chatRect_.dirty = false;
    }
    return chatRect_.value;
}

bool Configurations::SetBool(BoolSetting which, bool value) {
    ScopedLock guard(&lock_);
    Slot<bool>& slot = bools_[which];
    if (!slot.dirty && slot.value == value) return true;
    DWORD raw = value ? 1 : 0;
    if (!Utilities::WriteRegistryDwordRecorder(kBoolRules[which].name, &raw)) return false;
    slot.value = value;
    slot.dirty = false;
    return true;
}

bool Configurations::SetInt(IntSetting which, int32_t value) {
    ScopedLock guard(&lock_);
    Slot<int32_t>& slot = ints_[which];
    if (!slot.dirty && slot.value == value) return true;
    DWORD raw = static_cast<DWORD>(value);
    if (!Utilities::WriteRegistryDwordRecorder(kIntRules[which].name, &raw)) return false;
    slot.value = value;
    slot.dirty = false;
    return true;
}

bool Configurations::ClearStreamingArchiveEnabled() { return SetBool(kStreamingArchiveEnabled, false); }

bool Configurations::CycleToolbarPosType() {
    ScopedLock guard(&lock_);
    int32_t current = GetToolbarPosType();
    DWORD next = current >= 2 || current < 0 ? 0 : static_cast<DWORD>(current + 1);
    return Utilities::WriteRegistryDwordRecorder(u"ToolbarPosType", &next);
}

RegionRect Configurations::GetRegionCaptureRect() {
    ScopedLock guard(&lock_);
    return regionRect_;
}

void Configurations::SetRegionCaptureRect(const RegionRect& rect) {
    ScopedLock guard(&lock_);
    regionRect_ = rect;
    Logger::LogDebug(kPipelineComponent, "Region capture rect updated %d %d %d %d", rect.left, rect.top, rect.right,
                     rect.bottom);
}

bool Configurations::IsRegionCaptureMode() {
    ScopedLock guard(&lock_);
    return regionMode_;
}

void Configurations::SetRegionCaptureMode(bool on) {
    ScopedLock guard(&lock_);
    regionMode_ = on;
}

std::shared_ptr<DVRSharedMemory> Configurations::GetSharedMemory() {
    HANDLE mapping = nullptr;
    {
        ScopedLock guard(&mappingLock_);
        if (!mapping_) {
            PSECURITY_DESCRIPTOR descriptor = nullptr;
            SECURITY_ATTRIBUTES attributes = {};
            attributes.nLength = sizeof(attributes);
            attributes.bInheritHandle = FALSE;
            if (ConvertStringSecurityDescriptorToSecurityDescriptorW(kSharedMemorySddl, SDDL_REVISION_1, &descriptor,
                                                                     nullptr)) {
                attributes.lpSecurityDescriptor = descriptor;
            }
            mapping_ = CreateFileMappingW(INVALID_HANDLE_VALUE, &attributes, PAGE_READWRITE, 0, kSharedMemorySize,
                                          kSharedMemoryName);
            if (descriptor) LocalFree(descriptor);
        }
        mapping = mapping_;
    }
    void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, kSharedMemorySize) : nullptr;
    return std::make_shared<DVRSharedMemory>(view);
}

bool Configurations::IsAnyCaptureActiveInSharedMemory() {
    std::shared_ptr<DVRSharedMemory> memory = GetSharedMemory();
    const SharedBlockLayout* block = memory->Block();
    return block && (block->recordingActive || block->streamingActive || block->instantReplayActive);
}

} // namespace Core

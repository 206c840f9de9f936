#include "DvrSettingsPopulation.h"

#include <windows.h>

#include <QStringList>

#include <string>

#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrModel.h"
#include "DvrRecordingSettingsModel.h"
#include "DvrStreamingSettingsModel.h"
#include "DvrStringSettingModel.h"
#include "RegistryUtils.h"

namespace UI_Dvr {

namespace {

constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";
constexpr int kGlobal = 0;
constexpr int kRecording = 1;
constexpr int kStreaming = 2;
constexpr int kMaxText = 259;
constexpr int kPushToTalkHotkey = 9;

DWORD Number(const char16_t* name, DWORD fallback) {
    DWORD value = fallback;
    if (!Utilities::ReadRegistryDword(kDvrKey, name, &value, false)) value = fallback;
    return value;
}

bool Flag(const char16_t* name, DWORD fallback) { return Number(name, fallback) != 0; }

int Int(const char16_t* name, DWORD fallback) { return static_cast<int>(Number(name, fallback)); }

QString Text(const char16_t* name, const QString& fallback) {
    WCHAR buffer[260] = {};
    if (!Utilities::ReadRegistryString(kDvrKey, name, buffer, sizeof buffer, false)) return fallback;
    return QString::fromStdU16String(std::u16string(buffer));
}

QString Protected(const char16_t* name) {
    WCHAR buffer[1024] = {};
    if (!Utilities::ReadProtectedRegistryString(kDvrKey, name, buffer, 1024)) return QString();
    return QString::fromStdU16String(std::u16string(buffer));
}

// "a,b"; anything but two pieces gives the fallback pair.
std::pair<int, int> Pair(const char16_t* name, const char* fallbackText, int fallbackA, int fallbackB) {
    const QStringList pieces = Text(name, QLatin1String(fallbackText)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (pieces.size() != 2) return {fallbackA, fallbackB};
    return {pieces[0].toInt(), pieces[1].toInt()};
}

struct PresetNames {
    const char16_t* resolution;
    const char16_t* frameRate;
    const char16_t* bitrate;
    const char* resolutionDefault;
    DWORD frameRateDefault;
    DWORD bitrateDefault;
};

template <typename Model, size_t N> void ReadPresets(Model* model, const PresetNames (&rows)[N]) {
    for (size_t i = 0; i < N; ++i) {
        DvrPresetRows preset;
        preset.resolutions << Text(rows[i].resolution, QLatin1String(rows[i].resolutionDefault));
        preset.frameRates << Int(rows[i].frameRate, rows[i].frameRateDefault);
        preset.bitrates << Int(rows[i].bitrate, rows[i].bitrateDefault);
        model->SetPresets(static_cast<int>(i), preset);
    }
}

QString Ask(const std::function<QString(int)>& source, int id) { return source ? source(id) : QString(); }

struct SizeRow {
    int height;
    int width;
};

} // namespace

// The names behind one page's profile row and the custom profile's own
// resolution and frame rate; the file-recording and streaming pages differ
// only in these.
struct DvrSettingsPopulation::ProfileNames {
    int pageKind;
    const char16_t* profile;
    int customProfile;
    const char16_t* customResolution;
    const char* customResolutionDefault;
    int resolutionId;
    const char16_t* customFrameRate;
    int frameRateId;
};

namespace {

constexpr DvrSettingsPopulation::ProfileNames kRecordingProfile = {
    kRecording, u"UserProfileFile", 3, u"FileCustomResolution", "InGame", 5, u"FileCustomFrameRate", 6};
constexpr DvrSettingsPopulation::ProfileNames kStreamingProfile = {
    kStreaming, u"UserProfileWeb", 4, u"WebCustomResolution", "720", 17, u"WebCustomFrameRate", 18};

} // namespace

template <typename Presets>
DvrSettingsPopulation::ProfileChoice DvrSettingsPopulation::ChooseProfile(const Presets& presets,
                                                                          const ProfileNames& names) {
    ProfileChoice choice;
    auto* profile = new DvrIntSettingModel(model_, 1, GetSettingName(names.pageKind, 1),
                                           GetOptionValues(model_, names.pageKind, 1, OptionFacts()),
                                           Text(names.profile, QStringLiteral("High")), true);
    const int index = profile->currentIndex();
    choice.profile = profile;
    choice.custom = index == names.customProfile;
    choice.preset = presets.Presets(index);
    choice.resolutionText = choice.custom ? Text(names.customResolution, QLatin1String(names.customResolutionDefault))
                                          : choice.preset.resolutions.value(0);
    choice.resolution = OptionModel(names.pageKind, names.resolutionId, choice.resolutionText);
    choice.frameRateValue = choice.custom ? Int(names.customFrameRate, 60) : choice.preset.frameRates.value(0);
    choice.frameRate = OptionModel(names.pageKind, names.frameRateId, choice.frameRateValue);
    return choice;
}

DvrOptionFacts DvrSettingsPopulation::OptionFacts() const {
    DvrOptionFacts facts;
    if (auto* global = qobject_cast<DvrGlobalSettingsModel*>(model_->dvrGlobalSettingsModel()))
        facts.micVolumeMax = global->MicVolumeMax();
    facts.workstation = services_->productType && services_->productType() == 2;
    facts.hevcAvailable = limits_->hevcAvailable;
    facts.twitchServers = services_->twitchServers;
    facts.mixerServers = services_->mixerServers;
    return facts;
}

QObject* DvrSettingsPopulation::OptionModel(int pageKind, int id, const QString& current, bool visible) {
    return new DvrIntSettingModel(model_, id, GetSettingName(pageKind, id),
                                  GetOptionValues(model_, pageKind, id, OptionFacts()), current, visible);
}

QObject* DvrSettingsPopulation::OptionModel(int pageKind, int id, int current) {
    return new DvrIntSettingModel(model_, id, GetSettingName(pageKind, id),
                                  GetOptionValues(model_, pageKind, id, OptionFacts()), current, true);
}

bool DvrSettingsPopulation::NewerRelease() const {
    return services_->omnipakVersion && services_->omnipakVersion() > 201749;
}

void DvrSettingsPopulation::PopulateGlobalSettings() {
    auto* global = qobject_cast<DvrGlobalSettingsModel*>(model_->dvrGlobalSettingsModel());
    if (!global) {
        global = new DvrGlobalSettingsModel(model_);
        model_->SetDvrGlobalSettingsModel(global);
    }
    global->SetDesktopRecordingEnabled(Flag(u"DesktopRecordingEnabled", 0));
    global->SetBorderlessEnabled(Flag(u"BorderlessEnabled", 0));
    const DWORD indicator = Number(u"IndicatorPosition", 4);
    global->SetIndicatorEnabled(indicator < 4);
    global->SetIndicatorLocation(static_cast<int>(indicator));
    global->SetRigInfoEnabled(Flag(u"RigInfoOverlayEnabled", 0));
    global->SetRigInfoLocation(Int(u"RigInfoOverlayAnchor", 3));
    global->SetCameraEnabled(Flag(u"CameraEnabled", 0));
    global->SetCameraShownOnScreen(Flag(u"CameraShownOnScreen", 1));
    const auto [cameraWidth, cameraHeight] = Pair(u"CameraCustomRect", "320,240", 320, 240);
    global->SetCameraCustomWidth(cameraWidth);
    global->SetCameraCustomHeight(cameraHeight);
    const auto [cameraX, cameraY] = Pair(u"CameraCustomOffset", "40,40", 40, 40);
    global->SetCameraCustomX(cameraX);
    global->SetCameraCustomY(cameraY);
    global->SetCameraLocation(Int(u"CameraAnchor", 0));
    global->SetCameraSize(Int(u"CameraSize", 1));
    global->SetCameraOpacityLevel(OptionModel(kGlobal, 24, Int(u"CameraOpacity", 100)));
    global->SetCustomOverlayEnabled(Flag(u"CustomOverlayEnabled", 0));
    global->SetCustomOverlayPath(Text(u"CustomOverlayPath", QString()));
    if (services_->outputFolder) global->SetOutputFolderPath(services_->outputFolder());
    global->SetChromaKeyEnabled(Flag(u"ChromaKeyEnabled", 0));
    global->SetChromaKeyColor(Int(u"ChromaKeyColor", 0));
    global->SetChromaKeyStrength(Int(u"ChromaKeyStrength", 0));
    global->SetChromaKeyCustom(Text(u"ChromaKeyCustom", QStringLiteral("00FF00")));
    global->SetMicEnabled(Flag(u"AudioInputCaptureEnabled", 0));
    // Stored as a percentage from 100 in steps of 50; unsigned, as the host
    // reads it.
    global->SetAudioBoostLevel(static_cast<int>((Number(u"AudioBoostLevel", 100) - 100u) / 50u));
    global->SetMicPassthroughModeEnabled(Flag(u"MicPassthroughEnabled", 0));
    if (!global->micEnabled()) return;
    global->SetMicVolumeMax(Int(u"MicVolumeMax", 100));
    global->SetMicVolumeLevel(OptionModel(kGlobal, 22, Int(u"MicVolumeLevel", 50)));
    global->SetPushToTalkEnabled(Flag(u"MicPushToTalkEnabled", 0));
    if (services_->loadHotkey && services_->loadHotkey(kPushToTalkHotkey)) {
        auto* hotkey =
            new DvrStringSettingModel(model_, kPushToTalkHotkey, Ask(services_->hotkeyName, kPushToTalkHotkey),
                                      Ask(services_->hotkeyText, kPushToTalkHotkey));
        global->SetPushToTalkHotkey(hotkey);
        emit global->pushToTalkHotkeyChanged();
    }
}

void DvrSettingsPopulation::PopulateRecordingSettings() {
    auto* recording = qobject_cast<DvrRecordingSettingsModel*>(model_->dvrRecordingSettingsModel());
    if (!recording) {
        recording = new DvrRecordingSettingsModel(model_);
        model_->SetDvrRecordingSettingsModel(recording);
        static const PresetNames rows[] = {
            {u"FileLowResolution", u"FileLowFrameRate", u"FileLowBitrate", "InGame", 60, 5000},
            {u"FileMediumResolution", u"FileMediumFrameRate", u"FileMediumBitrate", "InGame", 60, 10000},
            {u"FileHighResolution", u"FileHighFrameRate", u"FileHighBitrate", "InGame", 60, 20000},
        };
        ReadPresets(recording, rows);
    }
    QString encoder = Text(u"FileEncoderType", QStringLiteral("AVC"));
    if (encoder == QLatin1String("HEVC") && !limits_->hevcAvailable) {
        encoder = QStringLiteral("AVC");
        WriteDvrString(u"FileEncoderType", encoder);
    }
    recording->SetRecordingEncodingType(OptionModel(kRecording, 7, encoder));
    const ProfileChoice choice = ChooseProfile(*recording, kRecordingProfile);
    recording->SetRecordingProfile(choice.profile);
    recording->SetRecordingResolution(choice.resolution);
    recording->SetRecordingFPS(choice.frameRate);
    const bool custom = choice.custom;
    const DvrPresetRows& preset = choice.preset;
    const int customBitrate = Int(u"FileCustomBitrate", 30000);
    recording->SetRecordingBitrate(custom ? customBitrate : preset.bitrates.value(0));
    recording->SetRecordingAudioBitrate(OptionModel(kRecording, 2, Int(u"FileAudioBitRate", 192)));
    recording->SetRecordingAutoEnabled(Flag(u"InstantReplayEnabled", 0));
    recording->SetRecordingAutoDuration(OptionModel(kRecording, 4, Int(u"InstantReplayDuration", 180)));
    recording->SetRecordingShowEncoderCapWarning(GetEncoderCapWarning(choice.resolutionText, choice.frameRateValue));
}

void DvrSettingsPopulation::PopulateStreamingSettings() {
    auto* streaming = qobject_cast<DvrStreamingSettingsModel*>(model_->dvrStreamingSettingsModel());
    if (!streaming) {
        streaming = new DvrStreamingSettingsModel(model_);
        model_->SetDvrStreamingSettingsModel(streaming);
        static const PresetNames rows[] = {
            {u"WebLowResolution", u"WebLowFrameRate", u"WebLowBitrate", "720", 30, 1500},
            {u"WebMediumResolution", u"WebMediumFrameRate", u"WebMediumBitrate", "720", 60, 2500},
            {u"WebHighResolution", u"WebHighFrameRate", u"WebHighBitrate", "720", 60, 3500},
            {u"WebSuperHighResolution", u"WebSuperHighFrameRate", u"WebSuperHighBitrate", "1080", 60, 6000},
        };
        ReadPresets(streaming, rows);
    }
    streaming->SetStreamingEncodingType(OptionModel(kStreaming, 19, Text(u"WebEncoderType", QStringLiteral("AVC"))));
    const ProfileChoice choice = ChooseProfile(*streaming, kStreamingProfile);
    streaming->SetStreamingProfile(choice.profile);
    streaming->SetStreamingResolution(choice.resolution);
    streaming->SetStreamingFPS(choice.frameRate);
    const bool custom = choice.custom;
    const DvrPresetRows& preset = choice.preset;
    DWORD customBitrate = 0;
    if (!Utilities::ReadRegistryDword(kDvrKey, u"WebCustomBitrate", &customBitrate, false)) {
        customBitrate = 3500;
        Utilities::WriteRegistryInt(kDvrKey, u"WebCustomBitrate", 3500);
    }
    streaming->SetStreamingBitrate(custom ? static_cast<int>(customBitrate) : preset.bitrates.value(0));
    streaming->SetStreamingAudioBitrate(OptionModel(kStreaming, 22, Int(u"StreamAudioBitRate", 128)));
    streaming->SetArchiveStreamEnabled(Flag(u"StreamingArchiveEnabled", 0));
    streaming->SetStreamingService(Text(u"StreamingService", QStringLiteral("none")));

    const auto ask = [](const std::function<bool()>& fact) { return fact && fact(); };
    const bool newer = NewerRelease();
    streaming->SetStageTenStreamingAllowed(ask(services_->stageTenSupported));
    streaming->SetSinaWeiboStreamingAllowed(newer);
    streaming->SetQuanminTVStreamingAllowed(ask(services_->quanminTVSupported));
    streaming->SetYoukuStreamingAllowed(newer);
    streaming->SetMixerStreamingAllowed(newer);
    streaming->SetFacebookStreamingAllowed(ask(services_->facebookSupported));
    if (ask(services_->userInChina)) {
        streaming->SetYoutubeStreamingAllowed(false);
        streaming->SetFacebookStreamingAllowed(false);
    }
    if (streaming->twitchStreamingAllowed()) {
        PopulateTwitchIngestServers();
        streaming->SetTwitchKey(Protected(u"TwitchKey"));
    }
    if (streaming->youtubeStreamingAllowed()) {
        streaming->SetYoutubeServer(Text(u"YoutubeServer", QString()));
        streaming->SetYoutubeKey(Protected(u"YoutubeKey"));
    }
    if (streaming->mixerStreamingAllowed()) {
        PopulateMixerIngestServers();
        streaming->SetMixerKey(Protected(u"MixerKey"));
    }
    streaming->SetCustomServer(Text(u"CustomServer", QString()));
    streaming->SetCustomKey(Protected(u"CustomKey"));

    streaming->SetChatEnabled(Flag(u"ChatOverlayEnabled", 0));
    streaming->SetChatLocation(Int(u"ChatOverlayAnchor", 0));
    const auto [chatX, chatY] = Pair(u"ChatCustomOffset", "0,0", 0, 0);
    streaming->SetChatCustomX(chatX);
    streaming->SetChatCustomY(chatY);
    streaming->SetChatFontSize(Int(u"ChatFontSize", 1));
    streaming->SetChatBlurEnabled(Flag(u"ChatBackgroundBlur", 0));
    streaming->SetStreamStatsEnabled(Flag(u"ChatShowViewer", 0));
    const auto [chatWidth, chatHeight] = Pair(u"ChatCustomRect", "300,300", 300, 300);
    streaming->SetChatCustomWidth(chatWidth);
    streaming->SetChatCustomHeight(chatHeight);
    streaming->SetChatSize(Int(u"ChatOverlaySize", 1));
    streaming->SetStreamingShowEncoderCapWarning(GetEncoderCapWarning(choice.resolutionText, choice.frameRateValue) !=
                                                 0);

    streaming->SetFacebookTitle(Text(u"FacebookLiveVideoTitle", QString()));
    streaming->SetFacebookDescription(Text(u"FacebookLiveVideoDescription", QString()));
    QString audience = Text(u"FacebookPrivacy", QString());
    if (audience.isEmpty()) {
        audience = QStringLiteral("SELF");
        WriteDvrString(u"FacebookPrivacy", audience);
    }
    streaming->SetFacebookAudience(audience);
}

void DvrSettingsPopulation::PopulateIngestServers(bool twitch) {
    auto* streaming = qobject_cast<DvrStreamingSettingsModel*>(model_->dvrStreamingSettingsModel());
    if (!streaming) return;
    const char16_t* valueName = twitch ? u"TwitchServer" : u"MixerServer";
    const QString stored = Text(valueName, QString());
    const int id = twitch ? 15 : 16;
    const bool visible = streaming->streamingService() == (twitch ? QLatin1String("twitch") : QLatin1String("mixer"));
    auto* fresh = static_cast<DvrIntSettingModel*>(OptionModel(kStreaming, id, stored, visible));
    if (stored.isEmpty() && fresh->HasCurrent()) WriteDvrString(valueName, fresh->CurrentString());
    if (twitch)
        streaming->SetTwitchIngestServer(fresh);
    else
        streaming->SetMixerIngestServer(fresh);
}

QList<QObject*> DvrSettingsPopulation::BuildHotkeyList() {
    QList<QObject*> list;
    const auto entry = [&](int id, bool loaded) {
        list.append(new DvrStringSettingModel(model_, id, Ask(services_->hotkeyName, id),
                                              loaded ? Ask(services_->hotkeyText, id) : QString()));
    };
    if (!services_->loadHotkey) return list;
    const bool streaming = model_->dvrShowStreaming();
    for (int id : {0, 1, 2, 3, 4, 5, 6}) {
        if (id == 3 && !streaming) continue;
        if (services_->loadHotkey(id)) entry(id, true);
    }
    if (NewerRelease() && services_->is64BitOs && services_->is64BitOs()) {
        entry(7, services_->loadHotkey(7));
        if (streaming) entry(8, services_->loadHotkey(8));
    }
    return list;
}

int DvrSettingsPopulation::GetEncoderCapWarning(const QString& resolution, int frameRate) const {
    if (resolution.compare(QLatin1String("InGame"), Qt::CaseInsensitive) == 0) return 2;
    static const SizeRow sizes[] = {{360, 480}, {480, 720}, {720, 1280}, {1080, 1920}, {1440, 2560}, {2160, 3840}};
    const int height = resolution.toInt();
    int blocks = -1;
    bool tooLarge = false;
    for (const SizeRow& row : sizes) {
        if (row.height != height) continue;
        blocks = row.width * row.height / 256;
        tooLarge = limits_->maxWidth < row.width || limits_->maxHeight < row.height;
    }
    // The product in 64 bits: a wild frame rate must not wrap into a pass.
    const bool overRate = !limits_->ignoreMacroblockRate && blocks > 0 &&
                          static_cast<int64_t>(frameRate) * blocks > limits_->maxMacroblockRate;
    return tooLarge || overRate ? 1 : 0;
}

bool DvrSettingsPopulation::WriteDvrString(const char16_t* name, const QString& text) {
    if (text.size() > kMaxText) return false;
    const std::u16string value = text.toStdU16String();
    return Utilities::WriteRegistryString(kDvrKey, name, value.c_str());
}

bool DvrSettingsPopulation::WriteCameraRect(const DvrGlobalSettingsModel* model, bool custom) {
    if (!model) return false;
    return WriteDvrString(custom ? u"CameraCustomRect" : u"CameraRect", model->CameraRectText());
}

bool DvrSettingsPopulation::WriteChatRect(const DvrStreamingSettingsModel* model, bool custom) {
    if (!model) return false;
    return WriteDvrString(custom ? u"ChatCustomRect" : u"ChatRect", model->ChatRectText());
}

} // namespace UI_Dvr

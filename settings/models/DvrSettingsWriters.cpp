/*
 * Stores changes from the settings pages in the registry and then brings the model into line. The
 * handlers pick a case by id and convert the value through Dword, String or Pair; as a rule a
 * failed write leaves the model as it was. Recording and streaming share ProfileView, which ties a
 * profile to its resolution, frame rate and bitrate: a preset fills the three, and editing one of
 * them turns the profile to Custom by calling the handler again. The reset deletes values by page
 * and reloads, with the applying flag up so that refilled rows are not taken for edits.
 */
#include "DvrSettingsWriters.h"

#include <windows.h>

#include <QStringList>

#include <string>

#include "ComponentId.h"
#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrModel.h"
#include "DvrOverlaySize.h"
#include "DvrRecordingSettingsModel.h"
#include "DvrSettingsPopulation.h"
#include "DvrStreamingSettingsModel.h"
#include "DvrStringSettingModel.h"
#include "Logger.h"
#include "RegistryUtils.h"

namespace UI_Dvr {

namespace {

constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";
// StoredText reads into 260 characters, so 259 leaves room for the closing zero. The two numbers
// must change together.
constexpr int kMaxText = 259;
// Id 9 is not looked up in the hotkey list: its row belongs to the global settings model.
constexpr int kPushToTalkHotkey = 9;
// With streaming hidden, ids above this one sit one row earlier in the hotkey list.
constexpr int kStreamingHotkey = 3;

void Log(const QString& text) { Core::Logger::LogDebugString(Core::dvr_ui_component, text); }

// The cast keeps the bits of a negative number: -1 is stored as 4294967295 and is -1 again when
// Apply casts the number back. The result tells a handler whether it may update the model.
bool Dword(const char16_t* name, int value) {
    return Utilities::WriteRegistryDword(kDvrKey, name, static_cast<DWORD>(value));
}

// A text the host's buffers cannot hold is refused here, with a line that
// says so, rather than cut or stored for the host to misread.
bool String(const char16_t* name, const QString& text) {
    // The size counts UTF-16 units, so some characters count as two: 259 units pass, 260 are
    // refused.
    if (text.size() > kMaxText) {
        Log(QStringLiteral("%1: a text of %2 characters is refused (at most %3).")
                .arg(QString::fromStdU16String(name))
                .arg(text.size())
                .arg(kMaxText));
        return false;
    }
    return DvrSettingsPopulation::WriteDvrString(name, text);
}

// Two numbers share one text value, so a handler that changes one coordinate must pass the other
// from the model: 12 and -5 become "12,-5".
bool Pair(const char16_t* name, int a, int b) { return String(name, QStringLiteral("%1,%2").arg(a).arg(b)); }

// Gives null for a row that is not set or is of another type, so the result has to be tested
// before it is used.
DvrIntSettingModel* Option(QObject* object) { return qobject_cast<DvrIntSettingModel*>(object); }

// An option row takes a position only inside its list.
bool Holds(const DvrIntSettingModel* option, int position) {
    // With four choices, positions 0 to 3 pass and 4 is refused. A null option is refused too, and
    // lands in the same log line.
    if (option && position >= 0 && position < option->availableValues().size()) return true;
    Log(QStringLiteral("No choice at position %1; nothing is written.").arg(position));
    return false;
}

// A missing value and a stored empty text both come back empty, so callers must go by found.
QString StoredText(const char16_t* name, bool* found) {
    // The size handed on is in bytes, 520 for these 260 wide characters, and the zero fill leaves
    // an empty text in place before the read.
    WCHAR buffer[260] = {};
    *found = Utilities::ReadRegistryString(kDvrKey, name, buffer, sizeof buffer, false);
    return *found ? QString::fromStdU16String(std::u16string(buffer)) : QString();
}

QString HostPath(QString path) {
    // The prefix has to go first: once the slashes are turned it no longer matches and would stay
    // in the path.
    path.remove(QStringLiteral("file:///"));
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return path;
}

// Gives the RRGGBB text of the fixed colours, positions 0 to 2. Any other position, 3 for the
// custom colour among them, gives an empty text, and the ChromaKeyColor case then leaves the
// custom text alone.
QString ChromaPreset(int colour) {
    switch (colour) {
    case 0: return QStringLiteral("00FF00");
    case 1: return QStringLiteral("0000FF");
    case 2: return QStringLiteral("FF00FF");
    default: return QString();
    }
}

// The three rows a profile sets and where each model keeps them.
struct ProfileView {
    // Each of the three rows may be null. Apply and SwitchToCustom use them untested, so Complete
    // must hold before either is called.
    DvrIntSettingModel* profile;
    DvrIntSettingModel* resolution;
    DvrIntSettingModel* fps;
    // The callbacks let Apply and SwitchToCustom work without knowing which model is behind them.
    // They keep a plain pointer to it, so a view must not outlive the model; the handlers build a
    // new one on each call.
    std::function<int()> bitrate;
    std::function<void(int)> setBitrate;
    std::function<DvrPresetRows(int)> presets;
    // Sets the flag that makes the resolution, frame rate and bitrate cases drop what a page sends
    // while a preset is filled in.
    std::function<void(bool)> setApplying;
    // SwitchToCustom tells these names apart by pointer, not by text, so callers must pass these
    // very fields and not a literal that reads the same.
    const char16_t* resolutionValue;
    const char16_t* frameRateValue;
    const char16_t* bitrateValue;
    // The position of Custom, right after the presets: 3 for recording, with presets 0 to 2, and 4
    // for streaming, with presets 0 to 3.
    int customIndex;

    bool Complete() const { return profile && resolution && fps; }

    // Brings the three settings into line with the chosen profile. Custom reads them from the
    // registry, and one not stored yet is seeded from what the model holds now. A preset takes
    // them from its own rows and stores nothing here, so the custom values are still there on a
    // later return to Custom.
    void Apply(int index) const {
        if (index == customIndex) {
            bool found = false;
            const QString stored = StoredText(resolutionValue, &found);
            // A stored text is looked up in the list. Without one, the current resolution becomes
            // the custom one, unless the row has no current choice and so nothing to store.
            if (found)
                resolution->SetCurrentIndex(resolution->IndexOfString(stored));
            else if (resolution->HasCurrent())
                String(resolutionValue, resolution->CurrentString());
            // One variable serves the frame rate and the bitrate, because it is used only after a
            // read that succeeded.
            DWORD number = 0;
            if (Utilities::ReadRegistryDword(kDvrKey, frameRateValue, &number, false))
                fps->SetCurrentIndex(fps->IndexOfValue(static_cast<int>(number)));
            else if (fps->HasCurrent())
                Dword(frameRateValue, fps->CurrentValue());
            // The bitrate is a plain number and not a list position, so it can be stored without a
            // HasCurrent test.
            if (Utilities::ReadRegistryDword(kDvrKey, bitrateValue, &number, false))
                setBitrate(static_cast<int>(number));
            else
                Dword(bitrateValue, bitrate());
            return;
        }
        const DvrPresetRows rows = presets(index);
        // If the page answers these updates with change calls, the flag makes the handlers drop
        // them. Otherwise the preset's numbers would be stored as custom values and the profile
        // would turn to Custom.
        setApplying(true);
        // The first entry of each preset list is selected. For an empty list value(0) gives an
        // empty text or 0 rather than reading past the end.
        resolution->SetCurrentIndex(resolution->IndexOfString(rows.resolutions.value(0)));
        fps->SetCurrentIndex(fps->IndexOfValue(rows.frameRates.value(0)));
        setBitrate(rows.bitrates.value(0));
        // The flag must come down on every path, or later edits of the three settings would be
        // ignored; keep early returns out of this stretch.
        setApplying(false);
    }

    // After one custom row was stored: the other two follow, and the profile
    // becomes Custom through `chooseCustom`. A row with no current choice
    // (its stored value is in no list) is left as stored.
    void SwitchToCustom(const char16_t* written, const std::function<void()>& chooseCustom) const {
        // Under Custom the caller has already stored the edited value, and the other two do not
        // change with it.
        if (profile->currentIndex() == customIndex) return;
        // The other values must be stored before chooseCustom, because Apply then reads all three
        // back and would bring up an older custom set. If the frame rate of a preset is changed to
        // 30, the resolution and bitrate now in use are stored beside it, and Custom loads that
        // same trio.
        if (written != resolutionValue && resolution->HasCurrent())
            String(resolutionValue, resolution->CurrentString());
        if (written != frameRateValue && fps->HasCurrent()) Dword(frameRateValue, fps->CurrentValue());
        if (written != bitrateValue) Dword(bitrateValue, bitrate());
        chooseCustom();
    }
};

// The list follows the order of ProfileView's members, so a new member needs its entry at the same
// place here and in StreamingView. The model is read at once and must not be null.
ProfileView RecordingView(DvrRecordingSettingsModel* r) {
    return {Option(r->recordingProfile()),
            Option(r->recordingResolution()),
            Option(r->recordingFPS()),
            [r] { return r->recordingBitrate(); },
            [r](int v) { r->SetRecordingBitrate(v); },
            [r](int p) { return r->Presets(p); },
            [r](bool a) { r->SetApplyingPreset(a); },
            u"FileCustomResolution",
            u"FileCustomFrameRate",
            u"FileCustomBitrate",
            3};
}

// The same layout over the streaming model, with the Web values and one more preset, which puts
// Custom at 4.
ProfileView StreamingView(DvrStreamingSettingsModel* s) {
    return {Option(s->streamingProfile()),
            Option(s->streamingResolution()),
            Option(s->streamingFPS()),
            [s] { return s->streamingBitrate(); },
            [s](int v) { s->SetStreamingBitrate(v); },
            [s](int p) { return s->Presets(p); },
            [s](bool a) { s->SetApplyingPreset(a); },
            u"WebCustomResolution",
            u"WebCustomFrameRate",
            u"WebCustomBitrate",
            4};
}

// A profile row outside the list names no preset: nothing is written.
bool ValidProfile(const ProfileView& view, int index) {
    // The upper bound is included, since Custom is a valid choice: recording takes 0 to 3,
    // streaming 0 to 4.
    if (index >= 0 && index <= view.customIndex) return true;
    Log(QStringLiteral("No profile at position %1; nothing is written.").arg(index));
    return false;
}

} // namespace

// Stores one general, overlay, camera or microphone setting. Switches and choices arrive in value;
// names, paths and typed numbers arrive in text. Without a model nothing happens, and an unknown
// id is ignored. The services pointer must be set, but its callbacks may be empty and are tested
// before use.
void DvrSettingsWriters::DvrGlobalSettingChanged(GlobalSettingID id, int value, const QString& text) {
    auto* g = model_ ? qobject_cast<DvrGlobalSettingsModel*>(model_->dvrGlobalSettingsModel()) : nullptr;
    if (!g) return;
    // Any nonzero value is on for the model, while the registry gets the number as it was sent.
    const bool on = value != 0;
    switch (id) {
    case GlobalSettingIDClass::DesktopRecordingEnabled:
        if (Dword(u"DesktopRecordingEnabled", value)) g->SetDesktopRecordingEnabled(on);
        break;
    case GlobalSettingIDClass::IndicatorEnabled:
        // One stored number holds both the switch and the place: 4 is off, and switching on starts
        // at place 0. The model keeps them as two properties, so both are set.
        if (Dword(u"IndicatorPosition", on ? 0 : 4)) {
            g->SetIndicatorEnabled(on);
            g->SetIndicatorLocation(on ? 0 : 4);
        }
        break;
    case GlobalSettingIDClass::IndicatorLocation:
        if (Dword(u"IndicatorPosition", value)) g->SetIndicatorLocation(value);
        break;
    case GlobalSettingIDClass::RigInfoEnabled:
        if (Dword(u"RigInfoOverlayEnabled", value)) g->SetRigInfoEnabled(on);
        break;
    case GlobalSettingIDClass::RigInfoLocation:
        if (Dword(u"RigInfoOverlayAnchor", value)) g->SetRigInfoLocation(value);
        break;
    case GlobalSettingIDClass::CameraEnabled:
        if (Dword(u"CameraEnabled", value)) g->SetCameraEnabled(on);
        break;
    case GlobalSettingIDClass::CameraLocation:
        if (Dword(u"CameraAnchor", value)) g->SetCameraLocation(value);
        break;
    case GlobalSettingIDClass::CameraCustomX:
        // toInt gives 0 for a text that is not a number, so an emptied field is stored as 0. This
        // goes for the other typed offsets and sizes as well.
        if (Pair(u"CameraCustomOffset", text.toInt(), g->cameraCustomY())) g->SetCameraCustomX(text.toInt());
        break;
    case GlobalSettingIDClass::CameraCustomY:
        if (Pair(u"CameraCustomOffset", g->cameraCustomX(), text.toInt())) g->SetCameraCustomY(text.toInt());
        break;
    case GlobalSettingIDClass::CameraSize:
        // The new size goes into the model before WriteCameraRect is handed that model. Size 3 is
        // the custom one.
        if (!Dword(u"CameraSize", value)) break;
        g->SetCameraSize(value);
        DvrSettingsPopulation::WriteCameraRect(g, value == 3);
        break;
    case GlobalSettingIDClass::CameraCustomWidth:
        // The row shows the new size only once it is stored.
        if (String(u"CameraCustomRect", OverlaySizeText(g->cameraSize(), text.toInt(), g->cameraCustomHeight())))
            g->SetCameraCustomWidth(text.toInt());
        break;
    case GlobalSettingIDClass::CameraCustomHeight:
        // The mirror of the width case: here the height is the typed number and the width comes
        // from the model.
        if (String(u"CameraCustomRect", OverlaySizeText(g->cameraSize(), g->cameraCustomWidth(), text.toInt())))
            g->SetCameraCustomHeight(text.toInt());
        break;
    case GlobalSettingIDClass::CustomOverlayEnabled:
        if (Dword(u"CustomOverlayEnabled", value)) g->SetCustomOverlayEnabled(on);
        break;
    case GlobalSettingIDClass::CustomOverlayPath: {
        if (!services_->chooseOverlayImage) break;
        // The dialog starts from the path sent, or from the pictures folder if the path is empty
        // and the service can name one.
        const QString start = text.isEmpty() && services_->picturesFolder ? services_->picturesFolder() : text;
        const QString chosen = services_->chooseOverlayImage(start);
        // An empty answer changes nothing. The ending is compared without regard to case, so
        // "A.PNG" is taken, while "a.jpg" leaves the setting as it was.
        if (chosen.isEmpty() || !chosen.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) break;
        const QString path = HostPath(chosen);
        if (String(u"CustomOverlayPath", path)) g->SetCustomOverlayPath(path);
        break;
    }
    case GlobalSettingIDClass::OutputFolderPath: {
        if (!services_->chooseOutputFolder) break;
        QString start = text;
        // With no folder sent, the dialog starts in a fixed subfolder of the movies folder;
        // without that service the start stays empty.
        if (start.isEmpty() && services_->moviesFolder)
            start = services_->moviesFolder() + QStringLiteral("\\Valtor Kinrec");
        const QString chosen = services_->chooseOutputFolder(start);
        if (chosen.isEmpty()) break;
        const QString folder = HostPath(chosen);
        // A folder that cannot be stored reaches neither the model nor setOutputFolder, so the
        // three do not drift apart.
        if (!String(u"CaptureFileOutput", folder)) break;
        g->SetOutputFolderPath(folder);
        if (services_->setOutputFolder) services_->setOutputFolder(folder);
        break;
    }
    case GlobalSettingIDClass::VideoCaptureDevices:
        // The device is stored by name; its position only checks and moves the row. The audio
        // device below works the same way.
        if (Holds(Option(g->videoCaptureDevices()), value) && String(u"CameraName", text))
            Option(g->videoCaptureDevices())->SetCurrentIndex(value);
        break;
    case GlobalSettingIDClass::AudioCaptureDevices:
        if (Holds(Option(g->audioCaptureDevices()), value) && String(u"AudioInputDeviceName", text))
            Option(g->audioCaptureDevices())->SetCurrentIndex(value);
        break;
    case GlobalSettingIDClass::CameraShowOnScreen:
        if (Dword(u"CameraShownOnScreen", value)) g->SetCameraShownOnScreen(on);
        break;
    case GlobalSettingIDClass::MicEnabled:
        if (Dword(u"AudioInputCaptureEnabled", value)) g->SetMicEnabled(on);
        break;
    case GlobalSettingIDClass::AudioBoostLevel:
        // Levels are stored in steps of 50 from 100: level 0 as 100, level 1 as 150, level 2 as
        // 200. The model keeps the level itself.
        if (Dword(u"AudioBoostLevel", value * 50 + 100)) g->SetAudioBoostLevel(value);
        break;
    case GlobalSettingIDClass::MicVolumeLevel:
        // The position itself is stored here, so reordering the list would change what an already
        // stored number selects.
        if (Holds(Option(g->micVolumeLevel()), value) && Dword(u"MicVolumeLevel", value))
            Option(g->micVolumeLevel())->SetCurrentIndex(value);
        break;
    case GlobalSettingIDClass::PushToTalkEnabled:
        if (Dword(u"MicPushToTalkEnabled", value)) g->SetPushToTalkEnabled(on);
        break;
    case GlobalSettingIDClass::CameraOpacity:
        // The stored number is ten times the position, so choice 7 becomes 70. The list has to
        // keep to steps of ten for this to hold.
        if (Holds(Option(g->cameraOpacityLevel()), value) && Dword(u"CameraOpacity", value * 10))
            Option(g->cameraOpacityLevel())->SetCurrentIndex(value);
        break;
    case GlobalSettingIDClass::BorderlessEnabled:
        if (Dword(u"BorderlessEnabled", value)) g->SetBorderlessEnabled(on);
        break;
    case GlobalSettingIDClass::MicrophonePassthroughEnabled:
        if (Dword(u"MicPassthroughEnabled", value)) g->SetMicPassthroughModeEnabled(on);
        break;
    case GlobalSettingIDClass::ChromaKeyEnabled:
        if (Dword(u"ChromaKeyEnabled", value)) g->SetChromaKeyEnabled(on);
        break;
    case GlobalSettingIDClass::ChromaKeyColor: {
        if (!Dword(u"ChromaKeyColor", value)) break;
        g->SetChromaKeyColor(value);
        // A fixed colour also replaces the custom text, so both values name the same colour:
        // choice 1 stores 0000FF. Choice 3 stops at the empty text and keeps what was typed.
        const QString colour = ChromaPreset(value);
        if (colour.isEmpty()) break;
        g->SetChromaKeyCustom(colour);
        String(u"ChromaKeyCustom", colour);
        break;
    }
    case GlobalSettingIDClass::ChromaKeyStrength:
        if (Dword(u"ChromaKeyStrength", value)) g->SetChromaKeyStrength(value);
        break;
    case GlobalSettingIDClass::ChromaKeyCustom:
        if (!String(u"ChromaKeyCustom", text)) break;
        g->SetChromaKeyCustom(text);
        // A typed colour selects choice 3. The model is touched only if another choice was
        // current, but the number is stored in either case.
        if (g->chromaKeyColor() != 3) g->SetChromaKeyColor(3);
        Dword(u"ChromaKeyColor", 3);
        break;
    default: break;
    }
}

// Stores one recording setting. As a rule index is the row's position, while value or text is what
// gets stored. Changing the resolution, frame rate or bitrate under a preset calls this method a
// second time, through chooseCustom, to select Custom.
void DvrSettingsWriters::DvrRecordingSettingChanged(RecordingSettingID id, int index, int value, const QString& text) {
    auto* r = model_ ? qobject_cast<DvrRecordingSettingsModel*>(model_->dvrRecordingSettingsModel()) : nullptr;
    if (!r) return;
    const ProfileView view = RecordingView(r);
    // Captures by reference, which holds because it runs before this call returns. The profile
    // case it enters does not call SwitchToCustom, so the nesting ends there.
    const auto chooseCustom = [&] {
        DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingProfile, 3, 3, QStringLiteral("Custom"));
    };
    switch (id) {
    case RecordingSettingIDClass::RecordingProfile:
        // The write comes last in the test, so a missing row or a position outside the list leaves
        // the registry untouched.
        if (!view.Complete() || !ValidProfile(view, index) || !String(u"UserProfileFile", text)) break;
        // The profile row moves before Apply. Under Custom, Apply sets no flag, and a change call
        // that comes back then finds Custom current and stops at the first test of SwitchToCustom.
        view.profile->SetCurrentIndex(index);
        view.Apply(index);
        break;
    case RecordingSettingIDClass::RecordingAudioBitrate:
        if (Option(r->recordingAudioBitrate()) && Dword(u"FileAudioBitRate", value))
            Option(r->recordingAudioBitrate())->SetCurrentIndex(index);
        break;
    case RecordingSettingIDClass::InstantReplayEnabled:
        if (Dword(u"InstantReplayEnabled", value)) r->SetRecordingAutoEnabled(value != 0);
        break;
    // 60 seconds are stored as 60 and select position 4. The division drops a remainder, so 50
    // would select position 3.
    case RecordingSettingIDClass::InstantReplayDuration:
        // The page sends the seconds as the index; the list steps by 15.
        if (Option(r->recordingAutoDuration()) && Dword(u"InstantReplayDuration", index))
            Option(r->recordingAutoDuration())->SetCurrentIndex(index / 15);
        break;
    case RecordingSettingIDClass::RecordingResolution:
        // With the flag up this call comes from a preset being filled in, not from an edit, and
        // must not be stored. The frame rate and bitrate cases carry the same test.
        if (!view.Complete() || r->applyingPreset() || !String(view.resolutionValue, text)) break;
        view.resolution->SetCurrentIndex(index);
        view.SwitchToCustom(view.resolutionValue, chooseCustom);
        break;
    case RecordingSettingIDClass::RecordingFPS:
        if (!view.Complete() || r->applyingPreset() || !Dword(view.frameRateValue, value)) break;
        view.fps->SetCurrentIndex(index);
        view.SwitchToCustom(view.frameRateValue, chooseCustom);
        break;
    case RecordingSettingIDClass::RecordingEncodingType:
        if (Option(r->recordingEncodingType()) && String(u"FileEncoderType", text))
            Option(r->recordingEncodingType())->SetCurrentIndex(index);
        break;
    case RecordingSettingIDClass::RecordingBitrate:
        if (!view.Complete() || r->applyingPreset() || !Dword(view.bitrateValue, value)) break;
        // The bitrate has no list, so the number goes straight into the model.
        r->SetRecordingBitrate(value);
        view.SwitchToCustom(view.bitrateValue, chooseCustom);
        break;
    default: break;
    }
}

// The streaming counterpart of DvrRecordingSettingChanged, with the same use of index, value and
// text and the same second call to select Custom. It also covers the service, its servers and key,
// the chat overlay and the live video's details.
void DvrSettingsWriters::DvrStreamingSettingChanged(StreamingSettingID id, int index, int value, const QString& text) {
    auto* s = model_ ? qobject_cast<DvrStreamingSettingsModel*>(model_->dvrStreamingSettingsModel()) : nullptr;
    if (!s) return;
    const ProfileView view = StreamingView(s);
    // The position must match customIndex in StreamingView; with any other number Apply would look
    // for a preset instead of the stored custom values.
    const auto chooseCustom = [&] {
        DvrStreamingSettingChanged(StreamingSettingIDClass::StreamingProfile, 4, 4, QStringLiteral("Custom"));
    };
    switch (id) {
    case StreamingSettingIDClass::StreamingProfile:
        if (!view.Complete() || !ValidProfile(view, index) || !String(u"UserProfileWeb", text)) break;
        view.profile->SetCurrentIndex(index);
        view.Apply(index);
        break;
    case StreamingSettingIDClass::StreamingService:
        if (String(u"StreamingService", text)) s->SetStreamingService(text);
        // An empty text is no protected key: the host reads it as none.
        if (text == QLatin1String("none") && String(u"CustomKey", QString()) && !s->customKey().isEmpty())
            s->SetCustomKey(QString());
        break;
    case StreamingSettingIDClass::CustomServer:
        if (String(u"CustomServer", text)) s->SetCustomServer(text);
        break;
    case StreamingSettingIDClass::CustomKey:
        // The key does not pass through String like the other texts but goes to the protected
        // writer as a wide string.
        if (Utilities::WriteProtectedRegistryString(kDvrKey, u"CustomKey", text.toStdWString())) s->SetCustomKey(text);
        break;
    case StreamingSettingIDClass::TwitchIngestServer:
        // Only the server's name is used: the position is looked up from the text, and index is
        // not read. The Mixer case does the same.
        if (Option(s->twitchIngestServer()) && String(u"TwitchServer", text))
            Option(s->twitchIngestServer())->SetCurrentIndex(Option(s->twitchIngestServer())->IndexOfString(text));
        break;
    case StreamingSettingIDClass::MixerIngestServer:
        if (Option(s->mixerIngestServer()) && String(u"MixerServer", text))
            Option(s->mixerIngestServer())->SetCurrentIndex(Option(s->mixerIngestServer())->IndexOfString(text));
        break;
    case StreamingSettingIDClass::StreamingResolution:
        if (!view.Complete() || s->applyingPreset() || !String(view.resolutionValue, text)) break;
        view.resolution->SetCurrentIndex(index);
        view.SwitchToCustom(view.resolutionValue, chooseCustom);
        break;
    case StreamingSettingIDClass::StreamingFPS:
        if (!view.Complete() || s->applyingPreset() || !Dword(view.frameRateValue, value)) break;
        view.fps->SetCurrentIndex(index);
        view.SwitchToCustom(view.frameRateValue, chooseCustom);
        break;
    case StreamingSettingIDClass::StreamingEncodingType:
        if (Option(s->streamingEncodingType()) && String(u"WebEncoderType", text))
            Option(s->streamingEncodingType())->SetCurrentIndex(index);
        break;
    case StreamingSettingIDClass::StreamingBitrate:
        if (!view.Complete() || s->applyingPreset() || !Dword(view.bitrateValue, value)) break;
        s->SetStreamingBitrate(value);
        view.SwitchToCustom(view.bitrateValue, chooseCustom);
        break;
    case StreamingSettingIDClass::StreamingArchiveEnabled:
        if (Dword(u"StreamingArchiveEnabled", value)) s->SetArchiveStreamEnabled(value != 0);
        break;
    case StreamingSettingIDClass::StreamingAudioBitrate:
        if (Option(s->streamingAudioBitrate()) && Dword(u"StreamAudioBitRate", value))
            Option(s->streamingAudioBitrate())->SetCurrentIndex(index);
        break;
    case StreamingSettingIDClass::ChatEnabled:
        if (Dword(u"ChatOverlayEnabled", value)) s->SetChatEnabled(value != 0);
        break;
    case StreamingSettingIDClass::ChatLocation:
        if (Dword(u"ChatOverlayAnchor", value)) s->SetChatLocation(value);
        break;
    case StreamingSettingIDClass::ChatCustomX:
        // The y stored beside the new x is the one the model holds, so the model must be filled
        // before a page sends offsets.
        if (Pair(u"ChatCustomOffset", text.toInt(), s->chatCustomY())) s->SetChatCustomX(text.toInt());
        break;
    case StreamingSettingIDClass::ChatCustomY:
        if (Pair(u"ChatCustomOffset", s->chatCustomX(), text.toInt())) s->SetChatCustomY(text.toInt());
        break;
    case StreamingSettingIDClass::ChatFontSize:
        if (Dword(u"ChatFontSize", value)) s->SetChatFontSize(value);
        break;
    case StreamingSettingIDClass::ChatBlurEnabled:
        if (Dword(u"ChatBackgroundBlur", value)) s->SetChatBlurEnabled(value != 0);
        break;
    case StreamingSettingIDClass::StreamStatsEnabled:
        // The statistics switch is stored under a chat name, and the reset has to list it under
        // that name too.
        if (Dword(u"ChatShowViewer", value)) s->SetStreamStatsEnabled(value != 0);
        break;
    case StreamingSettingIDClass::ChatSize:
        // As with the camera, the model takes the new size before WriteChatRect is handed it, and
        // 3 is the custom size.
        if (!Dword(u"ChatOverlaySize", value)) break;
        s->SetChatSize(value);
        DvrSettingsPopulation::WriteChatRect(s, value == 3);
        break;
    case StreamingSettingIDClass::ChatCustomWidth:
        if (String(u"ChatCustomRect", OverlaySizeText(s->chatSize(), text.toInt(), s->chatCustomHeight())))
            s->SetChatCustomWidth(text.toInt());
        break;
    case StreamingSettingIDClass::ChatCustomHeight:
        if (String(u"ChatCustomRect", OverlaySizeText(s->chatSize(), s->chatCustomWidth(), text.toInt())))
            s->SetChatCustomHeight(text.toInt());
        break;
    case StreamingSettingIDClass::FacebookTitle:
        if (String(u"FacebookLiveVideoTitle", text)) s->SetFacebookTitle(text);
        break;
    case StreamingSettingIDClass::FacebookDescription:
        if (String(u"FacebookLiveVideoDescription", text)) s->SetFacebookDescription(text);
        break;
    case StreamingSettingIDClass::FacebookAudience:
        if (String(u"FacebookPrivacy", text)) s->SetFacebookAudience(text);
        break;
    default: break;
    }
}

// Finds the row for a hotkey id, lets the service register the keys, and shows the text the
// service reports back rather than the one the page sent.
void DvrSettingsWriters::DvrHotkeySettingChanged(int id, int key, int modifiers, int scanCode, const QString& text,
                                                 int mouseButton) {
    if (!model_) return;
    Log(QStringLiteral("DvrHotkeySettingChanged: Key: %1, Mods: %2, ScanCode: %3")
            .arg(key)
            .arg(modifiers)
            .arg(scanCode));
    DvrStringSettingModel* row = nullptr;
    if (id == kPushToTalkHotkey) {
        if (auto* g = qobject_cast<DvrGlobalSettingsModel*>(model_->dvrGlobalSettingsModel()))
            row = qobject_cast<DvrStringSettingModel*>(g->pushToTalkHotkey());
    } else {
        const QList<QObject*> rows = model_->dvrHotkeysSettingsModel();
        // With streaming shown, id 5 is row 5. With it hidden the list is one row shorter, and id
        // 5 is row 4.
        const int position = !model_->dvrShowStreaming() && id > kStreamingHotkey ? id - 1 : id;
        // An id past the list names no row: nothing is set.
        if (position >= 0 && position < rows.size()) row = qobject_cast<DvrStringSettingModel*>(rows[position]);
    }
    // A failed cast leaves row null as well, so this one test covers a missing model, a position
    // outside the list and a row of another type.
    if (!row || !services_->setHotkey) return;
    // The old text must be taken before the row is overwritten, since the taken signal depends on
    // whether the text changed.
    const QString before = row->strValue();
    bool taken = false;
    QString result;
    if (services_->setHotkey(id, key, modifiers, text, &taken, scanCode, mouseButton)) {
        result = services_->hotkeyText ? services_->hotkeyText(id) : QString();
        row->SetStrValue(result);
        // Announced even if the text is the same as before, so a page showing the pressed keys
        // goes back to the registered ones.
        emit row->strValueChanged();
    }
    // After a failed call result is still empty, so a taken key is reported then too, unless the
    // row was empty before.
    if (taken && result != before) emit model_->dvrHotkeyTaken();
}

// Deletes the stored settings of one page so that the reload falls back to values that are not set
// by the user. A negative page takes all four groups, 0 to 3 take one each, and a higher number
// does nothing.
void DvrSettingsWriters::DeleteUserRegkeys(int page) {
    if (page > 3) return;
    QStringList names;
    QList<int> hotkeys;
    if (page <= 0) {
        // A value that a writer starts to store must be added to its page's list, or it will
        // survive the reset.
        names << "DvrEnabled"
              << "DesktopRecordingEnabled"
              << "CaptureFileOutput"
              << "ToggleDvrToolbarHotkey"
              << "ToggleDvrRecordingHotkey"
              << "ToggleCameraHotkey"
              << "TakeScreenshotHotkey"
              << "SaveInstantReplayHotkey"
              << "ToggleStreamingHotkey"
              << "ToggleMicrophoneHotkey"
              << "ToggleGameAudioHotkey"
              << "AudioInputCaptureEnabled"
              << "AudioBoostLevel"
              << "MicVolumeLevel"
              << "MicPushToTalkEnabled"
              << "MicPushToTalkHotkey"
              << "MicPassthroughEnabled"
              << "ToggleRegionRecordingHotkey"
              << "ToggleRegionStreamingHotkey"
              << "BorderlessEnabled";
        // The hotkey ids go through resetHotkey as well as having their values deleted; the order
        // is simply the order of the calls.
        hotkeys << 0 << 1 << 6 << 4 << 2 << 3 << 5 << 9 << 7 << 8;
        if (services_->resetOutputFolder) services_->resetOutputFolder();
    }
    // The passthrough switch is in this group and in the first, so resetting either page clears
    // it.
    if (page < 0 || page == 1)
        names << "FileAudioBitRate"
              << "FileEncoderType"
              << "InstantReplayDuration"
              << "InstantReplayEnabled"
              << "FileCustomResolution"
              << "FileCustomFrameRate"
              << "FileCustomBitrate"
              << "UserProfileFile"
              << "MicPassthroughEnabled";
    if (page < 0 || page == 2)
        names << "TwitchServer"
              << "YoutubeServer"
              << "CustomServer"
              << "StageTenServer"
              << "TwitchKey"
              << "YoutubeKey"
              << "CustomKey"
              << "StageTenKey"
              << "WebCustomResolution"
              << "WebCustomFrameRate"
              << "WebCustomBitrate"
              << "StreamAudioBitRate"
              << "StreamingArchiveEnabled"
              << "StreamingService"
              << "WebEncoderType"
              << "UserProfileWeb"
              << "MixerKey"
              << "MixerServer"
              << "ChatOverlayEnabled"
              << "ChatOverlayAnchor"
              << "ChatCustomOffset"
              << "ChatFontSize"
              << "ChatBackgroundBlur"
              << "ChatShowViewer"
              << "ChatOverlaySize"
              << "ChatRect"
              << "ChatCustomRect"
              << "FacebookLiveVideoTitle"
              << "FacebookLiveVideoDescription"
              << "FacebookPrivacy";
    // The names are those of the registry, not of the model: the indicator's switch and place, for
    // example, are both covered by IndicatorPosition.
    if (page < 0 || page == 3)
        names << "IndicatorPosition"
              << "RigInfoOverlayEnabled"
              << "RigInfoOverlayAnchor"
              << "CameraEnabled"
              << "CameraShownOnScreen"
              << "CameraAnchor"
              << "CameraOffset"
              << "CameraCustomOffset"
              << "CameraRect"
              << "CameraCustomRect"
              << "CameraSize"
              << "CustomOverlayEnabled"
              << "CustomOverlayPath"
              << "CameraOpacity"
              << "ChromaKeyEnabled"
              << "ChromaKeyColor"
              << "ChromaKeyStrength"
              << "ChromaKeyCustom";
    if (names.isEmpty()) return;
    // Both models are fetched before the reload and used again after it, so the reload must refill
    // them in place and not destroy them.
    auto* r = model_ ? qobject_cast<DvrRecordingSettingsModel*>(model_->dvrRecordingSettingsModel()) : nullptr;
    auto* s = model_ ? qobject_cast<DvrStreamingSettingsModel*>(model_->dvrStreamingSettingsModel()) : nullptr;
    // The reload moves the profile rows of both models, whichever page is reset. The flags keep
    // resulting change calls from storing the values that were just deleted.
    if (r) r->SetApplyingPreset(true);
    if (s) s->SetApplyingPreset(true);
    if (services_->resetHotkey)
        for (int hotkey : hotkeys) services_->resetHotkey(hotkey);
    // The temporary string lives until the end of the statement, so the pointer is valid for the
    // call. Do not keep it in a variable of its own.
    for (const QString& name : names) Utilities::DeleteRegistryValue(kDvrKey, name.toStdU16String().c_str());
    // The reload has to follow the deletions, otherwise the old values would be read back into the
    // rows.
    if (reload_) reload_();
    if (r) r->SetApplyingPreset(false);
    if (s) s->SetApplyingPreset(false);
}

} // namespace UI_Dvr

// Every setting a page sends, stored as the host reads it: value, type and
// encoding, and the model following only a stored value; profiles and the
// switch to Custom; hotkeys; and the page resets.
#include <gtest/gtest.h>

#include <windows.h>

#include <QSignalSpy>

#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrModel.h"
#include "DvrRecordingSettingsModel.h"
#include "DvrSettingsPopulation.h"
#include "DvrSettingsWriters.h"
#include "DvrStreamingSettingsModel.h"
#include "DvrStringSettingModel.h"
#include "RegistryUtils.h"
#include "TestApp.h"

namespace {

using namespace UI_Dvr;

// SetUp deletes this whole tree under HKEY_CURRENT_USER before each test, so values a user keeps
// there do not survive a run.
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

// qobject_cast gives null for an object of another class, and the callers use the result without a
// check, so this only suits properties that hold an integer list.
DvrIntSettingModel* Option(QObject* model) { return qobject_cast<DvrIntSettingModel*>(model); }

// "dword:N", "sz:text", "binary" or "missing".
std::string Stored(const char16_t* name) {
    // The value is read straight from the registry, not through the model, so that what was stored
    // and what the page shows are checked apart. The type is part of the answer: a number saved as
    // text gives "sz:70" and does not match "dword:70".
    DWORD type = 0;
    BYTE data[1024] = {};
    DWORD size = sizeof data;
    // Any failure counts as missing, including a value larger than the 1024-byte buffer. The
    // longest text stored in these tests has 259 characters, which take 520 bytes with the
    // terminator.
    if (RegGetValueW(HKEY_CURRENT_USER, kDvrKey, name, RRF_RT_ANY, &type, data, &size) != ERROR_SUCCESS)
        return "missing";
    if (type == REG_DWORD) return "dword:" + std::to_string(*reinterpret_cast<DWORD*>(data));
    // RegGetValueW ends string data with a null, so the text can be read up to it without using
    // size.
    if (type == REG_SZ) return "sz:" + QString::fromStdU16String(reinterpret_cast<const char16_t*>(data)).toStdString();
    return type == REG_BINARY ? "binary" : "other";
}

// Runs the real writers, population and model against the registry, with the page's services
// replaced by lambdas that record their calls in the fixture's members. A test sends a change
// through writers_, then looks at the registry value, the model and those records.
class DvrSettingsWritersTest : public ::testing::Test {
protected:
    // population_ and writers_ already hold the address of services_ while its functions are still
    // empty, so the functions must be filled in before Reload runs. The key is cleared first
    // because Reload builds the model from what is stored.
    void SetUp() override {
        TestApp();
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        // Starts the microphone as on, so that the MicEnabled row, which sends 0, makes a visible
        // change.
        Utilities::WriteRegistryDword(kDvrKey, u"AudioInputCaptureEnabled", 1);
        services_.outputFolder = [] { return QString(); };
        services_.twitchServers = [] { return Runtime::IngestServerMap{{"rtmp://a.example/app", "A"}}; };
        services_.mixerServers = [] { return Runtime::IngestServerMap{}; };
        services_.loadHotkey = [](int) { return true; };
        // The shown text comes from hotkeys_, the same map setHotkey writes, so a row can only
        // show a new combination once the service has accepted it. Ids without an entry read
        // "None".
        services_.hotkeyText = [this](int id) { return hotkeys_.value(id, QStringLiteral("None")); };
        services_.hotkeyName = [](int id) { return QStringLiteral("Hotkey %1").arg(id); };
        services_.omnipakVersion = [] { return 201900; };
        services_.is64BitOs = [] { return true; };
        services_.productType = [] { return 0; };
        // Plays the hotkey manager. Ctrl+1 belongs to id 1 from the start, so another id asking
        // for it gets taken set and false returned, and hotkeys_ stays as it was. Any other text
        // is accepted, whatever the id.
        services_.setHotkey = [this](int id, int, int, const QString& text, bool* taken, int, int) {
            if (text == QLatin1String("Ctrl+1") && id != 1) {
                *taken = true;
                return false;
            }
            hotkeys_[id] = text;
            return true;
        };
        services_.resetHotkey = [this](int id) { resets_ << id; };
        services_.setOutputFolder = [this](const QString& folder) { runtimeFolder_ = folder; };
        // The folder reset is logged as -1 in the same list as the hotkey ids, so a test can check
        // its place in the order too.
        services_.resetOutputFolder = [this] { resets_ << -1; };
        // Notes the folder the dialog would open in and answers with chosen_. An empty chosen_
        // acts as a cancelled dialog.
        services_.chooseOverlayImage = [this](const QString& start) {
            starts_ << start;
            return chosen_;
        };
        // This copies the function just assigned, so it has to come after it. Both dialogs then
        // share chosen_ and log to starts_, which lists their calls in one sequence.
        services_.chooseOutputFolder = services_.chooseOverlayImage;
        services_.picturesFolder = [] { return QStringLiteral("/home/u/Pictures"); };
        services_.moviesFolder = [] { return QStringLiteral("C:\\Videos"); };
        Reload();
    }

    // Rebuilds the model from the registry, as at start and as the writers ask after a page reset.
    // The limits are read before the population that uses them, and showStreaming_ is announced
    // before the hotkey list is built, so a test that flips it must call Reload to see the list
    // change.
    void Reload() {
        limits_.Read();
        model_.AnnounceShowStreaming(showStreaming_);
        model_.SetHotkeysSettingsModel(population_.BuildHotkeyList());
        population_.PopulateGlobalSettings();
        population_.PopulateRecordingSettings();
        population_.PopulateStreamingSettings();
        // SetUp has already called this once, so tests compare against a count they took
        // themselves rather than against zero.
        ++reloads_;
    }
    DvrGlobalSettingsModel* Global() { return qobject_cast<DvrGlobalSettingsModel*>(model_.dvrGlobalSettingsModel()); }
    DvrRecordingSettingsModel* Recording() {
        return qobject_cast<DvrRecordingSettingsModel*>(model_.dvrRecordingSettingsModel());
    }
    DvrStreamingSettingsModel* Streaming() {
        return qobject_cast<DvrStreamingSettingsModel*>(model_.dvrStreamingSettingsModel());
    }

    QHash<int, QString> hotkeys_{{1, "Ctrl+1"}};
    QList<int> resets_;
    QStringList starts_;
    QString chosen_;
    // The folder last handed to the running recorder, kept apart from the registry value so both
    // can be checked.
    QString runtimeFolder_;
    bool showStreaming_ = true;
    int reloads_ = 0;
    DvrPageServices services_;
    EncoderLimits limits_;
    DvrModel model_{nullptr, nullptr, {}};
    // Takes the addresses of members declared above it, and writers_ does the same. Members are
    // destroyed in reverse order, so keep these two last: they then go before the objects they
    // point to.
    DvrSettingsPopulation population_{&model_, &limits_, &services_};
    DvrSettingsWriters writers_{&model_, &services_, [this] { Reload(); }};
};

// The rows run in order on one fixture, and some build on earlier ones. CameraCustomX stores
// "100,40", and CameraCustomY then changes only the second half to give "100,7". In the same way
// the custom size goes from 320,240 to 500,240 and then 500,400.
TEST_F(DvrSettingsWritersTest, GlobalRowsStoreTheirValueAndTheModelFollows) {
    const struct {
        GlobalSettingID id;
        // Switches and list positions travel in value with an empty text. Typed entries send 0
        // here and the entry in text, such as "100".
        int value;
        const char* text;
        // The registry value to check, which need not be named after the id. IndicatorEnabled has
        // no value of its own: on stores position 0 and off stores 4 in IndicatorPosition.
        const char16_t* name;
        const char* stored;
        const char* property;
        // Compared with the model's property, which can differ from the stored form: boost level 2
        // is shown as 2 but stored as 200.
        QVariant shown;
    } rows[] = {
        {GlobalSettingIDClass::DesktopRecordingEnabled, 1, "", u"DesktopRecordingEnabled", "dword:1",
         "desktopRecordingEnabled", true},
        {GlobalSettingIDClass::IndicatorEnabled, 1, "", u"IndicatorPosition", "dword:0", "indicatorLocation", 0},
        {GlobalSettingIDClass::IndicatorEnabled, 0, "", u"IndicatorPosition", "dword:4", "indicatorLocation", 4},
        {GlobalSettingIDClass::IndicatorLocation, 2, "", u"IndicatorPosition", "dword:2", "indicatorLocation", 2},
        {GlobalSettingIDClass::RigInfoEnabled, 1, "", u"RigInfoOverlayEnabled", "dword:1", "rigInfoEnabled", true},
        {GlobalSettingIDClass::RigInfoLocation, 1, "", u"RigInfoOverlayAnchor", "dword:1", "rigInfoLocation", 1},
        {GlobalSettingIDClass::CameraEnabled, 1, "", u"CameraEnabled", "dword:1", "cameraEnabled", true},
        {GlobalSettingIDClass::CameraLocation, 4, "", u"CameraAnchor", "dword:4", "cameraLocation", 4},
        {GlobalSettingIDClass::CameraCustomX, 0, "100", u"CameraCustomOffset", "sz:100,40", "cameraCustomX", 100},
        {GlobalSettingIDClass::CameraCustomY, 0, "7", u"CameraCustomOffset", "sz:100,7", "cameraCustomY", 7},
        {GlobalSettingIDClass::CameraSize, 2, "", u"CameraRect", "sz:480,360", "cameraSize", 2},
        {GlobalSettingIDClass::CameraSize, 3, "", u"CameraCustomRect", "sz:320,240", "cameraSize", 3},
        {GlobalSettingIDClass::CameraCustomWidth, 0, "500", u"CameraCustomRect", "sz:500,240", "cameraCustomWidth",
         500},
        {GlobalSettingIDClass::CameraCustomHeight, 0, "400", u"CameraCustomRect", "sz:500,400", "cameraCustomHeight",
         400},
        {GlobalSettingIDClass::CustomOverlayEnabled, 1, "", u"CustomOverlayEnabled", "dword:1", "customOverlayEnabled",
         true},
        {GlobalSettingIDClass::CameraShowOnScreen, 0, "", u"CameraShownOnScreen", "dword:0", "cameraShownOnScreen",
         false},
        {GlobalSettingIDClass::MicEnabled, 0, "", u"AudioInputCaptureEnabled", "dword:0", "micEnabled", false},
        {GlobalSettingIDClass::AudioBoostLevel, 2, "", u"AudioBoostLevel", "dword:200", "audioBoostLevel", 2},
        {GlobalSettingIDClass::PushToTalkEnabled, 1, "", u"MicPushToTalkEnabled", "dword:1", "pushToTalkEnabled", true},
        {GlobalSettingIDClass::BorderlessEnabled, 1, "", u"BorderlessEnabled", "dword:1", "borderlessEnabled", true},
        {GlobalSettingIDClass::MicrophonePassthroughEnabled, 1, "", u"MicPassthroughEnabled", "dword:1",
         "micPassthroughModeEnabled", true},
        {GlobalSettingIDClass::ChromaKeyEnabled, 1, "", u"ChromaKeyEnabled", "dword:1", "chromaKeyEnabled", true},
        {GlobalSettingIDClass::ChromaKeyColor, 1, "", u"ChromaKeyCustom", "sz:0000FF", "chromaKeyColor", 1},
        {GlobalSettingIDClass::ChromaKeyStrength, 2, "", u"ChromaKeyStrength", "dword:2", "chromaKeyStrength", 2},
        {GlobalSettingIDClass::ChromaKeyCustom, 0, "123456", u"ChromaKeyColor", "dword:3", "chromaKeyCustom", "123456"},
    };
    for (const auto& row : rows) {
        writers_.DvrGlobalSettingChanged(row.id, row.value, QLatin1String(row.text));
        EXPECT_EQ(Stored(row.name), row.stored) << row.property;
        EXPECT_EQ(Global()->property(row.property), row.shown) << row.property;
    }
    // The two chroma key settings move together. Choosing colour 1 also stored its text in
    // ChromaKeyCustom, and typing 123456 moved the choice to position 3, so the table checks the
    // other value in each case.
    EXPECT_EQ(Global()->chromaKeyColor(), 3);
    // Opacity is sent as a list position and stored as ten times that: position 7 becomes 70. The
    // microphone volume is stored as sent.
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::CameraOpacity, 7, QString());
    EXPECT_EQ(Stored(u"CameraOpacity"), "dword:70");
    EXPECT_EQ(Option(Global()->cameraOpacityLevel())->currentIndex(), 7);
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::MicVolumeLevel, 30, QString());
    EXPECT_EQ(Stored(u"MicVolumeLevel"), "dword:30");
    // A position past a list writes nothing.
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::CameraOpacity, 11, QString());
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::MicVolumeLevel, -1, QString());
    EXPECT_EQ(Stored(u"CameraOpacity"), "dword:70");
    EXPECT_EQ(Stored(u"MicVolumeLevel"), "dword:30");
    // Ids that this writer does not store are passed over. DvrEnabled is sent with 1 here, and its
    // value still does not appear.
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::UNKNOWN, 1, QStringLiteral("x"));
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::DvrEnabled, 1, QStringLiteral("x"));
    EXPECT_EQ(Stored(u"DvrEnabled"), "missing");
}

TEST_F(DvrSettingsWritersTest, ChosenFilesAndFoldersAreStoredWithBackslashes) {
    // The dialog may answer with a file URL. The scheme is removed and the slashes turned before
    // storing, and the capital extension is accepted.
    chosen_ = QStringLiteral("file:///C:/Art/Frame.PNG");
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::CustomOverlayPath, 0, QString());
    EXPECT_EQ(Stored(u"CustomOverlayPath"), "sz:C:\\Art\\Frame.PNG");
    EXPECT_EQ(Global()->customOverlayPath(), QStringLiteral("C:\\Art\\Frame.PNG"));
    // A jpg is refused, so the path stored before stays.
    chosen_ = QStringLiteral("C:/Art/photo.jpg");
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::CustomOverlayPath, 0, QStringLiteral("C:\\Art"));
    EXPECT_EQ(Stored(u"CustomOverlayPath"), "sz:C:\\Art\\Frame.PNG");

    // An output folder goes to two places, the registry and the running recorder, and both get the
    // form with backslashes.
    chosen_ = QStringLiteral("D:/Clips");
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::OutputFolderPath, 0, QString());
    EXPECT_EQ(Stored(u"CaptureFileOutput"), "sz:D:\\Clips");
    EXPECT_EQ(runtimeFolder_, QStringLiteral("D:\\Clips"));
    // A cancelled dialog must leave the current folder alone rather than store an empty one.
    chosen_.clear();
    writers_.DvrGlobalSettingChanged(GlobalSettingIDClass::OutputFolderPath, 0, QStringLiteral("D:\\Clips"));
    EXPECT_EQ(Global()->outputFolderPath(), QStringLiteral("D:\\Clips"));
    // The text sent with the change is the folder the dialog opens in. When it is empty, the
    // overlay dialog opens in the pictures folder itself, while the output dialog opens in a
    // subfolder of the movies folder.
    EXPECT_EQ(starts_, (QStringList{"/home/u/Pictures", "C:\\Art", "C:\\Videos\\Valtor Kinrec", "D:\\Clips"}));
}

TEST_F(DvrSettingsWritersTest, TextsOverTheLimitAreRefusedAndTheRowKeepsItsValue) {
    // The two lengths sit on either side of the limit: 259 characters are stored, 260 are refused
    // whole and not cut short.
    const QString longest(259, QLatin1Char('t'));
    const QString tooLong(260, QLatin1Char('u'));
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::FacebookTitle, 0, 0, longest);
    EXPECT_EQ(Streaming()->facebookTitle(), longest);
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::FacebookTitle, 0, 0, tooLong);
    EXPECT_EQ(Streaming()->facebookTitle(), longest);
    EXPECT_EQ(Stored(u"FacebookLiveVideoTitle"), "sz:" + longest.toStdString());
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::FacebookAudience, 0, 0, tooLong);
    // SELF is what the model shows with nothing stored, since SetUp cleared the key. The refused
    // text has not replaced it.
    EXPECT_EQ(Streaming()->facebookAudience(), QStringLiteral("SELF"));
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::CustomServer, 0, 0, tooLong);
    EXPECT_EQ(Streaming()->customServer(), QString());
    EXPECT_EQ(Stored(u"CustomServer"), "missing");
    // The rectangle text is built from a number: a huge one still fits.
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::ChatCustomWidth, 0, 0, QStringLiteral("640"));
    EXPECT_EQ(Streaming()->chatCustomWidth(), 640);
}

TEST_F(DvrSettingsWritersTest, StreamingRowsAndProtectedKeys) {
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::CustomKey, 0, 0, QStringLiteral("secret-1"));
    // The stream key is stored protected, as binary, so the text can only be checked by reading it
    // back through the matching function.
    EXPECT_EQ(Stored(u"CustomKey"), "binary");
    WCHAR key[1024] = {};
    // The last argument counts characters, not bytes. ASSERT stops the test here if the read
    // fails, as the comparison below would then mean nothing.
    ASSERT_TRUE(Utilities::ReadProtectedRegistryString(kDvrKey, u"CustomKey", key, 1024));
    EXPECT_EQ(QString::fromStdU16String(key), QStringLiteral("secret-1"));
    EXPECT_EQ(Streaming()->customKey(), QStringLiteral("secret-1"));

    // Changing the service also clears the custom key. It is overwritten with an empty plain
    // string, not deleted, so a reader must expect CustomKey as either binary or text.
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::StreamingService, 1, 1, QStringLiteral("none"));
    EXPECT_EQ(Stored(u"StreamingService"), "sz:none");
    EXPECT_EQ(Stored(u"CustomKey"), "sz:");
    EXPECT_EQ(Streaming()->customKey(), QString());

    // As with the camera, the chat offset rows depend on their order: 12 gives "12,0", then 34
    // gives "12,34". The last row is an id whose change is not stored.
    const struct {
        StreamingSettingID id;
        int value;
        const char* text;
        const char16_t* name;
        const char* stored;
    } rows[] = {
        {StreamingSettingIDClass::TwitchIngestServer, 0, "rtmp://a.example/app", u"TwitchServer",
         "sz:rtmp://a.example/app"},
        {StreamingSettingIDClass::StreamingArchiveEnabled, 1, "", u"StreamingArchiveEnabled", "dword:1"},
        {StreamingSettingIDClass::StreamingAudioBitrate, 160, "", u"StreamAudioBitRate", "dword:160"},
        {StreamingSettingIDClass::ChatEnabled, 1, "", u"ChatOverlayEnabled", "dword:1"},
        {StreamingSettingIDClass::ChatLocation, 4, "", u"ChatOverlayAnchor", "dword:4"},
        {StreamingSettingIDClass::ChatCustomX, 0, "12", u"ChatCustomOffset", "sz:12,0"},
        {StreamingSettingIDClass::ChatCustomY, 0, "34", u"ChatCustomOffset", "sz:12,34"},
        {StreamingSettingIDClass::ChatFontSize, 2, "", u"ChatFontSize", "dword:2"},
        {StreamingSettingIDClass::ChatBlurEnabled, 1, "", u"ChatBackgroundBlur", "dword:1"},
        {StreamingSettingIDClass::StreamStatsEnabled, 1, "", u"ChatShowViewer", "dword:1"},
        {StreamingSettingIDClass::ChatSize, 0, "", u"ChatRect", "sz:240,180"},
        {StreamingSettingIDClass::FacebookDescription, 0, "desc", u"FacebookLiveVideoDescription", "sz:desc"},
        {StreamingSettingIDClass::TwitchConnected, 1, "x", u"TwitchConnected", "missing"},
    };
    for (const auto& row : rows) {
        // The second argument is the list position and the third the value. Position is fixed at 4
        // here, so an expected result can only have come from the value or the text.
        writers_.DvrStreamingSettingChanged(row.id, 4, row.value, QLatin1String(row.text));
        EXPECT_EQ(Stored(row.name), row.stored) << row.stored;
    }
    // The server was found by its address: it sits at position 0, although 4 was sent.
    EXPECT_EQ(Option(Streaming()->twitchIngestServer())->currentIndex(), 0);
    EXPECT_EQ(Streaming()->chatCustomY(), 34);
    EXPECT_TRUE(Streaming()->streamStatsEnabled());
}

TEST_F(DvrSettingsWritersTest, ARowChangedUnderAPresetSwitchesTheProfileToCustom) {
    // Choosing a preset stores only its name. The model takes on the preset's rows, but no custom
    // value is written.
    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingProfile, 1, 1, QStringLiteral("Medium"));
    EXPECT_EQ(Stored(u"UserProfileFile"), "sz:Medium");
    EXPECT_EQ(Stored(u"FileCustomResolution"), "missing");
    EXPECT_EQ(Recording()->recordingBitrate(), 10000);

    DvrIntSettingModel* resolution = Option(Recording()->recordingResolution());
    const int p1080 = resolution->IndexOfString(QStringLiteral("1080"));
    // Changing one row stores the whole custom set. The resolution is the new one, while frame
    // rate 60 and bitrate 10000 are carried over from Medium, so that Custom starts from what the
    // page was showing.
    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingResolution, p1080, 4, QStringLiteral("1080"));
    EXPECT_EQ(Stored(u"FileCustomResolution"), "sz:1080");
    EXPECT_EQ(Stored(u"FileCustomFrameRate"), "dword:60");
    EXPECT_EQ(Stored(u"FileCustomBitrate"), "dword:10000");
    EXPECT_EQ(Stored(u"UserProfileFile"), "sz:Custom");
    EXPECT_EQ(Option(Recording()->recordingProfile())->currentIndex(), 3);
    EXPECT_EQ(resolution->CurrentString(), QStringLiteral("1080"));

    // Back to a preset: the rows follow it and the custom values stay.
    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingProfile, 2, 2, QStringLiteral("High"));
    EXPECT_EQ(resolution->CurrentString(), QStringLiteral("InGame"));
    EXPECT_EQ(Recording()->recordingBitrate(), 20000);
    EXPECT_EQ(Stored(u"FileCustomResolution"), "sz:1080");
    // And to Custom again: the stored custom rows come back.
    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingProfile, 3, 3, QStringLiteral("Custom"));
    EXPECT_EQ(resolution->CurrentString(), QStringLiteral("1080"));
    // This is the 10000 carried over from Medium, not the 20000 of the High preset left just now.
    EXPECT_EQ(Recording()->recordingBitrate(), 10000);

    // A profile outside the list writes nothing.
    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingProfile, 4, 4, QStringLiteral("Ultra"));
    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::StreamingProfile, -1, 0, QStringLiteral("Low"));
    EXPECT_EQ(Stored(u"UserProfileFile"), "sz:Custom");
    EXPECT_EQ(Stored(u"UserProfileWeb"), "missing");

    // Echoes of a preset being applied are ignored.
    Recording()->SetApplyingPreset(true);
    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::RecordingBitrate, 0, 777, QString());
    EXPECT_EQ(Stored(u"FileCustomBitrate"), "dword:10000");
    Recording()->SetApplyingPreset(false);

    writers_.DvrRecordingSettingChanged(RecordingSettingIDClass::InstantReplayDuration, 90, 90, QStringLiteral("90"));
    EXPECT_EQ(Stored(u"InstantReplayDuration"), "dword:90");
    // The row is found by its value: 90 is at position 6, although 90 was also sent as the
    // position.
    EXPECT_EQ(Option(Recording()->recordingAutoDuration())->currentIndex(), 6);

    writers_.DvrStreamingSettingChanged(StreamingSettingIDClass::StreamingFPS, 0, 30, QStringLiteral("30"));
    EXPECT_EQ(Stored(u"WebCustomFrameRate"), "dword:30");
    // As on the recording page, the untouched rows are stored along with the changed one, here
    // with the resolution the page was showing.
    EXPECT_EQ(Stored(u"WebCustomResolution"), "sz:720");
    EXPECT_EQ(Stored(u"UserProfileWeb"), "sz:Custom");
    EXPECT_EQ(Option(Streaming()->streamingProfile())->currentIndex(), 4);
}

TEST_F(DvrSettingsWritersTest, HotkeysFollowTheManagerAndReportATakenCombination) {
    // The spy has to be connected before the change, since it only counts signals sent after it.
    QSignalSpy taken(&model_, &DvrModel::dvrHotkeyTaken);
    const QList<QObject*> rows = model_.dvrHotkeysSettingsModel();
    auto* record = qobject_cast<DvrStringSettingModel*>(rows[1]);
    auto* camera = qobject_cast<DvrStringSettingModel*>(rows[6]);
    writers_.DvrHotkeySettingChanged(6, 'C', 0, 46, QStringLiteral("Ctrl+Shift+C"), 0);
    EXPECT_EQ(camera->strValue(), QStringLiteral("Ctrl+Shift+C"));
    // Id 1 holds this combination. The service refuses it, so the camera row keeps its former
    // text, the holder keeps its own, and the page is told once.
    writers_.DvrHotkeySettingChanged(6, '1', 0, 2, QStringLiteral("Ctrl+1"), 0);
    EXPECT_EQ(camera->strValue(), QStringLiteral("Ctrl+Shift+C"));
    EXPECT_EQ(taken.count(), 1);
    EXPECT_EQ(record->strValue(), QStringLiteral("Ctrl+1"));
    // Id 9 is also shown on the global page, through a row of its own that has to follow the
    // change.
    auto* pushToTalk = qobject_cast<DvrStringSettingModel*>(Global()->pushToTalkHotkey());
    writers_.DvrHotkeySettingChanged(9, 'T', 0, 20, QStringLiteral("Alt+T"), 0);
    EXPECT_EQ(pushToTalk->strValue(), QStringLiteral("Alt+T"));
    // Past the list: nothing is set.
    writers_.DvrHotkeySettingChanged(42, 'T', 0, 20, QStringLiteral("Alt+Q"), 0);
    // The setHotkey lambda would accept this id, so its absence from the map shows that the writer
    // stopped before calling the service.
    EXPECT_FALSE(hotkeys_.contains(42));

    // Without the streaming row, the ids after it sit one place earlier.
    showStreaming_ = false;
    Reload();
    // Id 4 is now at index 3. The service must still get the id, while the row is looked up by its
    // shifted place, so an id cannot be used directly as an index.
    writers_.DvrHotkeySettingChanged(4, 'S', 0, 31, QStringLiteral("Alt+S"), 0);
    EXPECT_EQ(qobject_cast<DvrStringSettingModel*>(model_.dvrHotkeysSettingsModel()[3])->strValue(),
              QStringLiteral("Alt+S"));
}

TEST_F(DvrSettingsWritersTest, PageResetsDeleteTheirValuesAndReload) {
    // Only the presence of these values matters here, so a plain 1 will do, even for
    // UserProfileFile, which normally holds text.
    for (const char16_t* name : {u"DvrEnabled", u"FileAudioBitRate", u"MicPassthroughEnabled", u"ChatFontSize",
                                 u"CameraSize", u"UserProfileFile"})
        Utilities::WriteRegistryDword(kDvrKey, name, 1);
    const int reloads = reloads_;
    // Page 1 removes its own values, among them the microphone passthrough, and leaves those of
    // other pages. Hotkeys and the output folder are not touched.
    writers_.DeleteUserRegkeys(1);
    EXPECT_EQ(Stored(u"FileAudioBitRate"), "missing");
    EXPECT_EQ(Stored(u"MicPassthroughEnabled"), "missing");
    EXPECT_EQ(Stored(u"DvrEnabled"), "dword:1");
    EXPECT_EQ(Stored(u"CameraSize"), "dword:1");
    EXPECT_TRUE(resets_.isEmpty());
    EXPECT_EQ(reloads_, reloads + 1);
    // If the flag stayed on after the reload, later edits to the rows would be ignored as echoes.
    EXPECT_FALSE(Recording()->applyingPreset());

    writers_.DeleteUserRegkeys(0);
    EXPECT_EQ(Stored(u"DvrEnabled"), "missing");
    // Page 0 resets the output folder first, logged as -1, and then the ten hotkeys in this fixed
    // order.
    EXPECT_EQ(resets_, (QList<int>{-1, 0, 1, 6, 4, 2, 3, 5, 9, 7, 8}));
    EXPECT_EQ(Stored(u"ChatFontSize"), "dword:1");
    // No page has this number, so nothing is reloaded: the count is still the two from pages 1 and
    // 0.
    writers_.DeleteUserRegkeys(4);
    EXPECT_EQ(reloads_, reloads + 2);
    // With -1 the values of several pages go at once, including CameraSize, which the resets of
    // pages 1 and 0 are not checked to remove.
    writers_.DeleteUserRegkeys(-1);
    EXPECT_EQ(Stored(u"ChatFontSize"), "missing");
    EXPECT_EQ(Stored(u"CameraSize"), "missing");
}

} // namespace

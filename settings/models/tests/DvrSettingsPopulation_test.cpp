// The recording settings models filled from the recorder key: an empty key,
// a full one, the stored forms that need reading with care, the encoder
// warning, the services offered, the ingest servers and the hotkey rows.
#include <gtest/gtest.h>

#include <windows.h>

#include <QSignalSpy>

#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrModel.h"
#include "DvrRecordingSettingsModel.h"
#include "DvrSettingsPopulation.h"
#include "DvrStreamingSettingsModel.h"
#include "DvrStringSettingModel.h"
#include "RegistryUtils.h"
#include "TestApp.h"

namespace {

using namespace UI_Dvr;

// Sits under HKEY_CURRENT_USER, and SetUp deletes it with everything below it, so a test run
// clears whatever the current user has stored there.
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

// Gives null for a null pointer as well as for an object of another type.
DvrIntSettingModel* Option(QObject* model) { return qobject_cast<DvrIntSettingModel*>(model); }

// The result of the read is dropped, so a caller sees only the text and cannot tell a failed read
// from a stored empty value.
QString Text(const char16_t* name) {
    QString text;
    Utilities::ReadRegistryQString(kDvrKey, name, &text);
    return text;
}

// Each test gets a new fixture, and with it new models and limits, but the registry outlives the
// fixture and has to be cleared in SetUp. Stub services replace the page's real ones, so hotkeys,
// release and place are whatever the test says.
class DvrSettingsPopulationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        services_.outputFolder = [] { return QStringLiteral("C:\\Videos\\Valtor Kinrec"); };
        // The address order and the name order are opposed on purpose: b.example is Berlin and
        // a.example is Zurich. Taking the first by name therefore gives b.example.
        services_.twitchServers = [] {
            return Runtime::IngestServerMap{{"rtmp://b.example/app", "Berlin"}, {"rtmp://a.example/app", "Zurich"}};
        };
        services_.mixerServers = [] { return Runtime::IngestServerMap{{"m.example", "Dallas"}}; };
        // Captures the fixture rather than a copy of the list, as the release and place stubs do,
        // so a test can change the member after SetUp and the next population sees it.
        services_.loadHotkey = [this](int id) { return loadable_.contains(id); };
        services_.hotkeyText = [](int id) { return QStringLiteral("Ctrl+%1").arg(id); };
        services_.hotkeyName = [](int id) { return QStringLiteral("Hotkey %1").arg(id); };
        services_.omnipakVersion = [this] { return version_; };
        services_.is64BitOs = [] { return true; };
        services_.productType = [] { return 0; };
        services_.stageTenSupported = [] { return true; };
        services_.quanminTVSupported = [] { return false; };
        services_.facebookSupported = [] { return true; };
        services_.userInChina = [this] { return china_; };
    }

    // The limits are read first because the encoder warning among the recording settings depends
    // on them. Tests that set limits by hand call the population directly, as a read here would
    // come after their values.
    void PopulateAll() {
        limits_.Read();
        population_.PopulateGlobalSettings();
        population_.PopulateRecordingSettings();
        population_.PopulateStreamingSettings();
    }
    DvrGlobalSettingsModel* Global() { return qobject_cast<DvrGlobalSettingsModel*>(model_.dvrGlobalSettingsModel()); }
    DvrRecordingSettingsModel* Recording() {
        return qobject_cast<DvrRecordingSettingsModel*>(model_.dvrRecordingSettingsModel());
    }
    DvrStreamingSettingsModel* Streaming() {
        return qobject_cast<DvrStreamingSettingsModel*>(model_.dvrStreamingSettingsModel());
    }

    // Id 9 is push to talk, whose text is expected as "Ctrl+9" below. Ids 7 and 8 are left out, so
    // they count as not loadable unless a test adds them.
    QList<int> loadable_{0, 1, 2, 3, 4, 5, 6, 9};
    int version_ = 201900;
    bool china_ = false;
    DvrPageServices services_;
    EncoderLimits limits_;
    DvrModel model_{nullptr, nullptr, {}};
    // Holds the addresses of the three members it is given, so it is declared after them and
    // destroyed before them.
    DvrSettingsPopulation population_{&model_, &limits_, &services_};
};

TEST_F(DvrSettingsPopulationTest, AnEmptyKeyShowsTheDefaultsAndWritesTheMissingOnes) {
    PopulateAll();
    DvrGlobalSettingsModel* g = Global();
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->indicatorEnabled());
    // 0 to 3 are places on the screen and 4 means off, so the location alone carries the disabled
    // state.
    EXPECT_EQ(g->indicatorLocation(), 4);
    EXPECT_EQ(g->rigInfoLocation(), 3);
    EXPECT_EQ(g->cameraSize(), 1);
    EXPECT_EQ(g->CameraRectText(), QStringLiteral("320,240"));
    EXPECT_EQ(g->cameraCustomWidth(), 320);
    EXPECT_EQ(g->cameraCustomX(), 40);
    EXPECT_EQ(g->cameraCustomY(), 40);
    EXPECT_EQ(Option(g->cameraOpacityLevel())->CurrentValue(), 100);
    EXPECT_EQ(g->chromaKeyCustom(), QStringLiteral("00FF00"));
    EXPECT_EQ(g->audioBoostLevel(), 0);
    EXPECT_FALSE(g->micEnabled());
    // With a maximum volume of 0 there is no range to offer, so no option model is made and the
    // property stays null. Users of it have to allow for that.
    EXPECT_EQ(g->micVolumeLevel(), nullptr);
    EXPECT_EQ(g->MicVolumeMax(), 0);
    EXPECT_EQ(g->outputFolderPath(), QStringLiteral("C:\\Videos\\Valtor Kinrec"));

    DvrRecordingSettingsModel* r = Recording();
    EXPECT_EQ(Option(r->recordingProfile())->CurrentString(), QStringLiteral("High"));
    EXPECT_EQ(Option(r->recordingResolution())->CurrentString(), QStringLiteral("InGame"));
    EXPECT_EQ(Option(r->recordingFPS())->CurrentValue(), 60);
    EXPECT_EQ(r->recordingBitrate(), 20000);
    EXPECT_EQ(Option(r->recordingAudioBitrate())->CurrentValue(), 192);
    EXPECT_FALSE(r->recordingAutoEnabled());
    EXPECT_EQ(Option(r->recordingAutoDuration())->CurrentValue(), 180);
    EXPECT_EQ(Option(r->recordingEncodingType())->CurrentString(), QStringLiteral("AVC"));
    // InGame names no fixed frame size to hold against the limits. The warning test gets the same
    // 2 for it with ample limits.
    EXPECT_EQ(r->recordingShowEncoderCapWarning(), 2);

    DvrStreamingSettingsModel* s = Streaming();
    EXPECT_EQ(Option(s->streamingProfile())->CurrentString(), QStringLiteral("High"));
    EXPECT_EQ(Option(s->streamingResolution())->CurrentString(), QStringLiteral("720"));
    EXPECT_EQ(Option(s->streamingFPS())->CurrentValue(), 60);
    EXPECT_EQ(s->streamingBitrate(), 3500);
    EXPECT_EQ(Option(s->streamingAudioBitrate())->CurrentValue(), 128);
    EXPECT_EQ(s->streamingService(), QStringLiteral("none"));
    EXPECT_EQ(s->chatFontSize(), 1);
    EXPECT_EQ(s->chatCustomWidth(), 300);
    EXPECT_EQ(s->facebookAudience(), QStringLiteral("SELF"));
    // Population also writes: defaults that were missing are stored, so the key agrees with what
    // the page shows. Reading the registry directly proves it, where the model alone would not.
    DWORD bitrate = 0;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"WebCustomBitrate", &bitrate, sizeof bitrate));
    EXPECT_EQ(bitrate, 3500u);
    EXPECT_EQ(Text(u"FacebookPrivacy"), QStringLiteral("SELF"));
    // The first ingest server by name is stored; Mixer's too.
    EXPECT_EQ(Text(u"TwitchServer"), QStringLiteral("rtmp://b.example/app"));
    EXPECT_EQ(Text(u"MixerServer"), QStringLiteral("m.example"));
}

TEST_F(DvrSettingsPopulationTest, AFullKeyFillsEveryModelAndARefreshKeepsTheObjects) {
    // The FileCustom numbers count only because the recording profile is stored as Custom below.
    // The values differ from the defaults, so a setting that was not read would show up as its
    // default.
    const struct {
        const char16_t* name;
        DWORD value;
    } numbers[] = {{u"IndicatorPosition", 2},        {u"CameraSize", 3},           {u"CameraOpacity", 40},
                   {u"AudioInputCaptureEnabled", 1}, {u"MicVolumeMax", 150},       {u"MicVolumeLevel", 120},
                   {u"MicPushToTalkEnabled", 1},     {u"AudioBoostLevel", 200},    {u"InstantReplayEnabled", 1},
                   {u"InstantReplayDuration", 60},   {u"FileCustomFrameRate", 30}, {u"FileCustomBitrate", 12345},
                   {u"ChatOverlaySize", 3},          {u"StreamAudioBitRate", 96}};
    for (const auto& n : numbers) Utilities::WriteRegistryDword(kDvrKey, n.name, n.value);
    // Some of these are malformed on purpose: the camera offset has a part that is no number, and
    // the chat rectangle has three parts where two are wanted.
    const struct {
        const char16_t* name;
        const char16_t* text;
    } texts[] = {{u"CameraCustomRect", u"640,480"},
                 {u"CameraCustomOffset", u"x,100"},
                 {u"UserProfileFile", u"Custom"},
                 {u"FileCustomResolution", u"1080"},
                 {u"UserProfileWeb", u"Low"},
                 {u"WebLowResolution", u"480"},
                 {u"StreamingService", u"twitch"},
                 {u"TwitchServer", u"rtmp://a.example/app"},
                 {u"ChatCustomRect", u"1,2,3"},
                 {u"FacebookPrivacy", u"FRIENDS"},
                 {u"AVCCaps", u"0,1,1920,1080,1,480000;"}};
    for (const auto& t : texts) Utilities::WriteRegistryString(kDvrKey, t.name, t.text);
    // Stored through the protected writer, unlike the other texts, and the model must give it back
    // in plain form. Asserted, because the later check means nothing if the write failed.
    ASSERT_TRUE(Utilities::WriteProtectedRegistryString(kDvrKey, u"TwitchKey", L"live_123"));
    PopulateAll();

    DvrGlobalSettingsModel* g = Global();
    EXPECT_TRUE(g->indicatorEnabled());
    EXPECT_EQ(g->indicatorLocation(), 2);
    EXPECT_EQ(g->CameraRectText(), QStringLiteral("640,480"));
    // The part "x" reads as 0 rather than as the default 40, and it does not spoil the valid 100
    // after the comma.
    EXPECT_EQ(g->cameraCustomX(), 0);
    EXPECT_EQ(g->cameraCustomY(), 100);
    EXPECT_EQ(Option(g->cameraOpacityLevel())->CurrentValue(), 40);
    // Stored 200 becomes level 2: 100 is level 0 and each further 50 is one level, so (200 - 100)
    // / 50 = 2.
    EXPECT_EQ(g->audioBoostLevel(), 2);
    EXPECT_EQ(g->MicVolumeMax(), 150);
    // One choice for each volume from 0 to the maximum, both ends included: 0 to 150 makes 151.
    EXPECT_EQ(Option(g->micVolumeLevel())->availableValues().size(), 151);
    EXPECT_EQ(Option(g->micVolumeLevel())->CurrentValue(), 120);
    EXPECT_TRUE(g->pushToTalkEnabled());
    auto* pushToTalk = qobject_cast<DvrStringSettingModel*>(g->pushToTalkHotkey());
    ASSERT_TRUE(pushToTalk);
    EXPECT_EQ(pushToTalk->strValue(), QStringLiteral("Ctrl+9"));

    DvrRecordingSettingsModel* r = Recording();
    EXPECT_EQ(Option(r->recordingResolution())->CurrentString(), QStringLiteral("1080"));
    EXPECT_EQ(Option(r->recordingFPS())->CurrentValue(), 30);
    EXPECT_EQ(r->recordingBitrate(), 12345);
    EXPECT_TRUE(r->recordingAutoEnabled());
    EXPECT_EQ(Option(r->recordingAutoDuration())->currentIndex(), 4);
    // 30 x 8100 blocks is under the encoder's 480000 a second.
    EXPECT_EQ(r->recordingShowEncoderCapWarning(), 0);

    DvrStreamingSettingsModel* s = Streaming();
    // The streaming profile is Low, so its own stored resolution is used. Its frame rate and
    // bitrate were not stored, so the 30 and 1500 below are that profile's defaults.
    EXPECT_EQ(Option(s->streamingResolution())->CurrentString(), QStringLiteral("480"));
    EXPECT_EQ(Option(s->streamingFPS())->CurrentValue(), 30);
    EXPECT_EQ(s->streamingBitrate(), 1500);
    EXPECT_EQ(Option(s->streamingAudioBitrate())->CurrentValue(), 96);
    EXPECT_EQ(s->twitchKey(), QStringLiteral("live_123"));
    // Three numbers are no width and height, so the whole text is set aside for 300 by 300 instead
    // of the first two being used.
    EXPECT_EQ(s->ChatRectText(), QStringLiteral("300,300"));
    EXPECT_EQ(s->facebookAudience(), QStringLiteral("FRIENDS"));
    // Visibility follows the stored service. The Mixer model exists but is hidden, which is
    // different from the null it has when Mixer is not offered at all.
    EXPECT_TRUE(Option(s->twitchIngestServer())->visible());
    EXPECT_FALSE(Option(s->mixerIngestServer())->visible());
    EXPECT_EQ(Option(s->twitchIngestServer())->CurrentString(), QStringLiteral("rtmp://a.example/app"));
    // The stored choice survives population. Only a missing server is filled with the first by
    // name, which would have been b.example.
    EXPECT_EQ(Text(u"TwitchServer"), QStringLiteral("rtmp://a.example/app"));

    QObject* fps = r->recordingFPS();
    // Attached after the first population, so these spies count only what the refresh does.
    QSignalSpy global(&model_, &DvrModel::dvrGlobalSettingsModelChanged);
    QSignalSpy fpsIndex(Option(fps), &DvrIntSettingModel::currentIndexChanged);
    Utilities::WriteRegistryDword(kDvrKey, u"FileCustomFrameRate", 60);
    PopulateAll();
    // The refresh moves the held option model to 60 with a single position signal and replaces
    // neither it nor the global settings model, so bindings made by a page stay valid.
    EXPECT_EQ(r->recordingFPS(), fps);
    EXPECT_EQ(fpsIndex.count(), 1);
    EXPECT_EQ(Option(fps)->CurrentValue(), 60);
    EXPECT_EQ(global.count(), 0);
}

TEST_F(DvrSettingsPopulationTest, StoredFormsReadWithCare) {
    const struct {
        const char* name;
        // Both are unsigned as stored. In the last case boost 50 lies below the base of 100, so 50
        // - 100 wraps to 4294967246, and dividing by 50 gives the level 85899344. The indicator
        // 0x80000000 keeps its bits and turns negative as an int, and still reads as off.
        DWORD indicator, boost;
        // Exactly two non-empty parts make a size. "640" has one and "1,2,3" has three, so both
        // give 320 by 240, while ",7,,8," drops its empty parts and gives 7 by 8.
        const char16_t* cameraRect;
        bool indicatorOn;
        int location, level, width, height;
    } cases[] = {
        {"indicator at its last corner", 3, 150, u"640", true, 3, 1, 320, 240},
        {"indicator off", 4, 100, u"1,2,3", false, 4, 0, 320, 240},
        {"indicator off far out", 0x80000000u, 50, u",7,,8,", false, static_cast<int>(0x80000000u), 85899344, 7, 8},
    };
    // Every round writes all three values again, so nothing carries over from the case before.
    for (const auto& c : cases) {
        Utilities::WriteRegistryDword(kDvrKey, u"IndicatorPosition", c.indicator);
        Utilities::WriteRegistryDword(kDvrKey, u"AudioBoostLevel", c.boost);
        Utilities::WriteRegistryString(kDvrKey, u"CameraCustomRect", c.cameraRect);
        population_.PopulateGlobalSettings();
        EXPECT_EQ(Global()->indicatorEnabled(), c.indicatorOn) << c.name;
        EXPECT_EQ(Global()->indicatorLocation(), c.location) << c.name;
        EXPECT_EQ(Global()->audioBoostLevel(), c.level) << c.name;
        EXPECT_EQ(Global()->cameraCustomWidth(), c.width) << c.name;
        EXPECT_EQ(Global()->cameraCustomHeight(), c.height) << c.name;
    }
    // A profile no list has is the first; HEVC stored without the encoder
    // goes back to AVC.
    Utilities::WriteRegistryString(kDvrKey, u"UserProfileFile", u"Extreme");
    Utilities::WriteRegistryString(kDvrKey, u"FileEncoderType", u"HEVC");
    population_.PopulateRecordingSettings();
    // The bitrate follows the profile that was fallen back to, not the unknown name, hence 5000
    // for the first one.
    EXPECT_EQ(Option(Recording()->recordingProfile())->currentIndex(), 0);
    EXPECT_EQ(Recording()->recordingBitrate(), 5000);
    // The correction is written to the registry as well, so the next read does not find HEVC
    // again.
    EXPECT_EQ(Text(u"FileEncoderType"), QStringLiteral("AVC"));
}

TEST_F(DvrSettingsPopulationTest, EncoderWarningByResolutionAndRate) {
    limits_.maxWidth = 3840;
    limits_.maxHeight = 2160;
    // Set once for all cases. A 1080 frame is 8100 blocks, so 60 frames need 486000 a second and
    // pass, while 62 need 502200 and do not.
    limits_.maxMacroblockRate = 500000;
    const struct {
        const char* resolution;
        int fps;
        // Lifts the rate check only. The size check stays, so 2160 warns at a maximum width of
        // 3839 and 1440 at a maximum height of 1439, while 1440 with exactly 2560 by 1440 passes.
        bool ignore;
        int width, height;
        // 0 is no warning, 1 is beyond the encoder and 2 is the answer for ingame. 900 passes even
        // at 240 frames. The last case, 1048576 frames of 8100 blocks, comes to 8493465600; cut to
        // a signed 32-bit number it would be negative and slip under the limit.
        int expected;
    } cases[] = {
        {"1080", 60, false, 3840, 2160, 0},      {"1080", 62, false, 3840, 2160, 1},
        {"1080", 62, true, 3840, 2160, 0},       {"ingame", 60, false, 3840, 2160, 2},
        {"900", 240, false, 3840, 2160, 0},      {"2160", 1, true, 3839, 2160, 1},
        {"1440", 1, true, 2560, 1439, 1},        {"1440", 1, true, 2560, 1440, 0},
        {"1080", 1 << 20, false, 3840, 2160, 1},
    };
    for (const auto& c : cases) {
        limits_.ignoreMacroblockRate = c.ignore;
        limits_.maxWidth = c.width;
        limits_.maxHeight = c.height;
        EXPECT_EQ(population_.GetEncoderCapWarning(QLatin1String(c.resolution), c.fps), c.expected)
            << c.resolution << "@" << c.fps;
    }
}

TEST_F(DvrSettingsPopulationTest, ServicesOfferedByReleaseAndPlace) {
    // Both are set before populating, because the stubs read these members when they are called.
    version_ = 201749;
    china_ = true;
    PopulateAll();
    DvrStreamingSettingsModel* s = Streaming();
    EXPECT_TRUE(s->stageTenStreamingAllowed());
    EXPECT_FALSE(s->sinaWeiboStreamingAllowed());
    EXPECT_FALSE(s->mixerStreamingAllowed());
    EXPECT_FALSE(s->youtubeStreamingAllowed());
    EXPECT_FALSE(s->facebookStreamingAllowed());
    EXPECT_TRUE(s->twitchStreamingAllowed());
    // No ingest model is made for a service that is not offered, even though the stub has a Mixer
    // server to give.
    EXPECT_EQ(s->mixerIngestServer(), nullptr);
    china_ = false;
    version_ = 201900;
    // The same streaming model is filled a second time, so this shows which answers are worked out
    // afresh and which one sticks.
    PopulateAll();
    // Once withheld for the place, YouTube stays withheld for the model's life.
    EXPECT_FALSE(s->youtubeStreamingAllowed());
    EXPECT_TRUE(s->facebookStreamingAllowed());
    EXPECT_TRUE(s->mixerStreamingAllowed());
}

TEST_F(DvrSettingsPopulationTest, HotkeyRowsByReleaseAndStreaming) {
    const struct {
        const char* name;
        int version;
        bool streaming;
        // Being loadable is not the whole rule. Without streaming, row 3 is dropped although it
        // loads, and on the older release 7 and 8 are dropped although they load.
        QList<int> loadable;
        QList<int> ids;
        // Row 7 is listed on the newer release even when its hotkey does not load, and its text is
        // then empty. On the older release there is no such row, so the text stays empty for
        // another reason.
        QString regionText;
    } cases[] = {
        {"newer, streaming", 201900, true, {0, 1, 2, 3, 4, 5, 6, 7, 8}, {0, 1, 2, 3, 4, 5, 6, 7, 8}, "Ctrl+7"},
        {"newer, no streaming", 201900, false, {0, 1, 2, 3, 4, 5, 6}, {0, 1, 2, 4, 5, 6, 7}, ""},
        {"older", -1, true, {0, 2, 3, 7, 8}, {0, 2, 3}, ""},
    };
    for (const auto& c : cases) {
        version_ = c.version;
        loadable_ = c.loadable;
        // Has to come before the list is built, since the rows depend on whether streaming is
        // shown.
        model_.AnnounceShowStreaming(c.streaming);
        QList<int> ids;
        QString regionText;
        for (QObject* entry : population_.BuildHotkeyList()) {
            auto* row = qobject_cast<DvrStringSettingModel*>(entry);
            ids << row->id();
            if (row->id() == 7) regionText = row->strValue();
            EXPECT_EQ(row->name(), QStringLiteral("Hotkey %1").arg(row->id()));
        }
        EXPECT_EQ(ids, c.ids) << c.name;
        EXPECT_EQ(regionText, c.regionText) << c.name;
    }
}

TEST_F(DvrSettingsPopulationTest, StringWritersAtTheLengthEdge) {
    // 259 characters and the closing null fill a buffer of 260, so this is the longest text
    // accepted. One more is refused outright, not cut short, and the value stored before stays as
    // it was.
    EXPECT_TRUE(DvrSettingsPopulation::WriteDvrString(u"CustomOverlayPath", QString(259, QLatin1Char('a'))));
    EXPECT_FALSE(DvrSettingsPopulation::WriteDvrString(u"CustomOverlayPath", QString(260, QLatin1Char('b'))));
    EXPECT_EQ(Text(u"CustomOverlayPath"), QString(259, QLatin1Char('a')));
    DvrGlobalSettingsModel global;
    global.SetCameraSize(2);
    // The flag picks the registry value: false writes the rectangle in use, true the custom one,
    // as the chat call below does. The text comes from the model, so size 2 is stored as 480,360.
    EXPECT_TRUE(DvrSettingsPopulation::WriteCameraRect(&global, false));
    EXPECT_EQ(Text(u"CameraRect"), QStringLiteral("480,360"));
    DvrStreamingSettingsModel streaming;
    streaming.SetChatSize(3);
    streaming.SetChatCustomWidth(5);
    streaming.SetChatCustomHeight(6);
    EXPECT_TRUE(DvrSettingsPopulation::WriteChatRect(&streaming, true));
    EXPECT_EQ(Text(u"ChatCustomRect"), QStringLiteral("5,6"));
    // A null model makes the writer return false instead of being dereferenced.
    EXPECT_FALSE(DvrSettingsPopulation::WriteChatRect(nullptr, true));
}

} // namespace

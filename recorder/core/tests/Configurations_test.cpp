#include "core/Configurations.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/ExecutableDirectory.h"
#include "core/base/Logger.h"
#include "core/base/LoggerSettings.h"
#include "core/base/RegistryAccess.h"
#include "core/base/WideText.h"
#include "core/base/tests/TestRegistry.h"

using namespace Core;
using namespace recordertest;

namespace {

const char16_t* const kKey = u"SOFTWARE\\Qvx\\DVR";

class ConfigurationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearRecorderKeys();
        store = ServiceLocator::GetConfigurations();
    }
    void TearDown() override { ServiceLocator::Teardown(); }
    // What the change notification does; the event loop is not running here.
    void KeyChanged() { store->OnEvent(nullptr); }

    Configurations* store = nullptr;
};

TEST_F(ConfigurationsTest, EmptyKeyGivesEveryDefault) {
    struct BoolCase {
        Configurations::BoolSetting which;
        bool expected;
    } bools[] = {
        {Configurations::kDvrEnabled, false},
        {Configurations::kDesktopRecordingEnabled, true},
        {Configurations::kForceDX9, true},
        {Configurations::kTrimMemory, true},
        {Configurations::kCameraShownOnScreen, true},
        {Configurations::kRegionCaptureResumeSupport, true},
        {Configurations::kDebugOverlay, false},
        {Configurations::kDvrPipSupportDisabled, false},
    };
    for (const auto& c : bools) EXPECT_EQ(store->GetBool(c.which), c.expected) << c.which;
    struct IntCase {
        Configurations::IntSetting which;
        int32_t expected;
    } ints[] = {
        {Configurations::kInstantReplayDuration, 15},
        {Configurations::kToolbarPosType, 1},
        {Configurations::kRigInfoOverlayAnchor, 3},
        {Configurations::kRigInfoOverlayDuration, 8000},
        {Configurations::kPerformanceMonitorOpacity, 178},
        {Configurations::kFileAudioSampleRate, 48000},
        {Configurations::kStreamAudioSampleRate, 44100},
        {Configurations::kAudioBoostLevel, 100},
        {Configurations::kMinFreeMB, 300},
        {Configurations::kCheckDiskSpaceInterval, 3000},
        {Configurations::kMicVolumeLevel, 0},
    };
    for (const auto& c : ints) EXPECT_EQ(store->GetInt(c.which), c.expected) << c.which;
    EXPECT_EQ(store->GetScreenshotFileType(), u"png");
    EXPECT_EQ(store->GetEncodeProfile(), u"main");
    EXPECT_EQ(store->GetText(Configurations::kChromaKeyCustom), u"00FF00");
    EXPECT_EQ(store->GetCameraName(), u"");
    EXPECT_EQ(store->GetStreamingService(), 8);
}

TEST_F(ConfigurationsTest, ReadRulesOfSwitches) {
    SetDword(HKEY_CURRENT_USER, kKey, u"DebugOverlay", 2);
    SetDword(HKEY_CURRENT_USER, kKey, u"DvrEnabled", 2);
    SetDword(HKEY_CURRENT_USER, kKey, u"CameraSize", 3);
    SetDword(HKEY_CURRENT_USER, kKey, u"RegionCaptureResumeSupport", 0);
    EXPECT_TRUE(store->GetDebugOverlay());
    EXPECT_FALSE(store->GetDvrEnabled());
    EXPECT_TRUE(store->GetCameraSize());
    EXPECT_FALSE(store->GetRegionCaptureResumeSupport());
}

TEST_F(ConfigurationsTest, WrongTypesAndEmptyTextsFallBack) {
    SetText(HKEY_CURRENT_USER, kKey, u"InstantReplayDuration", u"30");
    SetText(HKEY_CURRENT_USER, kKey, u"ForceDX9", u"0");
    RegSetKeyValueW(HKEY_CURRENT_USER, kKey, u"MinFreeMB", REG_BINARY, "\x01\x02", 2);
    SetDword(HKEY_CURRENT_USER, kKey, u"EncodeProfile", 4);
    SetText(HKEY_CURRENT_USER, kKey, u"ScreenshotFileType", u"");
    SetText(HKEY_LOCAL_MACHINE, kKey, u"ScreenshotFileType", u"JPG");
    EXPECT_EQ(store->GetInstantReplayDuration(), 15);
    EXPECT_TRUE(store->GetForceDX9());
    EXPECT_EQ(store->GetMinFreeMB(), 300);
    EXPECT_EQ(store->GetEncodeProfile(), u"main");
    EXPECT_EQ(store->GetScreenshotFileType(), u"jpg"); // empty under the user falls through, lower-cased
}

TEST_F(ConfigurationsTest, UserWinsOverMachineAndNumbersAreSigned) {
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"CameraOpacity", 40);
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"ChromaKeyStrength", 9);
    SetDword(HKEY_CURRENT_USER, kKey, u"ChromaKeyStrength", 0);
    SetDword(HKEY_CURRENT_USER, kKey, u"OclDJInterval", 0xFFFFFFFF);
    EXPECT_EQ(store->GetInt(Configurations::kCameraOpacity), 40);
    EXPECT_EQ(store->GetInt(Configurations::kChromaKeyStrength), 0);
    EXPECT_EQ(store->GetInt(Configurations::kOclDJInterval), -1);
}

TEST_F(ConfigurationsTest, MicVolumeFallsBackToMicVolumeMax) {
    SetDword(HKEY_LOCAL_MACHINE, kKey, u"MicVolumeMax", 80);
    EXPECT_EQ(store->GetMicVolumeLevel(), 80);
    SetDword(HKEY_CURRENT_USER, kKey, u"MicVolumeLevel", 20);
    KeyChanged();
    EXPECT_EQ(store->GetMicVolumeLevel(), 20);
}

TEST_F(ConfigurationsTest, ValuesStayCachedUntilTheKeyChanges) {
    EXPECT_EQ(store->GetInstantReplayDuration(), 15);
    SetDword(HKEY_CURRENT_USER, kKey, u"InstantReplayDuration", 60);
    EXPECT_EQ(store->GetInstantReplayDuration(), 15);
    KeyChanged();
    EXPECT_EQ(store->GetInstantReplayDuration(), 60);
}

TEST_F(ConfigurationsTest, DesktopRecordingIsLookedUpAgainWhileAbsent) {
    EXPECT_TRUE(store->GetDesktopRecordingEnabled());
    SetDword(HKEY_CURRENT_USER, kKey, u"DesktopRecordingEnabled", 0);
    EXPECT_FALSE(store->GetDesktopRecordingEnabled());
}

TEST_F(ConfigurationsTest, ChatSwitchesDependOnTheStreamingService) {
    SetDword(HKEY_CURRENT_USER, kKey, u"ChatOverlayEnabled", 1);
    SetDword(HKEY_CURRENT_USER, kKey, u"ChatShowViewer", 1);
    SetText(HKEY_CURRENT_USER, kKey, u"StreamingService", u"stageten");
    EXPECT_EQ(store->GetStreamingService(), 2);
    EXPECT_FALSE(store->GetChatOverlayEnabled());
    SetText(HKEY_CURRENT_USER, kKey, u"StreamingService", u"SINAWEIBO");
    KeyChanged();
    EXPECT_EQ(store->GetStreamingService(), 6);
    EXPECT_FALSE(store->GetChatOverlayEnabled());
    EXPECT_TRUE(store->GetChatShowViewer());
    SetText(HKEY_CURRENT_USER, kKey, u"StreamingService", u"Twitch");
    KeyChanged();
    EXPECT_EQ(store->GetStreamingService(), 1);
    EXPECT_TRUE(store->GetChatOverlayEnabled());
}

TEST_F(ConfigurationsTest, RemovedTextsFollowTheirOwnRules) {
    SetText(HKEY_CURRENT_USER, kKey, u"CameraName", u"Cam A");
    SetText(HKEY_CURRENT_USER, kKey, u"CustomOverlayPath", u"C:\\logo.png");
    EXPECT_EQ(store->GetCameraName(), u"Cam A");
    EXPECT_EQ(store->GetCustomOverlayPath(), u"C:\\logo.png");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"CameraName");
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"CustomOverlayPath");
    KeyChanged();
    EXPECT_EQ(store->GetCameraName(), u"");
    EXPECT_EQ(store->GetCustomOverlayPath(), u"C:\\logo.png");
}

TEST_F(ConfigurationsTest, InMemoryAndOnceValuesSurviveAChange) {
    store->SetRegionCaptureMode(true);
    store->SetRegionCaptureRect({1, 2, 3, 4});
    EXPECT_FALSE(store->GetDvrPipSupportDisabled());
    SetDword(HKEY_CURRENT_USER, kKey, u"DvrPipSupportDisabled", 1);
    KeyChanged();
    EXPECT_TRUE(store->IsRegionCaptureMode());
    RegionRect rect = store->GetRegionCaptureRect();
    EXPECT_EQ(rect.left + rect.top + rect.right + rect.bottom, 10);
    EXPECT_FALSE(store->GetDvrPipSupportDisabled());
    EXPECT_TRUE(store->GetDvrPipSupportDisabledStrict()); // its own cache, read first now
}

TEST_F(ConfigurationsTest, OverlayRectangles) {
    struct Case {
        std::u16string offset, size;
        RegionRect expected;
    } cases[] = {
        {u"", u"", {40, 40, 280, 220}},
        {u"100,50", u"", {100, 50, 340, 290}},
        {u"100,50", u"320,180", {100, 50, 420, 230}},
        {u"junk", u"10,20", {40, 40, 50, 60}},
    };
    for (const Case& c : cases) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"CameraOffset");
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kKey, u"CameraRect");
        if (!c.offset.empty()) SetText(HKEY_CURRENT_USER, kKey, u"CameraOffset", c.offset);
        if (!c.size.empty()) SetText(HKEY_CURRENT_USER, kKey, u"CameraRect", c.size);
        KeyChanged();
        RegionRect r = store->GetCameraRect();
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    SetDword(HKEY_CURRENT_USER, kKey, u"ChatOverlayAnchor", 4);
    SetText(HKEY_CURRENT_USER, kKey, u"ChatCustomOffset", u"5,6");
    KeyChanged();
    RegionRect chat = store->GetChatRect();
    EXPECT_EQ(chat.left, 5);
    EXPECT_EQ(chat.bottom, 246);
}

TEST_F(ConfigurationsTest, SettersWriteDwordsUnderTheUser) {
    EXPECT_TRUE(store->SetInstantReplayEnabled(true));
    EXPECT_TRUE(store->SetIndicatorPosition(4));
    DWORD value = 0;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kKey, u"InstantReplayEnabled", &value));
    EXPECT_EQ(value, 1u);
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kKey, u"IndicatorPosition", &value));
    EXPECT_EQ(value, 4u);
    EXPECT_TRUE(store->GetInstantReplayEnabled());
    EXPECT_TRUE(store->ClearStreamingArchiveEnabled());
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kKey, u"StreamingArchiveEnabled", &value));
    EXPECT_EQ(value, 0u);
}

TEST_F(ConfigurationsTest, ToolbarPositionCycles) {
    struct Case {
        DWORD current, next;
    } cases[] = {{0, 1}, {1, 2}, {2, 0}};
    for (const Case& c : cases) {
        SetDword(HKEY_CURRENT_USER, kKey, u"ToolbarPosType", c.current);
        KeyChanged();
        EXPECT_TRUE(store->CycleToolbarPosType());
        DWORD value = 99;
        EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kKey, u"ToolbarPosType", &value));
        EXPECT_EQ(value, c.next);
    }
}

TEST_F(ConfigurationsTest, FoldersAreCreated) {
    std::u16string capture = store->GetCaptureFileOutput();
    EXPECT_NE(capture.find(u"Valtor Kinrec"), std::u16string::npos);
    std::u16string appData = store->GetLocalAppDataFolder();
    EXPECT_FALSE(appData.empty());
    std::string narrow(appData.begin(), appData.end());
    EXPECT_TRUE(std::filesystem::is_directory(narrow));
}

TEST_F(ConfigurationsTest, SubscribesToTheRecorderKey) {
    EXPECT_GE(store->RegistryEventId(), 0x8190);
    EXPECT_TRUE(ServiceLocator::GetEventManager()->HasSubscribers(static_cast<uint32_t>(store->RegistryEventId())));
}

} // namespace

namespace {

TEST_F(ConfigurationsTest, HotkeysAreParsedCachedAndDroppedOnChange) {
    HotkeyRecord record;
    EXPECT_FALSE(store->GetToggleDvrRecordingHotkey(&record));
    SetText(HKEY_CURRENT_USER, kKey, u"ToggleDvrRecordingHotkey", u"CTRL+SHIFT,R");
    SetText(HKEY_CURRENT_USER, kKey, u"TakeScreenshotHotkey", u"BOGUS");
    ASSERT_TRUE(store->GetToggleDvrRecordingHotkey(&record)); // absent is read again
    EXPECT_EQ(record, (HotkeyRecord{6, 'R', 0, 0}));
    EXPECT_FALSE(store->GetTakeScreenshotHotkey(&record));
    SetText(HKEY_CURRENT_USER, kKey, u"ToggleDvrRecordingHotkey", u"F9");
    ASSERT_TRUE(store->GetToggleDvrRecordingHotkey(&record));
    EXPECT_EQ(record.key, static_cast<uint32_t>('R')); // cached until the key changes
    KeyChanged();
    ASSERT_TRUE(store->GetToggleDvrRecordingHotkey(&record));
    EXPECT_EQ(record, (HotkeyRecord{0, 0x78, 0, 0}));
}

} // namespace

namespace {

TEST_F(ConfigurationsTest, CaptureProfilesNeedEveryPart) {
    auto expectProfile = [&](int kind, CaptureProfile expected) {
        CaptureProfile p = store->GetCaptureProfile(kind);
        EXPECT_EQ(p.frameRateCode, expected.frameRateCode) << kind;
        EXPECT_EQ(p.resolution, expected.resolution) << kind;
        EXPECT_EQ(p.profile, expected.profile) << kind;
        EXPECT_EQ(p.kind, expected.kind) << kind;
        EXPECT_EQ(p.encoderType, expected.encoderType) << kind;
        EXPECT_EQ(p.bitRate, expected.bitRate) << kind;
    };
    const CaptureProfile failure{-1, -1, -1, -1, 1, -1};
    expectProfile(0, failure);
    SetText(HKEY_CURRENT_USER, kKey, u"UserProfileFile", u"High");
    SetDword(HKEY_CURRENT_USER, kKey, u"FileHighFrameRate", 60);
    SetText(HKEY_CURRENT_USER, kKey, u"FileHighResolution", u"2160");
    expectProfile(0, failure); // no bit rate yet
    SetDword(HKEY_CURRENT_USER, kKey, u"FileHighBitrate", 50000);
    SetText(HKEY_CURRENT_USER, kKey, u"FileEncoderType", u"HEVC");
    expectProfile(0, {1, 6, 3, 0, 2, 50000});
    expectProfile(1, {1, 6, 3, 1, 2, 50000}); // instant replay uses the File values
    expectProfile(2, failure);
    expectProfile(7, failure);

    SetText(HKEY_CURRENT_USER, kKey, u"UserProfileWeb", u"low"); // names are compared with case
    SetDword(HKEY_CURRENT_USER, kKey, u"WebLowFrameRate", 30);
    SetText(HKEY_CURRENT_USER, kKey, u"WebLowResolution", u"720");
    SetDword(HKEY_CURRENT_USER, kKey, u"WebLowBitrate", 3500);
    KeyChanged();
    expectProfile(2, failure);
    SetText(HKEY_CURRENT_USER, kKey, u"UserProfileWeb", u"Low");
    SetDword(HKEY_CURRENT_USER, kKey, u"WebLowFrameRate", 45);
    KeyChanged();
    expectProfile(2, failure); // 45 frames per second is not a profile
    SetDword(HKEY_CURRENT_USER, kKey, u"WebLowFrameRate", 30);
    KeyChanged();
    expectProfile(2, {0, 3, 1, 2, 1, 3500});
}

// A stream key sealed as the settings application seals it.
std::vector<BYTE> SealKey(const std::u16string& key, uint32_t lastEntropyWord = 0x61C88647) {
    const uint32_t words[4] = {0x5176584B, 0x9E3779B9, 0x2545F491, lastEntropyWord};
    BYTE entropyBytes[16];
    for (size_t i = 0; i < 16; ++i) entropyBytes[i] = static_cast<BYTE>(words[i / 4] >> (8 * (i % 4)));
    std::u16string plain = key + u'\0';
    DATA_BLOB in{static_cast<DWORD>(plain.size() * 2), reinterpret_cast<BYTE*>(plain.data())};
    DATA_BLOB entropy{16, entropyBytes};
    DATA_BLOB out{0, nullptr};
    EXPECT_TRUE(CryptProtectData(&in, u"qvx", &entropy, nullptr, nullptr, 0, &out));
    std::vector<BYTE> sealed(out.pbData, out.pbData + out.cbData);
    LocalFree(out.pbData);
    return sealed;
}

TEST_F(ConfigurationsTest, StreamingUrlsJoinTheServerAndTheProtectedKey) {
    SetEnvironmentVariableW(u"log_enabled", u"1");
    Logger::ResetForTesting();
    ASSERT_TRUE(Logger::Initialize(Logger::ReadSettings()));
    const std::u16string key = u"live_1234_SECRETkey";
    enum KeyForm { kSealed, kPlainText, kPlainBinary, kOtherEntropy, kNone };
    struct Case {
        const char* name;
        int service;
        const char16_t* prefix;
        const char16_t* server; // null: absent
        KeyForm keyForm;
        std::u16string url;
    } cases[] = {
        {"YouTube adds a slash", 0, u"Youtube", u"rtmp://a.example/live2", kSealed, u"rtmp://a.example/live2/" + key},
        {"Twitch keeps its slash", 1, u"Twitch", u"rtmp://b.example/app/", kSealed, u"rtmp://b.example/app/" + key},
        {"StageTen fills the placeholder", 2, u"StageTen", u"rtmp://c.example/{stream_key}/x", kSealed,
         u"rtmp://c.example/" + key + u"/x"},
        {"StageTen without placeholder", 2, u"StageTen", u"rtmp://c.example/in", kSealed, u"rtmp://c.example/in"},
        {"Mixer separates with a blank", 5, u"Mixer", u"ftl://d.example", kSealed, u"ftl://d.example " + key},
        {"key stored as plain text", 4, u"Custom", u"rtmp://e.example", kPlainText, u""},
        {"key stored as plain bytes", 4, u"Custom", u"rtmp://e.example", kPlainBinary, u""},
        {"key sealed with other entropy", 3, u"Facebook", u"rtmps://f.example", kOtherEntropy, u""},
        {"no key", 6, u"SinaWeibo", u"rtmp://g.example", kNone, u""},
        {"no server", 7, u"QuanminTV", nullptr, kSealed, u""},
    };
    for (const Case& c : cases) {
        ClearRecorderKeys();
        KeyChanged();
        const std::u16string prefix = c.prefix;
        if (c.server) SetText(HKEY_CURRENT_USER, kKey, (prefix + u"Server").c_str(), c.server);
        const std::u16string keyName = prefix + u"Key";
        std::vector<BYTE> bytes;
        if (c.keyForm == kSealed) bytes = SealKey(key);
        if (c.keyForm == kOtherEntropy) bytes = SealKey(key, 7);
        if (c.keyForm == kPlainBinary)
            bytes.assign(reinterpret_cast<const BYTE*>(key.c_str()),
                         reinterpret_cast<const BYTE*>(key.c_str() + key.size() + 1));
        if (!bytes.empty()) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, keyName.c_str(), REG_BINARY, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
        }
        if (c.keyForm == kPlainText) SetText(HKEY_CURRENT_USER, kKey, keyName.c_str(), key);
        EXPECT_EQ(store->GetStreamingUrl(c.service), c.url) << c.name;
        // The answer, empty or not, stays until the key changes.
        if (c.server && c.keyForm == kNone) {
            bytes = SealKey(key);
            RegSetKeyValueW(HKEY_CURRENT_USER, kKey, keyName.c_str(), REG_BINARY, bytes.data(),
                            static_cast<DWORD>(bytes.size()));
            EXPECT_EQ(store->GetStreamingUrl(c.service), u"") << c.name;
            KeyChanged();
            EXPECT_EQ(store->GetStreamingUrl(c.service), std::u16string(c.server) + u"/" + key) << c.name;
        }
    }
    EXPECT_EQ(store->GetStreamingUrl(8), u"");
    EXPECT_EQ(store->GetStreamingUrl(-1), u"");
    std::ifstream log(Logger::CurrentFilePath());
    const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Failed to prepare Stage TEN rtmp URL! rtmp://c.example/in"), std::string::npos);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);
    // Later tests of this process expect no log folder.
    const std::filesystem::path folder = std::filesystem::path(Logger::CurrentFilePath()).parent_path();
    Logger::ResetForTesting();
    std::filesystem::remove_all(folder);
    SetEnvironmentVariableW(u"log_enabled", nullptr);
}

TEST_F(ConfigurationsTest, HelperProgramsStartFromTheHostsFolder) {
    // Stand-ins for the helper programs that note their arguments.
    const std::filesystem::path bin(ToUtf8(GetExecutableDirectory()));
    const char* root = std::getenv("VALTOR_ROOT");
    ASSERT_NE(root, nullptr);
    struct Case {
        const char* folder;
        const char* program;
        int service; // -1: the delete request
        const char* arguments;
    } cases[] = {
        {"facebook", "FacebookBridge", 3, "get_stream_connection"},
        {"quanminTV", "QuanminTVBridge", 7, "-type get_stream_connection"},
        {"sinaWeibo", "SinaWeiboBridge", -1, "-type delete_stream_connection"},
    };
    for (const Case& c : cases) {
        std::filesystem::create_directories(bin / c.folder);
        const std::filesystem::path script = bin / c.folder / c.program;
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" > \"$VALTOR_ROOT/" << c.program
                              << ".args.tmp\" && mv \"$VALTOR_ROOT/" << c.program << ".args.tmp\" \"$VALTOR_ROOT/"
                              << c.program << ".args\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        if (c.service < 0) {
            store->LaunchStreamConnectionDelete();
        } else {
            store->LaunchStreamConnectionClient(c.service);
        }
        const std::filesystem::path noted = std::filesystem::path(root) / (std::string(c.program) + ".args");
        for (int i = 0; i < 500 && !std::filesystem::exists(noted); ++i) Sleep(10);
        std::ifstream in(noted);
        std::string line;
        std::getline(in, line);
        EXPECT_EQ(line, c.arguments) << c.program;
    }
    store->LaunchStreamConnectionClient(0); // YouTube has no helper: nothing starts
}

} // namespace

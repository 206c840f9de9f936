// The recording runtime over a real registry and real folders of the test's
// machine root: support with the host's files, the output folder's default,
// limits and volume removal, the host's start and commands, stream keys.
#include <gtest/gtest.h>

#include <windows.h>

#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <string>

#include "DvrRuntime.h"
#include "EventManager.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "testsupport/TestSupport.h"

namespace {

// Exercises DvrRuntime on real registry keys and folders, while facts about the machine come from
// lambdas in DvrRuntimeSources. Several lambdas read fixture members when called, so a test
// changes is64_, hostRunning_ or videosLocation_ and the runtime sees the new value at its next
// query; commands end up in sent_ instead of starting a process. Tests prepare files and registry
// values before Initialize, which settles the output folder and, on a supported machine,
// subscribes to events. Destroy drops those subscriptions and has to come before the fixture's
// TearDown takes the services away.
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";

// The test folders are built from names with forward slashes, while the runtime reports its
// folders with backslashes; without the replacement equal folders would compare as different.
QString Windows(const std::filesystem::path& path) {
    return QString::fromStdString(path.string()).replace(QLatin1Char('/'), QLatin1Char('\\'));
}

void Touch(const std::filesystem::path& path) { std::ofstream(path) << "x"; }

// An empty result does not tell an empty value from a missing one; HasValue makes that
// distinction.
QString ReadValue(const char16_t* name) {
    QString text;
    Utilities::ReadRegistryQString(kDvrKey, name, &text);
    return text;
}

// Present, whatever it holds (an empty text too).
bool HasValue(const char16_t* name) {
    DWORD bytes = 0;
    // Asks only for the size, so the length of the text cannot make it fail. A value of another
    // type than REG_SZ counts as absent.
    return RegGetValueW(HKEY_CURRENT_USER, kDvrKey, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) == ERROR_SUCCESS;
}

// Past the writer's own limit, as another program may leave it.
bool WriteRawText(const char16_t* name, const QString& text) {
    const std::u16string value = text.toStdU16String();
    // The size is in bytes and includes the terminator: 260 characters are stored as 261 * 2 = 522
    // bytes. The call also creates the key, which matters right after the tree was deleted.
    return RegSetKeyValueW(HKEY_CURRENT_USER, kDvrKey, name, REG_SZ, value.c_str(),
                           static_cast<DWORD>((value.size() + 1) * sizeof(WCHAR))) == ERROR_SUCCESS;
}

class DvrRuntimeTest : public ::testing::Test {
protected:
    // Some tests call this again for each case to empty the folders and the registry key. It does
    // not put is64_, hostRunning_ or sent_ back, so such a test has to set those itself when it
    // depends on them.
    void SetUp() override {
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        appDir_ = valtor::test::EmptyFolderInRoot("dvr/app");
        videos_ = valtor::test::EmptyFolderInRoot("dvr/videos");
        desktop_ = valtor::test::EmptyFolderInRoot("dvr/desktop");
        documents_ = valtor::test::EmptyFolderInRoot("dvr/documents");
        Touch(appDir_ / "avcodec-57.dll");
        // 8 GiB, or 8589934592 bytes; the ull suffix matters because the shift would overflow a
        // 32-bit int.
        sources_.physicalMemory = [] { return 8ull << 30; };
        sources_.is64BitOs = [this] { return is64_; };
        sources_.omnipakVersion = [] { return 201900; };
        sources_.jxType = [] { return 0; };
        sources_.applicationDir = [this] { return QString::fromStdString(appDir_.string()); };
        sources_.installDir = [] { return QStringLiteral("C:\\Program Files\\Qvx"); };
        // Returns the separate videosLocation_ rather than videos_, so that a test can report no
        // videos folder while the real one stays on disk.
        sources_.videosFolder = [this] { return videosLocation_; };
        sources_.desktopFolder = [this] { return QString::fromStdString(desktop_.string()); };
        sources_.documentsFolder = [this] { return QString::fromStdString(documents_.string()); };
        sources_.hostRunning = [this] { return hostRunning_; };
        // Reports success for any word, so a false from the runtime's command methods means that
        // the runtime refused the word itself.
        sources_.runCommand = [this](const QString& word) {
            sent_ << word;
            return true;
        };
        videosLocation_ = QString::fromStdString(videos_.string());
    }
    // Loops that call this per case cause one more call when the test ends, so tearing down twice
    // in a row has to work.
    void TearDown() override { Core::ServiceLocator::Teardown(); }

    // Gives 0 for an event without subscribers, which the checks after Pause and Destroy and for
    // unsupported machines rely on.
    size_t Subscribers(uint32_t id) { return Core::ServiceLocator::GetEventManager()->RegistrationTable()[id].size(); }

    std::filesystem::path appDir_, videos_, desktop_, documents_;
    QString videosLocation_;
    bool is64_ = true;
    bool hostRunning_ = false;
    QStringList sent_;
    Runtime::DvrRuntimeSources sources_;
};

TEST_F(DvrRuntimeTest, SupportedMachineCreatesAndStoresTheDefaultFolderAndSubscribes) {
    Runtime::DvrRuntime runtime(sources_);
    EXPECT_EQ(runtime.GetId(), 51);
    ASSERT_EQ(runtime.Initialize(), 0);
    EXPECT_TRUE(runtime.IsSupported());
    const QString expected = Windows(videos_) + QStringLiteral("\\Valtor Kinrec");
    EXPECT_EQ(runtime.GetOutputFolder(), expected);
    EXPECT_EQ(ReadValue(u"CaptureFileOutput"), expected);
    EXPECT_TRUE(std::filesystem::is_directory(videos_ / "Valtor Kinrec"));
    EXPECT_EQ(Subscribers(WM_DEVICECHANGE), 1u);
    EXPECT_EQ(Subscribers(Runtime::GameInfoForSettings), 1u);
    EXPECT_TRUE(runtime.Preload());

    // Pause gives up the subscriptions and Unpause must bring back exactly one, since a second
    // would deliver each event twice. Destroy then has to clear both events.
    runtime.Pause();
    EXPECT_EQ(Subscribers(WM_DEVICECHANGE), 0u);
    runtime.Unpause();
    EXPECT_EQ(Subscribers(Runtime::GameInfoForSettings), 1u);
    runtime.Destroy();
    EXPECT_EQ(Subscribers(WM_DEVICECHANGE), 0u);
    EXPECT_EQ(Subscribers(Runtime::GameInfoForSettings), 0u);
}

TEST_F(DvrRuntimeTest, TheHostsFilesDecideSupportAndThePackageNameFollowsTheSystemsWidth) {
    struct Case {
        const char* name;
        // Support needs the codec library or the package of the system's own width. A 64-bit
        // package on a 32-bit system therefore counts as nothing.
        bool marker, msi64, msi32, is64, supported;
    } const cases[] = {
        {"codec library only", true, false, false, true, true},
        {"nothing", false, false, false, true, false},
        {"64-bit package on 64 bits", false, true, false, true, true},
        {"64-bit package on 32 bits", false, true, false, false, false},
        {"32-bit package on 32 bits", false, false, true, false, true},
    };
    for (const Case& c : cases) {
        // Repeated although the framework has already called it, because packages touched for the
        // previous case would otherwise decide this one. It also puts the codec library back,
        // hence the removal that follows.
        SetUp();
        std::filesystem::remove(appDir_ / "avcodec-57.dll");
        if (c.marker) Touch(appDir_ / "avcodec-57.dll");
        if (c.msi64) Touch(appDir_ / "qvxdvr64.msi");
        if (c.msi32) Touch(appDir_ / "qvxdvr.msi");
        is64_ = c.is64;
        Runtime::DvrRuntime runtime(sources_);
        EXPECT_EQ(runtime.Initialize(), c.supported ? 0 : -1) << c.name;
        EXPECT_EQ(runtime.IsSupported(), c.supported) << c.name;
        EXPECT_EQ(runtime.IsDvrInstalled(), c.marker) << c.name;
        // Unsupported or not, the output folder is set; events only when supported.
        EXPECT_FALSE(runtime.GetOutputFolder().isEmpty()) << c.name;
        EXPECT_EQ(Subscribers(WM_DEVICECHANGE), c.supported ? 1u : 0u) << c.name;
        if (c.msi64 || c.msi32) {
            // A package of the wrong width must not be offered as a path: with only qvxdvr64.msi
            // on a 32-bit system the result does not end in .msi.
            EXPECT_EQ(runtime.GetDvrMsiPath().endsWith(".msi"), c.supported) << c.name;
        }
        // Unsubscribes while the event manager still exists; the object itself lives on until the
        // end of the round, after TearDown.
        runtime.Destroy();
        TearDown();
    }
}

TEST_F(DvrRuntimeTest, InstallationNeedsThePackageOfTheSystemsWidth) {
    Runtime::DvrRuntime runtime(sources_);
    // Fails although the codec library is there: an installed host does not stand in for the
    // package.
    EXPECT_FALSE(runtime.InstallDvr());
    EXPECT_FALSE(runtime.IsInstalling());
    // Changed after the runtime was built, so the width has to be asked for at each attempt and
    // not remembered.
    is64_ = false;
    Touch(appDir_ / "qvxdvr64.msi");
    EXPECT_FALSE(runtime.InstallDvr());
    is64_ = true;
    // True means only that the installation was started. The file holds a single "x", so nothing
    // is claimed about its outcome.
    EXPECT_TRUE(runtime.InstallDvr());
    EXPECT_EQ(runtime.GetDvrMsiPath(), QString::fromStdString((appDir_ / "qvxdvr64.msi").string()));
    // The runtime's end waits for the worker.
}

TEST_F(DvrRuntimeTest, OnceFoundTheHostStaysInstalled) {
    Runtime::DvrRuntime runtime(sources_);
    // The first positive answer is what gets remembered, so this call has to come before the file
    // is removed.
    EXPECT_TRUE(runtime.IsDvrInstalled());
    std::filesystem::remove(appDir_ / "avcodec-57.dll");
    EXPECT_TRUE(runtime.IsDvrInstalled());
}

TEST_F(DvrRuntimeTest, StoredOutputFolderIsKeptUpToItsLengthLimit) {
    const QString at259 = QStringLiteral("D:\\") + QString(256, QLatin1Char('a'));
    const QString at260 = at259 + QLatin1Char('b');
    const QString fallback = Windows(videos_) + QStringLiteral("\\Valtor Kinrec");
    struct Case {
        const char* name;
        QString stored;
        QString expected;
    } const cases[] = {
        {"a stored folder", QStringLiteral("E:\\Captures"), QStringLiteral("E:\\Captures")},
        {"empty value", QString(), fallback},
        {"259 characters", at259, at259},
        {"260 characters", at260, fallback},
    };
    for (const Case& c : cases) {
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        ASSERT_TRUE(WriteRawText(u"CaptureFileOutput", c.stored));
        Runtime::DvrRuntime runtime(sources_);
        runtime.Initialize();
        EXPECT_EQ(runtime.GetOutputFolder(), c.expected) << c.name;
        // The fallback is also written back, so an empty or overlong value does not stay in the
        // registry.
        EXPECT_EQ(ReadValue(u"CaptureFileOutput"), c.expected) << c.name;
        runtime.Destroy();
    }
}

TEST_F(DvrRuntimeTest, WithoutAVideosFolderTheDefaultGoesIntoDocuments) {
    // An empty location leads to documents. A location that is given but no longer exists leads to
    // the desktop instead, as the test of the removed volume shows.
    videosLocation_.clear();
    Runtime::DvrRuntime runtime(sources_);
    runtime.Initialize();
    EXPECT_EQ(runtime.GetOutputFolder(), Windows(documents_) + QStringLiteral("\\Valtor Kinrec"));
    EXPECT_TRUE(std::filesystem::is_directory(documents_ / "Valtor Kinrec"));
    runtime.Destroy();
}

TEST_F(DvrRuntimeTest, SetAndResetOutputFolder) {
    Runtime::DvrRuntime runtime(sources_);
    runtime.Initialize();
    const QString at259 = QStringLiteral("D:\\") + QString(256, QLatin1Char('a'));
    EXPECT_TRUE(runtime.SetOutputFolder(at259));
    EXPECT_EQ(runtime.GetOutputFolder(), at259);
    // Refused values, too long or empty, leave the folder set before in force.
    EXPECT_FALSE(runtime.SetOutputFolder(at259 + QLatin1Char('b')));
    EXPECT_FALSE(runtime.SetOutputFolder(QString()));
    EXPECT_EQ(runtime.GetOutputFolder(), at259);
    runtime.ResetOutputFolder();
    EXPECT_EQ(runtime.GetOutputFolder(), Windows(videos_) + QStringLiteral("\\Valtor Kinrec"));
    EXPECT_EQ(ReadValue(u"CaptureFileOutput"), runtime.GetOutputFolder());
    runtime.Destroy();
}

TEST_F(DvrRuntimeTest, RemovedVolumeResetsTheFolderWithoutCreatingIt) {
    const QString gone = Windows(valtor::test::EmptyFolderInRoot("dvr/unplugged")) + QStringLiteral("\\Rec");
    struct Case {
        const char* name;
        uint64_t wParam;
        // Only a removal whose type is 2, a volume, can reset the folder, and only if the folder
        // is really gone.
        DWORD deviceType;
        bool videosExist;
        bool folderExists;
        QString expected;
    } const cases[] = {
        {"volume gone", DBT_DEVICEREMOVECOMPLETE, 2, true, false, Windows(videos_) + QStringLiteral("\\Valtor Kinrec")},
        {"volume gone, no videos folder", DBT_DEVICEREMOVECOMPLETE, 2, false, false,
         Windows(desktop_) + QStringLiteral("\\Valtor Kinrec")},
        {"folder still there", DBT_DEVICEREMOVECOMPLETE, 2, true, true, gone},
        {"not a volume", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_DEVICEINTERFACE, true, false, gone},
        {"arrival", DBT_DEVICEARRIVAL, 2, true, false, gone},
    };
    for (const Case& c : cases) {
        SetUp();
        // The location is still reported after this; only the directory is missing, which sends
        // the default to the desktop.
        if (!c.videosExist) std::filesystem::remove_all(videos_);
        ASSERT_TRUE(Utilities::WriteRegistryQString(kDvrKey, u"CaptureFileOutput", gone));
        Runtime::DvrRuntime runtime(sources_);
        ASSERT_EQ(runtime.Initialize(), 0);
        // Empties the folder again, since the "Rec" created for one case would make the folder
        // look present in the next.
        std::filesystem::path goneOnDisk = valtor::test::EmptyFolderInRoot("dvr/unplugged");
        if (c.folderExists) std::filesystem::create_directory(goneOnDisk / "Rec");
        // Just the common header, with no drive mask behind it, so the outcome has to follow from
        // whether the output folder still exists and not from which drive went away.
        DEV_BROADCAST_HDR header{sizeof(DEV_BROADCAST_HDR), c.deviceType, 0};
        const EventArgs args{WM_DEVICECHANGE, c.wParam, reinterpret_cast<intptr_t>(&header)};
        EXPECT_EQ(runtime.OnEvent(&args), 0);
        EXPECT_EQ(runtime.GetOutputFolder(), c.expected) << c.name;
        EXPECT_EQ(ReadValue(u"CaptureFileOutput"), c.expected) << c.name;
        // Unlike Initialize, the reset stores the new path without creating the directory.
        EXPECT_FALSE(std::filesystem::exists(videos_ / "Valtor Kinrec")) << c.name;
        EXPECT_FALSE(std::filesystem::exists(desktop_ / "Valtor Kinrec")) << c.name;
        runtime.Destroy();
        TearDown();
    }
}

TEST_F(DvrRuntimeTest, StartIsSentOnlyWithoutAHostAndUnknownWordsNeverLeave) {
    Runtime::DvrRuntime runtime(sources_);
    hostRunning_ = true;
    // A host that is already running counts as success, though no word is sent.
    EXPECT_TRUE(runtime.StartRecordingHost());
    EXPECT_TRUE(sent_.isEmpty());
    hostRunning_ = false;
    EXPECT_TRUE(runtime.StartRecordingHost());
    EXPECT_TRUE(runtime.ExitRecordingHost());
    EXPECT_TRUE(runtime.SendDvrCommand(QStringLiteral("capture_to_file_start")));
    EXPECT_TRUE(runtime.SendDvrCommand(QStringLiteral("toggle_vy_perf_rec")));
    // Words must match exactly: other case, a trailing space or added arguments are refused before
    // runCommand is reached, as the list in sent_ confirms afterwards.
    for (const char* word : {"", "Start", "start now", "exit\" --x", "capture_to_file_start "})
        EXPECT_FALSE(runtime.SendDvrCommand(QString::fromUtf8(word))) << word;
    EXPECT_EQ(sent_, (QStringList{"start", "exit", "capture_to_file_start", "toggle_vy_perf_rec"}));
}

TEST_F(DvrRuntimeTest, ServiceNamesAndStreamKeys) {
    struct Case {
        int type;
        const char* name;
        // Null where the type has no stream key to clear. Type 3 has a name but no key, while
        // unlisted numbers such as 9 and -1 have neither.
        const char16_t* key;
    } const cases[] = {
        {0, "youtube", u"YoutubeKey"},
        {1, "twitch", u"TwitchKey"},
        {2, "stageten", u"StageTenKey"},
        {3, "facebook", nullptr},
        {4, "", nullptr},
        {5, "sinaWeibo", u"SinaWeiboKey"},
        {6, "", nullptr},
        {7, "mixer", u"MixerKey"},
        {8, "quanminTV", u"QuanminTVKey"},
        {9, "", nullptr},
        {-1, "", nullptr},
    };
    const char16_t* keys[] = {u"YoutubeKey",   u"TwitchKey", u"StageTenKey",
                              u"SinaWeiboKey", u"MixerKey",  u"QuanminTVKey"};
    Runtime::DvrRuntime runtime(sources_);
    for (const Case& c : cases) {
        EXPECT_EQ(Runtime::DvrRuntime::GetStreamingServiceName(c.type), QString::fromUtf8(c.name)) << c.type;
        // All six keys are refilled for each case, so that clearing a wrong one shows up as a
        // missing "k".
        for (const char16_t* key : keys) ASSERT_TRUE(Utilities::WriteRegistryQString(kDvrKey, key, "k"));
        // The chosen service is set to this type's own name, so clearing must empty it. For types
        // without a name it is empty from the start.
        ASSERT_TRUE(Utilities::WriteRegistryQString(kDvrKey, u"StreamingService", c.name));
        runtime.ClearStreamKey(c.type);
        for (const char16_t* key : keys)
            EXPECT_EQ(ReadValue(key), c.key && std::u16string(c.key) == key ? QString() : QStringLiteral("k"))
                << c.type;
        // The chosen service is cleared only when it is this one's name.
        EXPECT_EQ(ReadValue(u"StreamingService"), QString()) << c.type;
    }
    // Twitch while YouTube is chosen: only the Twitch key goes.
    ASSERT_TRUE(Utilities::WriteRegistryQString(kDvrKey, u"StreamingService", "youtube"));
    runtime.ClearStreamKey(1);
    EXPECT_EQ(ReadValue(u"StreamingService"), QStringLiteral("youtube"));
    // Clearing leaves an empty value behind instead of deleting it.
    EXPECT_TRUE(HasValue(u"TwitchKey"));
    EXPECT_EQ(ReadValue(u"TwitchKey"), QString());
}

TEST_F(DvrRuntimeTest, OverrideOfTheStreamingPart) {
    Runtime::DvrRuntime runtime(sources_);
    // Only 1 switches the override on. One runtime serves all three values, so going from 1 to 0
    // also shows that the value is read anew at each call.
    for (DWORD value : {1u, 0u, 2u}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kDvrKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"OverrideSOption", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
        EXPECT_EQ(runtime.GetOverrideSOption(), value == 1) << value;
    }
    // SetUp clears only the current user's key, so this machine-wide one has to be removed here or
    // it would reach later tests.
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kDvrKey);
}

} // namespace

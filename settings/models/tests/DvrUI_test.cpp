// The recording page over a real runtime, registry and folders of the
// test's machine root: whether the tile is offered, recording switched on
// and off through the command tool, the first context and its refresh, the
// page's events and its tile texts.
#include <gtest/gtest.h>

#include <windows.h>

#include <QSignalSpy>

#include <filesystem>
#include <fstream>
#include <vector>

#include "DvrEvents.h"
#include "DvrGlobalSettingsModel.h"
#include "DvrIntSettingModel.h"
#include "DvrQuietPeriod.h"
#include "DvrRegionCaptureModel.h"
#include "DvrRuntime.h"
#include "DvrUI.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "TestApp.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"
#include <nlohmann/json.hpp>
#include "testsupport/TestSupport.h"

namespace {

using UI_Dvr::DvrUI;

// SetUp deletes this per-user key, so a switch or device name that one test stored is gone when
// the next one starts.
constexpr const char16_t* kDvrKey = u"SOFTWARE\\Qvx\\DVR";
constexpr const char16_t* kRunKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// The lambdas in sources_ and in the result of Parts read the members below at each call. A test
// can therefore change memory_ or product_ after the page was built, and the page's next question
// gets the new answer. Since they capture this, neither the runtime nor the page may outlive the
// fixture, which holds because the tests keep both as locals of the test body.
class DvrUITest : public ::testing::Test {
protected:
    void SetUp() override {
        TestApp();
        // The result is ignored on purpose: on a first run the key does not exist yet and the
        // deletion fails without harm.
        RegDeleteTreeW(HKEY_CURRENT_USER, kDvrKey);
        appDir_ = valtor::test::EmptyFolderInRoot("dvrui/app");
        videos_ = valtor::test::EmptyFolderInRoot("dvrui/videos");
        // The file's presence is what counts as an installed recorder, so one byte of content is
        // enough. The tile test removes it to get a machine without the host.
        std::ofstream(appDir_ / "avcodec-57.dll") << "x";
        sources_ = Runtime::DefaultDvrRuntimeSources();
        sources_.physicalMemory = [this] { return memory_; };
        sources_.is64BitOs = [this] { return is64_; };
        sources_.omnipakVersion = [this] { return version_; };
        sources_.jxType = [this] { return jx_; };
        sources_.applicationDir = [this] { return QString::fromStdString(appDir_.string()); };
        sources_.videosFolder = [this] { return QString::fromStdString(videos_.string()); };
        sources_.hostRunning = [this] { return hostRunning_; };
        // Records each word in order. Only "start" touches hostRunning_, which takes the value of
        // startWorks_, so a later hostRunning query agrees with the outcome. "exit" succeeds but
        // leaves hostRunning_ as it was, so a test that needs a stopped host must clear the flag
        // itself.
        sources_.runCommand = [this](const QString& word) {
            sent_ << word;
            if (word == QLatin1String("start")) hostRunning_ = startWorks_;
            return word == QLatin1String("start") ? startWorks_ : true;
        };
        // Answers at once with a fixed code, so no test depends on a network.
        sources_.download = [](const QString&, const QString&) { return -1L; };
    }
    // Runs after the test body has ended and its pages are destroyed, so the event manager pointer
    // that Parts handed to them stays usable for their whole life.
    void TearDown() override { Core::ServiceLocator::Teardown(); }

    // Builds the page's half of the same machine that sources_ describes for the runtime. Both
    // halves read the same members, so they cannot disagree about memory, version or graphics. A
    // null runtime is allowed and gives a page without a recorder behind it.
    UI_Dvr::DvrUIParts Parts(Runtime::DvrRuntime* runtime) {
        UI_Dvr::DvrUIParts parts;
        parts.runtime = runtime;
        parts.events = Core::ServiceLocator::GetEventManager();
        parts.services.loadHotkey = [](int) { return false; };
        parts.services.hotkeyText = [](int) { return QString(); };
        parts.services.hotkeyName = [](int) { return QString(); };
        parts.services.omnipakVersion = [this] { return version_; };
        parts.services.productType = [this] { return product_; };
        parts.modelFacts.omnipakVersion = [this] { return version_; };
        parts.modelFacts.is64BitOs = [this] { return is64_; };
        parts.applicationDir = sources_.applicationDir;
        parts.physicalMemory = [this] { return memory_; };
        parts.jxType = [this] { return jx_; };
        // Copied here as a plain pointer, not asked for through a lambda: a test that wants
        // another library name must set mediaFoundation_ before it calls Parts.
        parts.mediaFoundationPlatform = mediaFoundation_;
        return parts;
    }

    std::filesystem::path appDir_, videos_;
    // 8 GiB. Together with the values below this describes a machine where recording can run, so a
    // test changes just the fact it is about.
    uint64_t memory_ = 8ull << 30;
    bool is64_ = true;
    int version_ = 201900;
    int jx_ = 0;
    int product_ = 0;
    bool hostRunning_ = false;
    bool startWorks_ = true;
    const char16_t* mediaFoundation_ = u"mfplat.dll";
    // The command words in the order they were sent, refused starts included.
    QStringList sent_;
    Runtime::DvrRuntimeSources sources_;
};

// The cases sit on both sides of each limit. On 64 bits the memory must exceed 2 GiB, so 2ull <<
// 30 is refused and one byte more is accepted, while on 32 bits exactly 2 GiB is enough. The
// version matters only where jx is 1: 201829 is refused, 201830 accepted, and the unknown version
// -1 refused, yet -1 passes with jx 0. An installer package without the host is enough for the
// launcher but not for the popup.
TEST_F(DvrUITest, TheTileIsOfferedOnlyWhereRecordingCanRun) {
    const struct {
        const char* name;
        uint64_t memory;
        bool is64;
        int version, jx;
        bool marker, package;
        bool launcher, popup;
    } cases[] = {
        {"2 GiB on 64 bits", 2ull << 30, true, 201900, 0, true, false, false, false},
        {"2 GiB + 1 on 64 bits", (2ull << 30) + 1, true, 201900, 0, true, false, true, true},
        {"2 GiB on 32 bits", 2ull << 30, false, 201900, 0, true, false, true, true},
        {"switchable, 201829", 8ull << 30, true, 201829, 1, true, false, false, false},
        {"switchable, 201830", 8ull << 30, true, 201830, 1, true, false, true, true},
        {"switchable, unknown package", 8ull << 30, true, -1, 1, true, false, false, false},
        {"unknown package, no switchable graphics", 8ull << 30, true, -1, 0, true, false, true, true},
        {"package only", 8ull << 30, true, 201900, 0, false, true, true, false},
        {"neither host nor package", 8ull << 30, true, 201900, 0, false, false, false, false},
    };
    for (const auto& c : cases) {
        memory_ = c.memory;
        is64_ = c.is64;
        version_ = c.version;
        jx_ = c.jx;
        // Both files are removed first because the folder is shared by all cases; otherwise the
        // marker of SetUp or of the case before would make "package only" look installed.
        std::filesystem::remove(appDir_ / "avcodec-57.dll");
        std::filesystem::remove(appDir_ / "qvxdvr64.msi");
        if (c.marker) std::ofstream(appDir_ / "avcodec-57.dll") << "x";
        if (c.package) std::ofstream(appDir_ / "qvxdvr64.msi") << "x";
        // The runtime and the page are made anew for each case, so nothing that either of them
        // remembers from the previous row can decide this one.
        Runtime::DvrRuntime runtime(sources_);
        runtime.Initialize();
        DvrUI page(Parts(&runtime));
        // 12 is the launcher's shell id and 32 the popup's. IsSupported takes no id and is
        // expected to agree with the launcher.
        EXPECT_EQ(page.IsAvailable(12), c.launcher) << c.name;
        EXPECT_EQ(page.IsAvailable(32), c.popup) << c.name;
        EXPECT_EQ(page.IsSupported(), c.launcher) << c.name;
        runtime.Destroy();
    }
    // Without a runtime the page must answer no instead of using the null pointer.
    DvrUI page(Parts(nullptr));
    EXPECT_FALSE(page.IsSupported());
}

LRESULT CALLBACK GameProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

// A region command needs a window whose handle has been stored, and storeRegionHandle decides here
// whether that worked. The test tries a region command after a refused store and another after a
// successful one, with a plain recording command in between that needs no region.
TEST_F(DvrUITest, RegionCommandsWaitForTheChosenWindowToBeStored) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = GameProc;
    wc.lpszClassName = u"RegionGame";
    RegisterClassExW(&wc);
    HWND game = CreateWindowExW(0, u"RegionGame", u"Game", WS_OVERLAPPEDWINDOW, 0, 0, 320, 200, nullptr, nullptr,
                                nullptr, nullptr);
    ShowWindow(game, SW_SHOWNORMAL);
    Runtime::DvrRuntime runtime(sources_);
    ASSERT_EQ(runtime.Initialize(), 0);
    bool stores = false;
    UI_Dvr::DvrUIParts parts = Parts(&runtime);
    // Captured by reference, so setting stores later changes the answer of the page already built.
    // stores is declared before the page and is therefore destroyed after it.
    parts.storeRegionHandle = [&stores](int) { return stores; };
    DvrUI page(parts);
    ASSERT_EQ(page.ConnectModel(nullptr, 12), 0);
    UI_Dvr::DvrRegionCaptureModel* regions = page.RegionCaptureModel();
    ASSERT_TRUE(regions);
    regions->populateRegionCapture();
    // Exactly one entry is expected, so no other window that qualifies as a region may be open in
    // the session where the test runs.
    ASSERT_EQ(regions->captureRegions().size(), 1);
    QObject* row = regions->captureRegions().first();

    // Starts as true so that the false below can only come from the call. If setRegKey could not
    // be invoked by that name, the variable would keep its true and the check would fail.
    bool stored = true;
    // Called by name through the meta-object, the way QML reaches it, because the list hands out
    // its rows as plain QObject pointers.
    QMetaObject::invokeMethod(row, "setRegKey", Q_RETURN_ARG(bool, stored));
    EXPECT_FALSE(stored);
    page.DvrCommand(QStringLiteral("region_capture_to_file"));
    page.DvrCommand(QStringLiteral("capture_to_file_start"));
    // The region command was dropped, not queued: it is absent here and does not turn up either in
    // the list checked after the store succeeds.
    EXPECT_EQ(sent_, QStringList{"capture_to_file_start"});

    stores = true;
    QMetaObject::invokeMethod(row, "setRegKey", Q_RETURN_ARG(bool, stored));
    EXPECT_TRUE(stored);
    page.DvrCommand(QStringLiteral("region_capture_streaming"));
    EXPECT_EQ(sent_, (QStringList{"capture_to_file_start", "region_capture_streaming"}));
    page.UnloadModels(12);
    DestroyWindow(game);
}

// Switching on has three effects: DvrEnabled becomes 1, a Run value is written for the next logon,
// and "start" is sent. Switching off reverses them with 0, no Run value and "exit".
// DvrEnabledChanged returns the state that now holds, not success, so a successful switch off
// returns false.
TEST_F(DvrUITest, RecordingIsSwitchedOnAndOffThroughTheCommandTool) {
    Runtime::DvrRuntime runtime(sources_);
    ASSERT_EQ(runtime.Initialize(), 0);
    DvrUI page(Parts(&runtime));
    EXPECT_TRUE(page.DvrEnabledChanged(true));
    DWORD enabled = 0;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
    EXPECT_EQ(enabled, 1u);
    QString run;
    EXPECT_TRUE(Utilities::ReadRegistryQString(kRunKey, u"QVXDVR", &run));
    // The quotes keep the command in one piece when the folder's path contains spaces.
    EXPECT_TRUE(run.startsWith(QLatin1Char('"')) && run.endsWith(QStringLiteral("qvxdvr.exe\"")));
    // A host that runs already is not started again.
    EXPECT_TRUE(page.DvrEnabledChanged(true));
    EXPECT_TRUE(page.GetRegDvrEnabled());
    // Two switches on and one query gave a single "start", because the first one set hostRunning_
    // to true.
    EXPECT_EQ(sent_, QStringList{"start"});

    EXPECT_FALSE(page.DvrEnabledChanged(false));
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
    EXPECT_EQ(enabled, 0u);
    EXPECT_FALSE(Utilities::ReadRegistryQString(kRunKey, u"QVXDVR", &run));
    EXPECT_EQ(sent_, (QStringList{"start", "exit"}));

    // A Run value left for the whole machine cannot be taken away by the
    // user; switching off still stores the switch and ends the host.
    const std::u16string machineRun = u"\"C:\\Program Files\\Qvx\\qvxdvr.exe\"";
    // The size is counted in bytes and includes the terminating null, as REG_SZ requires: the
    // length plus one, times two.
    ASSERT_EQ(RegSetKeyValueW(HKEY_LOCAL_MACHINE, kRunKey, u"QVXDVR", REG_SZ, machineRun.c_str(),
                              static_cast<DWORD>((machineRun.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    // Written straight to the registry to put the switch back to on without sending another
    // "start", which would show up in sent_.
    Utilities::WriteRegistryDword(kDvrKey, u"DvrEnabled", 1);
    EXPECT_FALSE(page.DvrEnabledChanged(false));
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
    EXPECT_EQ(enabled, 0u);
    EXPECT_EQ(sent_, (QStringList{"start", "exit", "exit"}));
    // SetUp clears nothing under the machine's Run key, so the value has to be removed here or
    // later tests would find it.
    RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kRunKey, u"QVXDVR");

    // Enabled but the host cannot start: switched off again.
    hostRunning_ = false;
    // hostRunning_ had to be cleared by hand since "exit" does not do it. With the switch at 1, no
    // host and a start that fails, GetRegDvrEnabled tries to start, gives up, writes 0 and returns
    // false. The query can therefore change the registry.
    startWorks_ = false;
    Utilities::WriteRegistryDword(kDvrKey, u"DvrEnabled", 1);
    EXPECT_FALSE(page.GetRegDvrEnabled());
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
    EXPECT_EQ(enabled, 0u);
    runtime.Destroy();
}

// The counterpart of the test before: once inContentUISupported answers true, the same two calls
// write DvrEnabled and return the requested state, but send no command and leave no Run value.
TEST_F(DvrUITest, InTheInGameInterfaceModeOnlyTheSwitchIsWritten) {
    Runtime::DvrRuntime runtime(sources_);
    ASSERT_EQ(runtime.Initialize(), 0);
    UI_Dvr::DvrUIParts parts = Parts(&runtime);
    parts.inContentUISupported = [] { return true; };
    DvrUI page(std::move(parts));
    DWORD enabled = 0;
    QString run;
    for (bool enable : {true, false}) {
        EXPECT_EQ(page.DvrEnabledChanged(enable), enable);
        EXPECT_TRUE(Utilities::ReadRegistryDwordUser(kDvrKey, u"DvrEnabled", &enabled, sizeof enabled));
        EXPECT_EQ(enabled, enable ? 1u : 0u);
    }
    // The host runs for the in-game interface whatever the switch says.
    EXPECT_TRUE(sent_.isEmpty()) << sent_.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(Utilities::ReadRegistryQString(kRunKey, u"QVXDVR", &run));
    runtime.Destroy();
}

// SetUp has removed the switch, so the query finds nothing stored and returns false. On the way it
// writes NotifyToEnableDVRDone as 1, the mark that keeps the invitation from being posted again.
// The mark lies under another key than the switch, so deleting the recording settings does not
// reset it.
TEST_F(DvrUITest, TheInvitationToEnableIsPostedOncePerUser) {
    Runtime::DvrRuntime runtime(sources_);
    DvrUI page(Parts(&runtime));
    EXPECT_FALSE(page.GetRegDvrEnabled());
    DWORD done = 0;
    EXPECT_TRUE(Utilities::ReadRegistryDwordUser(u"SOFTWARE\\Qvx\\Qk", u"NotifyToEnableDVRDone", &done, sizeof done));
    EXPECT_EQ(done, 1u);
    EXPECT_FALSE(page.GetRegDvrEnabled());
}

// Walks through a page's life: the first ConnectModel creates the models, the second shell shares
// them, events refresh them or mark them dirty depending on visibility, and the last UnloadModels
// drops them.
TEST_F(DvrUITest, TheFirstContextMakesTheModelsAndShowsRefreshThem) {
    Runtime::DvrRuntime runtime(sources_);
    ASSERT_EQ(runtime.Initialize(), 0);
    DvrUI page(Parts(&runtime));
    page.RegisterEvents();
    EXPECT_EQ(page.ConnectModel(nullptr, 12), 0);
    UI_Dvr::DvrModel* model = page.Model();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->mediaFoundationOK());
    EXPECT_TRUE(model->dvrInstalled());
    // The first refresh ran to its end, so nothing is left to reload. Compare the test without
    // Media Foundation, where it stops early.
    EXPECT_FALSE(page.IsDirty());
    // qobject_cast gives null for an object of another class, so the assertion below checks the
    // type as well as the presence.
    auto* global = qobject_cast<UI_Dvr::DvrGlobalSettingsModel*>(model->dvrGlobalSettingsModel());
    ASSERT_TRUE(global);
    EXPECT_EQ(global->outputFolderPath(), runtime.GetOutputFolder());
    EXPECT_TRUE(model->dvrRecordingSettingsModel());
    EXPECT_EQ(page.ConnectModel(nullptr, 32), 0);
    // The second shell gets the same object, so launcher and popup show one state.
    EXPECT_EQ(page.Model(), model);

    // A change of the key while shown reloads the models; while hidden it
    // only marks them.
    page.OnShow(12);
    EXPECT_TRUE(model->visible());
    // Written past the model, so the model can only learn of it through the event sent next.
    Utilities::WriteRegistryDword(kDvrKey, u"DesktopRecordingEnabled", 1);
    EventArgs changed{Runtime::QK_EVENT_DVR_SETTINGS_CHANGED, 0, 0};
    page.OnEvent(&changed);
    EXPECT_TRUE(global->desktopRecordingEnabled());
    page.OnHide(12);
    Utilities::WriteRegistryDword(kDvrKey, u"DesktopRecordingEnabled", 0);
    page.OnEvent(&changed);
    EXPECT_TRUE(page.IsDirty());
    // The registry says 0 by now, but the hidden page still shows the old true. The dirty mark is
    // what tells it to reload later.
    EXPECT_TRUE(global->desktopRecordingEnabled());

    EventArgs installed{Runtime::QK_EVENT_DVR_INSTALLED, 0, 1602};
    // Attached just before the event, so the count holds only the signal that this event causes.
    QSignalSpy installing(model, &UI_Dvr::DvrModel::dvrInstallingChanged);
    page.OnEvent(&installed);
    EXPECT_EQ(installing.count(), 1);
    EXPECT_FALSE(model->dvrInstalling());

    // The models live as long as one shell is connected. Leaving 12 keeps them because 32 is still
    // there; leaving 32 drops them, after which model and global must not be used.
    page.UnloadModels(12);
    EXPECT_EQ(page.Model(), model);
    page.UnloadModels(32);
    EXPECT_EQ(page.Model(), nullptr);
    runtime.Destroy();
}

// The library that cannot be loaded ends the refresh before the settings models are made. DvrModel
// itself exists and reports the failure through mediaFoundationOK, while its global settings stay
// null, so callers have to check for that. The page stays dirty because the refresh is not
// complete.
TEST_F(DvrUITest, WithoutMediaFoundationTheRefreshStopsAndStaysDirty) {
    mediaFoundation_ = u"no-such-library.dll";
    Runtime::DvrRuntime runtime(sources_);
    ASSERT_EQ(runtime.Initialize(), 0);
    DvrUI page(Parts(&runtime));
    page.ConnectModel(nullptr, 12);
    EXPECT_FALSE(page.Model()->mediaFoundationOK());
    EXPECT_EQ(page.Model()->dvrGlobalSettingsModel(), nullptr);
    EXPECT_TRUE(page.IsDirty());
    page.UnloadModels(12);
    runtime.Destroy();
}

// Runs the two device lists through four machines: stored names that match, a stored camera that
// is gone, no camera with one microphone, and nothing at all. Names are compared without regard to
// case, and a name that matches no device is replaced by what the list falls back to, unless the
// list is empty.
TEST_F(DvrUITest, CaptureDeviceListsFollowTheStoredNames) {
    // Starts from the present machine description and replaces just the two device lists, so the
    // rest stays as it was. The lambda returns void because ASSERT_TRUE leaves it with a plain
    // return; a failed write ends the lambda, not the test.
    const auto machineWith = [](const nlohmann::json& cameras, const nlohmann::json& endpoints) {
        nlohmann::json machine = valtor::machine::ReadMachineJson();
        machine["cameras"] = cameras;
        machine["audioEndpoints"] = endpoints;
        ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    };
    // Flattens the entries to "value:label", so one comparison covers numbers, texts and order.
    // The option has to be a DvrIntSettingModel.
    const auto labels = [](QObject* option) {
        QStringList out;
        for (QObject* entry : qobject_cast<UI_Dvr::DvrIntSettingModel*>(option)->availableValues())
            out << QStringLiteral("%1:%2")
                       .arg(entry->property("ivalue").toInt())
                       .arg(entry->property("label").toString());
        return out;
    };
    // The render endpoint is there to be filtered out: Speakers must not appear among the
    // microphones, although it is a default device too.
    const nlohmann::json twoMicrophones = {
        {{"flow", "capture"}, {"id", "mic-a"}, {"name", "Mic A"}, {"default", true}},
        {{"flow", "capture"}, {"id", "mic-b"}, {"name", "Mic B"}},
        {{"flow", "render"}, {"id", "spk"}, {"name", "Speakers"}, {"default", true}}};
    machineWith({{{"name", "Cam"}}, {{"name", "Other"}}, {{"name", "cam"}}}, twoMicrophones);
    Utilities::WriteRegistryQString(kDvrKey, u"CameraName", QStringLiteral("CAM"));
    Utilities::WriteRegistryQString(kDvrKey, u"AudioInputDeviceName", QString());

    Runtime::DvrRuntime runtime(sources_);
    ASSERT_EQ(runtime.Initialize(), 0);
    DvrUI page(Parts(&runtime));
    page.ConnectModel(nullptr, 12);
    auto* global = qobject_cast<UI_Dvr::DvrGlobalSettingsModel*>(page.Model()->dvrGlobalSettingsModel());
    ASSERT_TRUE(global);
    auto* cameras = qobject_cast<UI_Dvr::DvrIntSettingModel*>(global->videoCaptureDevices());
    auto* microphones = qobject_cast<UI_Dvr::DvrIntSettingModel*>(global->audioCaptureDevices());
    ASSERT_TRUE(cameras && microphones);
    EXPECT_EQ(labels(cameras), (QStringList{"0:Cam", "1:Other", "2:cam"}));
    // "CAM" matches both "Cam" at 0 and "cam" at 2, and the last match wins.
    EXPECT_EQ(cameras->currentIndex(), 2);
    EXPECT_TRUE(cameras->visible());
    // The list opens with an entry for the default device, which moves the real microphones up by
    // one. The empty stored name selects that entry, hence index 0.
    EXPECT_EQ(labels(microphones), (QStringList{"0:Default (Mic A)", "1:Mic A", "2:Mic B"}));
    EXPECT_EQ(microphones->currentIndex(), 0);

    // The stored camera is gone; a microphone named in another case.
    machineWith({{{"name", "New Cam"}}}, twoMicrophones);
    Utilities::WriteRegistryQString(kDvrKey, u"AudioInputDeviceName", QStringLiteral("mic b"));
    page.PopulateCaptureDevices();
    // The same object is filled again, not replaced, so pointers and bindings to it stay valid
    // across a device change.
    EXPECT_EQ(global->videoCaptureDevices(), cameras);
    // "CAM" does not match "New Cam", so the first camera is chosen and its name is stored in
    // place of the old one.
    EXPECT_EQ(cameras->currentIndex(), 0);
    QString stored;
    EXPECT_TRUE(Utilities::ReadRegistryQString(kDvrKey, u"CameraName", &stored));
    EXPECT_EQ(stored, QStringLiteral("New Cam"));
    EXPECT_EQ(microphones->currentIndex(), 2);

    // No camera, one microphone: the camera row hides and its name stays.
    machineWith(nlohmann::json::array(), {{{"flow", "capture"}, {"id", "m"}, {"name", "Only"}, {"default", true}}});
    // nlohmann::json::array() was needed above because empty braces would give a null value, not
    // an empty list.
    page.PopulateCaptureDevices();
    EXPECT_FALSE(cameras->visible());
    // -1 means no selection. Keeping the stored name lets the same camera be chosen again when it
    // is plugged back in.
    EXPECT_EQ(cameras->currentIndex(), -1);
    EXPECT_TRUE(Utilities::ReadRegistryQString(kDvrKey, u"CameraName", &stored));
    EXPECT_EQ(stored, QStringLiteral("New Cam"));
    EXPECT_EQ(labels(microphones), (QStringList{"0:Default (Only)", "1:Only"}));
    EXPECT_TRUE(microphones->visible());
    EXPECT_EQ(microphones->currentIndex(), 0);
    // "mic b" is gone: the empty name (Default) is stored.
    DWORD bytes = 0;
    // With no buffer the call returns just the size, which tells a stored empty text from a value
    // that does not exist.
    EXPECT_EQ(
        RegGetValueW(HKEY_CURRENT_USER, kDvrKey, u"AudioInputDeviceName", RRF_RT_REG_SZ, nullptr, nullptr, &bytes),
        ERROR_SUCCESS);
    // Two bytes are the terminating null alone, so the text is empty.
    EXPECT_EQ(bytes, 2u);

    machineWith(nlohmann::json::array(), nlohmann::json::array());
    page.PopulateCaptureDevices();
    EXPECT_FALSE(microphones->visible());
    page.UnloadModels(12);
    runtime.Destroy();
}

// The device lists are rebuilt once the last change of a burst is a full
// quiet period old, however the changes fall against the running timer.
TEST(DvrQuietPeriod, TheLastChangeOfABurstIsAlwaysApplied) {
    // One call on the timer: OnChange answers with the period to arm, or 0 when a timer already
    // runs; OnExpiry answers with the time still to wait, or 0 when the lists can be rebuilt now.
    struct Step {
        char kind; // 'c' a change, 'e' the timer's expiry
        uint64_t at;
        uint32_t expected; // the period armed; 0: none (a change) or rebuild now (an expiry)
    };
    // In the second case the change at 0 arms 1000 and the one at 400 arms nothing. When the timer
    // expires at 1000 the last change is 600 old, so 400 more are armed, and at 1400 the rebuild
    // is due. In the last case the expiry reads 40 after a change at 50; an unsigned 40 - 50 would
    // wrap to a huge age, so it has to count as no quiet and arm the full 1000.
    struct Case {
        const char* name;
        std::vector<Step> steps;
    } const cases[] = {
        {"one change", {{'c', 100, 1000}, {'e', 1100, 0}}},
        {"a change while armed re-arms for the rest",
         {{'c', 0, 1000}, {'c', 400, 0}, {'e', 1000, 400}, {'e', 1400, 0}}},
        {"last change exactly a period before the expiry", {{'c', 0, 1000}, {'c', 1, 0}, {'e', 1001, 0}}},
        {"one millisecond short", {{'c', 0, 1000}, {'c', 2, 0}, {'e', 1001, 1}, {'e', 1002, 0}}},
        {"a later burst arms again", {{'c', 0, 1000}, {'e', 1000, 0}, {'c', 5000, 1000}, {'e', 6000, 0}}},
        {"a clock read before the change counts as no quiet", {{'c', 50, 1000}, {'e', 40, 1000}}},
    };
    for (const Case& c : cases) {
        // A new object per case, since it remembers the last change and whether a timer is armed.
        UI_Dvr::DvrQuietPeriod quiet(1000);
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const uint32_t got = step.kind == 'c' ? quiet.OnChange(step.at) : quiet.OnExpiry(step.at);
            EXPECT_EQ(got, step.expected) << c.name << ", step " << i;
        }
    }
    // An arming that failed leaves the next change to arm.
    UI_Dvr::DvrQuietPeriod quiet(1000);
    EXPECT_EQ(quiet.OnChange(0), 1000u);
    // Without this call the object would believe a timer is running, the change at 10 would get 0,
    // and no expiry would ever come to rebuild the lists.
    quiet.Disarmed();
    EXPECT_EQ(quiet.OnChange(10), 1000u);
}

// None of these answers needs a recorder, so the page is made without a runtime.
TEST_F(DvrUITest, TileTextsAndPages) {
    DvrUI page(Parts(nullptr));
    EXPECT_EQ(page.GetQmlUrl(12), QStringLiteral("qrc:/Qml/Dvr/Dvr.qml"));
    EXPECT_EQ(page.GetQmlUrl(32), QStringLiteral("qrc:/Qml/Dvr/DvrPopup.qml"));
    EXPECT_EQ(page.GetDescription(), QStringLiteral("RECORD / STREAM / CAPTURE"));
    // Changed after the page was built: the product type is asked for with each description, and
    // for this value the text leaves out streaming.
    product_ = 2;
    EXPECT_EQ(page.GetDescription(), QStringLiteral("RECORD / CAPTURE"));
    EXPECT_EQ(page.GetTitlePopup(), QStringLiteral("<b>VALTOR</b> Kinrec"));
    std::vector<int> ids;
    page.GetPrerequisiteRuntimes(&ids);
    EXPECT_EQ(ids, (std::vector<int>{51}));
    // The vector still holds 51 from the call before, so this also checks that the list is
    // replaced and not appended to.
    page.GetShellIds(&ids);
    EXPECT_EQ(ids, (std::vector<int>{12, 32}));
}

} // namespace

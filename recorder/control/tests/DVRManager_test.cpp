/*
 * Tests the recording controller mostly by handing it events directly and looking at what it
 * leaves behind: return values, registry settings, log lines, the restart event and messages sent
 * to a window. Pure decisions, such as which desktops to preload or when bandwidth is low, are
 * checked through static functions in tables. The other tests share a fixture that starts from
 * cleared recorder keys and drops the shared services afterwards. Since services cache settings, a
 * test that changes stored values between rows tears them down first, and one that changes the
 * machine description marks the display library dirty.
 */
#include "control/DVRManager.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include <windows.h>

#include "ControlTestSupport.h"
#include "control/ProcessEvents.h"
#include "overlays/DVRToolBar.h"
#include "core/ServiceLocator.h"
#include "core/base/DisplayLibrary.h"
#include "core/base/RegistryAccess.h"
#include "core/base/EventIds.h"
#include "core/base/tests/TestRegistry.h"
#include "machine/MachineJson.h"
#include "machine/MachineRoot.h"

namespace {

using Core::DesktopInfo;
using Core::DVRManager;
using Core::EventArgs;

DesktopInfo Desktop(int32_t gpu, int32_t id) {
    DesktopInfo d;
    d.gpu = gpu;
    d.vidPnSource = id;
    return d;
}

// The choice walks the desktops in the order given and keeps the first of each GPU that passes the
// test. In the row with 7, 4 and 1, source 7 claims GPU 0x200, 4 claims 0x100, and 1 is dropped
// because its GPU is already served.
TEST(DVRManagerPreload, KeepsTheFirstDesktopOfEachGpuThatCanRecord) {
    struct Case {
        const char* name;
        std::vector<DesktopInfo> desktops;
        std::vector<int32_t> recording; // GPUs that can record
        std::vector<int32_t> kept; // their sources
    } cases[] = {
        {"two monitors on one adapter", {Desktop(0x100, 1), Desktop(0x100, 2)}, {0x100}, {1}},
        {"one desktop per GPU", {Desktop(0x100, 1), Desktop(0x200, 2)}, {0x100, 0x200}, {1, 2}},
        {"a GPU that cannot record", {Desktop(0x100, 1), Desktop(0x200, 2), Desktop(0x200, 3)}, {0x200}, {2}},
        {"order of the topology", {Desktop(0x200, 7), Desktop(0x100, 4), Desktop(0x200, 1)}, {0x100, 0x200}, {7, 4}},
        {"no desktop", {}, {0x100}, {}},
    };
    for (const Case& c : cases) {
        // Stands for the driver's answer, so the choice is tested without any GPU.
        auto can = [&c](int32_t gpu) {
            return std::find(c.recording.begin(), c.recording.end(), gpu) != c.recording.end();
        };
        std::vector<int32_t> ids;
        for (const DesktopInfo& d : DVRManager::SelectPreloadDesktops(c.desktops, can)) ids.push_back(d.vidPnSource);
        EXPECT_EQ(ids, c.kept) << c.name;
    }
}

// The names are indexed by state; -1 and 15 lie just outside the range and must give UNKNOWN
// rather than read past it.
TEST(DVRManagerNames, CaptureStatesForTheLog) {
    const std::pair<int32_t, const char*> cases[] = {
        {-1, "UNKNOWN"},
        {0, "UNINITIALIZED"},
        {3, "UNAVAILABLE_PROTECTED_CONTENT"},
        {7, "UNAVAILABLE_UNSUPPORTED_3D_APP"},
        {8, "KZRD_WTVM_STATE_UNAVAILABLE_JUXTRAL"},
        {14, "KZRD_WTVM_STATE_UNAVAILABLE_MPO_ACTIVE"},
        {15, "UNKNOWN"},
    };
    for (const auto& [state, name] : cases) EXPECT_STREQ(DVRManager::CaptureStateName(state), name) << state;
}

class DVRManagerTest : public ::testing::Test {
protected:
    // The display library stays bound for the whole process, so only the first test to get here
    // loads it.
    void SetUp() override {
        recordertest::ClearRecorderKeys();
        if (!Core::DisplayLibrary::IsBound()) {
            ASSERT_TRUE(Core::DisplayLibrary::Load());
        }
        Core::ProcessEvents::Create();
    }
    void TearDown() override {
        Core::ServiceLocator::Teardown();
        recordertest::ClearRecorderKeys();
    }
    // True only if the key exists and holds no values. A missing key gives false, so clearing the
    // ids must leave the key itself in place.
    static bool IdsKeyIsEmpty() {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR\\IDs", 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        DWORD values = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        RegCloseKey(key);
        return values == 0;
    }
    // Calls the handler on the test's own thread, with no window or queue between, so its effects
    // can be checked as soon as it returns.
    static int32_t Send(DVRManager& m, uint32_t id, uintptr_t wParam = 0) {
        EventArgs args{id, wParam, 0};
        return m.OnEvent(&args);
    }
};

TEST_F(DVRManagerTest, InitializeClearsTheGameIdsAndRefusesWhenRecordingIsOff) {
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", 0);
    recordertest::SetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk", u"OverrideIsWS", 1);
    // A stored id beforehand, so that the empty key afterwards proves Initialize cleared it.
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR\\IDs", u"Game", 7);
    DVRManager* m = Core::ServiceLocator::GetDVRManager();
    // Refusal is -1 with recorder mode 0, yet the ids are cleared all the same: that step does not
    // depend on recording being on.
    EXPECT_EQ(m->Initialize(), -1);
    EXPECT_EQ(m->LastRecorderMode(), 0);
    EXPECT_TRUE(IdsKeyIsEmpty());
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk");
}

// The counterpart with recording on: Initialize answers 0 and the mode is 2.
TEST_F(DVRManagerTest, InitializeSubscribesWhenRecordingIsOn) {
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"DvrEnabled", 1);
    DVRManager* m = Core::ServiceLocator::GetDVRManager();
    EXPECT_EQ(m->Initialize(), 0);
    EXPECT_EQ(m->LastRecorderMode(), 2);
    EXPECT_TRUE(IdsKeyIsEmpty());
}

TEST_F(DVRManagerTest, EventsAnswerOneOnlyForTheEndOfTheSession) {
    DVRManager m;
    // Taking the ids from the controller's own list brings a newly subscribed event under this
    // test without an edit here.
    for (uint32_t id : DVRManager::SubscribedEvents()) {
        // The GPU and pipeline error events ask for a restart and have their own test below.
        if (id == WM_CREATE || id == Core::DVR_EVENT_GPUS_DIRTY || id == Core::DVR_EVENT_DESKTOP_PIPELINE_ERROR)
            continue;
        // Windows asks with WM_QUERYENDSESSION whether the session may end, and a nonzero answer
        // agrees; 0 would hold up the logoff.
        EXPECT_EQ(Send(m, id), id == WM_QUERYENDSESSION ? 1 : 0) << std::hex << id;
    }
    EXPECT_EQ(Send(m, 0x9999), 0);
}

// A GPU whose driver refuses recording leaves nothing to preload, so every
// start asks for the preload again and is refused.
TEST_F(DVRManagerTest, StartsAreRefusedWhileNothingIsPreloaded) {
    // The machine description is shared with the other tests, so its text is kept here and written
    // back at the end.
    const std::filesystem::path machine = valtor::machine::MachineJsonPath();
    std::ifstream in(machine);
    const std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(original.empty());
    // One GPU with a display, but with recording support switched off: there is a desktop, yet
    // none that can be preloaded.
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(
        machine, R"({"driver":{"version":"18.50.0"},"gpus":[{"vendorId":7861,"bus":3,"dvrSupport":0}],
                    "displays":[{"gpu":0}]})"));
    Core::DisplayLibrary::SetDirty();
    // Recording is on: the refusal comes from the missing preload.
    const DWORD on = 1;
    ASSERT_TRUE(Utilities::WriteRegistryDwordRecorder(u"DvrEnabled", &on));
    controltest::LogCapture log;
    DVRManager m;
    // All three ways to start run into the same check, hence three lines in the log.
    for (uint32_t id : {Core::DVR_CMD_REC_START, Core::DVR_CMD_TOGGLE_REC, Core::DVR_CMD_STREAM_START}) Send(m, id);
    EXPECT_EQ(log.Count("Can't start capturing. DVR is not preloaded."), 3u);
    EXPECT_FALSE(m.IsCaptureInProgress());
    EXPECT_FALSE(m.IsPreloaded());
    // On this package the toolbar command opens the settings interface in
    // its place, which needs a preloaded desktop too and opens on none.
    const size_t preloadsBefore = log.Count("No desktop for DVR preloading has been found");
    // Counted against the number before, since the starts above may already have logged this line
    // while trying to preload.
    Send(m, Core::DVR_CMD_TOGGLE_TOOLBAR);
    EXPECT_EQ(log.Count("No desktop for DVR preloading has been found"), preloadsBefore + 1);
    EXPECT_EQ(log.Count("GetValtorSettingsOpenMode"), 0u);
    EXPECT_EQ(log.Count("Toolbar show is requested"), 0u);
    // The toolbar itself (its show command) refuses the same way.
    Send(m, Core::DVR_CMD_SHOW_TOOLBAR);
    // Three from the starts and one from the show command; the toggle command in between added
    // none.
    EXPECT_EQ(log.Count("Can't start capturing. DVR is not preloaded."), 4u);
    EXPECT_EQ(log.Count("Toolbar is displayed"), 0u);
    EXPECT_TRUE(valtor::machine::WriteFileAtomically(machine, original));
    // Without this the display library could go on answering from the GPU that cannot record.
    Core::DisplayLibrary::SetDirty();
}

TEST_F(DVRManagerTest, CaptureStatesThatLeaveTheDesktopCapturableChangeNothing) {
    controltest::LogCapture log;
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"InstantReplayEnabled", 1);
    DVRManager m;
    // States 1, 2 and 4 arrive through the "unavailable" event but must not be treated as a
    // pipeline failure, even with instant replay switched on.
    for (uintptr_t state : {1u, 2u, 4u}) Send(m, Core::DVR_EVENT_WTVM_UNAVAILABLE, state);
    EXPECT_EQ(log.Text().find("Pipeline reported critical error"), std::string::npos);
}

TEST_F(DVRManagerTest, GpuChangeAndDesktopPipelineErrorAskForARestart) {
    for (uint32_t id : {Core::DVR_EVENT_GPUS_DIRTY, Core::DVR_EVENT_DESKTOP_PIPELINE_ERROR}) {
        // The event belongs to the process, so one left signalled by the previous round would make
        // this round pass without a request.
        ResetEvent(Core::ProcessEvents::RestartEvent());
        DVRManager m;
        Send(m, id);
        // A timeout of 0 only looks at the event: the request must have been made by the time the
        // handler returned.
        EXPECT_EQ(WaitForSingleObject(Core::ProcessEvents::RestartEvent(), 0), static_cast<DWORD>(WAIT_OBJECT_0))
            << std::hex << id;
    }
    // Left unsignalled, so that later tests do not see a restart nobody asked for.
    ResetEvent(Core::ProcessEvents::RestartEvent());
}

// The stream's low-bandwidth warning at its edges: a queue more than 80 %
// full carrying less than 80 % of the stream's rate, at most once in 30 s.
TEST(DVRManagerBandwidth, LowOnlyWhenTheQueueFillsAndCarriesTooLittle) {
    struct Case {
        double fill;
        int64_t rate, bytesPerSecond;
        bool low;
    } cases[] = {
        {0.81, 6000000, 599999, true}, // 4,799,992 bit/s < 4,800,000
        {0.81, 6000000, 600000, false}, // exactly 80 % carried
        {0.80, 6000000, 100000, false}, // the queue not over 80 %
        {0.95, 0, 0, false}, // no stream rate known
    };
    for (const Case& c : cases) {
        // The queue's figure is in bytes and the stream's rate in bits, so the comparison needs a
        // factor of 8: 600,000 bytes are 4,800,000 bits, exactly 80 % of 6,000,000 and so not low.
        EXPECT_EQ(Core::DVRManager::IsStreamBandwidthLow(c.fill, c.rate, c.bytesPerSecond), c.low)
            << c.fill << " " << c.bytesPerSecond;
    }
    // Now and the last warning, in seconds: 29 s apart is too early, 30 s is enough.
    EXPECT_FALSE(Core::DVRManager::IsBandwidthToastDue(1029, 1000));
    EXPECT_TRUE(Core::DVRManager::IsBandwidthToastDue(1030, 1000));
}

TEST_F(DVRManagerTest, BusyWhileAnotherThreadHoldsTheLock) {
    DVRManager m;
    EXPECT_FALSE(m.IsBusy());
    EnterCriticalSection(m.Lock());
    // The check needs a second thread because a critical section lets its owner enter again, so
    // the holder would never find it busy. Joining before the lock is released keeps it held
    // throughout the check.
    std::thread([&m] { EXPECT_TRUE(m.IsBusy()); }).join();
    LeaveCriticalSection(m.Lock());
    EXPECT_FALSE(m.IsBusy());
}

} // namespace

namespace {

// The toolbar's quick toggles change their settings whether or not a toolbar
// shows: each row presses a button once from a stored state.
TEST_F(DVRManagerTest, ToolbarQuickTogglesStepTheirSettings) {
    const auto key = u"SOFTWARE\\Qvx\\DVR";
    // Reads the registry directly instead of asking the services, so a change made only in their
    // cache would not pass.
    auto read = [key](const char16_t* name, DWORD* value) {
        DWORD size = sizeof(*value);
        return RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, value, &size) == ERROR_SUCCESS;
    };
    recordertest::SetDword(HKEY_CURRENT_USER, key, u"DvrEnabled", 1);
    // The camera rows step through corners 0 to 4 and then off. From corner 4 the camera is
    // disabled and the anchor stays 4; the next press enables it at corner 0, whatever anchor was
    // stored, as the row starting from 2 shows. The indicator has no off step here and wraps from
    // 4 to 0.
    struct Case {
        const char* name;
        uintptr_t button;
        const char16_t* value;
        DWORD before;
        const char16_t* second; // set before, read after; null: none
        DWORD secondBefore;
        DWORD after;
        DWORD secondAfter;
    } cases[] = {
        {"indicator moves on", 9, u"IndicatorPosition", 3, nullptr, 0, 4, 0},
        {"indicator wraps after its last place", 9, u"IndicatorPosition", 4, nullptr, 0, 0, 0},
        {"camera moves to the next corner", 8, u"CameraAnchor", 3, u"CameraEnabled", 1, 4, 1},
        {"camera goes off after the last corner", 8, u"CameraAnchor", 4, u"CameraEnabled", 1, 4, 0},
        {"camera comes on at the first corner", 8, u"CameraAnchor", 2, u"CameraEnabled", 0, 0, 1},
        {"desktop protection flips", 10, u"DesktopRecordingEnabled", 1, nullptr, 0, 0, 0},
        {"microphone flips", 7, u"AudioInputCaptureEnabled", 0, nullptr, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // Fresh services read the stored state, not what the last row cached.
        Core::ServiceLocator::Teardown();
        recordertest::SetDword(HKEY_CURRENT_USER, key, c.value, c.before);
        if (c.second) recordertest::SetDword(HKEY_CURRENT_USER, key, c.second, c.secondBefore);
        DVRManager m;
        Send(m, Core::DVR_EVENT_TOOLBAR_BUTTON_PRESSED, c.button);
        // No row expects this value, so a failed read cannot pass for a result.
        DWORD got = 0xFFFF;
        EXPECT_TRUE(read(c.value, &got)) << c.name;
        EXPECT_EQ(got, c.after) << c.name;
        if (c.second) {
            EXPECT_TRUE(read(c.second, &got)) << c.name;
            EXPECT_EQ(got, c.secondAfter) << c.name;
        }
    }
}

// The settings page has a camera button only while a camera is listed; its
// picture says the corner the camera is in, or that it is off.
TEST_F(DVRManagerTest, TheCameraButtonFollowsTheListedCameraAndItsCorner) {
    const auto key = u"SOFTWARE\\Qvx\\DVR";
    // Finds the camera's button by its id, 8. If the page has none, a description with id -1 comes
    // back, which the first check below relies on.
    auto cameraButton = [](DVRManager& m) {
        for (const Core::ToolbarButtonDesc& b : m.BuildSettingsButtons())
            if (b.id == 8) return b;
        return Core::ToolbarButtonDesc{-1, -1, -1, -1, 0, 0};
    };
    {
        DVRManager m;
        EXPECT_EQ(cameraButton(m).id, -1) << "no camera listed";
    }
    nlohmann::json machine = valtor::machine::ReadMachineJson();
    // One listed camera is enough for the button to appear, even in the row where the camera is
    // disabled.
    machine["cameras"] = {{{"name", "Desk Cam"}, {"formats", {"RGB32"}}}};
    ASSERT_TRUE(valtor::machine::WriteFileAtomically(valtor::machine::MachineJsonPath(), machine.dump()));
    const struct {
        DWORD enabled, anchor;
        int32_t icon;
    } cases[] = {{1, 0, 118}, {1, 3, 121}, {1, 4, 122}, {0, 2, 123}};
    // While the camera is on, the picture is 118 plus the corner: corner 3 gives 121 and corner 4
    // gives 122. Off is 123 and ignores the stored corner, here 2. The label stays 113 throughout.
    for (const auto& c : cases) {
        Core::ServiceLocator::Teardown();
        recordertest::SetDword(HKEY_CURRENT_USER, key, u"CameraEnabled", c.enabled);
        recordertest::SetDword(HKEY_CURRENT_USER, key, u"CameraAnchor", c.anchor);
        DVRManager m;
        const Core::ToolbarButtonDesc button = cameraButton(m);
        EXPECT_EQ(button.id, 8) << c.anchor;
        EXPECT_EQ(button.icon, c.icon) << c.anchor;
        EXPECT_EQ(button.label, 113) << c.anchor;
    }
}

} // namespace

namespace screenshotanswer {

// Globals, because the window procedure is a plain function with no link to the test that created
// its window.
std::u16string g_record;
ULONG_PTR g_recordId = 0;

LRESULT CALLBACK SettingsProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        g_recordId = data->dwData;
        // The data behind WM_COPYDATA is valid only while the message is handled, so it is copied
        // here. Its size is in bytes; halving it gives the characters, including a terminating
        // zero if one was sent.
        g_record.assign(static_cast<const char16_t*>(data->lpData), data->cbData / sizeof(char16_t));
        return TRUE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace screenshotanswer

// The screenshot element's answer: the saved path reaches the settings
// application as record 1032 (its terminating zero included) whatever the
// result, and without a settings window the failure is logged; an answer
// without a path sends nothing.
TEST_F(DVRManagerTest, ScreenshotAnswersSendThePathToTheSettingsApplication) {
    controltest::LogCapture log;
    DVRManager m;
    const std::u16string path = u"C:\\Videos\\Desktop\\shot.png";
    // The event carries the result in its second field and a pointer to the path in its third. No
    // settings window exists yet, so this send must fail and log one line.
    EventArgs saved{Core::DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE, 0, reinterpret_cast<LPARAM>(path.c_str())};
    m.OnEvent(&saved);
    EXPECT_EQ(log.Count("Failed to send screenshot path to Qk"), 1u);

    WNDCLASSW wc{};
    wc.lpfnWndProc = screenshotanswer::SettingsProc;
    // The controller finds the settings application by this class name; the window needs no title
    // and is never shown.
    wc.lpszClassName = u"QkEventWindowClass";
    RegisterClassW(&wc);
    HWND settings = CreateWindowExW(0, wc.lpszClassName, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(settings);
    // Success and two error codes: the path must arrive each time.
    for (uintptr_t result : {uintptr_t(0), uintptr_t(ERROR_DISK_FULL), uintptr_t(5)}) {
        SCOPED_TRACE(result);
        // Emptied before each answer, so a record from the previous round cannot pass for this
        // one.
        screenshotanswer::g_record.clear();
        EventArgs answer{Core::DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE, result,
                         reinterpret_cast<LPARAM>(path.c_str())};
        m.OnEvent(&answer);
        EXPECT_EQ(screenshotanswer::g_recordId, 1032u);
        EXPECT_EQ(screenshotanswer::g_record, path + u'\0');
    }
    screenshotanswer::g_record.clear();
    EventArgs noPath{Core::DVR_EVENT_DESKTOP_PIPELINE_SCREENSHOT_DONE, 0, 0};
    m.OnEvent(&noPath);
    EXPECT_TRUE(screenshotanswer::g_record.empty());
    // Still the single failure from before the window existed: the three deliveries worked, and
    // the answer without a path was not counted as a failed send.
    EXPECT_EQ(log.Count("Failed to send screenshot path to Qk"), 1u);
    DestroyWindow(settings);
    // Class names are one per letter case in a process: a later test may
    // register the class in another case.
    UnregisterClassW(wc.lpszClassName, nullptr);
    MSG msg;
    // Empties this thread's message queue, so nothing left over from the window reaches a later
    // test.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
}

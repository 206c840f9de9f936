/*
 * Feeds injected keys, mouse buttons and system hotkeys to a HotKeyManager and checks which
 * commands it posts. Hotkeys are written to the registry as text before Start, which builds the
 * manager with callbacks that read the fixture's facts and then runs the event loop on a second
 * thread. Watcher collects the posts and counts raw records, so a test knows that its input has
 * been handled before it compares. The table covers raw mode, where the manager matches the input
 * itself, and OS mode, where hotkeys are registered with the system; later tests switch between
 * the two on a running loop.
 */
#include "core/HotKeyManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <windows.h>

#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/tests/TestRegistry.h"
#include "win32/inject.h"

using namespace Core;

namespace {

const char16_t* const kKey = u"SOFTWARE\\Qvx\\DVR";

// Virtual-key codes used below.
constexpr uint32_t kVkBack = 0x08, kVkShift = 0x10, kVkControl = 0x11, kVkF5 = 0x74, kVkF6 = 0x75, kVkF7 = 0x76,
                   kVkF8 = 0x77, kVkF9 = 0x78, kVkF10 = 0x79;

// Every command and push-to-talk notice the manager can post.
const uint32_t kWatched[] = {DVR_CMD_TOGGLE_TOOLBAR,
                             DVR_CMD_TOGGLE_REC,
                             DVR_CMD_TOGGLE_STREAM,
                             DVR_CMD_TOGGLE_CAMERA,
                             DVR_CMD_TOGGLE_MIC,
                             DVR_CMD_STILL_CAP,
                             DVR_CMD_SAVE_IR,
                             0x80D9,
                             0x80DA,
                             0x8124,
                             0x80DB,
                             DVR_CMD_TOGGLE_REGION_CAPTURE_RECORDING,
                             DVR_CMD_TOGGLE_REGION_CAPTURE_STREAMING,
                             DVR_EVENT_PUSHTOTALK_MUTE,
                             DVR_EVENT_PUSHTOTALK_UNMUTE};

// Collects posted commands in order, and counts the raw records dispatched.
class Watcher final : public EventManagerClient {
public:
    int32_t OnEvent(const EventArgs* args) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Raw records and settings changes are only counted. Everything else is kept in order of
        // arrival, because the tests compare the exact sequence.
        if (args->id == DVR_EVENT_RAW_KEYBOARD || args->id == DVR_EVENT_RAW_MOUSE) {
            ++raw_;
        } else if (args->id == DVR_CONFIGCHANGED) {
            ++configChanges_;
        } else {
            posted_.push_back(args->id);
        }
        changed_.notify_all();
        return 0;
    }
    // Waits for the n-th announced settings change (seen after the manager's
    // own reload).
    bool WaitConfigChange(int n) {
        // The count is not reset, so n runs from the moment the watcher subscribed. Comparing with
        // >= keeps the wait from missing its number when two changes arrive close together.
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [&] { return configChanges_ >= n; });
    }
    // Waits for n raw records and then for the posts to settle.
    std::vector<uint32_t> Collect(size_t rawCount, size_t expectedPosts) {
        // A timeout is not reported here: whatever has arrived is returned, and the caller's
        // comparison fails on it.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(3),
                          [&] { return raw_ >= rawCount && posted_.size() >= expectedPosts; });
        lock.unlock();
        // The lock is released during this pause so that a post too many can still come in and
        // spoil the comparison. A case that expects no posts depends on it.
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        lock.lock();
        std::vector<uint32_t> out;
        // Emptying the list and zeroing the raw count lets the next call count from nothing; the
        // count of settings changes goes on.
        out.swap(posted_);
        raw_ = 0;
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    size_t raw_ = 0;
    int configChanges_ = 0;
    std::vector<uint32_t> posted_;
};

// Runs a function on the loop's thread.
class Runner final : public EventManagerClient {
public:
    static constexpr uint32_t kRun = 0x8301;
    // The function runs without the lock, and done is set only after it returns, so a waiting
    // OnLoop sees all its effects.
    int32_t OnEvent(const EventArgs* args) override {
        if (args->id == kRun && fn) {
            fn();
            std::lock_guard<std::mutex> guard(mutex);
            done = true;
            cv.notify_all();
        }
        return 0;
    }
    std::function<void()> fn;
    std::mutex mutex;
    std::condition_variable cv;
    // Cleared by OnLoop before each post, which is why one runner can serve any number of calls.
    bool done = false;
};

// What the manager is told through its callbacks. The table fills this by position: {2, false,
// true} turns on fullscreen, and {2, false, false, true} turns on capture and leaves streaming
// allowed.
struct Facts {
    int dvrMode = 2;
    bool inGameUi = false;
    bool fullscreen = false;
    bool capture = false;
    bool streaming = true;
};

class HotKeyManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        recordertest::ClearRecorderKeys();
        events = ServiceLocator::GetEventManager();
    }
    // The order matters: the loop's thread is joined before the manager it calls into is
    // destroyed, and the manager goes before the services. A second call does no harm, since the
    // thread is no longer joinable and the pointer is already empty.
    void TearDown() override {
        if (loop.joinable()) {
            PostMessageW(events->GetWindowHandle(), DVR_CMD_EXIT, 0, 0);
            loop.join();
        }
        manager.reset();
        ServiceLocator::Teardown();
    }
    void SetHotkey(const char16_t* name, const std::u16string& text) {
        recordertest::SetText(HKEY_CURRENT_USER, kKey, name, text);
    }
    void Start() {
        HotKeyConditions conditions;
        // The callbacks read the facts at the moment they are asked, so a test can change a fact
        // while the loop runs, and it counts from the manager's next question.
        conditions.dvrMode = [this] { return facts.dvrMode; };
        conditions.inContentUiAvailable = [this] { return facts.inGameUi; };
        conditions.exclusiveFullscreen = [this] { return facts.fullscreen; };
        conditions.captureRunning = [this] { return facts.capture; };
        conditions.streamingAllowed = [this] { return facts.streaming; };
        manager = std::make_unique<HotKeyManager>(std::move(conditions));
        for (uint32_t id : kWatched) events->RegisterForEvent(kDvrManagerComponent, id, &watcher);
        events->RegisterForEvent(kDvrManagerComponent, Runner::kRun, &runner);
        loop = std::thread([this] { events->Run(nullptr); });
        for (int i = 0; i < 500 && !events->GetWindowHandle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(events->GetWindowHandle(), nullptr);
        // Raw records are counted after the manager has seen them: the watcher
        // subscribes once initialisation has run on the loop.
        OnLoop([this] {
            events->RegisterForEvent(kPipelineComponent, DVR_EVENT_RAW_KEYBOARD, &watcher);
            events->RegisterForEvent(kPipelineComponent, DVR_EVENT_RAW_MOUSE, &watcher);
            events->RegisterForEvent(kPipelineComponent, DVR_CONFIGCHANGED, &watcher);
        });
    }
    // Clears done, stores the function and posts last, so the loop cannot run an old function for
    // this call. On return the loop has also handled what this thread posted to the window
    // earlier.
    void OnLoop(std::function<void()> fn) {
        {
            std::lock_guard<std::mutex> guard(runner.mutex);
            runner.done = false;
        }
        runner.fn = std::move(fn);
        PostMessageW(events->GetWindowHandle(), Runner::kRun, 0, 0);
        std::unique_lock<std::mutex> lock(runner.mutex);
        ASSERT_TRUE(runner.cv.wait_for(lock, std::chrono::seconds(5), [&] { return runner.done; }));
    }

    EventManager* events = nullptr;
    Facts facts;
    std::unique_ptr<HotKeyManager> manager;
    Watcher watcher;
    Runner runner;
    std::thread loop;
};

// A refused system hotkey is one whose injection must find no registration.
enum StepKind { kKeyDown, kKeyUp, kMouse, kSystemHotkey, kSystemHotkeyRefused };
// For mouse steps, 64 and 128 are the raw input flags for press and release of the fourth button.
struct Step {
    StepKind kind;
    uint32_t a; // virtual key, button flags or modifiers
    uint32_t b = 0; // virtual key of a system hotkey
};

// The hotkeys pair a registry value name with its text. The mode is the one expected right after
// Start, and the posts are the complete list in order, so an extra command fails the case as well.
struct MatchCase {
    const char* name;
    std::vector<std::pair<const char16_t*, std::u16string>> hotkeys;
    bool pushToTalkSettings;
    Facts facts;
    int mode;
    std::vector<Step> steps;
    std::vector<uint32_t> posts;
};

// A plain key leaves the manager in OS mode. In these cases raw mode comes from a mouse button
// hotkey, from exclusive fullscreen, or from push-to-talk being enabled while a capture runs. The
// second case depends on two equal numbers: the flag for releasing the right button and the code
// of Backspace are both 0x08, so a matcher that compared numbers alone would post the toolbar
// command twice.
const MatchCase kMatchCases[] = {
    {"middle button fires on press only; release posts nothing",
     {{u"ToggleDvrRecordingHotkey", u"MOUSE_MIDDLE"}},
     false,
     {},
     HotKeyManager::kRawMode,
     {{kMouse, RI_MOUSE_MIDDLE_BUTTON_DOWN}, {kMouse, RI_MOUSE_MIDDLE_BUTTON_UP}},
     {DVR_CMD_TOGGLE_REC}},
    {"a key whose code equals a button flag does not fire on mouse input",
     {{u"ToggleDvrRecordingHotkey", u"MOUSE_MIDDLE"}, {u"ToggleDvrToolbarHotkey", u"BACKSPACE"}},
     false,
     {},
     HotKeyManager::kRawMode,
     {{kMouse, RI_MOUSE_RIGHT_BUTTON_UP}, {kKeyDown, kVkBack}, {kKeyUp, kVkBack}},
     {DVR_CMD_TOGGLE_TOOLBAR}},
    {"held key repeats fire once; release and press fire again",
     {{u"ToggleDvrRecordingHotkey", u"CTRL+SHIFT,R"}},
     false,
     {2, false, true},
     HotKeyManager::kRawMode,
     {{kKeyDown, kVkControl},
      {kKeyDown, kVkShift},
      {kKeyDown, 'R'},
      {kKeyDown, 'R'},
      {kKeyDown, 'R'},
      {kKeyUp, 'R'},
      {kKeyDown, 'R'}},
     {DVR_CMD_TOGGLE_REC, DVR_CMD_TOGGLE_REC}},
    {"modifiers must match exactly unless the hotkey has none",
     {{u"ToggleDvrRecordingHotkey", u"CTRL,R"}, {u"TakeScreenshotHotkey", u"F9"}},
     false,
     {2, false, true},
     HotKeyManager::kRawMode,
     {{kKeyDown, kVkControl}, {kKeyDown, kVkShift}, {kKeyDown, 'R'}, {kKeyUp, 'R'}, {kKeyDown, kVkF9}},
     {DVR_CMD_STILL_CAP}},
    {"push-to-talk key unmutes on press and mutes on every release",
     {{u"MicPushToTalkHotkey", u"F"}, {u"ToggleDvrToolbarHotkey", u"F10"}},
     true,
     {2, false, false, true},
     HotKeyManager::kRawMode,
     {{kKeyDown, 'F'}, {kKeyUp, 'F'}, {kKeyUp, 'F'}},
     {DVR_EVENT_PUSHTOTALK_UNMUTE, DVR_EVENT_PUSHTOTALK_MUTE, DVR_EVENT_PUSHTOTALK_MUTE}},
    {"push-to-talk mouse button: press unmutes, a second press mutes, release mutes",
     {{u"MicPushToTalkHotkey", u"MOUSE_4"}, {u"ToggleDvrToolbarHotkey", u"F10"}},
     true,
     {2, false, false, true},
     HotKeyManager::kRawMode,
     {{kMouse, 64}, {kMouse, 64}, {kMouse, 128}, {kMouse, 64}, {kMouse, 128}},
     {DVR_EVENT_PUSHTOTALK_UNMUTE, DVR_EVENT_PUSHTOTALK_MUTE, DVR_EVENT_PUSHTOTALK_MUTE, DVR_EVENT_PUSHTOTALK_UNMUTE,
      DVR_EVENT_PUSHTOTALK_MUTE}},
    {"push-to-talk enabled but nothing captured: OS mode and the key posts nothing",
     {{u"MicPushToTalkHotkey", u"F"}, {u"ToggleDvrToolbarHotkey", u"F10"}},
     true,
     {2, false, false, false},
     HotKeyManager::kOsMode,
     {{kKeyDown, 'F'}, {kKeyUp, 'F'}, {kSystemHotkey, 0, kVkF10}},
     {DVR_CMD_TOGGLE_TOOLBAR}},
    {"only slots outside the raw gate assigned: raw matching does nothing",
     {{u"ToggleStreamingHotkey", u"F5"},
      {u"RelaunchVyPerfUiHotkey", u"F6"},
      {u"ToggleRegionRecordingHotkey", u"F7"},
      {u"ToggleRegionStreamingHotkey", u"F8"},
      {u"MicPushToTalkHotkey", u"F"}},
     true,
     {2, true, true, true},
     HotKeyManager::kRawMode,
     {{kKeyDown, kVkF5}, {kKeyDown, kVkF6}, {kKeyDown, 'F'}, {kKeyUp, 'F'}},
     {}},
    {"same hotkey in two slots, raw: the first in walk order fires",
     {{u"ToggleDvrToolbarHotkey", u"F5"}, {u"ToggleDvrRecordingHotkey", u"F5"}},
     false,
     {2, false, true},
     HotKeyManager::kRawMode,
     {{kKeyDown, kVkF5}},
     {DVR_CMD_TOGGLE_TOOLBAR}},
    {"same hotkey in two slots, OS: the first registration wins",
     {{u"ToggleDvrToolbarHotkey", u"F5"}, {u"ToggleDvrRecordingHotkey", u"F5"}},
     false,
     {},
     HotKeyManager::kOsMode,
     {{kSystemHotkey, 0, kVkF5}},
     {DVR_CMD_TOGGLE_TOOLBAR}},
    {"recording hotkeys need recorder mode 2; in-game UI hotkeys need the UI",
     {{u"ToggleDvrRecordingHotkey", u"CTRL+SHIFT,R"}, {u"ToggleVyHotkey", u"ALT,Z"}},
     false,
     {1, true},
     HotKeyManager::kOsMode,
     {{kSystemHotkeyRefused, MOD_CONTROL | MOD_SHIFT, 'R'}, {kSystemHotkey, MOD_ALT, 'Z'}},
     {0x80D9}},
    {"streaming hotkey emptied while streaming is not allowed",
     {{u"ToggleStreamingHotkey", u"F6"}, {u"SaveInstantReplayHotkey", u"F7"}},
     false,
     {2, false, false, false, false},
     HotKeyManager::kOsMode,
     {{kSystemHotkeyRefused, 0, kVkF6}, {kSystemHotkey, 0, kVkF7}},
     {DVR_CMD_SAVE_IR}},
};

TEST_F(HotKeyManagerTest, HotkeysPostTheirCommands) {
    for (const MatchCase& c : kMatchCases) {
        SCOPED_TRACE(c.name);
        recordertest::ClearRecorderKeys();
        for (const auto& [name, text] : c.hotkeys) SetHotkey(name, text);
        if (c.pushToTalkSettings) {
            recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"MicPushToTalkEnabled", 1);
            recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"AudioInputCaptureEnabled", 1);
        }
        // Set before Start, because the mode is decided from these facts and is checked right
        // after it.
        facts = c.facts;
        Start();
        EXPECT_EQ(manager->CurrentMode(), c.mode);
        // Counts only key and mouse steps, since a system hotkey produces no raw record for
        // Collect to wait for.
        size_t raw = 0;
        for (const Step& s : c.steps) {
            switch (s.kind) {
            case kKeyDown:
            case kKeyUp:
                ASSERT_TRUE(ValtorInjectKey(static_cast<WORD>(s.a), 0, s.kind == kKeyUp ? VALTOR_KEY_UP : 0));
                ++raw;
                break;
            case kMouse:
                ASSERT_TRUE(ValtorInjectMouse(0, 0, s.a, 0, 0));
                ++raw;
                break;
            // The injection must succeed for a registered hotkey and fail for one that was left
            // out, so the registration is checked here and the command afterwards.
            case kSystemHotkey:
            case kSystemHotkeyRefused: EXPECT_EQ(ValtorInjectHotKey(s.a, s.b), s.kind == kSystemHotkey) << s.b; break;
            }
        }
        EXPECT_EQ(watcher.Collect(raw, c.posts.size()), c.posts);
        // Called by hand so that each case gets its own manager and loop. The event manager is
        // then fetched again, because the services have been torn down. After the last case the
        // fixture's own call finds nothing left to join.
        TearDown();
        events = ServiceLocator::GetEventManager();
    }
}

TEST_F(HotKeyManagerTest, HotkeyNamesExceptSaveReplayAndPushToTalk) {
    SetHotkey(u"ToggleDvrRecordingHotkey", u"CTRL+SHIFT,R");
    SetHotkey(u"SaveInstantReplayHotkey", u"F7");
    SetHotkey(u"MicPushToTalkHotkey", u"F");
    SetHotkey(u"ToggleVyPerfUiHotkey", u"ALT,P");
    facts.inGameUi = true;
    Start();
    HotkeyRecord rec;
    // The expected name is built from the same setting text with the parser and formatter, so the
    // test does not depend on how a hotkey is worded.
    ASSERT_TRUE(ParseHotkey(u"CTRL+SHIFT,R", &rec));
    std::u16string recText;
    ASSERT_TRUE(FormatHotkeyText(rec, &recText));
    EXPECT_EQ(manager->GetHotkeyName(DVR_CMD_TOGGLE_REC), recText);
    EXPECT_FALSE(manager->GetHotkeyName(0x80DA).empty());
    // This command has F7 assigned above and still gives no name, while the camera command below
    // has none because no hotkey was set for it.
    EXPECT_TRUE(manager->GetHotkeyName(DVR_CMD_SAVE_IR).empty());
    EXPECT_TRUE(manager->GetHotkeyName(0).empty());
    EXPECT_TRUE(manager->GetHotkeyName(DVR_CMD_TOGGLE_CAMERA).empty());
}

TEST_F(HotKeyManagerTest, SettingsChangeReloadsAndModeFollowsPushToTalk) {
    SetHotkey(u"ToggleDvrRecordingHotkey", u"F7");
    Start();
    ASSERT_EQ(manager->CurrentMode(), HotKeyManager::kOsMode);
    SetHotkey(u"ToggleDvrRecordingHotkey", u"F8");
    ASSERT_TRUE(watcher.WaitConfigChange(1));
    // The reload must both release the old key and register the new one. Testing only F8 would
    // miss an F7 that stayed registered.
    EXPECT_FALSE(ValtorInjectHotKey(0, kVkF7));
    EXPECT_TRUE(ValtorInjectHotKey(0, kVkF8));
    // System hotkeys bring no raw records, so the wait is for the single post alone.
    EXPECT_EQ(watcher.Collect(0, 1), std::vector<uint32_t>{DVR_CMD_TOGGLE_REC});

    // Push-to-talk comes into force with a capture: raw mode, system hotkeys gone.
    recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"MicPushToTalkEnabled", 1);
    recordertest::SetDword(HKEY_CURRENT_USER, kKey, u"AudioInputCaptureEnabled", 1);
    ASSERT_TRUE(watcher.WaitConfigChange(2));
    EXPECT_EQ(manager->CurrentMode(), HotKeyManager::kOsMode); // nothing captured yet
    // Changing the fact does nothing by itself; the manager asks again when a push-to-talk event
    // arrives.
    facts.capture = true;
    // The two writes may reach the manager as one change or as two, and the
    // second reload can come after the count above: the mode is decided again
    // on each push-to-talk event until both values were read.
    for (int i = 0; i < 250 && manager->CurrentMode() != HotKeyManager::kRawMode; ++i) {
        PostMessageW(events->GetWindowHandle(), DVR_EVENT_TOGGLE_PUSHTOTALK, 0, 0);
        // The empty function returns after the event posted just before it has been handled, so
        // the mode is read after the new decision.
        OnLoop([] {});
        if (manager->CurrentMode() != HotKeyManager::kRawMode)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(manager->CurrentMode(), HotKeyManager::kRawMode);
    // In raw mode F8 is no longer registered with the system, yet the same key as raw input posts
    // the same command. A press is thus served by one of the two paths and not by both.
    EXPECT_FALSE(ValtorInjectHotKey(0, kVkF8));
    ASSERT_TRUE(ValtorInjectKey(kVkF8, 0, 0));
    EXPECT_EQ(watcher.Collect(1, 1), std::vector<uint32_t>{DVR_CMD_TOGGLE_REC});

    // And back: the system hotkey is registered again.
    facts.capture = false;
    // One event is enough on the way back, because both settings have been read by now and only
    // the capture has changed.
    PostMessageW(events->GetWindowHandle(), DVR_EVENT_TOGGLE_PUSHTOTALK, 0, 0);
    OnLoop([] {});
    EXPECT_EQ(manager->CurrentMode(), HotKeyManager::kOsMode);
    EXPECT_TRUE(ValtorInjectHotKey(0, kVkF8));
    EXPECT_EQ(watcher.Collect(0, 1), std::vector<uint32_t>{DVR_CMD_TOGGLE_REC});
}

TEST_F(HotKeyManagerTest, ExitReleasesTheSystemHotkeys) {
    SetHotkey(u"ToggleDvrRecordingHotkey", u"F7");
    Start();
    PostMessageW(events->GetWindowHandle(), DVR_CMD_EXIT, 0, 0);
    // Joining here makes sure that the exit has been fully handled before the injection. The
    // manager object is still alive at that point, so it is the exit and not the destructor that
    // must have released F7.
    loop.join();
    EXPECT_FALSE(ValtorInjectHotKey(0, kVkF7));
}

} // namespace

/*
 * Drives one EventManager with posted and sent window messages and with direct WindowProc calls,
 * and checks which subscribers are called, in what order and with what arguments. The fixture runs
 * the manager's loop on a second thread, where a Recorder stores events under a lock while the
 * test thread waits for them or counts them. Work that belongs on the loop's thread goes through
 * OnLoop. Each test starts from cleared registry keys and an empty order list, and the loop is
 * joined before the services are torn down.
 */
#include "core/EventManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

#include "core/Configurations.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/RecorderComponentId.h"
#include "core/base/tests/TestRegistry.h"
#include "win32/inject.h"

using namespace Core;

namespace {

// Two ids, so that an event under test and an event that carries an action are not taken for each
// other: WaitFor and Count compare nothing but the id.
constexpr uint32_t kTestEvent = 0x8300;
constexpr uint32_t kActionEvent = 0x8301;

// Records what it receives; an optional action runs on the loop's thread.
class Recorder final : public EventManagerClient {
public:
    // The tag goes into the shared order list at each event and the result is returned to the
    // dispatcher, so clients can be told apart both by sequence and by their bits in the combined
    // result.
    explicit Recorder(int tag = 0, int32_t result = 0) : tag_(tag), result_(result) {}
    // The action runs before the lock is taken and before the event is stored.
    // WaitFor(kActionEvent) therefore succeeds only after the action has finished, and the action
    // does not hold mutex_ while it calls into the manager.
    int32_t OnEvent(const EventArgs* args) override {
        if (action && args->id == kActionEvent) action();
        std::lock_guard<std::mutex> guard(mutex_);
        events_.push_back(*args);
        // One list for all recorders shows the sequence across clients, which their separate
        // events_ lists cannot show.
        order.push_back(tag_);
        changed_.notify_all();
        return result_;
    }
    // An event that arrived before the call is not missed, because the predicate scans the whole
    // history before the first wait. On a match, out gets the oldest event with that id; on a
    // timeout the result is false and out keeps its value.
    bool WaitFor(uint32_t id, EventArgs* out = nullptr, int ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] {
            for (const EventArgs& e : events_) {
                if (e.id == id) {
                    if (out) *out = e;
                    return true;
                }
            }
            return false;
        });
    }
    // Each match overwrites the one before it, so the newest remains, where WaitFor gives the
    // oldest. Without a match out is left alone, so the caller passes a zeroed value.
    void Last(uint32_t id, EventArgs* out) {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const EventArgs& e : events_) {
            if (e.id == id) *out = e;
        }
    }
    int Count(uint32_t id) {
        std::lock_guard<std::mutex> guard(mutex_);
        int n = 0;
        for (const EventArgs& e : events_) n += e.id == id;
        return n;
    }
    // OnEvent reads this without the lock, so it has to be set before kActionEvent is posted.
    std::function<void()> action;
    static std::vector<int> order;

private:
    int tag_;
    int32_t result_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EventArgs> events_;
};
std::vector<int> Recorder::order;

// Starting the loop is optional: several tests call the manager on the test thread and need no
// window.
class EventManagerTest : public ::testing::Test {
protected:
    // The keys are cleared first, so that settings left by another test cannot be read while the
    // manager is obtained.
    void SetUp() override {
        recordertest::ClearRecorderKeys();
        Recorder::order.clear();
        manager = ServiceLocator::GetEventManager();
    }
    // Stop has to come first, as it joins the thread that is still inside manager->Run. The
    // services may only go after that.
    void TearDown() override {
        Stop();
        ServiceLocator::Teardown();
    }
    // The window is made on the loop's thread, so its handle is polled here: up to 500 rounds of 2
    // ms, which is at least a second before the assertion fails.
    void Start() {
        loop = std::thread([this] { manager->Run(nullptr); });
        for (int i = 0; i < 500 && !manager->GetWindowHandle(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_NE(manager->GetWindowHandle(), nullptr);
    }
    // A loop that was never started or is already joined is not joinable, so a second call, such
    // as TearDown after an explicit Stop, does nothing. Otherwise the exit command ends Run and
    // the join waits for it.
    void Stop() {
        if (!loop.joinable()) return;
        PostMessageW(manager->GetWindowHandle(), DVR_CMD_EXIT, 0, 0);
        loop.join();
    }
    // Runs fn on the loop's thread and waits for it.
    void OnLoop(Recorder& runner, std::function<void()> fn) {
        // The action is stored and the runner subscribed before the message is posted. Use a fresh
        // runner for each call: WaitFor looks at the whole history, so a used one would be
        // satisfied by its earlier event.
        runner.action = std::move(fn);
        manager->RegisterForEvent(kDvrManagerComponent, kActionEvent, &runner);
        PostMessageW(manager->GetWindowHandle(), kActionEvent, 0, 0);
        ASSERT_TRUE(runner.WaitFor(kActionEvent));
    }

    EventManager* manager = nullptr;
    std::thread loop;
};

TEST_F(EventManagerTest, SystemServicesFirstThenSubscriptionOrderAndResultsOred) {
    // Each result has a bit of its own, so the combined value tells exactly who answered: 0x1 |
    // 0x4 | 0x10 = 0x15.
    Recorder a(1, 0x1), b(2, 0x4), system(3, 0x10);
    manager->RegisterForEvent(kDvrManagerComponent, kTestEvent, &a);
    manager->RegisterForEvent(kDvrManagerComponent, kTestEvent, &b);
    manager->RegisterForEvent(kDvrManagerComponent, kTestEvent, &a); // a repeat adds nothing
    manager->RegisterForEvent(kSystemServicesComponent, kTestEvent, &system);
    Start();
    // A send to another thread's window returns only after that thread has handled the message, so
    // the order list is complete when it is read below.
    LRESULT result = SendMessageW(manager->GetWindowHandle(), kTestEvent, 7, -3);
    EXPECT_EQ(result, 0x15);
    // The system services client subscribed last and still comes first. A second record for the
    // first client would have put another 1 into the list.
    EXPECT_EQ(Recorder::order, (std::vector<int>{3, 1, 2}));
    EventArgs args{};
    ASSERT_TRUE(a.WaitFor(kTestEvent, &args));
    EXPECT_EQ(args.wParam, 7u);
    EXPECT_EQ(args.lParam, -3);
}

TEST_F(EventManagerTest, DestroyedClientIsSkippedAndUnsubscribingTakesEffectAfterTheRefresh) {
    auto gone = std::make_unique<Recorder>(1);
    Recorder kept(2, 0x2);
    manager->RegisterForEvent(kDvrManagerComponent, kTestEvent, gone.get());
    manager->RegisterForEvent(kPipelineComponent, kTestEvent, &kept);
    // The client is destroyed without being unsubscribed, so the manager's record outlives it. The
    // dispatch below must pass over that record and return 0x2 from the other client alone.
    gone.reset();
    Start();
    EXPECT_EQ(SendMessageW(manager->GetWindowHandle(), kTestEvent, 0, 0), 0x2);
    manager->UnregisterForEvent(kPipelineComponent, kTestEvent, &kept);
    EXPECT_TRUE(manager->HasSubscribers(kTestEvent)); // the dead record stays until unsubscribed
    // The unsubscription takes effect once the loop has refreshed its table,
    // which it does before the marker posted after them.
    Recorder marker;
    manager->RegisterForEvent(kDvrManagerComponent, kActionEvent, &marker);
    PostMessageW(manager->GetWindowHandle(), kActionEvent, 0, 0);
    ASSERT_TRUE(marker.WaitFor(kActionEvent));
    EXPECT_EQ(SendMessageW(manager->GetWindowHandle(), kTestEvent, 0, 0), 0);
    // The one call is from the first send; the send after the refresh no longer reached this
    // client.
    EXPECT_EQ(kept.Count(kTestEvent), 1);
}

// An event whose handler reads a record is dispatched only on the path that
// brought the record: posted, or sent on its own, it holds a mere number.
TEST_F(EventManagerTest, RecordEventsAreDispatchedOnlyOnTheirOwnPath) {
    Recorder client;
    const uint32_t subscribed[] = {DVR_CMD_TOGGLE_REC, DVR_EVENT_RAW_MOUSE, DVR_COPYDATA_CHAT,
                                   static_cast<uint32_t>(WM_DEVICECHANGE), static_cast<uint32_t>(WM_POWERBROADCAST)};
    for (uint32_t id : subscribed) manager->RegisterForEvent(kDvrManagerComponent, id, &client);
    // Counts over all subscribed ids, so a message that is dispatched under another of these ids
    // is noticed too.
    auto dispatched = [&] {
        int n = 0;
        for (uint32_t id : subscribed) n += client.Count(id);
        return n;
    };
    DEV_BROADCAST_HDR device{sizeof device, DBT_DEVTYP_DEVICEINTERFACE, 0};
    // The first value is a mere number where a handler expects a pointer. Recorder stores lParam
    // without following it, so the test itself never reads through it.
    const LPARAM bogus = 1, record = reinterpret_cast<LPARAM>(&device);
    // The posted flag picks the path: through AcceptPosted first, or straight into WindowProc as a
    // sent message goes. The dispatched flag says whether the client's count must rise by one.
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool posted;
        bool dispatched;
    } cases[] = {
        {"command, posted", DVR_CMD_TOGGLE_REC, 0, 0, true, true},
        {"raw mouse record, posted", DVR_EVENT_RAW_MOUSE, 0, bogus, true, false},
        {"raw mouse record, sent", DVR_EVENT_RAW_MOUSE, 0, bogus, false, false},
        {"raw mouse record as a hotkey", WM_HOTKEY, DVR_EVENT_RAW_MOUSE, 0, true, false},
        {"chat record, sent", DVR_COPYDATA_CHAT, 0, bogus, false, false},
        {"device arrival, posted", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, bogus, true, false},
        {"device arrival, sent with its record", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, record, false, true},
        {"power setting change, posted", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, bogus, true, false},
    };
    // A posted case reaches WindowProc only if AcceptPosted lets it through. The hotkey case puts
    // a record event's id into wParam, where WM_HOTKEY carries the hotkey's id, and must not reach
    // the record's handler that way.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counts are not reset between cases, so each case is measured against the total
        // before it.
        const int before = dispatched();
        // No window: the manager's event window is null, as msg.hwnd says.
        if (!c.posted || manager->AcceptPosted(MSG{nullptr, c.message, c.wParam, c.lParam, 0, {}}))
            manager->WindowProc(nullptr, c.message, c.wParam, c.lParam);
        EXPECT_EQ(dispatched(), before + (c.dispatched ? 1 : 0));
    }
}

// A WM_COPYDATA record reaches its handlers as the dispatcher's own copy,
// with zeros after it, and only while its size is what the dispatcher passes on.
TEST_F(EventManagerTest, CopyDataRecordsArriveAsTheDispatchersCheckedCopy) {
    // Taken from the manager, so the cases at the limit and one byte above it follow any change of
    // its value.
    constexpr DWORD kMax = EventManager::kMaxCopyDataBytes;
    constexpr WPARAM kScreenshotPath = 0x408;
    // Null data is accepted together with size 0 but refused with size 16. A kind without a
    // subscriber of its own is passed on as plain WM_COPYDATA.
    struct Case {
        const char* what;
        WPARAM kind;
        DWORD size;
        bool withData;
        uint32_t reaches; // the event it is dispatched as; 0: refused
    } cases[] = {
        {"record at the limit", DVR_COPYDATA_CHAT, kMax, true, DVR_COPYDATA_CHAT},
        {"one byte over the limit", DVR_COPYDATA_CHAT, kMax + 1, true, 0},
        {"empty record", DVR_COPYDATA_CHAT, 0, false, DVR_COPYDATA_CHAT},
        {"size without data", DVR_COPYDATA_CHAT, 16, false, 0},
        {"unterminated text of a kind nobody takes", kScreenshotPath, 7, true, WM_COPYDATA},
        {"a record the host only makes itself", DVR_EVENT_RAW_MOUSE, 8, true, 0},
    };
    // One byte longer than the limit, so that even the oversized case has real data behind its
    // full size.
    std::vector<uint8_t> sent(kMax + 1);
    // The values run from 1 to 251 and start again: index 250 gives 251 and index 251 gives 1. As
    // none is zero, zeros found behind the copy cannot come from this pattern.
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i % 251 + 1);
    // The record is compared inside the call, and only the id and the verdict are kept. No lock is
    // needed, because the test calls WindowProc on its own thread and no loop is running.
    struct Checker final : EventManagerClient {
        const std::vector<uint8_t>* sent = nullptr;
        WPARAM kind = 0;
        DWORD size = 0;
        std::vector<uint32_t> seen;
        bool intact = false;
        int32_t OnEvent(const EventArgs* a) override {
            seen.push_back(a->id);
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(a->lParam);
            const auto* bytes = static_cast<const uint8_t*>(record->lpData);
            // A kind with an event of its own arrives under that id with wParam 0, while one
            // passed on as WM_COPYDATA keeps its kind in wParam. An empty record must have null
            // data. Any other must lie at a different address from the sender's buffer, hold the
            // same bytes and be followed by eight zero bytes.
            intact = record->cbData == size && a->wParam == (a->id == WM_COPYDATA ? kind : 0) &&
                     (size == 0 ? bytes == nullptr
                                : bytes != sent->data() && std::memcmp(bytes, sent->data(), size) == 0 &&
                                      std::all_of(bytes + size, bytes + size + 8, [](uint8_t b) { return !b; }));
            return 0;
        }
    } checker;
    checker.sent = &sent;
    // The raw mouse event is subscribed as well, so that its refusal is the dispatcher's decision
    // and not the result of having no subscriber.
    for (uint32_t id : {DVR_COPYDATA_CHAT, DVR_EVENT_RAW_MOUSE, static_cast<uint32_t>(WM_COPYDATA)})
        manager->RegisterForEvent(kDvrManagerComponent, id, &checker);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        checker.seen.clear();
        checker.kind = c.kind;
        checker.size = c.size;
        // The first field is 3 in all cases while the outcome varies, so it is the kind in wParam
        // that selects the event.
        COPYDATASTRUCT copy{3, c.size, c.withData ? sent.data() : nullptr};
        manager->WindowProc(nullptr, WM_COPYDATA, c.kind, reinterpret_cast<LPARAM>(&copy));
        // Comparing the whole list also catches a record that is dispatched twice or under a
        // second id.
        EXPECT_EQ(checker.seen, c.reaches ? std::vector<uint32_t>{c.reaches} : std::vector<uint32_t>{});
        if (c.reaches) {
            EXPECT_TRUE(checker.intact);
        }
    }
    checker.seen.clear();
    manager->WindowProc(nullptr, WM_COPYDATA, DVR_COPYDATA_CHAT, 0);
    EXPECT_TRUE(checker.seen.empty()) << "no record at all";
}

TEST_F(EventManagerTest, FrameNoticesArriveUnderTheirEventIds) {
    Recorder overlay;
    manager->RegisterForEvent(kPipelineComponent, DVR_EVENT_VY_UI_CHANGED, &overlay);
    Start();
    // Posted under the frame message and awaited under the event id; 5 and 6 must come through
    // that translation unchanged.
    PostMessageW(manager->GetWindowHandle(), QK_MSG_VY_UI_FRAME, 5, 6);
    EventArgs args{};
    ASSERT_TRUE(overlay.WaitFor(DVR_EVENT_VY_UI_CHANGED, &args));
    EXPECT_EQ(args.wParam, 5u);
    EXPECT_EQ(args.lParam, 6);
}

// Start is not called here, so there is no window to tie a timer or a hotkey to, and both calls
// must answer -1.
TEST_F(EventManagerTest, TimersAndHotkeysNeedTheWindow) {
    uint32_t id = 0;
    EXPECT_EQ(manager->CreateTimerEvent(10, &id), -1);
    EXPECT_EQ(manager->CreateHotkey(DVR_CMD_TOGGLE_REC, MOD_CONTROL, 'R'), -1);
}

TEST_F(EventManagerTest, TimerIdsComeBackInFirstInFirstOutOrder) {
    Start();
    Recorder runner;
    std::vector<uint32_t> ids;
    int refused = 0;
    OnLoop(runner, [&] {
        uint32_t id = 0;
        for (int i = 0; i < 3; ++i) {
            manager->CreateTimerEvent(60000, &id);
            ids.push_back(id);
        }
        // Frees 0x812C while 0x812D and 0x812E stay in use. The next timer must get 0x812F,
        // because a freed id goes to the back of the line.
        manager->KillTimerEvent(ids[0]);
        manager->CreateTimerEvent(60000, &id);
        ids.push_back(id);
        // Three timers are alive before this loop and 96 more make 99, which leaves only the freed
        // 0x812C. The next call takes it as the hundredth, and the one after that finds no id and
        // is refused.
        for (int i = 0; i < 96; ++i) manager->CreateTimerEvent(60000, &id); // 0x812C is last in line now
        manager->CreateTimerEvent(60000, &id);
        ids.push_back(id);
        refused = manager->CreateTimerEvent(60000, &id);
    });
    EXPECT_EQ(ids, (std::vector<uint32_t>{0x812C, 0x812D, 0x812E, 0x812F, 0x812C}));
    EXPECT_EQ(refused, -1);
    // 33068 is 0x812C in decimal.
    EXPECT_EQ(manager->EventName(0x812C), "Timer 33068");
}

TEST_F(EventManagerTest, TimerTicksReachTheSubscriber) {
    Start();
    Recorder runner, ticks;
    uint32_t id = 0;
    OnLoop(runner, [&] { manager->CreateTimerEvent(5, &id); });
    // The id is known only once the timer exists, so the subscription follows it. Ticks before
    // this point pass this client by, and the wait is for a later one.
    manager->RegisterForEvent(kPipelineComponent, id, &ticks);
    ASSERT_TRUE(ticks.WaitFor(id));
    EXPECT_EQ(manager->KillTimerEvent(id), -1); // still subscribed
}

TEST_F(EventManagerTest, InjectedHotkeyReachesItsSubscriber) {
    Start();
    Recorder runner, control;
    manager->RegisterForEvent(kDvrManagerComponent, DVR_CMD_TOGGLE_REC, &control);
    // Neither success (0) nor refusal (-1), so an action that did not run cannot pass for either.
    int created = -2;
    OnLoop(runner, [&] { created = manager->CreateHotkey(DVR_CMD_TOGGLE_REC, MOD_CONTROL | MOD_SHIFT, 'R'); });
    ASSERT_EQ(created, 0);
    ASSERT_TRUE(ValtorInjectHotKey(MOD_CONTROL | MOD_SHIFT, 'R'));
    EventArgs args{};
    ASSERT_TRUE(control.WaitFor(DVR_CMD_TOGGLE_REC, &args));
    // The subscriber sees the command as the event id, with 0 in wParam instead of a hotkey id.
    EXPECT_EQ(args.wParam, 0u);
}

TEST_F(EventManagerTest, RegistryEventsAreSharedPerKey) {
    uint32_t first = 0, second = 0;
    ASSERT_EQ(manager->CreateRegistryEvent(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Test", &first, false), 0);
    // The last argument differs from the first call, but the same root and path still give the
    // same id.
    ASSERT_EQ(manager->CreateRegistryEvent(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Test", &second, true), 0);
    EXPECT_EQ(first, 0x8190u);
    EXPECT_EQ(second, first);
    // Creations are not counted: one kill ends the event that two calls share, and the second kill
    // finds nothing.
    EXPECT_EQ(manager->KillRegistryEvent(first), 0);
    EXPECT_EQ(manager->KillRegistryEvent(first), -1);
}

TEST_F(EventManagerTest, RegistryChangeIsAnnouncedAsConfigurationChange) {
    Configurations* store = ServiceLocator::GetConfigurations();
    Recorder listener;
    manager->RegisterForEvent(kHotkeyManagerComponent, DVR_CONFIGCHANGED, &listener);
    // This read happens before the change, so the 45 below shows that the store took up the new
    // value and not merely that it read the key for the first time.
    EXPECT_EQ(store->GetInstantReplayDuration(), 15);
    Start();
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\DVR", u"InstantReplayDuration", 45);
    // The new value must be in force as soon as the notice arrives, since nothing waits between
    // this line and the read.
    ASSERT_TRUE(listener.WaitFor(DVR_CONFIGCHANGED));
    EXPECT_EQ(store->GetInstantReplayDuration(), 45);
}

TEST_F(EventManagerTest, ExitIsDispatchedBeforeTheWindowGoes) {
    Recorder control;
    manager->RegisterForEvent(kDvrManagerComponent, DVR_CMD_EXIT, &control);
    Start();
    // Kept in a local, because the handle is still needed after the window has gone.
    HWND hwnd = manager->GetWindowHandle();
    EXPECT_EQ(FindWindowW(u"DVREventWindowClass", u"Qvx:DVR-CapturingWindow"), hwnd);
    EXPECT_EQ(GetPropW(hwnd, u"{4E0714A7-D68E-48EF-B92B-D7B7E8DFCF7E}"), reinterpret_cast<HANDLE>(hwnd));
    Stop();
    // Stop has joined the loop, so the count is final and needs no wait.
    EXPECT_EQ(control.Count(DVR_CMD_EXIT), 1);
    EXPECT_FALSE(IsWindow(hwnd));
}

TEST_F(EventManagerTest, CancelledSessionEndDoesNotExit) {
    Recorder control;
    manager->RegisterForEvent(kDvrManagerComponent, DVR_CMD_EXIT, &control);
    Start();
    // WM_ENDSESSION tells in wParam whether the session really ends. With 0 the ending was called
    // off and the recorder must go on; with 1 it must exit.
    SendMessageW(manager->GetWindowHandle(), WM_ENDSESSION, 0, 0);
    EXPECT_EQ(control.Count(DVR_CMD_EXIT), 0);
    SendMessageW(manager->GetWindowHandle(), WM_ENDSESSION, 1, 0);
    ASSERT_TRUE(control.WaitFor(DVR_CMD_EXIT));
    // The test posts no exit command here, so this join returns only if the session end itself
    // stopped the loop. Stop in TearDown then has nothing left to do.
    loop.join();
}

} // namespace

namespace {

TEST_F(EventManagerTest, SessionPowerAndDeviceNoticesReachSubscribersUntilTheWindowGoes) {
    Start();
    Recorder control;
    for (uint32_t id : {static_cast<uint32_t>(WM_WTSSESSION_CHANGE), static_cast<uint32_t>(WM_POWERBROADCAST),
                        static_cast<uint32_t>(WM_DEVICECHANGE)}) {
        manager->RegisterForEvent(kDvrManagerComponent, id, &control);
    }
    Recorder runner;
    // The empty action is a barrier: once it has run, the loop has taken in the three
    // subscriptions made above.
    OnLoop(runner, [] {});
    const GUID multimedia = {0x34c7b99f, 0x9a6d, 0x4b3c, {0x8d, 0xc7, 0xb6, 0x69, 0x3b, 0x78, 0xce, 0xf4}};
    const GUID unwatched = {0x11111111, 0x2222, 0x3333, {0, 0, 0, 0, 0, 0, 0, 1}};
    DWORD on = 1;
    struct Case {
        const char* name;
        std::function<UINT()> inject;
        uint32_t id;
        uintptr_t wParam;
    } cases[] = {
        {"session lock", [] { return ValtorInjectSessionChange(WTS_SESSION_LOCK, 1); }, WM_WTSSESSION_CHANGE,
         WTS_SESSION_LOCK},
        {"suspend", [] { return ValtorInjectPowerBroadcast(PBT_APMSUSPEND, 0); }, WM_POWERBROADCAST, PBT_APMSUSPEND},
        {"power scheme", [&] { return ValtorInjectPowerSettingChange(&GUID_POWERSCHEME_PERSONALITY, &on, 4); },
         WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE},
        {"multimedia power scheme", [&] { return ValtorInjectPowerSettingChange(&multimedia, &on, 4); },
         WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE},
        {"AC/DC", [&] { return ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &on, 4); }, WM_POWERBROADCAST,
         PBT_POWERSETTINGCHANGE},
        {"camera arrival, any interface class",
         [] { return ValtorInjectDeviceChange(DBT_DEVICEARRIVAL, &KSCATEGORY_CAPTURE, u"\\\\?\\usb#cam"); },
         WM_DEVICECHANGE, DBT_DEVICEARRIVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int before = control.Count(c.id);
        EXPECT_GE(c.inject(), 1u);
        // The count is polled because WaitFor would return at once on an event from an earlier
        // case: four of the six cases arrive as WM_POWERBROADCAST.
        for (int i = 0; i < 500 && control.Count(c.id) == before; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        ASSERT_EQ(control.Count(c.id), before + 1);
        EventArgs last{};
        // The newest event is needed here. The oldest WM_POWERBROADCAST is the suspend notice,
        // whose wParam would be wrong for the three setting changes after it.
        control.Last(c.id, &last);
        EXPECT_EQ(last.wParam, c.wParam);
    }
    // The loop is still running here, so the 0 means that this setting was not registered for, not
    // that the window is missing.
    EXPECT_EQ(ValtorInjectPowerSettingChange(&unwatched, &on, 4), 0u);
    Stop();
    // The registrations went with the window.
    EXPECT_EQ(ValtorInjectSessionChange(WTS_SESSION_LOCK, 1), 0u);
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &on, 4), 0u);
    EXPECT_EQ(ValtorInjectDeviceChange(DBT_DEVICEARRIVAL, &KSCATEGORY_CAPTURE, u"cam"), 0u);
}

// The grouping delay is set to a second here: a loaded machine oversleeping
// the 50 ms between the changes by more than the 200 ms default would split
// the burst.
TEST_F(EventManagerTest, DisplayChangeBurstIsGroupedOnce) {
    // Written before Start, so the delay is in place when the loop begins.
    recordertest::SetDword(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", u"WM_DISPLAYCHANGE_DELAY", 1000);
    Recorder control;
    manager->RegisterForEvent(kDvrManagerComponent, WM_DISPLAYCHANGE_GROUPED, &control);
    Start();
    std::chrono::steady_clock::time_point lastChange;
    for (int i = 0; i < 5; ++i) {
        // Taken before the post, so the time measured from it cannot come out shorter than the
        // time since the loop saw the change.
        lastChange = std::chrono::steady_clock::now();
        PostMessageW(manager->GetWindowHandle(), WM_DISPLAYCHANGE, 32, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_TRUE(control.WaitFor(WM_DISPLAYCHANGE_GROUPED));
    // The delay counts from the last change (counted from the first, it would
    // end some 800 ms after the last). Timers keep whole milliseconds, so the
    // due time may fall up to one before the exact second.
    EXPECT_GE(std::chrono::steady_clock::now() - lastChange, std::chrono::milliseconds(999));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(control.Count(WM_DISPLAYCHANGE_GROUPED), 1);
}

TEST_F(EventManagerTest, StoppingTheGrouperKillsItsTimerAndANewSubscriberRestartsIt) {
    Recorder control, runner;
    manager->RegisterForEvent(kDvrManagerComponent, WM_DISPLAYCHANGE_GROUPED, &control);
    Start();
    PostMessageW(manager->GetWindowHandle(), WM_DISPLAYCHANGE, 32, 0);
    bool timerPending = false;
    // The loop handles the posted display change before this action, so the grouper's timer is
    // pending by now and shows up as a subscription to the timer event.
    OnLoop(runner, [&] {
        timerPending = manager->HasSubscribers(DVR_EVENT_TIMER_BASE);
        manager->UnregisterForEvent(kDvrManagerComponent, WM_DISPLAYCHANGE_GROUPED, &control);
    });
    EXPECT_TRUE(timerPending);
    // Removing the last subscriber of the grouped event must stop the grouper, which gives up both
    // its timer and its own subscription to WM_DISPLAYCHANGE.
    EXPECT_FALSE(manager->HasSubscribers(DVR_EVENT_TIMER_BASE));
    EXPECT_FALSE(manager->HasSubscribers(WM_DISPLAYCHANGE));
    // A new subscriber groups the next burst as before.
    manager->RegisterForEvent(kDvrManagerComponent, WM_DISPLAYCHANGE_GROUPED, &control);
    PostMessageW(manager->GetWindowHandle(), WM_DISPLAYCHANGE, 32, 0);
    // The first burst's timer was killed before it could fire, so only the second burst can
    // satisfy this wait.
    EXPECT_TRUE(control.WaitFor(WM_DISPLAYCHANGE_GROUPED));
}

} // namespace

#include "core/MousePosManager.h"

namespace {

// Copies the raw record, which lives only for the call.
class RawMouseReader final : public EventManagerClient {
public:
    // Takes lParam for a RAWINPUT pointer, so it may be subscribed to raw input events only. The
    // keyboard test uses it as well.
    int32_t OnEvent(const EventArgs* args) override {
        std::lock_guard<std::mutex> guard(mutex);
        records.push_back(*reinterpret_cast<const RAWINPUT*>(args->lParam));
        return 0;
    }
    size_t Count() {
        std::lock_guard<std::mutex> guard(mutex);
        return records.size();
    }
    std::mutex mutex;
    // The tests read this without the lock once Count has reached the number of records they
    // injected.
    std::vector<RAWINPUT> records;
};

TEST_F(EventManagerTest, RawMouseRecordsCarryTheGameCursor) {
    Start();
    DesktopInfo game;
    game.x = 100;
    game.y = 50;
    game.width = 800;
    game.height = 600;
    ServiceLocator::GetMousePosManager()->SetWindow(game);
    ServiceLocator::GetMousePosManager()->SetPosition(880, 100);
    RawMouseReader reader;
    Recorder runner;
    OnLoop(runner, [&] { manager->RegisterForEvent(kPipelineComponent, DVR_EVENT_RAW_MOUSE, &reader); });
    // The game covers x from 100 to 900 and y from 50 to 650. From 880, 100 this move leads to
    // 930, 20, which is held at the right edge, 900, and the top edge, 50.
    ASSERT_TRUE(ValtorInjectMouse(50, -80, 0, 0, 0));
    ASSERT_TRUE(ValtorInjectMouse(2000, 3000, 0, 0, VALTOR_MOUSE_ABSOLUTE));
    for (int i = 0; i < 1000 && reader.Count() < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(reader.Count(), 2u);
    EXPECT_EQ(reader.records[0].data.mouse.lLastX, 900);
    EXPECT_EQ(reader.records[0].data.mouse.lLastY, 50);
    EXPECT_EQ(reader.records[1].data.mouse.lLastX, 2000); // absolute positions are taken as they are
    EXPECT_EQ(reader.records[1].data.mouse.lLastY, 3000);
}

TEST_F(EventManagerTest, RawKeyboardRecordsReachSubscribers) {
    Start();
    RawMouseReader reader;
    Recorder runner;
    OnLoop(runner, [&] { manager->RegisterForEvent(kHotkeyManagerComponent, DVR_EVENT_RAW_KEYBOARD, &reader); });
    // The two codes differ, so the VKey checked below can only be the virtual key passed first.
    ASSERT_TRUE(ValtorInjectKey(0x78, 0x43, 0));
    for (int i = 0; i < 1000 && reader.Count() < 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_EQ(reader.Count(), 1u);
    EXPECT_EQ(reader.records[0].data.keyboard.VKey, 0x78);
}

} // namespace

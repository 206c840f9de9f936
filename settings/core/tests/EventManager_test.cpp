// The event manager: dispatch order, the copy that a dispatch walks, dead
// clients, id pools, and the event window's message loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "EventIds.h"
#include "win32/inject.h"
#include "EventManager.h"
#include "ServiceLocator.h"

namespace {

struct Client final : Core::EventManagerClient {
    std::function<int(const EventArgs*)> handler;
    std::vector<uint32_t> seen;
    int OnEvent(const EventArgs* a) override {
        seen.push_back(a->eventId);
        return handler ? handler(a) : 0;
    }
};

TEST(EventManager, PriorityFollowsComponentAndEvent) {
    struct Case {
        int component;
        uint32_t event;
        int priority;
    } cases[] = {{1, 0x8001, 5}, {3, WM_DISPLAYCHANGE, 5}, {3, 0x8001, 3}, {2, 0x8009, 1},
                 {2, 0x8001, 3}, {12, 0x8001, 1},          {33, 1, 1},     {71, 1, 1},
                 {54, 2, 1},     {68, 0x8009, 3}};
    for (const Case& c : cases)
        EXPECT_EQ(Core::EventManager::PriorityOf(c.component, c.event), c.priority) << c.component << " " << c.event;
}

TEST(EventManager, SubscribersRunByDescendingPriorityThenSubscriptionOrder) {
    Core::EventManager em;
    std::vector<int> order;
    Client a, b, c, d;
    a.handler = [&](const EventArgs*) {
        order.push_back(1);
        return 1;
    };
    b.handler = [&](const EventArgs*) {
        order.push_back(2);
        return 2;
    };
    c.handler = [&](const EventArgs*) {
        order.push_back(3);
        return 4;
    };
    d.handler = [&](const EventArgs*) {
        order.push_back(4);
        return 0;
    };
    em.RegisterForEvent(7, 0x8100, &a); // priority 3
    em.RegisterForEvent(12, 0x8100, &b); // 1
    em.RegisterForEvent(1, 0x8100, &c); // 5
    em.RegisterForEvent(8, 0x8100, &d); // 3
    int result = 0;
    ASSERT_TRUE(em.DispatchEvent(0x8100, 0, 0, &result));
    EXPECT_EQ(order, (std::vector<int>{3, 1, 4, 2}));
    EXPECT_EQ(result, 7);
}

TEST(EventManager, RepeatedSubscriptionAndTwoComponents) {
    Core::EventManager em;
    Client a;
    em.RegisterForEvent(7, 0x8100, &a);
    em.RegisterForEvent(7, 0x8100, &a);
    int r = 0;
    em.DispatchEvent(0x8100, 0, 0, &r);
    EXPECT_EQ(a.seen.size(), 1u);
    em.RegisterForEvent(8, 0x8100, &a);
    em.DispatchEvent(0x8100, 0, 0, &r);
    EXPECT_EQ(a.seen.size(), 3u);
    EXPECT_EQ(em.RegisterForEvent(7, 0x8100, nullptr), -1);
    EXPECT_EQ(em.UnregisterForEvent(7, 0x8100, nullptr), -1);
}

TEST(EventManager, UnsubscribingInsideAHandlerDoesNotSkipTheOtherInThisDispatch) {
    Core::EventManager em;
    Client first, second;
    first.handler = [&](const EventArgs*) {
        em.UnregisterForEvent(8, 0x8100, &second);
        return 0;
    };
    em.RegisterForEvent(7, 0x8100, &first);
    em.RegisterForEvent(8, 0x8100, &second);
    int r = 0;
    em.DispatchEvent(0x8100, 0, 0, &r);
    EXPECT_EQ(second.seen.size(), 1u);
    em.DispatchEvent(0x8100, 0, 0, &r);
    EXPECT_EQ(second.seen.size(), 1u);
    // The id keeps its (empty) entry once the last subscriber left.
    em.UnregisterForEvent(7, 0x8100, &first);
    EXPECT_TRUE(em.DispatchEvent(0x8100, 0, 0, &r));
    EXPECT_FALSE(em.DispatchEvent(0x8101, 0, 0, &r));
}

TEST(EventManager, DestroyedClientIsSkipped) {
    Core::EventManager em;
    Client alive;
    auto* dead = new Client;
    em.RegisterForEvent(7, 0x8100, dead);
    em.RegisterForEvent(8, 0x8100, &alive);
    delete dead;
    int r = 0;
    EXPECT_TRUE(em.DispatchEvent(0x8100, 0, 0, &r));
    EXPECT_EQ(alive.seen.size(), 1u);
}

TEST(EventManager, PoolsStartFullInAscendingOrder) {
    Core::EventManager em;
    auto timers = em.FreeTimerIds();
    auto regs = em.FreeRegistryIds();
    ASSERT_EQ(timers.size(), 100u);
    ASSERT_EQ(regs.size(), 100u);
    EXPECT_EQ(timers.front(), 0x812C);
    EXPECT_EQ(timers.back(), 0x818F);
    EXPECT_EQ(regs.front(), 0x8190);
    EXPECT_EQ(regs.back(), 0x81F3);
    int id = 0;
    EXPECT_EQ(em.CreateTimerEvent(1000, &id), -1); // no event window yet
    EXPECT_EQ(em.CreateTimerEvent(1000, nullptr), -1);
}

TEST(EventManager, RegistryWatchesShareIdsPerPathAndReturnToThePool) {
    Core::EventManager em;
    int a = 0, b = 0, c = 0;
    ASSERT_EQ(em.CreateRegistryEvent(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Watch", &a), 0);
    ASSERT_EQ(em.CreateRegistryEvent(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Watch", &b), 0);
    ASSERT_EQ(em.CreateRegistryEvent(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Qvx\\Qk\\Watch", &c), 0);
    EXPECT_EQ(a, 0x8190);
    EXPECT_EQ(b, a);
    EXPECT_EQ(c, 0x8191);
    Client sub;
    em.RegisterForEvent(7, static_cast<uint32_t>(a), &sub);
    EXPECT_EQ(em.KillRegistryEvent(a), -1);
    em.UnregisterForEvent(7, static_cast<uint32_t>(a), &sub);
    EXPECT_EQ(em.KillRegistryEvent(a), 0);
    EXPECT_EQ(em.KillRegistryEvent(a), -1);
    EXPECT_EQ(em.FreeRegistryIds().back(), a);
    int d = 0;
    ASSERT_EQ(em.CreateRegistryEvent(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Other", &d), 0);
    EXPECT_EQ(d, 0x8192); // the oldest free id, not the one just freed
}

// An event whose handler reads a record is dispatched only on the path that
// brought the record: posted, or sent on its own, it holds a mere number.
TEST(EventManager, RecordEventsAreDispatchedOnlyOnTheirOwnPath) {
    Core::EventManager em;
    Client client;
    for (uint32_t id :
         {Core::WMQK_SHOW, Core::WMQK_LOG_ENABLE, Core::QK_COPYDATA_GAME_INFO, static_cast<uint32_t>(WM_DEVICECHANGE),
          static_cast<uint32_t>(WM_POWERBROADCAST), static_cast<uint32_t>(WM_SETTEXT)})
        em.RegisterForEvent(7, id, &client);
    DEV_BROADCAST_HDR device{sizeof device, DBT_DEVTYP_DEVICEINTERFACE, 0};
    const LPARAM bogus = 1, record = reinterpret_cast<LPARAM>(&device);
    struct Case {
        const char* what;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool posted;
        bool dispatched;
    } cases[] = {
        {"command, posted", Core::WMQK_SHOW, 12, 0, true, true},
        {"log switch, posted", Core::WMQK_LOG_ENABLE, 0, bogus, true, false},
        {"log switch, sent", Core::WMQK_LOG_ENABLE, 0, bogus, false, false},
        {"log switch as a timer", WM_TIMER, Core::WMQK_LOG_ENABLE, 0, true, false},
        {"game identity, sent", Core::QK_COPYDATA_GAME_INFO, 0, bogus, false, false},
        {"device arrival, posted", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, bogus, true, false},
        {"device arrival, sent with its record", WM_DEVICECHANGE, DBT_DEVICEARRIVAL, record, false, true},
        {"device list changed, posted", WM_DEVICECHANGE, DBT_DEVNODES_CHANGED, 0, true, true},
        {"suspend, posted", WM_POWERBROADCAST, PBT_APMSUSPEND, 0, true, true},
        {"power setting change, posted", WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, bogus, true, false},
        {"window text, posted", WM_SETTEXT, 0, bogus, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        client.seen.clear();
        // No window: the manager's event window is null, as msg.hwnd says.
        if (!c.posted || em.AcceptPosted(MSG{nullptr, c.message, c.wParam, c.lParam, 0, {}}))
            em.WindowProc(nullptr, c.message, c.wParam, c.lParam);
        EXPECT_EQ(client.seen.size(), c.dispatched ? 1u : 0u);
    }
}

// A WM_COPYDATA record reaches its handlers as the dispatcher's own copy,
// with zeros after it, and only while its size is what the dispatcher passes on.
TEST(EventManager, CopyDataRecordsArriveAsTheDispatchersCheckedCopy) {
    constexpr DWORD kMax = Core::EventManager::kMaxCopyDataBytes;
    struct Case {
        const char* what;
        WPARAM kind;
        DWORD size;
        bool withData;
        uint32_t reaches; // the event it is dispatched as; 0: refused
    } cases[] = {
        {"record at the limit", Core::QK_COPYDATA_GAME_INFO, kMax, true, Core::QK_COPYDATA_GAME_INFO},
        {"one byte over the limit", Core::QK_COPYDATA_GAME_INFO, kMax + 1, true, 0},
        {"empty record", Core::QK_COPYDATA_GAME_INFO, 0, false, Core::QK_COPYDATA_GAME_INFO},
        {"size without data", Core::QK_COPYDATA_GAME_INFO, 16, false, 0},
        {"unterminated text of a kind nobody takes", Core::QK_COPYDATA_SCREENSHOT_PATH, 7, true, WM_COPYDATA},
    };
    Core::EventManager em;
    Client own, any;
    em.RegisterForEvent(1, Core::QK_COPYDATA_GAME_INFO, &own);
    em.RegisterForEvent(10, WM_COPYDATA, &any);
    std::vector<uint8_t> sent(kMax + 1);
    for (size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<uint8_t>(i % 251 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        own.seen.clear();
        any.seen.clear();
        bool intact = false;
        auto check = [&](const EventArgs* a) {
            const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(a->lParam);
            const auto* bytes = static_cast<const uint8_t*>(record->lpData);
            intact = record->cbData == c.size && a->wParam == (c.reaches == WM_COPYDATA ? c.kind : 0) &&
                     (c.size == 0 ? bytes == nullptr
                                  : bytes != sent.data() && std::memcmp(bytes, sent.data(), c.size) == 0 &&
                                        std::all_of(bytes + c.size, bytes + c.size + 8, [](uint8_t b) { return !b; }));
            return 0;
        };
        own.handler = any.handler = check;
        COPYDATASTRUCT copy{3, c.size, c.withData ? sent.data() : nullptr};
        em.WindowProc(nullptr, WM_COPYDATA, c.kind, reinterpret_cast<LPARAM>(&copy));
        EXPECT_EQ(own.seen.size(), c.reaches == Core::QK_COPYDATA_GAME_INFO ? 1u : 0u);
        EXPECT_EQ(any.seen.size(), c.reaches == WM_COPYDATA ? 1u : 0u);
        if (c.reaches) {
            EXPECT_TRUE(intact);
        }
    }
    own.seen.clear();
    em.WindowProc(nullptr, WM_COPYDATA, Core::QK_COPYDATA_GAME_INFO, 0);
    EXPECT_TRUE(own.seen.empty()) << "no record at all";
}

// The window, the loop, timers, registry changes and WMQK_EXIT, through the
// process's own event manager (the window procedure reaches it through the
// service locator).
TEST(EventManagerLoop, TimersRegistryChangesAndExit) {
    Core::EventManager* em = Core::ServiceLocator::GetEventManager();
    Client timerClient, regClient, exitClient;
    std::atomic<int> timerFires{0};
    std::atomic<bool> regChanged{false};
    int timerId = -1, regId = -1;
    timerClient.handler = [&](const EventArgs*) {
        ++timerFires;
        return 0;
    };
    regClient.handler = [&](const EventArgs*) {
        regChanged = true;
        return 0;
    };
    ASSERT_EQ(em->CreateRegistryEvent(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Loop", &regId), 0);
    em->RegisterForEvent(7, static_cast<uint32_t>(regId), &regClient);
    em->RegisterForEvent(7, Core::WMQK_EXIT, &exitClient);
    Client created;
    created.handler = [&](const EventArgs*) {
        EXPECT_EQ(em->CreateTimerEvent(10, &timerId), 0);
        em->RegisterForEvent(7, static_cast<uint32_t>(timerId), &timerClient);
        return 0;
    };
    em->RegisterForEvent(7, WM_CREATE, &created);
    std::thread loop([&] { em->Run(nullptr); });
    // Waits are bounded at 10 s each: generous for a loaded machine, still failing fast.
    for (int i = 0; i < 2000 && !FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow"); ++i) Sleep(5);
    // The window is found as soon as it exists; the event follows it.
    HANDLE ready = nullptr;
    for (int i = 0; i < 2000 && !ready; ++i) {
        ready = OpenEventW(SYNCHRONIZE, FALSE, u"ZvvRuntimeReady");
        if (!ready) Sleep(5);
    }
    ASSERT_NE(ready, nullptr);
    // Made before the loop sets it: a busy machine can look in between.
    EXPECT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    CloseHandle(ready);
    for (int i = 0; i < 2000 && timerFires < 2; ++i) Sleep(5);
    EXPECT_GE(timerFires.load(), 2);
    DWORD v = 1;
    RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk\\Loop\\Sub", u"V", REG_DWORD, &v, sizeof v);
    for (int i = 0; i < 2000 && !regChanged; ++i) Sleep(5);
    EXPECT_TRUE(regChanged);

    // The window is registered for session, power-setting and device notices.
    Client session, power, device;
    em->RegisterForEvent(7, WM_WTSSESSION_CHANGE, &session);
    em->RegisterForEvent(7, WM_POWERBROADCAST, &power);
    em->RegisterForEvent(7, WM_DEVICECHANGE, &device);
    // Sent notices overtake posted messages: wait until the refreshed table is
    // in use, which a posted marker shows.
    Client marker;
    em->RegisterForEvent(7, 0x8101, &marker);
    em->PostEvent(0x8101, 0, 0);
    for (int i = 0; i < 2000 && marker.seen.empty(); ++i) Sleep(5);
    em->UnregisterForEvent(7, 0x8101, &marker);
    EXPECT_EQ(ValtorInjectSessionChange(WTS_SESSION_LOCK, 1), 1u);
    DWORD onBattery = 1;
    EXPECT_EQ(ValtorInjectPowerSettingChange(&GUID_ACDC_POWER_SOURCE, &onBattery, sizeof onBattery), 1u);
    EXPECT_EQ(ValtorInjectDeviceChange(DBT_DEVICEARRIVAL, &KSCATEGORY_CAPTURE, u"\\\\?\\cam0"), 1u);
    for (int i = 0; i < 2000 && (session.seen.empty() || power.seen.empty() || device.seen.empty()); ++i) Sleep(5);
    EXPECT_EQ(session.seen.size(), 1u);
    EXPECT_EQ(power.seen.size(), 1u);
    EXPECT_EQ(device.seen.size(), 1u);
    for (auto [id, client] : {std::pair<UINT, Client*>{WM_WTSSESSION_CHANGE, &session},
                              {WM_POWERBROADCAST, &power},
                              {WM_DEVICECHANGE, &device}})
        em->UnregisterForEvent(7, id, client);
    // The timer cannot be killed while subscribed.
    HWND window = em->EventWindow();
    PostMessageW(window, Core::WMQK_EXIT, 0, 0);
    loop.join();
    EXPECT_EQ(exitClient.seen.size(), 1u);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(OpenEventW(SYNCHRONIZE, FALSE, u"ZvvRuntimeReady"), nullptr);
    em->UnregisterForEvent(7, static_cast<uint32_t>(timerId), &timerClient);
    em->UnregisterForEvent(7, static_cast<uint32_t>(regId), &regClient);
    em->UnregisterForEvent(7, Core::WMQK_EXIT, &exitClient);
    em->UnregisterForEvent(7, WM_CREATE, &created);
    Core::ServiceLocator::Teardown();
}

} // namespace

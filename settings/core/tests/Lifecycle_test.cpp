// The lifecycle manager's state machine with participants that record what
// happens to them.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ComponentId.h"
#include "ErrorFlags.h"
#include "EventIds.h"
#include "EventManager.h"
#include "IApplication.h"
#include "IUIApplicationLifecycleParticipant.h"
#include "Lifecycle.h"
#include "Logger.h"
#include "RegistryUtils.h"
#include "ServiceLocator.h"
#include "machine/MachineRoot.h"

namespace {

// The one log that the fakes append to, in call order, so a test can compare a sequence that spans
// several participants. It is global and grows until cleared: SetUp empties it, and tests clear it
// again after BeginLifecycle when the init entries would get in the way of the expected list.
std::vector<std::string> g_calls;

// The constructor fixes how the runtime fares: an Initialize result of 0 is success, 1 ends in
// Runtime_InitFailed, and a false Preload ends in Runtime_PreloadFailed. NotifyUIChange and
// QueryRestoreToFactory leave no entry in the log, so an expected list says nothing about whether
// they ran.
struct FakeRuntime : Foundations::IRuntimeLifecycleParticipant {
    FakeRuntime(int id, int init = 0, bool preload = true) : id(id), initResult(init), preloadResult(preload) {}
    // An entry is the verb, one space and the id, as in "init 5". Expected lists compare whole
    // strings, so a change of format here has to be made in them too.
    void Note(const char* what) { g_calls.push_back(std::string(what) + " " + std::to_string(id)); }
    int Initialize() override {
        Note("init");
        return initResult;
    }
    bool Preload() override {
        Note("preload");
        return preloadResult;
    }
    void Unload() override { Note("unload"); }
    void Destroy() override { Note("destroy"); }
    void NotifyUIChange(int, int, int, int) override {}
    void Pause() override { Note("pause"); }
    void Unpause() override { Note("unpause"); }
    int GetId() override { return id; }
    // Answers from the fields at the moment of the call, so a test may set them after
    // construction, as long as it does so before the restore event is dispatched.
    void QueryRestoreToFactory(int* flags, int* asyncId) override {
        *flags = restoreFlags;
        *asyncId = restoreAsyncId;
    }
    void RestoreToFactory() override { Note("restore"); }
    int id, initResult;
    bool preloadResult;
    // Bits, as the restore tests use them: 1 wants a restore, 2 waits until the UI thread has
    // stopped, 4 finishes asynchronously, 8 needs a reboot. Without bit 1 the others cause no
    // restore: 2 | 4 | 8 leaves the log empty.
    int restoreFlags = 0;
    // With bit 4 set, the restore stays pending until QK_EVENT_ASYNC_RESTORE_DONE brings this same
    // number in its lParam.
    int restoreAsyncId = 0;
};

// A shell, by default the launcher with id 12, that logs nothing but the registration of its
// events. It has no context, no page address and no model to connect, so the tests that use it
// check decisions made before a real interface would be needed.
struct FakeUI : Foundations::IUIShellLifecycleParticipant {
    // Inside the parentheses the name means the parameter, so the vector is moved out of the
    // argument into the member of the same name.
    explicit FakeUI(std::vector<int> prereqs, int shellId = 12) : prereqs(std::move(prereqs)), shellId(shellId) {}
    void RegisterQmlTypes() override {}
    void UnregisterEvents() override { g_calls.push_back("ui unregister"); }
    void RegisterEvents() override { g_calls.push_back("ui register"); }
    void GetPrerequisiteRuntimes(std::vector<int>* ids) override { *ids = prereqs; }
    int ConnectModel(QQmlEngine*, QQmlContext**) override { return -1; }
    QQmlContext* GetContext() override { return nullptr; }
    void OnShow() override {}
    void OnHide() override {}
    QString GetQmlUrl() override { return {}; }
    void NavigateToDefault() override {}
    void NavigateToApplication(int) override {}
    int GetShellId() override { return shellId; }
    void UnloadModels() override {}
    std::vector<int> prereqs;
    int shellId;
};

// An application page in the launcher (shell 12), supported or not, or a
// placeholder for a page still to come.
struct FakeApplication : Foundations::IUIApplicationLifecycleParticipant, Foundations::IApplication {
    FakeApplication(int id, bool supported, bool placeholder = false)
        : id(id), supported(supported), placeholder(placeholder) {}
    void RegisterQmlTypes() override {}
    void UnregisterEvents() override {}
    void RegisterEvents() override {}
    void GetPrerequisiteRuntimes(std::vector<int>*) override {}
    int ConnectModel(QQmlContext*, int) override { return -1; }
    void OnShow(int) override {}
    void OnHide(int) override {}
    QString GetQmlUrl(int) override { return {}; }
    // One object plays both roles, the page and the application behind it. A test that keeps the
    // pointer can therefore change the supported field after registration and see when the manager
    // asks again.
    Foundations::IApplication* GetApplication() override { return this; }
    int GetApplicationId() override { return id; }
    // Replaces whatever the caller's list held, so the page belongs to the launcher and to no
    // other shell.
    void GetShellIds(std::vector<int>* shellIds) override { *shellIds = {12}; }
    void UnloadModels(int) override {}
    bool IsSupported() override { return supported; }
    bool IsPlaceholder() override { return placeholder; }
    QString GetIconUrl() override { return {}; }
    QString GetTitle() override { return {}; }
    QString GetDescription() override { return {}; }
    int id;
    bool supported, placeholder;
};

// The manager works with process-wide services and with delays from the registry, both of which
// outlive a single test. The fixture resets them so that the tests do not depend on the order they
// run in.
class LifecycleTest : public ::testing::Test {
protected:
    void SetUp() override { g_calls.clear(); }
    // Runs after the test body has returned, so the test's Lifecycle is already destroyed when the
    // services go. It also runs when an ASSERT ended the body early, so delays written by that
    // test do not reach the next one.
    void TearDown() override {
        Core::ServiceLocator::Teardown();
        Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk", u"PreloadDelay");
        Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk", u"UnloadDelay");
    }
    // INT32_MIN means that the value is left out of the registry, which is how the built-in
    // defaults get tested. It cannot be -1, because that is a real setting: it is stored as the
    // DWORD 0xFFFFFFFF and has to come back as -1.
    static void SetDelays(int preload, int unload) {
        if (preload != INT32_MIN)
            Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\Qk", u"PreloadDelay", static_cast<DWORD>(preload));
        if (unload != INT32_MIN)
            Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\Qk", u"UnloadDelay", static_cast<DWORD>(unload));
    }
    // Calls the handler directly instead of going through the event manager, so the test decides
    // the order and has the handler's result at once. The arguments live on this stack frame and
    // are valid for the duration of the call.
    static int Dispatch(Core::Lifecycle& lc, uint32_t id, uint64_t w = 0, int64_t l = 0) {
        EventArgs a{id, w, l};
        return lc.OnEvent(&a);
    }
};

// The cases pin down two rules. A megabyte counts as 1,000,000 bytes and the comparison is strict:
// 450,000,000 bytes exceed a threshold of 449 but not one of 450. A threshold of 0 or below
// switches the check off.
TEST_F(LifecycleTest, MemoryThresholdNeedsTheWorkingSetAboveIt) {
    const struct {
        int thresholdMB;
        uint64_t workingSet;
        bool restart;
    } cases[] = {
        {300, 450000000, true}, {500, 450000000, false}, {450, 450000000, false},
        {449, 450000000, true}, {0, 450000000, false},   {-1, 450000000, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Core::Lifecycle::ExceedsMemoryThreshold(c.thresholdMB, c.workingSet), c.restart) << c.thresholdMB;
}

// Each row gives the two registry values, then the expected mode and effective delays. With
// nothing stored the preload delay is 300 and there is no unload (-1). A preload delay of -1 means
// loading on demand, and then a missing unload delay becomes 1800 instead. Two positive delays
// give PreloadAndRefresh, while an unload delay of 0 leaves the mode at PreloadDelayed.
TEST_F(LifecycleTest, PreloadModeFromTheTwoDelays) {
    struct Case {
        int preload, unload;
        int mode, preloadDelay, unloadDelay;
    } cases[] = {
        {INT32_MIN, INT32_MIN, Core::PreloadDelayed, 300, -1},
        {0, INT32_MIN, Core::PreloadAtStart, 0, -1},
        {-1, INT32_MIN, Core::LoadOnDemand, -1, 1800},
        {120, 600, Core::PreloadAndRefresh, 120, 600},
        {120, 0, Core::PreloadDelayed, 120, 0},
        {-1, 60, Core::LoadOnDemand, -1, 60},
    };
    for (const Case& c : cases) {
        // SetDelays skips a value given as INT32_MIN, so what the previous row stored would still
        // be there and hide the default.
        Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk", u"PreloadDelay");
        Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk", u"UnloadDelay");
        SetDelays(c.preload, c.unload);
        // Drops the services of the previous row, so that the Lifecycle below starts with new
        // ones.
        Core::ServiceLocator::Teardown();
        // Mode and delays are available straight after construction; BeginLifecycle is not needed
        // for them.
        Core::Lifecycle lc;
        EXPECT_EQ(lc.GetPreloadMode(), c.mode) << c.preload << "/" << c.unload;
        EXPECT_EQ(lc.GetPreloadDelay(), c.preloadDelay);
        EXPECT_EQ(lc.GetUnloadDelay(), c.unloadDelay);
    }
}

TEST_F(LifecycleTest, InitializeFirstThenRegistrationOrderAndFailedRuntimesStayOut) {
    Core::Lifecycle lc;
    // Runtime 6 fails to initialize, and dup claims the id that a already holds. Were the
    // duplicate accepted, 5 would show up twice in the order and in the calls below.
    FakeRuntime a(5), failing(6, 1), system(1), dup(5);
    lc.AddRuntime(&a);
    lc.AddRuntime(&failing);
    lc.AddRuntime(&system);
    lc.AddRuntime(&dup);
    // This is the order of the AddRuntime calls. It stays as it is even though runtime 1 is
    // initialized ahead of the others.
    EXPECT_EQ(lc.RuntimeOrder(), (std::vector<int>{5, 6, 1}));
    lc.BeginLifecycle();
    // Runtime 1 was added third and still comes first; 5 and 6 follow in the order they were
    // added. The failure of 6 does not undo the ones before it.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init 1", "init 5", "init 6"}));
    EXPECT_EQ(lc.GetRuntimeState(6), Core::Runtime_InitFailed);
    g_calls.clear();
    lc.PreloadRuntimes();
    // Preloading uses the same order as initialization and passes over runtime 6, which never
    // became ready.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"preload 1", "preload 5"}));
    EXPECT_EQ(lc.GetRuntimeState(5), Core::Runtime_Preloaded);

    // A shell is refused when a runtime it needs has failed to initialize, and equally when the id
    // was never registered, as with 42 below.
    FakeUI ui({6});
    EXPECT_FALSE(lc.PreloadPrerequisiteRuntimes(&ui));
    FakeUI unknown({42});
    EXPECT_FALSE(lc.PreloadPrerequisiteRuntimes(&unknown));

    g_calls.clear();
    lc.OnExit();
    // Both runtimes are unloaded before either is destroyed, so none is torn down while another is
    // still loaded. The order here is that of registration, 5 before 1, not that of
    // initialization.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"unload 5", "unload 1", "destroy 5", "destroy 1"}));
    // A destroyed runtime falls back to Registered, while one that failed keeps its failure state
    // through the exit.
    EXPECT_EQ(lc.GetRuntimeState(1), Core::Runtime_Registered);
    EXPECT_EQ(lc.GetRuntimeState(6), Core::Runtime_InitFailed);
}

TEST_F(LifecycleTest, PreloadFailureIsFinalAndPrerequisitesPreloadOnDemand) {
    Core::Lifecycle lc;
    // Runtime 7 initializes normally and fails later, in Preload, which leads to a different final
    // state than a failed Initialize.
    FakeRuntime good(5), bad(7, 0, false);
    lc.AddRuntime(&good);
    lc.AddRuntime(&bad);
    lc.BeginLifecycle();
    FakeUI ui({5});
    // Nothing has been preloaded at this point: asking for the prerequisites is what preloads
    // runtime 5, without a call to PreloadRuntimes.
    EXPECT_TRUE(lc.PreloadPrerequisiteRuntimes(&ui));
    EXPECT_EQ(lc.GetRuntimeState(5), Core::Runtime_Preloaded);
    FakeUI needsBad({7});
    EXPECT_FALSE(lc.PreloadPrerequisiteRuntimes(&needsBad));
    EXPECT_EQ(lc.GetRuntimeState(7), Core::Runtime_PreloadFailed);
    g_calls.clear();
    // Nothing is left to do: 5 is preloaded already and 7 has failed. An entry here would mean
    // that a loaded runtime is loaded twice or a failed one is retried.
    lc.PreloadRuntimes();
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(LifecycleTest, SessionLockPausesAndUnlockResumesWithSystemServicesTwice) {
    Core::Lifecycle lc;
    FakeRuntime a(5), failing(6, 1), system(1);
    FakeUI shell({});
    lc.AddRuntime(&a);
    lc.AddRuntime(&failing);
    lc.AddRuntime(&system);
    lc.AddShellUI(&shell);
    lc.BeginLifecycle();
    g_calls.clear();
    Dispatch(lc, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK);
    EXPECT_TRUE(lc.IsPaused());
    // The shell stops listening before the first runtime pauses, so it does not receive events
    // from runtimes that are halfway through. Pausing follows registration order and includes
    // runtime 6 despite its failed initialization.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"ui unregister", "pause 5", "pause 6", "pause 1"}));
    g_calls.clear();
    // A suspend while locked does not pause twice; an automatic resume while
    // the session is locked does not resume.
    Dispatch(lc, WM_POWERBROADCAST, PBT_APMSUSPEND);
    Dispatch(lc, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 12, 0), 0); // ignored while paused
    Dispatch(lc, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK);
    EXPECT_FALSE(lc.IsPaused());
    // Runtime 1 is resumed ahead of the rest and then once more at its own place in the
    // registration order, hence the two entries. The shell registers its events last, the reverse
    // of pausing, when the runtimes are running again.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"unpause 1", "unpause 5", "unpause 6", "unpause 1", "ui register"}));
    g_calls.clear();
    // A resume without a pause before it must not call Unpause, or the runtimes would see more
    // resumes than pauses.
    Dispatch(lc, Core::WMQK_RESUME);
    EXPECT_TRUE(g_calls.empty());
    // With the session unlocked, the same pair of power events does pause and resume. What held
    // the automatic resume back earlier was the lock, not the kind of event.
    Dispatch(lc, WM_POWERBROADCAST, PBT_APMSUSPEND);
    EXPECT_TRUE(lc.IsPaused());
    Dispatch(lc, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    EXPECT_FALSE(lc.IsPaused());
}

TEST_F(LifecycleTest, FactoryRestoreOnlyForRuntimesThatAnswerOne) {
    Core::Lifecycle lc;
    // Three answers to the query: flags 0 wants no restore and must not appear in the log, 1
    // restores at once, and 1 | 2 waits for the UI thread to stop.
    FakeRuntime none(5), sync(8), later(9);
    sync.restoreFlags = 1;
    later.restoreFlags = 1 | 2;
    lc.AddRuntime(&none);
    lc.AddRuntime(&sync);
    lc.AddRuntime(&later);
    lc.BeginLifecycle();
    g_calls.clear();
    Dispatch(lc, Core::QK_EVENT_RESTORE_TO_FACTORY, 0);
    // The one that waits for the UI thread's stop restores after it, also
    // when no UI thread ran.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"restore 8", "restore 9"}));
}

TEST_F(LifecycleTest, MobileConnectionPreloadsOnceAndLogEnableChecksItsRecord) {
    Core::Lifecycle lc;
    FakeRuntime a(5);
    lc.AddRuntime(&a);
    lc.BeginLifecycle();
    g_calls.clear();
    // A wParam of 1 neither preloads nor uses up the one reaction; the event with 0 that follows
    // still finds it.
    Dispatch(lc, Core::QK_EVENT_MOBILE_CONNECTION, 1);
    EXPECT_TRUE(g_calls.empty());
    Dispatch(lc, Core::QK_EVENT_MOBILE_CONNECTION, 0);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"preload 5"}));
    // After the first preload the manager has given up its subscription, so the event manager will
    // not deliver later connections to it.
    auto table = Core::ServiceLocator::GetEventManager()->RegistrationTable();
    EXPECT_TRUE(table[Core::QK_EVENT_MOBILE_CONNECTION].empty());

    // Too short a record is refused; a valid one switches the logger on.
    COPYDATASTRUCT cds{Core::WMQK_LOG_ENABLE, 4, nullptr};
    // The record is four bytes long and points at four readable bytes, so the refusal comes from
    // its size and not from a bad pointer.
    int32_t shortData = 0;
    cds.lpData = &shortData;
    Dispatch(lc, Core::WMQK_LOG_ENABLE, 0, reinterpret_cast<int64_t>(&cds));
    EXPECT_FALSE(Core::Logger::IsEnabled());
    int32_t data[] = {2, 1, 30, 79, 5};
    cds.cbData = sizeof data;
    cds.lpData = data;
    Dispatch(lc, Core::WMQK_LOG_ENABLE, 0, reinterpret_cast<int64_t>(&cds));
    EXPECT_TRUE(Core::Logger::IsEnabled());
    // 30 stands in the record before 79, which ends the list, and so its messages pass. 5 stands
    // behind 79 and stays filtered although it is present in the data.
    EXPECT_TRUE(Core::Logger::LogError(30, L"passes"));
    EXPECT_FALSE(Core::Logger::LogError(5, L"after the terminator"));
    Dispatch(lc, Core::WMQK_LOG_DISABLE);
    EXPECT_FALSE(Core::Logger::IsEnabled());
}

TEST_F(LifecycleTest, SubscribesItsEventsWithTheirComponents) {
    Core::Lifecycle lc;
    lc.BeginLifecycle();
    auto table = Core::ServiceLocator::GetEventManager()->RegistrationTable();
    // ASSERT rather than EXPECT, because the next line reads element 0 and must not be reached
    // with an empty list.
    ASSERT_EQ(table[Core::WMQK_LOG_ENABLE].size(), 1u);
    EXPECT_EQ(table[Core::WMQK_LOG_ENABLE][0].componentId, Core::log_component);
    ASSERT_EQ(table[Core::QK_EVENT_RESTORE_TO_FACTORY].size(), 1u);
    EXPECT_EQ(table[Core::QK_EVENT_RESTORE_TO_FACTORY][0].priority, 1);
    EXPECT_EQ(table[Core::WMQK_EXIT][0].componentId, Core::lifecycle_component);
    lc.UnregisterEvents();
    // The table was copied when it was first fetched, so it has to be fetched again to show the
    // effect of UnregisterEvents.
    table = Core::ServiceLocator::GetEventManager()->RegistrationTable();
    EXPECT_TRUE(table[Core::WMQK_EXIT].empty());
}

} // namespace

namespace {

// Show requests come from other processes: ids out of range, unknown shells
// and pages that cannot be shown are refused before any UI thread starts.
TEST_F(LifecycleTest, ShowRequestsThatCannotBeServedStartNoUIThread) {
    Core::Lifecycle lc;
    FakeUI launcher({});
    lc.AddShellUI(&launcher);
    lc.BeginLifecycle();
    struct Case {
        uint64_t shell;
        int64_t application;
    };
    // In order: an unknown shell, a page above 16 bits, a negative page, a shell above 32 bits,
    // and a page nobody registered. 0x10000 cut to 16 bits and 0x100000000 cut to 32 bits would
    // both become 0, so the range has to be checked before the ids are narrowed.
    const Case cases[] = {{99, 0}, {12, 0x10000}, {12, -1}, {0x100000000ull, 0}, {12, 14}};
    for (const Case& c : cases)
        EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, c.shell, c.application), 0) << c.shell << " " << c.application;
    EXPECT_FALSE(lc.IsUIThreadRunning());
    // A refused request leaves no mark on the shell, which can still be shown by a later, valid
    // one.
    EXPECT_EQ(lc.GetShellState(12), Core::UI_NotLoaded);
    // Nothing to unload and nothing to wait for.
    lc.UnloadAllUIs(true);
    Dispatch(lc, Core::WMQK_HIDE, 12, 0);
    Dispatch(lc, Core::WMQK_EXIT);
    EXPECT_FALSE(lc.IsUIThreadRunning());
}

// A shell whose runtime cannot be preloaded is refused for good: its state
// says the prerequisites are missing, no UI thread starts, and a later show
// does not try the runtime again. Hides of shells that are not shown change
// nothing.
TEST_F(LifecycleTest, AShellWithoutItsRuntimesIsRefusedForGood) {
    Core::Lifecycle lc;
    FakeRuntime bad(7, 0, false);
    FakeUI launcher({7});
    // The popup needs runtime 99, which is never registered. It ends in the same state as the
    // launcher, whose runtime exists but fails to preload.
    FakeUI popup({99}, 32);
    lc.AddRuntime(&bad);
    lc.AddShellUI(&launcher);
    lc.AddShellUI(&popup);
    lc.BeginLifecycle();
    g_calls.clear();
    EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 12, 0), 0);
    EXPECT_EQ(lc.GetShellState(12), Core::UI_PrerequisitesMissing);
    EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 32, 0), 0);
    EXPECT_EQ(lc.GetShellState(32), Core::UI_PrerequisitesMissing);
    EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 12, 0), 0);
    // Two shows of shell 12 give a single attempt, because the second is turned away on the stored
    // state. The popup adds no entry, as there is no runtime 99 to call.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"preload 7"}));
    EXPECT_FALSE(lc.IsUIThreadRunning());
    for (uint64_t shell : {12, 32, 99}) EXPECT_EQ(Dispatch(lc, Core::WMQK_HIDE, shell, 0), 0);
    EXPECT_EQ(Dispatch(lc, Core::WMQK_HIDEALL), 0);
    // -1 stands for no timer. The refused shows and the hides must not leave one running, although
    // the default preload delay of 300 is in force.
    EXPECT_EQ(lc.PreloadTimerId(), -1);
    EXPECT_EQ(lc.UnloadTimerId(), -1);
    Dispatch(lc, Core::WMQK_EXIT);
}

// The recording host asks for its metrics window by shell alone: the request
// means the metrics page, so without that page registered nothing is shown
// and no runtime hears of a change.
TEST_F(LifecycleTest, MetricsShellRequestsMeanTheMetricsPage) {
    // The plain fake ignores NotifyUIChange, so this one keeps the four arguments of each call.
    // The list has to be empty at the end.
    struct Listener : FakeRuntime {
        Listener() : FakeRuntime(77) {}
        void NotifyUIChange(int a, int b, int c, int d) override { changes.push_back({a, b, c, d}); }
        std::vector<std::vector<int>> changes;
    } listener;
    Core::Lifecycle lc;
    FakeUI metrics({}, 71);
    lc.AddRuntime(&listener);
    lc.AddShellUI(&metrics);
    lc.BeginLifecycle();
    // The page number sent along makes no difference for shell 71. No application is registered
    // here, so each request is answered with 0.
    for (int64_t application : {0, 5, 76}) EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 71, application), 0) << application;
    EXPECT_FALSE(lc.IsUIThreadRunning());
    EXPECT_TRUE(listener.changes.empty());
    Dispatch(lc, Core::WMQK_EXIT);
}

} // namespace

namespace {

// Counts one request per line. A file that does not exist yet gives 0, since the first getline
// fails. The file keeps growing over the cases, so callers compare the counts before and after.
size_t ShutdownRequests() {
    std::ifstream in(valtor::machine::Root() / "power" / "shutdown-requests");
    size_t lines = 0;
    for (std::string line; std::getline(in, line);) ++lines;
    return lines;
}

// A factory restore without a UI thread: what restores when, what waits for
// 0x809F, when the machine is restarted, and that show requests wait once
// the UI thread had to be stopped.
TEST_F(LifecycleTest, FactoryRestorePaths) {
    // One event to dispatch. For the restore event, bit 1 of wParam allows a restart and bit 2
    // demands that the UI thread be stopped; for the completion event, lParam names the async
    // restore that finished.
    struct Step {
        uint32_t event;
        uint64_t wParam;
        int64_t lParam;
    };
    struct Case {
        const char* name;
        int flags;
        int asyncId;
        std::vector<Step> steps;
        std::vector<std::string> calls;
        bool pendingAfter;
        size_t shutdowns;
        bool showsWait;
    };
    const uint32_t kRestore = Core::QK_EVENT_RESTORE_TO_FACTORY, kDone = Core::QK_EVENT_ASYNC_RESTORE_DONE;
    // A restart takes both sides: flag 8 from the runtime and bit 1 in the request, so
    // RebootNotAsked counts none. In AsyncDone the restore waits for id 7: the completion of 8
    // changes nothing, and that of 7 clears it. RebootAfterTheAsyncPart shows that a wanted
    // restart also happens when the restore ends in a completion event.
    const Case cases[] = {
        {"AtOnce", 1, 0, {{kRestore, 0, 0}}, {"restore 8"}, false, 0, false},
        {"NothingWanted", 2 | 4 | 8, 5, {{kRestore, 1, 0}}, {}, false, 0, false},
        {"AfterTheUIThreadStopped", 1 | 2, 0, {{kRestore, 0, 0}}, {"restore 8"}, false, 0, true},
        {"ForceStopStopsTheUIThreadToo", 1, 0, {{kRestore, 2, 0}}, {"restore 8"}, false, 0, true},
        {"AsyncWaitsForItsOwnId", 1 | 4, 7, {{kRestore, 0, 0}, {kDone, 0, 8}}, {"restore 8"}, true, 0, false},
        {"AsyncDone", 1 | 4, 7, {{kRestore, 0, 0}, {kDone, 0, 8}, {kDone, 0, 7}}, {"restore 8"}, false, 0, false},
        {"RebootHonoured", 1 | 8, 0, {{kRestore, 1, 0}}, {"restore 8"}, false, 1, false},
        {"RebootNotAsked", 1 | 8, 0, {{kRestore, 0, 0}}, {"restore 8"}, false, 0, false},
        {"RebootAfterTheAsyncPart", 1 | 4 | 8, 3, {{kRestore, 1, 0}, {kDone, 0, 3}}, {"restore 8"}, false, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        const size_t before = ShutdownRequests();
        {
            // Lives in an inner block so that it is destroyed before the services are torn down at
            // the end of each round.
            Core::Lifecycle lc;
            FakeRuntime runtime(8);
            runtime.restoreFlags = c.flags;
            runtime.restoreAsyncId = c.asyncId;
            FakeUI launcher({});
            lc.AddRuntime(&runtime);
            lc.AddShellUI(&launcher);
            lc.BeginLifecycle();
            // Drops the "init 8" entry, which the expected calls do not list.
            g_calls.clear();
            for (const Step& step : c.steps) Dispatch(lc, step.event, step.wParam, step.lParam);
            EXPECT_EQ(g_calls, c.calls);
            EXPECT_EQ(lc.HasPendingRestores(), c.pendingAfter);
            EXPECT_EQ(ShutdownRequests() - before, c.shutdowns);
            EXPECT_EQ(lc.IsWaitingForStoppedUIThread(), c.showsWait);
            // While waiting, a show request is answered without building anything.
            if (c.showsWait) {
                EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 12, 0), 0);
                EXPECT_FALSE(lc.IsUIThreadRunning());
            }
            lc.UnregisterEvents();
        }
        Core::ServiceLocator::Teardown();
    }
}

TEST_F(LifecycleTest, RebootIsRequiredWhenAnyRuntimeSaysSo) {
    Core::Lifecycle lc;
    FakeRuntime plain(5), reboot(8);
    plain.restoreFlags = 1;
    // Bit 8 alone is enough here, although a restore would also need bit 1. The question is
    // answered from the registered runtimes, without BeginLifecycle.
    reboot.restoreFlags = 8;
    lc.AddRuntime(&plain);
    EXPECT_FALSE(lc.IsSystemRebootRequired());
    lc.AddRuntime(&reboot);
    EXPECT_TRUE(lc.IsSystemRebootRequired());
}

// Just the beginning and the end of the text are compared, which is enough to tell the variants
// apart. The name becomes part of the test's name, so it has to be unique and made of letters,
// digits or underscores.
struct DriverTextCase {
    const char* name;
    bool detachable, makerGpu, workstation;
    const char* start;
    const char* end;
};

class DriverErrorText : public ::testing::TestWithParam<DriverTextCase> {};

TEST_P(DriverErrorText, FollowsTheGraphicsAndTheProduct) {
    const DriverTextCase& c = GetParam();
    QString text = Core::Lifecycle::DriverErrorText(c.detachable, c.makerGpu, c.workstation);
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.start))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QString::fromUtf8(c.end))) << text.toStdString();
}

// The eight rows are the full set of combinations of the three flags. With a GPU the text ends on
// extending the display; without one, a detachable machine is told to connect graphics, and a
// fixed one gets the missing driver text whether or not it is a workstation.
INSTANTIATE_TEST_SUITE_P(
    Table, DriverErrorText,
    ::testing::Values(
        DriverTextCase{"DetachableWithGpu", true, true, false, "Valtor Settings are", "extending the display."},
        DriverTextCase{"DetachableWithGpuWorkstation", true, true, true, "Valtor Pro and Qvx Halvorn",
                       "extending the display."},
        DriverTextCase{"DetachableWithoutGpu", true, false, false, "Valtor Settings are",
                       "after connecting Qvx graphics."},
        DriverTextCase{"DetachableWithoutGpuWorkstation", true, false, true, "Valtor Pro and Qvx Halvorn",
                       "after connecting Qvx graphics."},
        DriverTextCase{"FixedWithGpu", false, true, false, "Valtor Settings are", "extending the display."},
        DriverTextCase{"FixedWithGpuWorkstation", false, true, true, "Valtor Pro", "extending the display."},
        DriverTextCase{"NoGpu", false, false, false, "No Qvx graphics driver", "for your Qvx hardware."},
        DriverTextCase{"NoGpuWorkstation", false, false, true, "No Qvx graphics driver", "for your Qvx hardware."}),
    [](const ::testing::TestParamInfo<DriverTextCase>& info) { return info.param.name; });

TEST_F(LifecycleTest, TheFirstShowWritesTheLogonStartOnce) {
    Utilities::WriteRegistryDword(u"SOFTWARE\\Qvx\\Qk", u"LazeStart", 1);
    Core::Lifecycle lc;
    FakeUI launcher({});
    lc.AddShellUI(&launcher);
    lc.BeginLifecycle();
    const WCHAR run[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
    // A version box stands in for the UI here, so no UI thread is started.
    Core::ServiceLocator::GetErrorFlags()->Set(9);
    // -1 tells this outcome apart from the 0 that ignored and refused requests return.
    EXPECT_EQ(Dispatch(lc, Core::WMQK_SHOW, 12, 0), -1);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, run, 0, KEY_READ, &key), ERROR_SUCCESS);
    // Zeroed, so the text ends properly even if the stored data has no terminator of its own.
    WCHAR value[520] = {};
    DWORD type = 0, bytes = sizeof value;
    ASSERT_EQ(RegQueryValueExW(key, u"StartQk", nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::u16string text(value);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The stored size covers the characters alone, two bytes each, with no terminator counted.
    EXPECT_EQ(bytes, text.size() * 2);
    // The path is quoted, so spaces in it do not split the command before the atlogon argument.
    EXPECT_EQ(text.front(), u'"');
    EXPECT_TRUE(QString::fromStdU16String(text).endsWith(QStringLiteral("\\ValtorSettings.exe\" atlogon")));

    // Replaces the entry with a marker: if the second show wrote the logon start again, the marker
    // would be gone.
    Utilities::WriteRegistryString(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run", u"StartQk", u"kept");
    Dispatch(lc, Core::WMQK_SHOW, 12, 0);
    WCHAR kept[64] = {};
    ASSERT_TRUE(Utilities::ReadRegistryString(run, u"StartQk", kept, sizeof kept - 2, false));
    EXPECT_EQ(std::u16string(kept), u"kept");
    std::ifstream boxes(valtor::machine::Root() / "shell" / "message-boxes");
    size_t count = 0;
    for (std::string line; std::getline(boxes, line);) {
        ++count;
        EXPECT_NE(line.find("Valtor Settings and Driver versions do not match."), std::string::npos) << line;
    }
    // One box for each of the two shows: the message repeats, unlike the logon entry.
    EXPECT_EQ(count, 2u);
    // TearDown removes just the two delays, so this value has to be deleted here.
    Utilities::DeleteRegistryValue(u"SOFTWARE\\Qvx\\Qk", u"LazeStart");
}

// Error flag 7: nothing to offer in any shell blocks showing pages; a
// rebuilt list that finds a supported application clears it again.
TEST_F(LifecycleTest, NoSupportedApplicationSetsErrorFlagSeven) {
    struct Case {
        const char* name;
        std::vector<std::pair<bool, bool>> applications; // supported, placeholder
        bool flag;
        size_t offered;
    } cases[] = {
        {"no application at all", {}, true, 0},
        {"none supported", {{false, false}, {false, false}}, true, 0},
        {"one of two supported", {{false, false}, {true, false}}, false, 1},
        {"unsupported beside a placeholder", {{false, false}, {false, true}}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Core::ErrorFlags* flags = Core::ServiceLocator::GetErrorFlags();
        // The error flags are shared by the rounds of this loop, so a flag set by the previous
        // case must be cleared first.
        flags->Clear(7);
        Core::Lifecycle lc;
        FakeUI launcher({});
        lc.AddShellUI(&launcher);
        // The manager is given plain pointers. Holding each page in its own allocation keeps them
        // valid while the vector grows.
        std::vector<std::unique_ptr<FakeApplication>> applications;
        for (const auto& [supported, placeholder] : c.applications) {
            applications.push_back(
                std::make_unique<FakeApplication>(100 + static_cast<int>(applications.size()), supported, placeholder));
            lc.AddApplicationUI(applications.back().get());
        }
        lc.BeginLifecycle();
        // The list contains supported pages and no placeholders. A placeholder still keeps the
        // flag clear, which is why the last case offers 0 pages without an error.
        EXPECT_EQ(lc.GetShellApplications(12, false).size(), c.offered);
        EXPECT_EQ(flags->IsSet(7), c.flag);
        EXPECT_EQ(flags->HasAnyBlockingError(), c.flag);
        if (!applications.empty()) {
            // The front page is unsupported in each case that has pages, so this adds exactly one:
            // "one of two supported" goes from 1 to 2, but not before the rebuild is requested
            // with true.
            applications.front()->supported = true;
            EXPECT_EQ(lc.GetShellApplications(12, false).size(), c.offered) << "kept until a rebuild is asked";
            EXPECT_EQ(lc.GetShellApplications(12, true).size(), c.offered + 1);
            EXPECT_FALSE(flags->IsSet(7));
        }
        // The pages were declared after the manager and are destroyed before it, so the exit runs
        // here while they still exist.
        lc.OnExit();
    }
}

} // namespace

// Hot paths of the Windows layer: message posting and sending within and
// across processes (within one beside Qt's postEvent and processEvents), registry reads (warm, in keys of every size,
// and right after another process wrote), registry enumeration, window lookups by the number of windows, and event
// wake-ups across processes. Cross-process figures come from ping-pong with an echo process (this same program started
// with --echo) and are halved to one direction. Each stands beside its floor in this program: a Unix socket, a futex, a
// prepared SQLite read.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <windows.h>

#include "../floors/ProcessFloors.h"
#include "machine/MachineRoot.h"

extern char** environ;

namespace {

constexpr UINT kPing = WM_APP + 1; // wParam: window to answer
constexpr UINT kPong = WM_APP + 2;
constexpr UINT kSendProbe = WM_APP + 3;
constexpr UINT kStop = WM_APP + 4;
const WCHAR* kEchoClass = u"ValtorBenchEcho";
const WCHAR* kEchoReady = u"ValtorBenchEchoReady";
const WCHAR* kPingEvent = u"ValtorBenchPing";
const WCHAR* kPongEvent = u"ValtorBenchPong";
// Writes the echo process makes on request, each answered by kWrittenEvent.
const WCHAR* kWriteOtherKeyEvent = u"ValtorBenchWriteOther";
const WCHAR* kWriteSameKeyEvent = u"ValtorBenchWriteSame";
const WCHAR* kWrittenEvent = u"ValtorBenchWritten";
const WCHAR* kReadKey = u"Software\\Valtor\\Bench";
const WCHAR* kOtherKey = u"Software\\Valtor\\BenchOther";
constexpr DWORD kReadValue = 1234;

// The floor of a registry read: the same statement over the same hive file
// through a connection of its own, prepared once, with no layer around it.
struct FloorDb {
    sqlite3* db = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_int64 key = 0;
    static constexpr char kFold[] = {0, 'V', 0, 'A', 0, 'L', 0, 'U', 0, 'E'};

    FloorDb() {
        const std::string path = (valtor::machine::Folder("registry") / "HKCU.db").string();
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(db, 30000);
        sqlite3_stmt* child = nullptr;
        sqlite3_prepare_v2(db, "SELECT id FROM keys WHERE parent=?1 AND fold=?2", -1, &child, nullptr);
        key = 1;
        for (const char* name : {"SOFTWARE", "VALTOR", "BENCH"}) {
            std::string fold;
            for (const char* c = name; *c; ++c) fold += {'\0', *c};
            sqlite3_bind_int64(child, 1, key);
            sqlite3_bind_blob(child, 2, fold.data(), static_cast<int>(fold.size()), SQLITE_TRANSIENT);
            key = sqlite3_step(child) == SQLITE_ROW ? sqlite3_column_int64(child, 0) : 0;
            sqlite3_reset(child);
        }
        sqlite3_finalize(child);
        sqlite3_prepare_v3(db, "SELECT type, data FROM vals WHERE key=?1 AND fold=?2", -1, SQLITE_PREPARE_PERSISTENT,
                           &read, nullptr);
    }
    // Out of line, so a profile can take the read alone.
    [[gnu::noinline]] DWORD Read() {
        sqlite3_bind_int64(read, 1, key);
        sqlite3_bind_blob(read, 2, kFold, sizeof kFold, SQLITE_STATIC);
        DWORD value = 0;
        if (sqlite3_step(read) == SQLITE_ROW && sqlite3_column_bytes(read, 1) == sizeof value)
            std::memcpy(&value, sqlite3_column_blob(read, 1), sizeof value);
        sqlite3_reset(read);
        return value;
    }
};

void AnswerWrites() {
    HANDLE requests[2] = {CreateEventW(nullptr, FALSE, FALSE, kWriteOtherKeyEvent),
                          CreateEventW(nullptr, FALSE, FALSE, kWriteSameKeyEvent)};
    HANDLE written = CreateEventW(nullptr, FALSE, FALSE, kWrittenEvent);
    for (DWORD tick = 0;; ++tick) {
        const DWORD which = WaitForMultipleObjects(2, requests, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kOtherKey, u"Tick", REG_DWORD, &tick, sizeof tick);
        } else if (which == WAIT_OBJECT_0 + 1) {
            RegSetKeyValueW(HKEY_CURRENT_USER, kReadKey, u"Value", REG_DWORD, &kReadValue, sizeof kReadValue);
        } else {
            return;
        }
        SetEvent(written);
    }
}

LRESULT CALLBACK EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kPing: PostMessageW(reinterpret_cast<HWND>(wParam), kPong, 0, 0); return 0;
    case kSendProbe: return lParam + 1;
    case kStop: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int RunEcho(const char* parent) {
    // The echo ends with the benchmark however that ends (a kill, a crash, a
    // timeout), not only through the benchmark's own exit: otherwise it is
    // left behind, asleep in its message loop for good.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (!parent || getppid() != static_cast<pid_t>(std::atol(parent))) _exit(1);
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = EchoProc;
    wc.lpszClassName = kEchoClass;
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, kEchoClass, u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    HANDLE ping = CreateEventW(nullptr, FALSE, FALSE, kPingEvent);
    HANDLE pong = CreateEventW(nullptr, FALSE, FALSE, kPongEvent);
    if (!hwnd || !ping || !pong) return 1;
    std::thread events([&] {
        while (WaitForSingleObject(ping, INFINITE) == WAIT_OBJECT_0) SetEvent(pong);
    });
    events.detach();
    std::thread(AnswerWrites).detach();
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kEchoReady);
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    _exit(0);
}

// How long the benchmark waits for the echo to start or to answer: far above
// any answer on a loaded machine, and a dead echo fails the row instead of
// leaving the run waiting.
constexpr DWORD kEchoTimeoutMs = 10000;

struct Echo {
    pid_t pid = -1;
    HWND hwnd = nullptr; // null: the echo did not start
    Echo() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kEchoReady);
        for (const WCHAR* name : {kWriteOtherKeyEvent, kWriteSameKeyEvent, kWrittenEvent})
            CreateEventW(nullptr, FALSE, FALSE, name);
        // The program's own path rather than /proc/self/exe: under valgrind
        // that link names the tool, which cannot run as the echo, and the echo
        // runs natively while only this process is measured.
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string parent = std::to_string(getpid());
        char* argv[] = {self.data(), const_cast<char*>("--echo"), parent.data(), nullptr};
        if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ) != 0) pid = -1;
        if (pid > 0 && WaitForSingleObject(ready, kEchoTimeoutMs) == WAIT_OBJECT_0)
            hwnd = FindWindowW(kEchoClass, nullptr);
        CloseHandle(ready);
    }
    ~Echo() {
        if (pid <= 0) return;
        if (hwnd) PostMessageW(hwnd, kStop, 0, 0);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

// The echo every cross-process benchmark talks to, or null (and the
// benchmark marked failed) when it did not start.
Echo* SharedEcho(benchmark::State& state) {
    static Echo echo;
    if (echo.hwnd) return &echo;
    state.SkipWithError("the echo process did not start");
    return nullptr;
}

LRESULT CALLBACK CountProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == kPong || msg == kPing) return 0;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

HWND OwnWindow() {
    static HWND hwnd = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = CountProc;
        wc.lpszClassName = u"ValtorBenchOwn";
        RegisterClassExW(&wc);
        return CreateWindowExW(0, u"ValtorBenchOwn", u"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    }();
    return hwnd;
}

void BM_InProcessPostAndDispatch(benchmark::State& state) {
    HWND hwnd = OwnWindow();
    MSG msg;
    for (auto _ : state) {
        PostMessageW(hwnd, kPing, 0, 0);
        GetMessageW(&msg, nullptr, 0, 0);
        DispatchMessageW(&msg);
    }
}
BENCHMARK(BM_InProcessPostAndDispatch);

const QEvent::Type kQtEvent = static_cast<QEvent::Type>(QEvent::User + 1);

class IgnoreQtEvent final : public QObject {
public:
    bool event(QEvent* e) override { return e->type() == kQtEvent || QObject::event(e); }
};

// The floor of the one above: Qt's own post and dispatch of a custom event.
void BM_QtPostEventAndProcessEvents(benchmark::State& state) {
    IgnoreQtEvent receiver;
    for (auto _ : state) {
        QCoreApplication::postEvent(&receiver, new QEvent(kQtEvent));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_QtPostEventAndProcessEvents);

void BM_CrossProcessPostToDispatch(benchmark::State& state) {
    const Echo* echo = SharedEcho(state);
    if (!echo) return;
    HWND own = OwnWindow();
    MSG msg;
    for (auto _ : state) {
        // The answer is waited for within the echo's limit: an echo that died
        // or hangs fails the row instead of leaving GetMessageW asleep.
        if (!PostMessageW(echo->hwnd, kPing, reinterpret_cast<WPARAM>(own), 0) ||
            MsgWaitForMultipleObjects(0, nullptr, FALSE, kEchoTimeoutMs, QS_POSTMESSAGE) != WAIT_OBJECT_0 ||
            GetMessageW(&msg, nullptr, 0, 0) <= 0) {
            state.SkipWithError("the echo process did not answer");
            break;
        }
        DispatchMessageW(&msg);
    }
    state.counters["one_way"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrossProcessPostToDispatch)->UseRealTime();

// Floor of a post one way (and of a send's round trip): a message the size of
// the layer's frame header over a Unix socket, and back.
void BM_UnixSocketRoundTrip(benchmark::State& state) { bench_floors::UnixSocketRoundTrip(state, 64); }
BENCHMARK(BM_UnixSocketRoundTrip)->UseRealTime();

// Floor of a wake-up across processes.
void BM_FutexWakeAcrossProcesses(benchmark::State& state) { bench_floors::FutexPingPong(state); }
BENCHMARK(BM_FutexWakeAcrossProcesses)->UseRealTime();

void BM_CrossProcessSendRoundTrip(benchmark::State& state) {
    const Echo* echo = SharedEcho(state);
    if (!echo) return;
    LPARAM v = 0;
    for (auto _ : state) {
        // The same send as SendMessageW, bounded by the echo's limit; the
        // echo answers one more than it got, so a send that failed at once
        // (the echo died) fails the row instead of timing nothing.
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(echo->hwnd, kSendProbe, 0, v, SMTO_NORMAL, kEchoTimeoutMs, &answer) ||
            static_cast<LPARAM>(answer) != v + 1) {
            state.SkipWithError("the echo process did not answer");
            break;
        }
        v = static_cast<LPARAM>(answer);
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_CrossProcessSendRoundTrip)->UseRealTime();

void BM_CrossProcessEventWake(benchmark::State& state) {
    if (!SharedEcho(state)) return;
    HANDLE ping = OpenEventW(EVENT_MODIFY_STATE, FALSE, kPingEvent);
    HANDLE pong = OpenEventW(SYNCHRONIZE, FALSE, kPongEvent);
    for (auto _ : state) {
        SetEvent(ping);
        if (WaitForSingleObject(pong, kEchoTimeoutMs) != WAIT_OBJECT_0) {
            state.SkipWithError("the echo process did not answer");
            break;
        }
    }
    state.counters["one_way"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CloseHandle(ping);
    CloseHandle(pong);
}
BENCHMARK(BM_CrossProcessEventWake)->UseRealTime();

HKEY ReadKey() {
    HKEY key;
    RegCreateKeyExW(HKEY_CURRENT_USER, kReadKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&kReadValue), sizeof kReadValue);
    return key;
}

DWORD ReadValue(HKEY key, const WCHAR* name) {
    DWORD out = 0, size = sizeof out, type = 0;
    RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&out), &size);
    return out;
}

void BM_RegistryValueRead(benchmark::State& state) {
    HKEY key = ReadKey();
    for (auto _ : state) benchmark::DoNotOptimize(ReadValue(key, u"Value"));
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryValueRead);

void BM_SqliteWalPointRead(benchmark::State& state) {
    RegCloseKey(ReadKey());
    static FloorDb floor;
    for (auto _ : state) benchmark::DoNotOptimize(floor.Read());
}
BENCHMARK(BM_SqliteWalPointRead);

// The echo process writes, then this one reads; only the read is timed.
// Argument 0: it wrote another key of the hive, which must leave this read
// warm; 1: it rewrote the very value, which must be read again.
//
// The count of rounds is fixed: a round costs a write in the other process and
// two wake-ups (about 170 us on this machine under load) while the timed read
// takes 1-20 us, so a count chosen for half a second of read time (a million
// rounds of a warm read) kept the run going for minutes a repetition.
constexpr benchmark::IterationCount kForeignWriteRounds = 5000;

template <class Read> void ReadAfterForeignWrite(benchmark::State& state, const WCHAR* writeEvent, Read read) {
    if (!SharedEcho(state)) return;
    HANDLE request = OpenEventW(EVENT_MODIFY_STATE, FALSE, writeEvent);
    HANDLE written = OpenEventW(SYNCHRONIZE, FALSE, kWrittenEvent);
    read();
    for (auto _ : state) {
        SetEvent(request);
        if (WaitForSingleObject(written, kEchoTimeoutMs) != WAIT_OBJECT_0) {
            state.SkipWithError("the echo process did not write");
            break;
        }
        const auto begin = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(read());
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
    CloseHandle(request);
    CloseHandle(written);
}

void BM_RegistryReadAfterForeignWrite(benchmark::State& state) {
    HKEY key = ReadKey();
    ReadAfterForeignWrite(state, state.range(0) ? kWriteSameKeyEvent : kWriteOtherKeyEvent,
                          [key] { return ReadValue(key, u"Value"); });
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryReadAfterForeignWrite)->Arg(0)->Arg(1)->Iterations(kForeignWriteRounds)->UseManualTime();

void BM_SqliteWalPointReadAfterForeignWrite(benchmark::State& state) {
    RegCloseKey(ReadKey());
    static FloorDb floor;
    ReadAfterForeignWrite(state, kWriteSameKeyEvent, [] { return floor.Read(); });
}
BENCHMARK(BM_SqliteWalPointReadAfterForeignWrite)->Iterations(kForeignWriteRounds)->UseManualTime();

// A key of `count` values (or subkeys), made once per size: the benchmark
// function runs more than once for each, in any order of sizes.
HKEY FilledKey(const char16_t* base, int64_t count, bool subKeys) {
    const std::string size = std::to_string(count);
    const std::u16string named = base + std::u16string(size.begin(), size.end());
    const char16_t* path = named.c_str();
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
        DWORD keys = 0, values = 0;
        RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr, nullptr,
                         nullptr);
        if ((subKeys ? keys : values) == count) return key;
        RegCloseKey(key);
    }
    RegDeleteTreeW(HKEY_CURRENT_USER, path);
    RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    for (int64_t i = 0; i < count; ++i) {
        const std::string name = "Item" + std::to_string(i);
        const std::u16string wide(name.begin(), name.end());
        if (subKeys) {
            HKEY sub = nullptr;
            RegCreateKeyExW(key, wide.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &sub, nullptr);
            RegCloseKey(sub);
        } else {
            const DWORD value = static_cast<DWORD>(i);
            RegSetValueExW(key, wide.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        }
    }
    return key;
}

std::u16string ItemName(int64_t i) {
    const std::string name = "Item" + std::to_string(i);
    return std::u16string(name.begin(), name.end());
}

// Reads spread over every value of a key of `count` values, all read once
// before timing: per read, the figure must stay within 2x of a read in a
// small key.
void BM_RegistryReadInKeyOf(benchmark::State& state) {
    const int64_t count = state.range(0);
    HKEY key = FilledKey(u"Software\\Valtor\\BenchRead", count, false);
    std::vector<std::u16string> names;
    for (int64_t i = 0; i < count; ++i) names.push_back(ItemName((i * 7919) % count));
    for (const auto& name : names) ReadValue(key, name.c_str());
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ReadValue(key, names[next].c_str()));
        if (++next == names.size()) next = 0;
    }
    state.counters["units"] = 1;
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryReadInKeyOf)->Arg(10)->Arg(1000)->Arg(100000);

// Enumerating a whole key by index, as programs do, each pass after a write
// to that key (so nothing read before may serve it; only the pass is timed):
// the figure per item must not grow with the size of the key, and stays
// under 2 us per item at 100,000.
template <class Pass> void EnumerateAfterWrite(benchmark::State& state, HKEY key, Pass pass) {
    for (auto _ : state) {
        // Rewrites a value as it is: the count and order stay.
        const DWORD first = 0;
        RegSetValueExW(key, u"Item0", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&first), sizeof first);
        const auto begin = std::chrono::steady_clock::now();
        pass();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
    }
}

void BM_RegistryEnumerateValues(benchmark::State& state) {
    const int64_t count = state.range(0);
    HKEY key = FilledKey(u"Software\\Valtor\\BenchEnumValues", count, false);
    EnumerateAfterWrite(state, key, [key] {
        for (DWORD i = 0;; ++i) {
            WCHAR name[32];
            DWORD chars = 32, type = 0, value = 0, size = sizeof value;
            if (RegEnumValueW(key, i, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS)
                break;
            benchmark::DoNotOptimize(value);
        }
    });
    state.counters["per_value"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["limit_per_value"] = benchmark::Counter(2e-6);
    state.counters["units"] = static_cast<double>(count);
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryEnumerateValues)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime();

void BM_RegistryEnumerateKeys(benchmark::State& state) {
    const int64_t count = state.range(0);
    HKEY key = FilledKey(u"Software\\Valtor\\BenchEnumKeys", count, true);
    // A value of the key is written: its subkeys are read again all the same.
    EnumerateAfterWrite(state, key, [key] {
        for (DWORD i = 0;; ++i) {
            WCHAR name[32];
            DWORD chars = 32;
            if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            benchmark::DoNotOptimize(name);
        }
    });
    state.counters["per_key"] = benchmark::Counter(
        static_cast<double>(count), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["limit_per_key"] = benchmark::Counter(2e-6);
    state.counters["units"] = static_cast<double>(count);
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryEnumerateKeys)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseManualTime();

// `count` top-level windows of this process besides the echo's; the one to
// find was made first, so it is the last in z-order and a lookup walks them all.
HWND WindowsOf(int64_t count) {
    static std::vector<HWND> windows;
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"ValtorBenchMany";
        return RegisterClassExW(&wc) != 0;
    }();
    benchmark::DoNotOptimize(registered);
    while (static_cast<int64_t>(windows.size()) > count) {
        DestroyWindow(windows.back());
        windows.pop_back();
    }
    while (static_cast<int64_t>(windows.size()) < count)
        windows.push_back(CreateWindowExW(0, u"ValtorBenchMany", windows.empty() ? u"Target" : u"", 0, 0, 0, 0, 0,
                                          nullptr, nullptr, nullptr, nullptr));
    return windows.front();
}

void BM_FindWindow(benchmark::State& state) {
    if (!SharedEcho(state)) return;
    HWND target = WindowsOf(state.range(0));
    for (auto _ : state)
        if (FindWindowW(u"ValtorBenchMany", u"Target") != target) state.SkipWithError("not found");
    state.counters["units"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_FindWindow)->Arg(10)->Arg(1000)->Arg(10000);

void BM_EnumWindows(benchmark::State& state) {
    if (!SharedEcho(state)) return;
    WindowsOf(state.range(0));
    for (auto _ : state) {
        int seen = 0;
        EnumWindows(
            [](HWND, LPARAM counter) -> BOOL {
                ++*reinterpret_cast<int*>(counter);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&seen));
        benchmark::DoNotOptimize(seen);
    }
    state.counters["units"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_EnumWindows)->Arg(10)->Arg(1000)->Arg(10000);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) return RunEcho(argc > 2 ? argv[2] : nullptr);
    benchmark::Initialize(&argc, argv);
    QCoreApplication app(argc, argv); // the Qt floor's event loop
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

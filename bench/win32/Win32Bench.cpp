// Hot paths of the Windows layer: message posting and sending within and
// across processes, registry reads and event wake-ups across processes.
// Cross-process figures come from ping-pong with an echo process (this same
// program started with --echo) and are halved to one direction.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <windows.h>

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

LRESULT CALLBACK EchoProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case kPing: PostMessageW(reinterpret_cast<HWND>(wParam), kPong, 0, 0); return 0;
    case kSendProbe: return lParam + 1;
    case kStop: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int RunEcho() {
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
    HANDLE ready = OpenEventW(EVENT_MODIFY_STATE, FALSE, kEchoReady);
    SetEvent(ready);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    _exit(0);
}

struct Echo {
    pid_t pid = -1;
    HWND hwnd = nullptr;
    Echo() {
        HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kEchoReady);
        std::string self = "/proc/self/exe";
        char* argv[] = {self.data(), const_cast<char*>("--echo"), nullptr};
        posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, environ);
        WaitForSingleObject(ready, 10000);
        hwnd = FindWindowW(kEchoClass, nullptr);
        CloseHandle(ready);
    }
    ~Echo() {
        PostMessageW(hwnd, kStop, 0, 0);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
};

Echo& SharedEcho() {
    static Echo echo;
    return echo;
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

void BM_CrossProcessPostToDispatch(benchmark::State& state) {
    HWND own = OwnWindow();
    HWND echo = SharedEcho().hwnd;
    MSG msg;
    for (auto _ : state) {
        PostMessageW(echo, kPing, reinterpret_cast<WPARAM>(own), 0);
        GetMessageW(&msg, nullptr, 0, 0);
        DispatchMessageW(&msg);
    }
    state.counters["one_way"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CrossProcessPostToDispatch)->UseRealTime();

void BM_CrossProcessSendRoundTrip(benchmark::State& state) {
    HWND echo = SharedEcho().hwnd;
    LPARAM v = 0;
    for (auto _ : state) {
        v = static_cast<LPARAM>(SendMessageW(echo, kSendProbe, 0, v));
    }
    benchmark::DoNotOptimize(v);
}
BENCHMARK(BM_CrossProcessSendRoundTrip)->UseRealTime();

void BM_CrossProcessEventWake(benchmark::State& state) {
    SharedEcho();
    HANDLE ping = OpenEventW(EVENT_MODIFY_STATE, FALSE, kPingEvent);
    HANDLE pong = OpenEventW(SYNCHRONIZE, FALSE, kPongEvent);
    for (auto _ : state) {
        SetEvent(ping);
        WaitForSingleObject(pong, INFINITE);
    }
    state.counters["one_way"] = benchmark::Counter(static_cast<double>(state.iterations()) * 2,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    CloseHandle(ping);
    CloseHandle(pong);
}
BENCHMARK(BM_CrossProcessEventWake)->UseRealTime();

void BM_RegistryValueRead(benchmark::State& state) {
    HKEY key;
    RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Valtor\\Bench", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                    nullptr);
    DWORD value = 1234;
    RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    for (auto _ : state) {
        DWORD out = 0, size = sizeof out, type = 0;
        RegQueryValueExW(key, u"Value", nullptr, &type, reinterpret_cast<BYTE*>(&out), &size);
        benchmark::DoNotOptimize(out);
    }
    RegCloseKey(key);
}
BENCHMARK(BM_RegistryValueRead);

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--echo") == 0) return RunEcho();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

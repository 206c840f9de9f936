// Start-up of the resident instance: `ValtorSettings atlogon` started as a
// whole process against the stand-in display library, timed until its event
// window runs (ZvvRuntimeReady is set), with its resident memory at that
// moment. The preload timer is switched off, so the UI thread never starts.
#include "../floors/OwnMachineRoot.h"

#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr uint32_t kExit = 0x8004;

fs::path Program() { return fs::read_symlink("/proc/self/exe").parent_path() / "ValtorSettings"; }

// Resident set size of a process in bytes; 0 when it cannot be read.
double ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024.0;
    return 0;
}

bool Running(HANDLE ready) { return ready && WaitForSingleObject(ready, 0) == WAIT_OBJECT_0; }

void BM_ResidentStartup(benchmark::State& state) {
    const fs::path program = Program();
    double residentTotal = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        pid_t pid = fork();
        if (pid == 0) {
            execl(program.c_str(), program.c_str(), "atlogon", static_cast<char*>(nullptr));
            _exit(127);
        }
        HANDLE ready = nullptr;
        bool up = false;
        for (int spins = 0; spins < 200000 && !up; ++spins) {
            if (!ready) ready = OpenEventW(SYNCHRONIZE, FALSE, u"ZvvRuntimeReady");
            up = Running(ready);
            if (!up) usleep(200);
        }
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!up) {
            state.SkipWithError("the resident instance did not reach its loop");
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            break;
        }
        state.SetIterationTime(elapsed);
        residentTotal += ResidentBytes(pid);
        ++runs;
        if (HWND window = FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow"))
            PostMessageW(window, kExit, 0, 0);
        else
            kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        CloseHandle(ready);
    }
    if (runs) state.counters["resident_MB"] = residentTotal / runs / (1024.0 * 1024.0);
}
BENCHMARK(BM_ResidentStartup)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10)->Repetitions(3);

} // namespace

int main(int argc, char** argv) {
    // A machine root of its own, so the benchmark never touches the user's.
    bench_floors::OwnMachineRoot root("valtor-bench", /*keepCallers=*/true);
    DWORD never = static_cast<DWORD>(-1);
    RegSetKeyValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Qvx\\Qk", u"PreloadDelay", REG_DWORD, &never, sizeof never);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}

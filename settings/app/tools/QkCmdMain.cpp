// qkcmd: the settings command tool. Other programs and the settings
// application itself use it to show the launcher of the resident instance or
// to restart that instance:
//   qkcmd show launcher    the resident instance shows its launcher (started
//                          first when none runs)
//   qkcmd restart          the resident instance ends and a new one starts
//   qkcmd restartandshow   as restart, then the new instance shows its launcher
// Exit codes: 0 done, 1 the instance did not end or start in time, 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "EventIds.h"

namespace {

constexpr WPARAM kLauncherShell = 12;
constexpr DWORD kStartWaitMs = 30000;
constexpr DWORD kExitWaitMs = 20000;
constexpr DWORD kPollMs = 50;

HWND ResidentWindow() { return FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow"); }

bool ResidentAlive() {
    if (ResidentWindow()) return true;
    // The instance holds its single-instance event from start to end, also
    // before its window exists and after it is gone.
    HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, u"QkSafeExit");
    if (!running) return false;
    CloseHandle(running);
    return true;
}

HWND WaitForWindow(DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kPollMs) {
        if (HWND h = ResidentWindow()) return h;
        if (waited >= timeoutMs) return nullptr;
        Sleep(kPollMs);
    }
}

bool WaitForEnd(DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kPollMs) {
        if (!ResidentAlive()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(kPollMs);
    }
}

// ValtorSettings from this tool's folder, as the logon start runs it.
bool StartResident() {
    WCHAR self[520] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, 520);
    if (n == 0 || n >= 520) return false;
    std::u16string dir(self, n);
    const size_t cut = dir.find_last_of(u"\\/");
    dir = cut == std::u16string::npos ? u"." : dir.substr(0, cut);
    std::u16string line = u"\"" + dir + u"\\ValtorSettings.exe\" atlogon";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "qkcmd: ValtorSettings could not be started (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

int ShowLauncher() {
    HWND window = ResidentWindow();
    if (!window) {
        if (!ResidentAlive() && !StartResident()) return 1;
        window = WaitForWindow(kStartWaitMs);
    }
    if (!window || !PostMessageW(window, Core::WMQK_SHOW, kLauncherShell, 0)) {
        std::fprintf(stderr, "qkcmd: the settings application did not answer\n");
        return 1;
    }
    return 0;
}

int Restart(bool show) {
    if (HWND window = ResidentWindow()) PostMessageW(window, Core::WMQK_EXIT, 0, 0);
    // Never two resident instances: a new one starts only once the old is gone.
    if (!WaitForEnd(kExitWaitMs)) {
        std::fprintf(stderr, "qkcmd: the running settings application did not end\n");
        return 1;
    }
    if (!StartResident()) return 1;
    return show ? ShowLauncher() : 0;
}

int Usage() {
    std::fprintf(stderr, "usage: qkcmd show launcher | restart | restartandshow\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && !std::strcmp(argv[1], "show") && !std::strcmp(argv[2], "launcher")) return ShowLauncher();
    if (argc == 2 && !std::strcmp(argv[1], "restart")) return Restart(false);
    if (argc == 2 && !std::strcmp(argv[1], "restartandshow")) return Restart(true);
    return Usage();
}

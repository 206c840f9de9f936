// kinrecctl: the recording host's command tool. The settings application and
// the recording host itself start it with one word:
//   kinrecctl start          qvxdvr, beside this tool, starts unless one runs
//   kinrecctl exit           the running recording host ends
//   kinrecctl restart        it ends and qvxdvr, beside this tool, starts anew
//   kinrecctl <command>      one command posted to the host (docs/recorder.md
//                            lists the words and their commands)
// Exit codes: 0 done (also "exit" when no host runs), 1 the host did not
// answer, end or start (or none runs for a command), 2 an unknown word:
// nothing is sent.
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

#include "core/DVRSharedMemory.h"
#include "core/base/EventIds.h"

namespace {

constexpr DWORD kExitWaitMs = 20000;
constexpr DWORD kPollMs = 50;

HWND HostWindow() { return FindWindowW(u"DVREventWindowClass", u"Qvx:DVR-CapturingWindow"); }

bool WaitForEnd(DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kPollMs) {
        if (!HostWindow()) return true;
        if (waited >= timeoutMs) return false;
        Sleep(kPollMs);
    }
}

bool HostRuns() {
    HANDLE running = OpenEventW(SYNCHRONIZE, FALSE, u"DVRSafeExit");
    if (!running) return false;
    CloseHandle(running);
    return true;
}

// A host that is still starting holds its exit event before its window: the
// exit waits for the window, or the exit would be lost and the host would
// outlive whoever asked it to end.
HWND WaitForHostWindow(DWORD timeoutMs) {
    for (DWORD waited = 0;; waited += kPollMs) {
        if (HWND host = HostWindow()) return host;
        if (!HostRuns() || waited >= timeoutMs) return nullptr;
        Sleep(kPollMs);
    }
}

int Exit() {
    HWND host = WaitForHostWindow(kExitWaitMs);
    if (!host) {
        if (!HostRuns()) return 0;
        std::fprintf(stderr, "kinrecctl: the recording host did not end\n");
        return 1;
    }
    PostMessageW(host, Core::DVR_CMD_EXIT, 0, 0);
    if (WaitForEnd(kExitWaitMs)) return 0;
    std::fprintf(stderr, "kinrecctl: the recording host did not end\n");
    return 1;
}

bool StartHost() {
    WCHAR self[520] = {};
    const DWORD n = GetModuleFileNameW(nullptr, self, 520);
    if (n == 0 || n >= 520) return false;
    std::u16string dir(self, n);
    const size_t cut = dir.find_last_of(u"\\/");
    dir = cut == std::u16string::npos ? u"." : dir.substr(0, cut);
    std::u16string line = u"\"" + dir + u"\\qvxdvr.exe\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS, nullptr, nullptr, &si, &pi)) {
        std::fprintf(stderr, "kinrecctl: qvxdvr could not be started (error %u)\n",
                     static_cast<unsigned>(GetLastError()));
        return false;
    }
    CloseHandle(pi.hThread);
    // Returns once the host holds its exit event (or has ended, or the bound
    // passed), so that an exit that follows this start finds the host and
    // waits for its window.
    for (DWORD waited = 0; waited < kExitWaitMs && !HostRuns(); waited += kPollMs)
        if (WaitForSingleObject(pi.hProcess, kPollMs) == WAIT_OBJECT_0) break;
    CloseHandle(pi.hProcess);
    return true;
}

// The streaming byte of the host's shared block; false when there is none.
bool Streaming() {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, Core::kSharedMemoryName);
    if (!mapping) return false;
    bool streaming = false;
    if (const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0)) {
        streaming = static_cast<const Core::SharedBlockLayout*>(view)->streamingActive != 0;
        UnmapViewOfFile(view);
    }
    CloseHandle(mapping);
    return streaming;
}

int Start() {
    if (HostRuns()) return 0;
    return StartHost() ? 0 : 1;
}

struct Word {
    const char* word;
    UINT command;
};

// Each word posts one command (wParam 0, lParam 0) to the host's window.
constexpr Word kWords[] = {
    {"capture_to_file_start", Core::DVR_CMD_REC_START},
    {"capture_to_file_stop", Core::DVR_CMD_REC_STOP},
    {"still_cap", Core::DVR_CMD_STILL_CAP},
    {"toggle_ir", Core::DVR_CMD_TOGGLE_IR},
    {"save_ir", Core::DVR_CMD_SAVE_IR},
    {"toggle_stream", Core::DVR_CMD_TOGGLE_STREAM},
    {"start_streaming", Core::DVR_CMD_TOGGLE_STREAM},
    {"stop_streaming", Core::DVR_CMD_STOP_STREAMING},
    {"show_toolbar", Core::DVR_CMD_SHOW_TOOLBAR},
    {"hide_toolbar", Core::DVR_CMD_HIDE_TOOLBAR},
    {"region_capture_to_file", Core::DVR_REGION_CAPTURE_TO_FILE},
    {"region_capture_streaming", Core::DVR_REGION_CAPTURE_STREAMING},
    {"toggle_in_content_vy_perf", Core::DVR_CMD_TOGGLE_VY_PERF_UI},
    {"toggle_vy_perf_rec", Core::DVR_CMD_TOGGLE_VY_PERF_RECORDING},
};

int Post(UINT command) {
    HWND host = HostWindow();
    if (host && PostMessageW(host, command, 0, 0)) return 0;
    std::fprintf(stderr, "kinrecctl: no recording host runs\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2) {
        const char* word = argv[1];
        if (!std::strcmp(word, "exit")) return Exit();
        // Never two hosts: the new one starts only once the old one is gone.
        if (!std::strcmp(word, "restart")) return Exit() == 0 && StartHost() ? 0 : 1;
        if (!std::strcmp(word, "start")) return Start();
        for (const Word& w : kWords) {
            if (std::strcmp(word, w.word) != 0) continue;
            // A stream already running is not toggled off by a start.
            if (!std::strcmp(word, "start_streaming") && HostWindow() && Streaming()) return 0;
            return Post(w.command);
        }
    }
    std::fprintf(stderr, "usage: kinrecctl start | exit | restart | <command word>\n");
    return 2;
}

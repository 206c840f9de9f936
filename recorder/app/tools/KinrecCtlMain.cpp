// kinrecctl: the recording host's command tool. The settings application and
// the recording host itself start it with one word:
//   kinrecctl exit           the running recording host ends
//   kinrecctl restart        it ends and qvxdvr, beside this tool, starts anew
//   kinrecctl show_toolbar   the host shows its in-game toolbar
//   kinrecctl hide_toolbar   the host hides it
// Exit codes: 0 done (also "exit" when no host runs), 1 the host did not
// answer, end or start, 2 usage.
#include <cstdio>
#include <cstring>
#include <string>

#include <windows.h>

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

int Exit() {
    HWND host = HostWindow();
    if (!host) return 0;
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
    CloseHandle(pi.hProcess);
    return true;
}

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
        if (!std::strcmp(word, "show_toolbar")) return Post(Core::DVR_CMD_SHOW_TOOLBAR);
        if (!std::strcmp(word, "hide_toolbar")) return Post(Core::DVR_CMD_HIDE_TOOLBAR);
    }
    std::fprintf(stderr, "usage: kinrecctl exit | restart | show_toolbar | hide_toolbar\n");
    return 2;
}

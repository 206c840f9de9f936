// ValtorSettings: the settings application's entry point.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AppMain.h"
#include "TerminationSignals.h"
#include "TextConvert.h"
#include "machine/RootCheck.h"

namespace {

constexpr UINT kExitCommand = 0x8004; // WMQK_EXIT

constexpr char kUsage[] = "usage: ValtorSettings [atlogon]\n"
                          "  atlogon  start the resident instance, as the logon start and a restart do\n"
                          "  (none)   bring the resident instance's launcher forward\n";

// Ctrl-C and termination requests end the resident instance the way the
// session end does: WMQK_EXIT to the event window, so everything is torn down
// in order and QkSafeExit is set. Before the window exists the request is not
// taken, and is offered again until it is.
bool PostExitToOwnEventWindow() {
    if (HWND window = FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId()) return PostMessageW(window, kExitCommand, 0, 0);
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    // Before any other thread exists, so only its own thread receives them.
    Utilities::TerminationSignals signals(PostExitToOwnEventWindow);

    // One word at most: "atlogon", or none for a user's start. An empty
    // argument is no word.
    std::vector<const char*> words;
    for (int i = 1; i < argc; ++i)
        if (*argv[i]) words.push_back(argv[i]);
    if (words.size() == 1 && (std::strcmp(words[0], "--help") == 0 || std::strcmp(words[0], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (size_t i = 0; i < words.size(); ++i) {
        if (i == 0 && std::strcmp(words[i], "atlogon") == 0) continue;
        std::fprintf(stderr, "ValtorSettings: unknown word '%s'\n%s", words[i], kUsage);
        return 2;
    }
    if (words.empty()) std::fputs(kUsage, stderr);
    if (valtor::machine::ReportUnusableRoot("ValtorSettings")) return 1;

    // The platform hands the entry function the whole command line; the layer
    // keeps it in the form the platform would.
    std::string commandLine = Utilities::Utf16ToUtf8(GetCommandLineW());
    return Core::AppMain(GetModuleHandleW(nullptr), commandLine.c_str());
}

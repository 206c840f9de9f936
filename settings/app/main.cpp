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
                          "  (none)   bring the resident instance's launcher forward; so does any other word\n";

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

    // "atlogon" anywhere on the command line is the logon start (a restart
    // registration or an older logon entry may pass it inside other text);
    // any other start only brings the resident launcher forward, so words it
    // does not know are named but do not change what it does.
    std::vector<const char*> words;
    for (int i = 1; i < argc; ++i)
        if (*argv[i]) words.push_back(argv[i]);
    if (words.size() == 1 && (std::strcmp(words[0], "--help") == 0 || std::strcmp(words[0], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    bool logon = false;
    for (const char* word : words)
        if (std::strstr(word, "atlogon")) logon = true;
    if (!logon) {
        for (const char* word : words) std::fprintf(stderr, "ValtorSettings: unknown word '%s'\n", word);
        std::fputs(kUsage, stderr);
    }
    if (valtor::machine::ReportUnusableRoot("ValtorSettings")) return 1;

    // The platform hands the entry function the whole command line; the layer
    // keeps it in the form the platform would.
    std::string commandLine = Utilities::Utf16ToUtf8(GetCommandLineW());
    return Core::AppMain(GetModuleHandleW(nullptr), commandLine.c_str());
}

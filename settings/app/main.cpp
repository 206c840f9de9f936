// ValtorSettings: the settings application's entry point.
#include <windows.h>

#include <string>

#include "AppMain.h"
#include "TerminationSignals.h"
#include "TextConvert.h"

namespace {

constexpr UINT kExitCommand = 0x8004; // WMQK_EXIT

// Ctrl-C and termination requests end the resident instance the way the
// session end does: WMQK_EXIT to the event window, so everything is torn down
// in order and QkSafeExit is set.
void PostExitToOwnEventWindow() {
    if (HWND window = FindWindowW(u"QkEventWindowClass", u"Qvx:Zvv-HTQCapturingWindow")) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        if (pid == GetCurrentProcessId()) PostMessageW(window, kExitCommand, 0, 0);
    }
}

} // namespace

int main(int, char**) {
    // Before any other thread exists, so only its own thread receives them.
    Utilities::TerminationSignals signals(PostExitToOwnEventWindow);

    // The platform hands the entry function the whole command line; the layer
    // keeps it in the form the platform would.
    std::string commandLine = Utilities::Utf16ToUtf8(GetCommandLineW());
    return Core::AppMain(GetModuleHandleW(nullptr), commandLine.c_str());
}

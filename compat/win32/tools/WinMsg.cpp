// valtor-winmsg: reaches the windows of the platform layer from a shell, for
// scripts that drive the programs (make run) and for developers.
//
//   valtor-winmsg post <window class> <message> [wParam] [lParam]
//   valtor-winmsg wait-visible <property> <value> <timeout ms>
//   valtor-winmsg take-foreground
//
// Numbers may be decimal or 0x-hex. Exit status 0 on success, 1 when the
// window is not found (or not visible in time) or the machine root cannot be
// used, 2 on bad arguments.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "machine/RootCheck.h"
#include "win32/foreignwindow.h"

namespace {

bool ParseNumber(const char* text, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(text, &end, 0);
    return end && *end == 0 && end != text;
}

std::u16string Widen(const char* text) {
    std::u16string out;
    for (const char* p = text; *p; ++p) out.push_back(static_cast<unsigned char>(*p));
    return out;
}

struct PropertyMatch {
    std::u16string name;
    long long value;
    HWND found;
};

BOOL CALLBACK MatchProperty(HWND window, LPARAM context) {
    auto* match = reinterpret_cast<PropertyMatch*>(context);
    if (reinterpret_cast<INT_PTR>(GetPropW(window, match->name.c_str())) == match->value && IsWindowVisible(window)) {
        match->found = window;
        return FALSE;
    }
    return TRUE;
}

constexpr char kUsage[] = "usage: valtor-winmsg post <window class> <message> [wParam] [lParam]\n"
                          "       valtor-winmsg wait-visible <property> <value> <timeout ms>\n"
                          "       valtor-winmsg take-foreground\n";

// Another program's window comes forward, as when the user switches to it.
int TakeForeground() {
    ValtorForeignWindowDesc desc{};
    desc.cbSize = sizeof desc;
    desc.className = u"ValtorWinMsg";
    desc.title = u"valtor-winmsg";
    desc.visible = TRUE;
    HWND window = ValtorRegisterForeignWindow(&desc);
    if (!window) {
        std::fputs("valtor-winmsg: cannot make a window\n", stderr);
        return 1;
    }
    const bool taken = SetForegroundWindow(window) != FALSE;
    ValtorUnregisterForeignWindow(window);
    return taken ? 0 : 1;
}

int Usage() {
    std::fputs(kUsage, stderr);
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2 || (std::strcmp(argv[1], "post") != 0 && std::strcmp(argv[1], "wait-visible") != 0 &&
                     std::strcmp(argv[1], "take-foreground") != 0)) {
        if (argc >= 2) std::fprintf(stderr, "valtor-winmsg: unknown word '%s'\n", argv[1]);
        return Usage();
    }
    if (valtor::machine::ReportUnusableRoot("valtor-winmsg")) return 1;
    if (argc == 2 && std::strcmp(argv[1], "take-foreground") == 0) return TakeForeground();
    if (argc >= 4 && std::strcmp(argv[1], "post") == 0 && argc <= 6) {
        long long message = 0, wParam = 0, lParam = 0;
        if (!ParseNumber(argv[3], &message) || (argc > 4 && !ParseNumber(argv[4], &wParam)) ||
            (argc > 5 && !ParseNumber(argv[5], &lParam)) || message < 0 || message > 0xFFFF)
            return Usage();
        HWND window = FindWindowW(Widen(argv[2]).c_str(), nullptr);
        if (!window) {
            std::fprintf(stderr, "valtor-winmsg: no window of class %s\n", argv[2]);
            return 1;
        }
        return PostMessageW(window, static_cast<UINT>(message), static_cast<WPARAM>(wParam),
                            static_cast<LPARAM>(lParam))
                   ? 0
                   : 1;
    }
    if (argc == 5 && std::strcmp(argv[1], "wait-visible") == 0) {
        PropertyMatch match{Widen(argv[2]), 0, nullptr};
        long long timeout = 0;
        if (!ParseNumber(argv[3], &match.value) || !ParseNumber(argv[4], &timeout) || timeout < 0) return Usage();
        for (long long waited = 0; waited <= timeout; waited += 50) {
            EnumWindows(MatchProperty, reinterpret_cast<LPARAM>(&match));
            if (match.found) return 0;
            Sleep(50);
        }
        std::fprintf(stderr, "valtor-winmsg: no visible window with %s = %s\n", argv[2], argv[3]);
        return 1;
    }
    return Usage();
}

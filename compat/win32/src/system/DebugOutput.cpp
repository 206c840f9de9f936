// Debugger output goes to stderr, one line per call, behind a prefix so it
// can be told apart from the program's own diagnostics.
#include <cstdio>
#include <string>

#include "core/Wide.h"
#include "win32/system.h"

namespace {

void WriteDebugLine(std::string text) {
    // Callers usually end their text with a newline, sometimes not; either way
    // the output is exactly one line.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    for (char& c : text) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    std::string line = "[debug] " + text + "\n";
    // One write, so lines of concurrent threads do not interleave.
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

} // namespace

extern "C" {

void WINAPI OutputDebugStringA(LPCSTR text) { WriteDebugLine(text ? text : ""); }

void WINAPI OutputDebugStringW(LPCWSTR text) { WriteDebugLine(text ? win32::Narrow(text) : std::string()); }

} // extern "C"

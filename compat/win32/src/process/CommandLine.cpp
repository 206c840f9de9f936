#include "process/CommandLine.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "core/Wide.h"
#include "win32/errors.h"
#include "win32/kernel.h"
#include "win32/process.h"

namespace win32 {

std::vector<std::u16string> SplitCommandLine(std::u16string_view line) {
    std::vector<std::u16string> args;
    size_t i = 0;
    const size_t n = line.size();
    // The program name ends at the first space, or at the closing quote; no
    // backslash rules apply to it.
    std::u16string first;
    if (i < n && line[i] == u'"') {
        ++i;
        while (i < n && line[i] != u'"') first.push_back(line[i++]);
        if (i < n) ++i;
    } else {
        while (i < n && line[i] != u' ' && line[i] != u'\t') first.push_back(line[i++]);
    }
    args.push_back(first);
    for (;;) {
        while (i < n && (line[i] == u' ' || line[i] == u'\t')) ++i;
        if (i >= n) break;
        std::u16string arg;
        bool quoted = false;
        while (i < n) {
            char16_t c = line[i];
            if (c == u'\\') {
                size_t slashes = 0;
                while (i < n && line[i] == u'\\') {
                    ++slashes;
                    ++i;
                }
                if (i < n && line[i] == u'"') {
                    arg.append(slashes / 2, u'\\');
                    if (slashes % 2) {
                        arg.push_back(u'"');
                        ++i;
                    }
                } else {
                    arg.append(slashes, u'\\');
                }
                continue;
            }
            if (c == u'"') {
                // A doubled quote inside quotes is a literal quote.
                if (quoted && i + 1 < n && line[i + 1] == u'"') {
                    arg.push_back(u'"');
                    i += 2;
                    continue;
                }
                quoted = !quoted;
                ++i;
                continue;
            }
            if (!quoted && (c == u' ' || c == u'\t')) break;
            arg.push_back(c);
            ++i;
        }
        args.push_back(arg);
    }
    return args;
}

std::u16string QuoteArgument(std::u16string_view arg) {
    if (!arg.empty() && arg.find_first_of(u" \t\"") == std::u16string_view::npos) return std::u16string(arg);
    std::u16string out = u"\"";
    size_t slashes = 0;
    for (char16_t c : arg) {
        if (c == u'\\') {
            ++slashes;
            continue;
        }
        if (c == u'"') {
            out.append(slashes * 2 + 1, u'\\');
        } else {
            out.append(slashes, u'\\');
        }
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, u'\\');
    out.push_back(u'"');
    return out;
}

} // namespace win32

namespace {

std::u16string BuildOwnCommandLine() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    std::string raw = all.str();
    std::u16string line;
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find('\0', start);
        if (end == std::string::npos) end = raw.size();
        if (!line.empty()) line.push_back(u' ');
        line += win32::QuoteArgument(win32::Widen(raw.substr(start, end - start)));
        start = end + 1;
    }
    return line;
}

} // namespace

extern "C" {

LPWSTR WINAPI GetCommandLineW(void) {
    static std::u16string line = BuildOwnCommandLine();
    return line.data();
}

// One block holds the pointer array and the strings, so one LocalFree frees all.
LPWSTR* WINAPI CommandLineToArgvW(LPCWSTR lpCmdLine, int* pNumArgs) {
    if (!pNumArgs) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::vector<std::u16string> args;
    if (!lpCmdLine || !*lpCmdLine) {
        std::u16string self = win32::SplitCommandLine(win32::WView(GetCommandLineW())).front();
        args.push_back(self);
    } else {
        args = win32::SplitCommandLine(win32::WView(lpCmdLine));
    }
    size_t chars = 0;
    for (auto& a : args) chars += a.size() + 1;
    size_t bytes = (args.size() + 1) * sizeof(LPWSTR) + chars * sizeof(WCHAR);
    auto** block = static_cast<LPWSTR*>(LocalAlloc(LMEM_FIXED, bytes));
    if (!block) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    WCHAR* text = reinterpret_cast<WCHAR*>(block + args.size() + 1);
    for (size_t k = 0; k < args.size(); ++k) {
        block[k] = text;
        std::memcpy(text, args[k].c_str(), (args[k].size() + 1) * sizeof(WCHAR));
        text += args[k].size() + 1;
    }
    block[args.size()] = nullptr;
    *pNumArgs = static_cast<int>(args.size());
    return block;
}

} // extern "C"

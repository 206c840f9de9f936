#include "core/base/Logger.h"

#include <cstdio>
#include <filesystem>
#include <vector>

#include <windows.h>

#include "core/base/RecorderComponentId.h"
#include "core/base/RecursiveLock.h"
#include "core/base/WideText.h"

namespace Core {
namespace Logger {

namespace {

const char* const kLevelNames[3] = {"DEBUG", "WARNING", "ERROR"};

struct State {
    bool enabled = false;
    bool configured = false;
    int minLevel = 0;
    int destination = 0;
    ComponentFilter filter;
    FILE* file = nullptr;
    std::string filePath;
    RecursiveLock lock;
    ~State() {
        if (file) std::fclose(file);
    }
};

State& S() {
    static State s;
    return s;
}

} // namespace

std::string FormatTimestamp(char separator) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    char buffer[64];
    if (separator == ' ') {
        std::snprintf(buffer, sizeof(buffer), "%04d%02d%02d-%02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                      t.wMinute, t.wSecond);
    } else {
        std::snprintf(buffer, sizeof(buffer), "%04d%c%02d%c%02d-%02d%c%02d%c%02d", t.wYear, separator, t.wMonth,
                      separator, t.wDay, t.wHour, separator, t.wMinute, separator, t.wSecond);
    }
    return buffer;
}

bool Open(int minLevel, int destination, const ComponentFilter& filter) {
    State& s = S();
    ScopedLock guard(&s.lock);
    s.enabled = true;
    s.configured = true;
    s.minLevel = minLevel < 3 ? minLevel : 0;
    s.destination = destination < 2 ? destination : 0;
    s.filter = filter;
    if (s.destination != 0) return true;
    PWSTR appData = nullptr;
    if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &appData) != S_OK || !appData) return false;
    std::filesystem::path folder = std::filesystem::path(ToUtf8(appData)) / "Qvx" / "Qk";
    CoTaskMemFree(appData);
    std::error_code ec;
    SHCreateDirectoryExW(nullptr, ToWide(folder.string()).c_str(), nullptr);
    if (!std::filesystem::is_directory(folder, ec)) return true;
    std::string path = (folder / ("dvrlog" + FormatTimestamp(' ') + ".txt")).string();
    if (s.file) std::fclose(s.file);
    s.file = _wfopen(ToWide(path).c_str(), u"a+N");
    if (s.file) {
        s.filePath = path;
        std::fprintf(s.file, "Process Id:%d\n", static_cast<int>(GetCurrentProcessId()));
        std::fflush(s.file);
    }
    return true;
}

bool Initialize(const Settings& settings) {
    if (settings.enabled) Open(settings.minLevel, settings.destination, settings.filter);
    return settings.enabled;
}

bool SettingsInForce(Settings* settings) {
    State& s = S();
    ScopedLock guard(&s.lock);
    if (!s.configured) return false;
    settings->enabled = s.enabled;
    settings->minLevel = s.minLevel;
    settings->destination = s.destination;
    settings->filter = s.filter;
    return true;
}

namespace {

bool Passes(int level, int component) {
    const State& s = S();
    return s.enabled && level >= s.minLevel && level < 3 && level >= 0 &&
           (s.filter.count(0) != 0 || s.filter.count(component) != 0);
}

bool WriteMessage(int level, int component, const std::string& message) {
    State& s = S();
    ScopedLock guard(&s.lock);
    std::string stamp = FormatTimestamp(':');
    std::string line = "Thread Id:" + std::to_string(GetCurrentThreadId()) + "\t" + stamp + "\t" + kLevelNames[level] +
                       "\t" + RecorderComponentName(component) + "\t" + message + "\n";
    if (s.file) {
        std::fputs(line.c_str(), s.file);
        std::fflush(s.file);
    } else {
        std::u16string wide = ToWide(line);
        OutputDebugStringW(wide.c_str());
    }
    return true;
}

} // namespace

bool WriteLine(int level, int component, const char* format, va_list args) {
    if (!Passes(level, component)) return false;
    std::vector<char> buffer(16384);
    std::vsnprintf(buffer.data(), buffer.size(), format ? format : "", args);
    return WriteMessage(level, component, buffer.data());
}

#define LOGGER_ENTRY(name, level)                                                                                      \
    bool name(int component, const char* format, ...) {                                                                \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        bool written = WriteLine(level, component, format, args);                                                      \
        va_end(args);                                                                                                  \
        return written;                                                                                                \
    }
LOGGER_ENTRY(LogError, kLevelError)
LOGGER_ENTRY(LogWarning, kLevelWarning)
LOGGER_ENTRY(LogDebug, kLevelDebug)
#undef LOGGER_ENTRY

bool LogDebugStdString(int component, std::u16string message) {
    if (!Passes(kLevelDebug, component)) return false;
    return WriteMessage(kLevelDebug, component, ToUtf8(message));
}

bool LogStdString(int level, std::u16string message) {
    if (!Passes(level, kDvrManagerComponent)) return false;
    return WriteMessage(level, kDvrManagerComponent, ToUtf8(message));
}

std::string CurrentFilePath() {
    State& s = S();
    ScopedLock guard(&s.lock);
    return s.filePath;
}

void ResetForTesting() {
    State& s = S();
    ScopedLock guard(&s.lock);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    s.filePath.clear();
    s.enabled = false;
    s.configured = false;
    s.minLevel = 0;
    s.destination = 0;
    s.filter.clear();
}

} // namespace Logger
} // namespace Core

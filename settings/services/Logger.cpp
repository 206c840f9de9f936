#include "Logger.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <vector>

#include "ComponentId.h"
#include "RecursiveLock.h"
#include "RegistryUtils.h"
#include "TextConvert.h"

namespace Core {

namespace {

constexpr size_t kMaxMessage = 65535;
const WCHAR kLogKey[] = u"SOFTWARE\\Qvx\\Qk\\LOG";

struct LoggerState {
    std::atomic<bool> enabled{false};
    bool neverOpened = true;
    int minimumLevel = 0;
    int destination = 0;
    Logger::ComponentFilter filter;
    FILE* file = nullptr;
    std::string filePath;
    std::unique_ptr<RecursiveLock> lock;

    LoggerState() : lock(std::make_unique<RecursiveLock>()) { lock->Initialize(); }
    ~LoggerState() {
        if (file) fclose(file);
        lock->Close();
    }
};

LoggerState& State() {
    static LoggerState state;
    return state;
}

const wchar_t* LevelName(int level) {
    switch (level) {
    case 0: return L"DEBUG";
    case 1: return L"WARNING";
    default: return L"ERROR";
    }
}

bool EnvNumber(const char* name, int* value) {
    const char* v = std::getenv(name);
    if (!v) return false;
    *value = static_cast<int>(std::wcstol(Utilities::Utf8ToWide(std::string(v).substr(0, 259)).c_str(), nullptr, 10));
    return true;
}

void DebuggerOutput(const std::wstring& line) { OutputDebugStringW(Utilities::WideToUtf16(line).c_str()); }

} // namespace

bool Logger::IsEnabled() { return State().enabled.load(std::memory_order_relaxed); }

std::wstring Logger::FormatTimestamp(wchar_t separator) {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    wchar_t buffer[64];
    if (separator == L' ') {
        std::swprintf(buffer, 64, L"%04d%02d%02d-%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                      t.tm_min, t.tm_sec);
    } else {
        std::swprintf(buffer, 64, L"%04d%lc%02d%lc%02d-%02d%lc%02d%lc%02d", t.tm_year + 1900, separator, t.tm_mon + 1,
                      separator, t.tm_mday, t.tm_hour, separator, t.tm_min, separator, t.tm_sec);
    }
    return buffer;
}

bool Logger::ParseComponentIds(const std::wstring& text, ComponentFilter* filter) {
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find_first_of(L" ;,", i);
        if (end == std::wstring::npos) end = text.size();
        if (end > i) {
            // A piece that is not a number reads as 0, which means all components.
            int id = static_cast<int>(std::wcstol(text.substr(i, end - i).c_str(), nullptr, 10));
            if (id < component_id_count) filter->insert(id);
        }
        i = end + 1;
    }
    return true;
}

bool Logger::ReadSettings(bool* enabled, int* minimumLevel, int* destination, ComponentFilter* filter) {
    LoggerState& s = State();
    ScopedLock guard(s.lock.get());
    if (!s.neverOpened || !s.filter.empty()) {
        *enabled = s.enabled;
        *minimumLevel = s.minimumLevel;
        *destination = s.destination;
        *filter = s.filter;
        return true;
    }
    bool result = false;
    int envEnabled = 0;
    if (EnvNumber("log_enabled", &envEnabled)) {
        result = true;
        *enabled = envEnabled != 0;
        if (*enabled) {
            int v = 0;
            *minimumLevel = EnvNumber("log_minpriority", &v) && v < 3 ? v : 0;
            *destination = EnvNumber("log_destination", &v) && v < 2 ? v : 0;
            const char* ids = std::getenv("log_component_ids");
            if (ids)
                ParseComponentIds(Utilities::Utf8ToWide(std::string(ids).substr(0, 259)), filter);
            else
                filter->insert(0);
            return result;
        }
    }
    DWORD regEnabled = 0;
    if (!Utilities::ReadRegistryDword(kLogKey, u"log_enabled", &regEnabled, false) || regEnabled == 0) return result;
    *enabled = true;
    DWORD v = 0;
    *minimumLevel = Utilities::ReadRegistryDword(kLogKey, u"log_minpriority", &v, false) ? static_cast<int>(v) : 0;
    v = 0;
    *destination = Utilities::ReadRegistryDword(kLogKey, u"log_destination", &v, false) ? static_cast<int>(v) : 0;
    WCHAR ids[260] = {};
    if (Utilities::ReadRegistryString(kLogKey, u"log_component_ids", ids, sizeof ids, false) && ids[0])
        ParseComponentIds(Utilities::Utf8ToWide(Utilities::Utf16ToUtf8(ids)), filter);
    else
        filter->insert(0);
    return true;
}

bool Logger::Initialize() {
    ComponentFilter filter;
    bool enabled = false;
    int minimumLevel = 0, destination = 0;
    ReadSettings(&enabled, &minimumLevel, &destination, &filter);
    if (enabled) Open(minimumLevel, destination, filter);
    return enabled;
}

bool Logger::Open(int minimumLevel, int destination, const ComponentFilter& filter) {
    LoggerState& s = State();
    ScopedLock guard(s.lock.get());
    s.enabled = true;
    s.neverOpened = false;
    s.minimumLevel = minimumLevel >= 0 && minimumLevel < 3 ? minimumLevel : 0;
    s.destination = destination >= 0 && destination < 2 ? destination : 0;
    s.filter = filter;
    if (s.destination != 0) return true;
    PWSTR folder = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &folder)) || !folder) return false;
    std::filesystem::path dir = std::filesystem::path(Utilities::Utf16ToUtf8(folder)) / "Qvx" / "Qk";
    CoTaskMemFree(folder);
    const int made = SHCreateDirectoryExW(nullptr, Utilities::Utf8ToUtf16(dir.string()).c_str(), nullptr);
    if (made != ERROR_SUCCESS && made != ERROR_ALREADY_EXISTS) return true;
    // A file left open by an earlier start of logging is closed, so a restart
    // of logging starts a fresh file and leaks nothing.
    if (s.file) {
        fclose(s.file);
        s.file = nullptr;
        s.filePath.clear();
    }
    std::filesystem::path path = dir / ("qklog" + Utilities::WideToUtf8(FormatTimestamp(L' ')) + ".txt");
    s.file = _wfopen(Utilities::Utf8ToUtf16(path.string()).c_str(), u"a+");
    if (s.file) {
        s.filePath = path.string();
        std::fprintf(s.file, "Process Id:%d\n", static_cast<int>(GetCurrentProcessId()));
        std::fflush(s.file);
    }
    return true;
}

bool Logger::Close() {
    LoggerState& s = State();
    ScopedLock guard(s.lock.get());
    s.enabled = false;
    s.neverOpened = false;
    if (s.file) {
        fclose(s.file);
        s.file = nullptr;
        s.filePath.clear();
    }
    return true;
}

std::string Logger::CurrentFilePath() {
    LoggerState& s = State();
    ScopedLock guard(s.lock.get());
    return s.filePath;
}

void Logger::ResetForTesting() {
    Close();
    LoggerState& s = State();
    ScopedLock guard(s.lock.get());
    s.neverOpened = true;
    s.filter.clear();
    s.minimumLevel = 0;
    s.destination = 0;
}

bool Logger::WriteText(int level, int component, const std::wstring& text) {
    LoggerState& s = State();
    if (!s.enabled.load(std::memory_order_relaxed)) return false;
    ScopedLock guard(s.lock.get());
    if (level < s.minimumLevel || level >= 3 || level < 0) return false;
    if (!s.filter.count(0) && !s.filter.count(component)) return false;
    std::wstring message = text.size() > kMaxMessage ? text.substr(0, kMaxMessage) : text;
    std::wstring name = Utilities::Utf8ToWide(ComponentName(component));
    std::wstring line = L"Thread Id:" + std::to_wstring(GetCurrentThreadId()) + L"\t" + FormatTimestamp(L':') + L"\t" +
                        LevelName(level) + L"\t" + name + L"\t" + message + L"\n";
    if (s.file) {
        std::fputs(Utilities::WideToUtf8(line).c_str(), s.file);
        std::fflush(s.file);
    } else {
        DebuggerOutput(line);
    }
    return true;
}

bool Logger::WriteLine(int level, int component, const wchar_t* format, va_list args) {
    if (!IsEnabled() || !format) return false;
    std::vector<wchar_t> buffer(kMaxMessage + 1, L'\0');
    int n = std::vswprintf(buffer.data(), buffer.size(), format, args);
    // A message longer than the buffer is cut; vswprintf reports that as -1
    // but has filled the buffer up to its end.
    if (n < 0) buffer[kMaxMessage] = L'\0';
    return WriteText(level, component, buffer.data());
}

#define VALTOR_LOG_VARIANT(name, level)                                                                                \
    bool Logger::name(int component, const wchar_t* format, ...) {                                                     \
        va_list args;                                                                                                  \
        va_start(args, format);                                                                                        \
        bool r = WriteLine(level, component, format, args);                                                            \
        va_end(args);                                                                                                  \
        return r;                                                                                                      \
    }
VALTOR_LOG_VARIANT(LogDebug, 0)
VALTOR_LOG_VARIANT(LogWarning, 1)
VALTOR_LOG_VARIANT(LogError, 2)
#undef VALTOR_LOG_VARIANT

bool Logger::Log(int level, int component, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    bool r = WriteLine(level, component, format, args);
    va_end(args);
    return r;
}

bool Logger::LogString(int level, int component, QString text) {
    if (!IsEnabled()) return false;
    return WriteText(level, component, text.toStdWString());
}
bool Logger::LogDebugString(int component, QString text) { return LogString(0, component, std::move(text)); }
bool Logger::LogWarningString(int component, QString text) { return LogString(1, component, std::move(text)); }
bool Logger::LogErrorString(int component, QString text) { return LogString(2, component, std::move(text)); }
bool Logger::LogDebugStdString(int component, std::wstring text) {
    if (!IsEnabled()) return false;
    return WriteText(0, component, text);
}

} // namespace Core

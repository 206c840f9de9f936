#pragma once
// The host's process-wide text log (dvrlog<time>.txt). It is told its
// settings (LoggerSettings.h reads them) and reads nothing itself, so the
// registry and display-library code below it can log.
//
// Formats are printf-style UTF-8: WCHAR is a 16-bit unit on this platform and
// the C library has no formatter for it, so wide texts are passed through
// Core::ToUtf8 and printed with %s.
#include <cstdarg>
#include <string>
#include <unordered_set>

namespace Core {
namespace Logger {

constexpr int kLevelDebug = 0;
constexpr int kLevelWarning = 1;
constexpr int kLevelError = 2;

using ComponentFilter = std::unordered_set<int>;

struct Settings {
    bool enabled = false;
    int minLevel = 0;
    int destination = 0;
    ComponentFilter filter;
};

// Opens the log when the settings switch it on; returns whether they do.
bool Initialize(const Settings& settings);
bool Open(int minLevel, int destination, const ComponentFilter& filter);
// The settings in force once the log has been opened; false before.
bool SettingsInForce(Settings* settings);
bool WriteLine(int level, int component, const char* format, va_list args);
bool LogError(int component, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool LogWarning(int component, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool LogDebug(int component, const char* format, ...) __attribute__((format(printf, 2, 3)));
bool LogDebugStdString(int component, std::u16string message);
bool LogStdString(int level, std::u16string message);
// Local time as "YYYYMMDD-hhmmss" for a blank separator, else with the
// separator between date parts and between time parts.
std::string FormatTimestamp(char separator);

// The open log file's path (empty when none); for tests and support.
std::string CurrentFilePath();
// Back to the not-configured state of process start, closing any file.
void ResetForTesting();

} // namespace Logger
} // namespace Core

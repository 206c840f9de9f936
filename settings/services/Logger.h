#pragma once
// The process-wide diagnostic log: lines tagged with a level and a component
// id, written to a file under the local application-data folder (or to the
// debugger output), filtered by level and component. Off unless switched on
// by the environment or the LOG registry key.
#include <QString>
#include <cstdarg>
#include <set>
#include <string>

namespace Core {

class Logger {
public:
    enum Level { Debug = 0, Warning = 1, Error = 2 };
    typedef std::set<int> ComponentFilter;

    static bool Initialize();
    static bool ReadSettings(bool* enabled, int* minimumLevel, int* destination, ComponentFilter* filter);
    static bool ParseComponentIds(const std::wstring& text, ComponentFilter* filter);
    static bool Open(int minimumLevel, int destination, const ComponentFilter& filter);
    static bool Close();
    static bool IsEnabled();
    // "yyyymmdd-hhmmss" for a blank separator, else "yyyy:mm:dd-hh:mm:ss" with it.
    static std::wstring FormatTimestamp(wchar_t separator);

    static bool LogDebug(int component, const wchar_t* format, ...);
    static bool LogWarning(int component, const wchar_t* format, ...);
    static bool LogError(int component, const wchar_t* format, ...);
    static bool Log(int level, int component, const wchar_t* format, ...);
    static bool LogDebugString(int component, QString text);
    static bool LogWarningString(int component, QString text);
    static bool LogErrorString(int component, QString text);
    static bool LogString(int level, int component, QString text);
    static bool LogDebugStdString(int component, std::wstring text);

    // The file being written, empty when none (for tests and diagnostics).
    static std::string CurrentFilePath();
    // Forgets every setting, as at process start (tests only).
    static void ResetForTesting();

private:
    static bool WriteLine(int level, int component, const wchar_t* format, va_list args);
    static bool WriteText(int level, int component, const std::wstring& text);
};

} // namespace Core

#pragma once
// What the control tests share: the host's log switched on for one test and
// read back as text (the log folder goes again when the test ends), and the
// two process events.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <windows.h>

#include "core/base/Logger.h"
#include "core/base/LoggerSettings.h"

namespace controltest {

class LogCapture {
public:
    LogCapture() {
        SetEnvironmentVariableW(u"log_enabled", u"1");
        Core::Logger::ResetForTesting();
        Core::Logger::Initialize(Core::Logger::ReadSettings());
    }
    ~LogCapture() {
        const std::filesystem::path folder = std::filesystem::path(Core::Logger::CurrentFilePath()).parent_path();
        Core::Logger::ResetForTesting();
        if (!folder.empty()) std::filesystem::remove_all(folder);
        SetEnvironmentVariableW(u"log_enabled", nullptr);
    }
    std::string Text() const {
        std::ifstream log(Core::Logger::CurrentFilePath());
        return std::string((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    }
    size_t Count(const std::string& needle) const {
        const std::string text = Text();
        size_t n = 0;
        for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
        return n;
    }
};

// The exit and restart events of one test.
struct Events {
    HANDLE exit = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE restart = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ~Events() {
        CloseHandle(exit);
        CloseHandle(restart);
    }
};

} // namespace controltest

#pragma once
// What end-to-end tests read of a settings application they started: its
// newest log file in the test's machine root, and counts of lines in it.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "machine/MachineRoot.h"

namespace settingstest {

// Where the settings application writes its log files in this test's
// machine root.
inline std::filesystem::path LogFolder() {
    return valtor::machine::Root() / "user" / "AppData" / "Local" / "Qvx" / "Qk";
}

// The settings application's newest log file in this test's machine root.
// Names carry the start time (qklogYYYYMMDD-HHMMSS), so the greatest name is
// the newest; a folder lists its files in no particular order.
inline std::filesystem::path NewestLog() {
    std::filesystem::path newest;
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(LogFolder(), ec)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("qklog", 0) == 0 && (newest.empty() || name > newest.filename().string())) newest = e.path();
    }
    return newest;
}

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The last lines of the newest log, for a failure message that says what the
// application did before the test gave up on it.
inline std::string NewestLogTail(size_t lines = 60) {
    const std::string text = ReadFile(NewestLog());
    if (text.empty()) return "(no log in " + LogFolder().string() + ")";
    size_t at = text.size();
    if (text.back() == '\n') --at;
    for (size_t seen = 0; at > 0 && seen < lines; --at)
        if (text[at - 1] == '\n') ++seen;
    return text.substr(at);
}

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

} // namespace settingstest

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

inline size_t CountOf(const std::string& text, const std::string& what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
    return found;
}

} // namespace settingstest

#pragma once
// What an outside tool (readelf) prints for a command line, standard error
// included when the command redirects it: the tests read the compiler's
// files with the tools a user would.
#include <array>
#include <cstdio>
#include <string>

namespace sc {

inline std::string ToolOutput(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    std::array<char, 512> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) out += buffer.data();
    pclose(pipe);
    return out;
}

} // namespace sc

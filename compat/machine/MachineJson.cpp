#include "machine/MachineJson.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>

#include "machine/MachineRoot.h"

namespace valtor::machine {
namespace {

using nlohmann::json;

// The file's bytes, or false with the reason. A FIFO or device in its place
// is refused before it is read, so it can neither block nor run on forever;
// read errors come back as errno, never as a stream exception.
bool ReadRegularFile(const std::string& path, std::string* bytes, std::string* problem) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        *problem = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *problem = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "is not a regular file";
        ::close(fd);
        return false;
    }
    char chunk[8192];
    for (;;) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got > 0) {
            bytes->append(chunk, static_cast<size_t>(got));
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            *problem = std::strerror(errno);
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Line and column (from 1) of the byte the parser stopped at, as an editor
// counts them.
void PositionOf(std::string_view text, size_t stoppedAfter, MachineJsonProblem* problem) {
    const size_t at = stoppedAfter > 0 ? std::min(stoppedAfter - 1, text.size()) : 0;
    size_t line = 1, lineStart = 0;
    for (size_t i = 0; i < at; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    problem->line = static_cast<int>(line);
    problem->column = static_cast<int>(at - lineStart + 1);
}

// The parser's reason without its own prefix and position.
std::string ReasonOf(const json::parse_error& error) {
    const std::string what = error.what();
    const size_t column = what.find("column ");
    const size_t colon = what.find(": ", column == std::string::npos ? 0 : column);
    return colon == std::string::npos ? what : what.substr(colon + 2);
}

const json& DefaultMachine() {
    // Never destroyed: exit handlers of the layers may still ask for it.
    static const json* machine = new json(json::parse(DefaultMachineJson()));
    return *machine;
}

// One line per fault: the layers read the file on nearly every call, and a
// file that is mended and breaks again is named again.
void Report(const std::string& line) {
    static std::mutex mutex;
    static std::string* last = new std::string;
    std::lock_guard<std::mutex> guard(mutex);
    if (*last == line) return;
    *last = line;
    if (!line.empty()) std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

bool ParseMachineJson(std::string_view text, json* out, MachineJsonProblem* problem) {
    json doc;
    try {
        doc = json::parse(text.begin(), text.end());
    } catch (const json::parse_error& error) {
        PositionOf(text, error.byte, problem);
        problem->reason = ReasonOf(error);
        return false;
    }
    if (!doc.is_object()) {
        // The first thing that is not white space is where an object was due.
        const size_t first = text.find_first_not_of(" \t\r\n");
        PositionOf(text, first == std::string_view::npos ? 0 : first + 1, problem);
        problem->reason = "the top level is not an object";
        return false;
    }
    *out = std::move(doc);
    return true;
}

json ReadMachineJson() {
    const std::string path = MachineJsonPath().string();
    std::string text;
    MachineJsonProblem problem;
    json doc;
    if (ReadRegularFile(path, &text, &problem.reason) && ParseMachineJson(text, &doc, &problem)) {
        Report({});
        return doc;
    }
    const std::string at =
        problem.line > 0 ? ":" + std::to_string(problem.line) + ":" + std::to_string(problem.column) : "";
    Report(path + at + ": error: " + problem.reason + "; running on the default machine");
    return DefaultMachine();
}

} // namespace valtor::machine

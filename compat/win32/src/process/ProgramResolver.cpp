#include "process/ProgramResolver.h"

#include <climits>
#include <cstdlib>
#include <sstream>
#include <unistd.h>

namespace win32 {
namespace fs = std::filesystem;

namespace {

bool IsExecutableFile(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::optional<fs::path> TryWithAndWithoutExe(const fs::path& p) {
    if (IsExecutableFile(p)) return p;
    std::string s = p.string();
    if (s.size() > 4) {
        std::string ext = s.substr(s.size() - 4);
        for (auto& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".exe" && IsExecutableFile(s.substr(0, s.size() - 4))) return fs::path(s.substr(0, s.size() - 4));
    }
    return std::nullopt;
}

} // namespace

fs::path CallingProgramFolder() {
    char buf[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return fs::current_path();
    buf[n] = 0;
    return fs::path(buf).parent_path();
}

std::optional<fs::path> ResolveProgram(const std::string& raw, const fs::path& workDir) {
    if (raw.empty()) return std::nullopt;
    std::string name = raw;
    for (auto& c : name)
        if (c == '\\') c = '/';
    fs::path p(name);
    if (p.is_absolute()) return TryWithAndWithoutExe(p);
    if (p.has_parent_path()) {
        if (auto r = TryWithAndWithoutExe(workDir / p)) return r;
        return TryWithAndWithoutExe(CallingProgramFolder() / p);
    }
    if (auto r = TryWithAndWithoutExe(CallingProgramFolder() / p)) return r;
    if (auto r = TryWithAndWithoutExe(workDir / p)) return r;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty()) continue;
        if (auto r = TryWithAndWithoutExe(fs::path(dir) / p)) return r;
    }
    return std::nullopt;
}

} // namespace win32

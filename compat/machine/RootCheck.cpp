#include "machine/RootCheck.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "machine/MachineRoot.h"

namespace valtor::machine {
namespace fs = std::filesystem;

std::optional<std::string> RootProblem() {
    const char* env = std::getenv("VALTOR_ROOT");
    const bool named = env && *env;
    const fs::path root = fs::absolute(named ? fs::path(env) : DefaultRoot()).lexically_normal();
    const std::string what = named ? "VALTOR_ROOT=" + std::string(env) : "the machine root " + root.string();

    // Made the way the root is made on first use (user-only, parents too);
    // a mode bit says little to a privileged user, so writing is tried.
    fs::path partial;
    for (const auto& part : root) {
        partial /= part;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST)
            return what + " cannot be created: " + partial.string() + ": " + std::strerror(errno);
        std::error_code ec;
        if (!fs::is_directory(partial, ec))
            return partial == root ? what + " is not a folder"
                                   : what + " cannot be created: " + partial.string() + " is not a folder";
    }
    std::string probe = (root / ".probe-XXXXXX").string();
    int fd = ::mkstemp(probe.data());
    if (fd < 0) return what + " cannot be written: " + std::strerror(errno);
    ::close(fd);
    ::unlink(probe.c_str());
    return std::nullopt;
}

bool ReportUnusableRoot(const char* program) {
    std::optional<std::string> problem = RootProblem();
    if (problem) std::fprintf(stderr, "%s: %s\n", program, problem->c_str());
    return problem.has_value();
}

} // namespace valtor::machine

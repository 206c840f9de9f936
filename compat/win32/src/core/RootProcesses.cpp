#include "core/RootProcesses.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "core/FileBytes.h"
#include "core/Liveness.h"
#include "machine/MachineRoot.h"

namespace win32 {
namespace {

namespace fs = std::filesystem;

// Deeper ancestries than this are not walked; what lies above is the host's.
constexpr int kMaxAncestry = 64;

std::string Normal(const fs::path& path) {
    fs::path normal = fs::absolute(path).lexically_normal();
    if (!normal.has_filename() && normal.has_relative_path()) normal = normal.parent_path();
    return normal.string();
}

std::optional<uint32_t> ParentOf(uint32_t pid) {
    const std::optional<std::string> status = ReadFileBytes("/proc/" + std::to_string(pid) + "/status");
    if (!status) return std::nullopt;
    const size_t at = status->find("\nPPid:");
    if (at == std::string::npos) return std::nullopt;
    return static_cast<uint32_t>(std::strtoul(status->c_str() + at + 6, nullptr, 10));
}

} // namespace

RootProcesses::RootProcesses() : RootProcesses(valtor::machine::Root().string(), CurrentPid()) {}

RootProcesses::RootProcesses(std::string root, uint32_t self)
    : root_(Normal(root)), rootIsDefault_(SameFolder(Normal(valtor::machine::DefaultRoot()))), self_(self) {}

std::optional<std::string> RootProcesses::NamedRoot(uint32_t pid) {
    const std::string dir = "/proc/" + std::to_string(pid);
    const std::optional<std::string> environ = ReadFileBytes(dir + "/environ");
    if (!environ) return std::nullopt;
    static const std::string kName = "VALTOR_ROOT=";
    for (size_t at = 0; at < environ->size();) {
        size_t end = environ->find('\0', at);
        if (end == std::string::npos) end = environ->size();
        if (environ->compare(at, kName.size(), kName) == 0 && end > at + kName.size()) {
            fs::path named = environ->substr(at + kName.size(), end - at - kName.size());
            // A relative name was taken from the folder the process started in;
            // its present folder is the best guess left.
            if (named.is_relative()) {
                std::error_code ec;
                named = fs::read_symlink(dir + "/cwd", ec) / named;
            }
            return Normal(named);
        }
        at = end + 1;
    }
    return std::nullopt;
}

bool RootProcesses::SameFolder(const std::string& other) const {
    if (other == root_) return true;
    // The same folder by another path (a link on the way).
    struct stat a, b;
    return ::stat(other.c_str(), &a) == 0 && ::stat(root_.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

bool RootProcesses::Includes(uint32_t pid) {
    std::vector<uint32_t> walked;
    std::optional<bool> decided;
    for (uint32_t at = pid; !decided;) {
        if (auto it = known_.find(at); it != known_.end()) {
            decided = it->second;
        } else if (at == self_) {
            decided = true;
        } else if (const std::optional<std::string> named = NamedRoot(at)) {
            decided = SameFolder(*named);
        } else {
            walked.push_back(at);
            const std::optional<uint32_t> parent = ParentOf(at);
            if (!parent || *parent == 0 || *parent == at || walked.size() >= kMaxAncestry) {
                decided = rootIsDefault_;
            } else {
                at = *parent;
                continue;
            }
        }
        walked.push_back(at);
    }
    for (uint32_t p : walked) known_[p] = *decided;
    return *decided;
}

} // namespace win32

#include "machine/MachineRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valtor::machine {
namespace fs = std::filesystem;

namespace {

fs::path ChooseRoot() {
    if (const char* env = std::getenv("VALTOR_ROOT"); env && *env) return fs::path(env);
    return DefaultRoot();
}

// The root and the layers' own folders are closed even when they were made
// open by hand or by an older version.
void CreateUserOnly(const fs::path& dir) {
    CreateUserOnlyFolders(dir);
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
}

} // namespace

bool CreateUserOnlyFolders(const fs::path& dir) {
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        // mkdir applies the umask, which can only take permissions away.
        ::mkdir(partial.c_str(), 0700);
    }
    struct stat st {};
    return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

fs::path DefaultRoot() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return fs::path(state) / "valtor";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "valtor";
}

const fs::path& Root() {
    // Never destroyed: exit handlers of the layers (a process leaving the window
    // directory, closing handles) still reach the machine root after static
    // destructors have run.
    static const fs::path* root = [] {
        auto* chosen = new fs::path(fs::absolute(ChooseRoot()).lexically_normal());
        CreateUserOnly(*chosen);
        const fs::path json = *chosen / "machine.json";
        std::error_code ec;
        if (!fs::exists(json, ec) && !ec) WriteFileAtomically(json, DefaultMachineJson());
        return chosen;
    }();
    return *root;
}

fs::path Folder(std::string_view relative) {
    fs::path dir = Root() / fs::path(relative);
    if (!fs::is_directory(dir)) CreateUserOnly(dir);
    return dir;
}

fs::path MachineJsonPath() { return Root() / "machine.json"; }

bool WriteFileAtomically(const fs::path& path, std::string_view bytes) {
    fs::path tmp = path;
    tmp += ".tmp." + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            ::unlink(tmp.c_str());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

} // namespace valtor::machine

#include "machine/MachineRoot.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace valtor::machine {
namespace fs = std::filesystem;

namespace {

fs::path ChooseRoot() {
    if (const char* env = std::getenv("VALTOR_ROOT"); env && *env) return fs::path(env);
    return DefaultRoot();
}

void CreateUserOnly(const fs::path& dir) {
    std::error_code ec;
    fs::path partial;
    for (const auto& part : dir) {
        partial /= part;
        ::mkdir(partial.c_str(), 0700); // existing parents are left as they are
    }
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::replace, ec);
}

} // namespace

fs::path DefaultRoot() {
    if (const char* state = std::getenv("XDG_STATE_HOME"); state && *state) return fs::path(state) / "valtor";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".local" / "state" / "valtor";
}

const fs::path& Root() {
    static fs::path root;
    static std::once_flag once;
    std::call_once(once, [] {
        root = fs::absolute(ChooseRoot()).lexically_normal();
        CreateUserOnly(root);
        const fs::path json = root / "machine.json";
        if (!fs::exists(json)) WriteFileAtomically(json, DefaultMachineJson());
    });
    return root;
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

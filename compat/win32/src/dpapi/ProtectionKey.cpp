#include "dpapi/ProtectionKey.h"

#include <fcntl.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "machine/MachineRoot.h"
#include "win32/errors.h"

namespace win32::dpapi {
namespace {

std::string KeyPath(KeyScope scope) {
    return (valtor::machine::Folder("protect") / (scope == KeyScope::User ? "user.key" : "machine.key")).string();
}

uint32_t ReadKey(const std::string& path, Key* key) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED;
    struct stat st {};
    uint32_t rc = 0;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        std::fprintf(stderr, "[dpapi] refusing key file %s: not a private file of this user\n", path.c_str());
        rc = ERROR_ACCESS_DENIED;
    } else if (st.st_size != static_cast<off_t>(key->size()) ||
               ::read(fd, key->data(), key->size()) != static_cast<ssize_t>(key->size())) {
        std::fprintf(stderr, "[dpapi] refusing key file %s: damaged\n", path.c_str());
        rc = ERROR_INVALID_DATA;
    }
    ::close(fd);
    return rc;
}

// Written to a private temporary file, then linked into place: link() does
// not replace, so two processes creating the key at once agree on one.
uint32_t CreateKey(const std::string& path) {
    Key fresh;
    if (RAND_bytes(fresh.data(), static_cast<int>(fresh.size())) != 1) return ERROR_NOT_ENOUGH_MEMORY;
    std::string tmp = path + ".XXXXXX";
    int fd = ::mkstemp(tmp.data());
    if (fd < 0) return ERROR_ACCESS_DENIED;
    bool ok = ::fchmod(fd, 0600) == 0 &&
              ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (ok && ::link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST) ok = false;
    ::unlink(tmp.c_str());
    return ok ? 0 : ERROR_ACCESS_DENIED;
}

} // namespace

// Read afresh on every call (protection is rare): a key file whose
// permissions were opened up stops working at once.
uint32_t LoadKey(KeyScope scope, Key* key) {
    const std::string path = KeyPath(scope);
    uint32_t rc = ReadKey(path, key);
    if (rc != ERROR_FILE_NOT_FOUND) return rc;
    rc = CreateKey(path);
    return rc ? rc : ReadKey(path, key);
}

} // namespace win32::dpapi

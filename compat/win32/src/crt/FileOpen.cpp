// Opening files by UTF-16 name, as the C runtime's wide fopen does.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/Wide.h"
#include "win32/crt.h"

namespace {

struct OpenMode {
    int flags = 0;
    std::string stdioMode;
};

// The C runtime's mode letters as open flags and the stdio mode that
// matches them; false for anything it does not know.
bool ParseMode(std::u16string_view mode, OpenMode* out) {
    if (mode.empty()) return false;
    bool plus = false, exclusive = false, noInherit = false, sawText = false, sawBinary = false;
    const char16_t kind = mode[0];
    for (char16_t c : mode.substr(1)) {
        if (c == u'+' && !plus)
            plus = true;
        else if (c == u't' && !sawText && !sawBinary)
            sawText = true;
        else if (c == u'b' && !sawText && !sawBinary)
            sawBinary = true;
        else if (c == u'N' && !noInherit)
            noInherit = true;
        else if (c == u'x' && kind == u'w' && !exclusive)
            exclusive = true;
        else
            return false;
    }
    int flags = plus ? O_RDWR : 0;
    switch (kind) {
    case u'r': flags |= plus ? 0 : O_RDONLY; break;
    case u'w': flags |= (plus ? 0 : O_WRONLY) | O_CREAT | O_TRUNC | (exclusive ? O_EXCL : 0); break;
    case u'a': flags |= (plus ? 0 : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: return false;
    }
    out->flags = flags | (noInherit ? O_CLOEXEC : 0);
    out->stdioMode = std::string(1, static_cast<char>(kind)) + (plus ? "+" : "");
    return true;
}

} // namespace

extern "C" FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
    OpenMode parsed;
    if (!filename || !mode || !ParseMode(win32::WView(mode), &parsed)) {
        errno = EINVAL;
        return nullptr;
    }
    const std::u16string_view name = win32::WView(filename);
    std::string path = win32::Narrow(name);
    if (name.empty() || win32::Widen(path) != name) {
        errno = name.empty() ? ENOENT : EINVAL;
        return nullptr;
    }
    // The runtime takes '\' as a separator, as the file system calls do.
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    const int fd = ::open(path.c_str(), parsed.flags, 0600);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, parsed.stdioMode.c_str());
    if (!file) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

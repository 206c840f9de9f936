// Creating folders on the host's file system.
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "core/Wide.h"
#include "win32/file.h"

namespace {

constexpr size_t kMaxDirectoryName = MAX_PATH - 12;

// Characters the platform refuses in any file name; ':' is left to the
// host, as a drive letter is part of a name here.
bool HoldsInvalidCharacter(std::u16string_view name) {
    for (char16_t c : name) {
        if (c < 0x20 || c == u'<' || c == u'>' || c == u'"' || c == u'|' || c == u'?' || c == u'*') return true;
    }
    return false;
}

DWORD ErrorOf(int error) {
    switch (error) {
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOENT:
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    default: return ERROR_GEN_FAILURE;
    }
}

// The host path of a folder name, or the error that refuses it.
DWORD HostPath(std::u16string_view wide, std::string* path) {
    if (wide.empty()) return ERROR_PATH_NOT_FOUND;
    if (wide.size() >= kMaxDirectoryName) return ERROR_FILENAME_EXCED_RANGE;
    *path = win32::Narrow(wide);
    if (HoldsInvalidCharacter(wide) || win32::Widen(*path) != wide) return ERROR_INVALID_NAME;
    for (char& c : *path) {
        if (c == '\\') c = '/';
    }
    return ERROR_SUCCESS;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

extern "C" BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    std::string path;
    if (const DWORD error = HostPath(win32::WView(name), &path); error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR name, const SECURITY_ATTRIBUTES*) {
    const std::u16string_view wide = win32::WView(name);
    if (wide.empty() || (wide[0] != u'/' && wide[0] != u'\\')) return ERROR_BAD_PATHNAME;
    std::string path;
    if (const DWORD error = HostPath(wide, &path); error != ERROR_SUCCESS) return static_cast<int>(error);
    bool made = false;
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string level = path.substr(0, end);
        if (::mkdir(level.c_str(), 0700) == 0) {
            made = true;
        } else if (errno != EEXIST) {
            return static_cast<int>(ErrorOf(errno));
        } else if (!IsFolder(level)) {
            return end == std::string::npos ? ERROR_ALREADY_EXISTS : ERROR_PATH_NOT_FOUND;
        }
        if (end == std::string::npos || end + 1 == path.size()) break;
    }
    return made ? ERROR_SUCCESS : ERROR_ALREADY_EXISTS;
}

extern "C" BOOL WINAPI CreateDirectoryA(LPCSTR name, LPSECURITY_ATTRIBUTES security) {
    if (!name) return CreateDirectoryW(nullptr, security);
    const std::u16string wide = win32::Widen(name);
    if (win32::Narrow(wide) != name) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    return CreateDirectoryW(wide.c_str(), security);
}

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

} // namespace

extern "C" BOOL WINAPI CreateDirectoryW(LPCWSTR name, LPSECURITY_ATTRIBUTES) {
    const std::u16string_view wide = win32::WView(name);
    if (wide.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (wide.size() >= kMaxDirectoryName) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return FALSE;
    }
    std::string path = win32::Narrow(wide);
    if (HoldsInvalidCharacter(wide) || win32::Widen(path) != wide) {
        SetLastError(ERROR_INVALID_NAME);
        return FALSE;
    }
    for (char& c : path) {
        if (c == '\\') c = '/';
    }
    if (::mkdir(path.c_str(), 0700) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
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

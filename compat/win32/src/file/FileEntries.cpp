// Listing, moving and removing folder entries, their attributes and free
// space.
//
// 64-bit inode numbers and sizes also in the 32-bit build, where the host's
// file systems hand out inodes a 32-bit stat cannot hold.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/Wide.h"
#include "win32/fileentries.h"

namespace {

// Seconds between 1601 and 1970, the two clocks' origins.
constexpr uint64_t kEpochDifference = 11644473600ull;

struct FindState {
    std::vector<WIN32_FIND_DATAW> entries;
    size_t next = 0;
};

std::mutex g_findMutex;
std::set<FindState*> g_finds;

DWORD ErrorOf(int error) {
    switch (error) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY:
    case EEXIST: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    default: return ERROR_GEN_FAILURE;
    }
}

// The host path of a name, '\' read as '/'; false for a name no path can hold.
bool HostPath(LPCWSTR name, std::string* path) {
    const std::u16string_view wide = win32::WView(name);
    if (wide.empty()) return false;
    *path = win32::Narrow(wide);
    if (win32::Widen(*path) != wide) return false;
    std::replace(path->begin(), path->end(), '\\', '/');
    return true;
}

FILETIME FileTimeOf(const timespec& t) {
    const uint64_t ticks =
        (static_cast<uint64_t>(t.tv_sec) + kEpochDifference) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// The hidden attribute of an entry that is not hidden by its name.
constexpr char kHiddenAttribute[] = "user.valtor.hidden";

bool MarkedHidden(const std::string& path) {
    char flag = 0;
    return ::lgetxattr(path.c_str(), kHiddenAttribute, &flag, 1) == 1 && flag == '1';
}

DWORD AttributesOf(const std::string& path, const struct stat& link, const std::string& name) {
    DWORD attributes = 0;
    if (S_ISLNK(link.st_mode)) {
        struct stat target {};
        attributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        if (::stat(path.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISDIR(link.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    }
    if (!name.empty() && name[0] == '.' && name != "." && name != "..") attributes |= FILE_ATTRIBUTE_HIDDEN;
    if (!S_ISLNK(link.st_mode) && MarkedHidden(path)) attributes |= FILE_ATTRIBUTE_HIDDEN;
    if ((link.st_mode & S_IWUSR) == 0 && !S_ISLNK(link.st_mode)) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

bool Matches(std::u16string_view pattern, std::u16string_view name) {
    if (pattern == u"*.*" || pattern == u"*") return true;
    // Classic wildcard walk with one back-track point.
    size_t p = 0, n = 0, star = std::u16string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p] == name[n])) {
            ++p;
            ++n;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            star = p++;
            mark = n;
        } else if (star != std::u16string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool Fill(const std::string& folder, const std::string& name, WIN32_FIND_DATAW* data) {
    const std::string path = folder + "/" + name;
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) return false;
    const std::u16string wide = win32::Widen(name);
    if (wide.size() >= MAX_PATH) return false;
    *data = WIN32_FIND_DATAW{};
    data->dwFileAttributes = AttributesOf(path, link, name);
    data->ftCreationTime = FileTimeOf(link.st_ctim);
    data->ftLastAccessTime = FileTimeOf(link.st_atim);
    data->ftLastWriteTime = FileTimeOf(link.st_mtim);
    if (!S_ISDIR(link.st_mode)) {
        const uint64_t size = static_cast<uint64_t>(link.st_size);
        data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data->nFileSizeLow = static_cast<DWORD>(size);
    }
    if (S_ISLNK(link.st_mode)) data->dwReserved0 = IO_REPARSE_TAG_SYMLINK;
    std::copy(wide.begin(), wide.end(), data->cFileName);
    return true;
}

FindState* Live(HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_findMutex);
    auto* state = static_cast<FindState*>(handle);
    return g_finds.count(state) ? state : nullptr;
}

} // namespace

extern "C" HANDLE WINAPI FindFirstFileW(LPCWSTR pattern, LPWIN32_FIND_DATAW data) {
    std::string path;
    if (!data || !HostPath(pattern, &path)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const size_t cut = path.find_last_of('/');
    const std::string folder = cut == std::string::npos ? "." : (cut == 0 ? "/" : path.substr(0, cut));
    const std::u16string filter = win32::Widen(cut == std::string::npos ? path : path.substr(cut + 1));
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorOf(errno));
        return INVALID_HANDLE_VALUE;
    }
    auto state = std::make_unique<FindState>();
    while (dirent* entry = ::readdir(dir)) {
        WIN32_FIND_DATAW found;
        if (Matches(filter, win32::Widen(entry->d_name)) && Fill(folder, entry->d_name, &found)) {
            state->entries.push_back(found);
        }
    }
    ::closedir(dir);
    if (state->entries.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    *data = state->entries[0];
    state->next = 1;
    std::lock_guard<std::mutex> guard(g_findMutex);
    g_finds.insert(state.get());
    return state.release();
}

extern "C" BOOL WINAPI FindNextFileW(HANDLE handle, LPWIN32_FIND_DATAW data) {
    FindState* state = Live(handle);
    if (!state || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (state->next >= state->entries.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    *data = state->entries[state->next++];
    return TRUE;
}

extern "C" BOOL WINAPI FindClose(HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_findMutex);
    auto* state = static_cast<FindState*>(handle);
    if (!g_finds.erase(state)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete state;
    return TRUE;
}

extern "C" BOOL WINAPI DeleteFileW(LPCWSTR name) {
    std::string path;
    if (!HostPath(name, &path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISDIR(link.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (::unlink(path.c_str()) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI RemoveDirectoryW(LPCWSTR name) {
    std::string path;
    if (!HostPath(name, &path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    if (S_ISLNK(link.st_mode)) {
        struct stat target {};
        if (::stat(path.c_str(), &target) != 0 || !S_ISDIR(target.st_mode)) {
            SetLastError(ERROR_DIRECTORY);
            return FALSE;
        }
        if (::unlink(path.c_str()) != 0) {
            SetLastError(ErrorOf(errno));
            return FALSE;
        }
        return TRUE;
    }
    if (!S_ISDIR(link.st_mode)) {
        SetLastError(ERROR_DIRECTORY);
        return FALSE;
    }
    if (::rmdir(path.c_str()) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI GetFileAttributesW(LPCWSTR name) {
    std::string path;
    if (!HostPath(name, &path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    struct stat link {};
    if (::lstat(path.c_str(), &link) != 0) {
        SetLastError(ErrorOf(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    const size_t cut = path.find_last_of('/');
    return AttributesOf(path, link, cut == std::string::npos ? path : path.substr(cut + 1));
}

extern "C" BOOL WINAPI PathFileExistsW(LPCWSTR path) {
    return path && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

extern "C" BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR folder, ULARGE_INTEGER* available, ULARGE_INTEGER* total,
                                           ULARGE_INTEGER* free) {
    std::string path;
    if (!HostPath(folder, &path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct statvfs volume {};
    if (::statvfs(path.c_str(), &volume) != 0) {
        SetLastError(errno == ENOENT || errno == ENOTDIR ? ERROR_PATH_NOT_FOUND : ErrorOf(errno));
        return FALSE;
    }
    const uint64_t unit = volume.f_frsize ? volume.f_frsize : volume.f_bsize;
    if (available) available->QuadPart = static_cast<uint64_t>(volume.f_bavail) * unit;
    if (total) total->QuadPart = static_cast<uint64_t>(volume.f_blocks) * unit;
    if (free) free->QuadPart = static_cast<uint64_t>(volume.f_bfree) * unit;
    return TRUE;
}

extern "C" BOOL WINAPI SetFileAttributesW(LPCWSTR name, DWORD attributes) {
    std::string path;
    if (!HostPath(name, &path)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    const mode_t mode = (attributes & FILE_ATTRIBUTE_READONLY) ? (entry.st_mode & ~static_cast<mode_t>(S_IWUSR))
                                                               : (entry.st_mode | S_IWUSR);
    if ((mode & 07777) != (entry.st_mode & 07777) && ::chmod(path.c_str(), mode & 07777) != 0) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    const bool hidden = (attributes & FILE_ATTRIBUTE_HIDDEN) != 0;
    if (hidden) {
        if (::setxattr(path.c_str(), kHiddenAttribute, "1", 1, 0) != 0) {
            SetLastError(errno == ENOTSUP ? ERROR_NOT_SUPPORTED : ErrorOf(errno));
            return FALSE;
        }
    } else if (::removexattr(path.c_str(), kHiddenAttribute) != 0 && errno != ENODATA && errno != ENOTSUP) {
        SetLastError(ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

extern "C" BOOL WINAPI MoveFileW(LPCWSTR from, LPCWSTR to) {
    std::string source, target;
    if (!HostPath(from, &source) || !HostPath(to, &target)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : errno == EXDEV ? ERROR_NOT_SAME_DEVICE : ErrorOf(errno));
        return FALSE;
    }
    return TRUE;
}

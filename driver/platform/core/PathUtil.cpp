#include "core/PathUtil.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <windows.h>

namespace Platform {

namespace {

constexpr size_t MaxPath = 260;
constexpr size_t MaxComponent = 256;
constexpr size_t MaxDrive = 3;

} // namespace

int GetPathDirectory(const char* path, char* out) {
    if (path == nullptr) {
        return EINVAL;
    }
    const size_t length = std::strlen(path);
    size_t driveLength = 0;
    if (length >= 2 && path[1] == ':') {
        driveLength = 2;
    }
    const char* rest = path + driveLength;
    const char* lastSep = nullptr;
    for (const char* c = rest; *c != '\0'; ++c) {
        if (*c == '\\' || *c == '/') {
            lastSep = c;
        }
    }
    const size_t dirLength = lastSep == nullptr ? 0 : static_cast<size_t>(lastSep - rest) + 1;
    const size_t fileLength = std::strlen(rest) - dirLength;
    if (driveLength >= MaxDrive || dirLength >= MaxComponent || fileLength >= MaxComponent) {
        return ERANGE;
    }
    if (out != nullptr) {
        std::snprintf(out, MaxComponent, "%.*s%.*s", static_cast<int>(driveLength), path, static_cast<int>(dirLength),
                      rest);
    }
    return 0;
}

Result CreateDirectoryPath(const char* path) {
    if (path == nullptr) {
        return ErrorInvalidPointer;
    }
    char copy[MaxPath] = {};
    std::strncpy(copy, path, MaxPath - 1);
    size_t length = std::strlen(copy);
    if (length == 0 || copy[length - 1] != '\\') {
        if (length + 1 >= MaxPath) {
            return ErrorInvalidValue;
        }
        copy[length++] = '\\';
        copy[length] = '\0';
    }
    Result result = Success;
    for (size_t i = 1; i < length; ++i) {
        if (copy[i] != '\\' || copy[i - 1] == ':') {
            continue;
        }
        copy[i] = '\0';
        const BOOL created = CreateDirectoryA(copy, nullptr);
        const DWORD error = created ? ERROR_SUCCESS : GetLastError();
        copy[i] = '\\';
        if (created) {
            result = Success;
        } else if (error == ERROR_ALREADY_EXISTS) {
            result = AlreadyExists;
        } else if (error == ERROR_PATH_NOT_FOUND) {
            return ErrorInvalidValue;
        } else {
            return ErrorUnknown;
        }
    }
    return result;
}

bool GetRoamingAppDataFolder(char* out, size_t size) {
    out[0] = '\0';
    WCHAR wide[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, 0, wide))) {
        return false;
    }
    const int limit = size > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(size);
    if (WideCharToMultiByte(CP_ACP, 0, wide, -1, out, limit, nullptr, nullptr) == 0) {
        out[0] = '\0';
        return false;
    }
    return true;
}

} // namespace Platform

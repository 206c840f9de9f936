// Environment variables in UTF-16 over the process environment.
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "core/Wide.h"
#include "process/EnvironmentText.h"
#include "win32/errors.h"
#include "win32/process.h"

namespace {

// Copies `value` into the caller's buffer: the length without terminator on
// success, the size needed with terminator when the buffer is too small.
DWORD CopyOut(const std::u16string& value, LPWSTR buffer, DWORD size) {
    if (value.size() + 1 > size || !buffer) return static_cast<DWORD>(value.size() + 1);
    std::memcpy(buffer, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
    return static_cast<DWORD>(value.size());
}
} // namespace

extern "C" {

DWORD WINAPI GetEnvironmentVariableW(LPCWSTR name, LPWSTR buffer, DWORD size) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string value;
    {
        std::lock_guard lock(win32::EnvironmentMutex());
        const char* v = std::getenv(win32::Narrow(win32::WView(name)).c_str());
        if (!v) {
            SetLastError(ERROR_ENVVAR_NOT_FOUND);
            return 0;
        }
        value = win32::Widen(v);
    }
    return CopyOut(value, buffer, size);
}

BOOL WINAPI SetEnvironmentVariableW(LPCWSTR name, LPCWSTR value) {
    if (!name || !*name || win32::WView(name).find(u'=') != std::u16string_view::npos) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard lock(win32::EnvironmentMutex());
    std::string n = win32::Narrow(win32::WView(name));
    int rc = value ? ::setenv(n.c_str(), win32::Narrow(win32::WView(value)).c_str(), 1) : ::unsetenv(n.c_str());
    if (rc != 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
    return TRUE;
}

// A null value removes the variable, as in the wide form.
BOOL WINAPI SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
    if (!name) return SetEnvironmentVariableW(nullptr, nullptr);
    const std::u16string n = win32::Widen(name);
    if (!value) return SetEnvironmentVariableW(n.c_str(), nullptr);
    return SetEnvironmentVariableW(n.c_str(), win32::Widen(value).c_str());
}

// Returns the size needed including the terminator.
DWORD WINAPI ExpandEnvironmentStringsW(LPCWSTR src, LPWSTR dst, DWORD size) {
    if (!src) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string out = win32::ExpandEnvironment(win32::WView(src));
    DWORD needed = static_cast<DWORD>(out.size() + 1);
    if (dst && size >= needed) std::memcpy(dst, out.c_str(), needed * sizeof(WCHAR));
    return needed;
}

} // extern "C"

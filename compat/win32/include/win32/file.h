#pragma once
// The file system. Names are the host's paths; '\' separates as '/' does,
// as both do on the platform. What the layer creates is readable by the
// user alone, as every file and folder of the machine root is, whatever
// security attributes the caller passes.
#include "win32/base.h"
#include "win32/errors.h"

extern "C" {

// One folder, whose parent must exist. FALSE with ERROR_ALREADY_EXISTS when
// the name is taken (by a folder or a file), ERROR_PATH_NOT_FOUND when a
// parent is missing or the name is empty, ERROR_FILENAME_EXCED_RANGE for a
// name of MAX_PATH - 12 characters or more (room is kept for an 8.3 file
// name inside it), ERROR_INVALID_NAME for a character no file name may hold,
// ERROR_ACCESS_DENIED when the parent may not be written.
BOOL WINAPI CreateDirectoryW(LPCWSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
// The same for a UTF-8 name (the layer's ANSI code page); a name that is not
// UTF-8 fails with ERROR_INVALID_NAME.
BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);

// A folder and every missing folder above it; the window and attributes are
// ignored. ERROR_SUCCESS, or: ERROR_ALREADY_EXISTS when the name is taken (by
// a folder or a file), ERROR_BAD_PATHNAME for a relative or empty path,
// ERROR_PATH_NOT_FOUND when a folder above it is a file, and the errors of
// CreateDirectoryW for the name itself and for a level that cannot be made.
int WINAPI SHCreateDirectoryExW(HWND hwnd, LPCWSTR pszPath, const SECURITY_ATTRIBUTES* psa);

} // extern "C"

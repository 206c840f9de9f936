#pragma once
// Entries of folders: listing, moving, removing, attributes and free space. Names are
// the host's paths, '\' separating as '/' does. A symbolic link is reported
// as a reparse point and is never followed by these calls.
#include "win32/base.h"
#include "win32/errors.h"

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define IO_REPARSE_TAG_SYMLINK 0xA000000Cu

struct WIN32_FIND_DATAW {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0; // the reparse tag of a reparse point
    DWORD dwReserved1;
    WCHAR cFileName[MAX_PATH];
    WCHAR cAlternateFileName[14];
};
typedef WIN32_FIND_DATAW* LPWIN32_FIND_DATAW;

extern "C" {

// The entries of one folder whose names match the last part of the pattern
// ('*' any run, '?' one character; "*.*" everything), "." and ".." included
// as on the platform. INVALID_HANDLE_VALUE with ERROR_FILE_NOT_FOUND when
// nothing matches, ERROR_PATH_NOT_FOUND when the folder is missing.
HANDLE WINAPI FindFirstFileW(LPCWSTR lpFileName, LPWIN32_FIND_DATAW lpFindFileData);
// FALSE with ERROR_NO_MORE_FILES after the last entry.
BOOL WINAPI FindNextFileW(HANDLE hFindFile, LPWIN32_FIND_DATAW lpFindFileData);
BOOL WINAPI FindClose(HANDLE hFindFile);

// A file or a symbolic link; a folder is refused with ERROR_ACCESS_DENIED.
BOOL WINAPI DeleteFileW(LPCWSTR lpFileName);
// An empty folder (ERROR_DIR_NOT_EMPTY otherwise) or a symbolic link to one,
// which goes without touching its target; a file is refused with
// ERROR_DIRECTORY.
BOOL WINAPI RemoveDirectoryW(LPCWSTR lpPathName);
DWORD WINAPI GetFileAttributesW(LPCWSTR lpFileName);
// Whether a file or folder of the name exists (the shell's path helper):
// GetFileAttributesW answers for it, its error left for GetLastError.
BOOL WINAPI PathFileExistsW(LPCWSTR pszPath);
// READONLY clears or restores the owner's write permission; HIDDEN is kept
// as an extended attribute of the entry (a name starting with '.' is hidden
// whatever it says). ERROR_NOT_SUPPORTED for HIDDEN where the file system
// keeps no extended attributes; other attributes are accepted and not kept.
BOOL WINAPI SetFileAttributesW(LPCWSTR lpFileName, DWORD dwFileAttributes);
// Renames a file or folder, never over an existing entry
// (ERROR_ALREADY_EXISTS); ERROR_NOT_SAME_DEVICE across volumes.
BOOL WINAPI MoveFileW(LPCWSTR lpExistingFileName, LPCWSTR lpNewFileName);
// Bytes of the volume that holds the folder: free to the caller, total, free.
BOOL WINAPI GetDiskFreeSpaceExW(LPCWSTR lpDirectoryName, ULARGE_INTEGER* lpFreeBytesAvailableToCaller,
                                ULARGE_INTEGER* lpTotalNumberOfBytes, ULARGE_INTEGER* lpTotalNumberOfFreeBytes);

} // extern "C"

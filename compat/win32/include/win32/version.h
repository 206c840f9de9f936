#pragma once
// Version resources of files. A file's resources live in the folder
// "<file>.rsrc" beside it; its version resource is the file "version" there,
// holding the version block in the platform's layout (nested nodes of
// length, value length, type, key, value and children, each aligned to four
// bytes). ValtorWriteVersionResource builds and writes one:
//
//   VS_FIXEDFILEINFO fixed = {};
//   fixed.dwFileVersionMS = MAKELONG(2, 24);  // 24.2
//   fixed.dwFileVersionLS = MAKELONG(4, 1);   // .1.4
//   DWORD translation = MAKELONG(0x0409, 1200);
//   VALTOR_VERSION_STRING company = {translation, u"CompanyName", u"Qvx"};
//   ValtorWriteVersionResource(u"/opt/tool/tool.dll", &fixed, &translation, 1, &company, 1);
#include "win32/base.h"

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VS_FFI_STRUCVERSION 0x00010000u

#define FILE_VER_GET_LOCALISED 0x01u
#define FILE_VER_GET_NEUTRAL 0x02u
#define FILE_VER_GET_PREFETCHED 0x04u

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52, "VS_FIXEDFILEINFO is 52 bytes");

// One text of the string table of a translation (low word language, high
// word code page, as in "\VarFileInfo\Translation").
struct VALTOR_VERSION_STRING {
    DWORD translation;
    LPCWSTR name;
    LPCWSTR value;
};

extern "C" {

// Size of the version block of the file in bytes; 0 with ERROR_FILE_NOT_FOUND
// when the file is missing and ERROR_RESOURCE_TYPE_NOT_FOUND when it has no
// (well-formed) version resource. *lpdwHandle is set to 0.
DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle);
DWORD WINAPI GetFileVersionInfoSizeExW(DWORD dwFlags, LPCWSTR lpwstrFilename, LPDWORD lpdwHandle);
// Copies the block; a buffer smaller than the block is refused with
// ERROR_INSUFFICIENT_BUFFER rather than cut, so that the copy never claims
// more bytes than it holds.
BOOL WINAPI GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
BOOL WINAPI GetFileVersionInfoExW(DWORD dwFlags, LPCWSTR lpwstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
// "\" gives the VS_FIXEDFILEINFO (length in bytes); "\VarFileInfo\Translation"
// the translation array (bytes); "\StringFileInfo\<llllcccc>\<name>" a text
// (length in characters, terminating zero included). Keys compare without
// regard to case. FALSE when the path is not in the block.
BOOL WINAPI VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

// Writes "<file>.rsrc/version" atomically (the file itself need not exist).
// Strings are grouped into one table per translation they name; a string
// of a translation not in the list still gets its table. FALSE with
// ERROR_INVALID_PARAMETER for a null argument or a block of more than 64 KiB.
BOOL WINAPI ValtorWriteVersionResource(LPCWSTR file, const VS_FIXEDFILEINFO* fixed, const DWORD* translations,
                                       UINT translationCount, const VALTOR_VERSION_STRING* strings, UINT stringCount);
}

#pragma once
// The shell's facts about a file: its program image as an icon handle of the
// caller's own (SHGFI_ICON; the caller destroys it). A file's image is its
// first icon resource (named ones first, by name, then by number); a file
// without one has no image here.
#include "win32/base.h"

#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_ICON 0x000000100

struct SHFILEINFOW {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
};

extern "C" {
// Non-zero when the icon was made; 0 for a missing file, one without an icon
// or flags other than those above.
DWORD_PTR WINAPI SHGetFileInfoW(LPCWSTR path, DWORD attributes, SHFILEINFOW* info, UINT size, UINT flags);
}

#pragma once
// Code pages and the conversions between them and UTF-16. The ANSI and OEM
// code pages are UTF-8 here (as on a system set to use UTF-8 for every
// language), so CP_ACP, CP_OEMCP and CP_THREAD_ACP convert exactly as
// CP_UTF8 does, with its flag rules; no other code page is known.
#include "win32/base.h"
#include "win32/errors.h"

#define CP_ACP 0u
#define CP_OEMCP 1u
#define CP_MACCP 2u
#define CP_THREAD_ACP 3u
#define CP_UTF7 65000u
#define CP_UTF8 65001u

#define MB_PRECOMPOSED 0x00000001u
#define MB_COMPOSITE 0x00000002u
#define MB_USEGLYPHCHARS 0x00000004u
#define MB_ERR_INVALID_CHARS 0x00000008u

#define WC_DISCARDNS 0x00000010u
#define WC_SEPCHARS 0x00000020u
#define WC_DEFAULTCHAR 0x00000040u
#define WC_ERR_INVALID_CHARS 0x00000080u
#define WC_COMPOSITECHECK 0x00000200u
#define WC_NO_BEST_FIT_CHARS 0x00000400u

extern "C" {
UINT WINAPI GetACP(void);
UINT WINAPI GetOEMCP(void);

// Lengths count units (bytes of multibyte text, WCHARs of wide text). An
// input length of -1 means the input ends at its terminator, which is then
// converted and counted too; a positive length converts exactly that many
// units, zeros included, and adds no terminator. With an output size of 0
// the output is not touched and the size it needs is returned.
//
// An ill-formed UTF-8 piece (or an unpaired surrogate) becomes U+FFFD, unless
// MB_ERR_INVALID_CHARS (WC_ERR_INVALID_CHARS) is given: then the call fails
// with ERROR_NO_UNICODE_TRANSLATION. Other failures: ERROR_INVALID_PARAMETER
// for an unknown code page, a null or empty input, a null output with a
// size, a negative size, the output overlapping the input or (to UTF-8) a
// default character; ERROR_INVALID_FLAGS for a flag UTF-8 does not take;
// ERROR_INSUFFICIENT_BUFFER when the output is too small (its contents are
// then undefined). A failing call returns 0; a succeeding one leaves the last
// error as it was.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteLength, LPWSTR wide,
                               int wideLength);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideLength, LPSTR multiByte,
                               int multiByteLength, LPCSTR defaultChar, LPBOOL usedDefaultChar);
}

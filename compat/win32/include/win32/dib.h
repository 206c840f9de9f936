#pragma once
// Device-independent copies of bitmaps (GetDIBits), as icon readers take
// them: 32-bit BGRA rows, bottom row first unless the height is negative.
//
//   BITMAPINFO bi{};
//   bi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
//   bi.bmiHeader.biWidth = w;
//   bi.bmiHeader.biHeight = -h;               // top row first
//   bi.bmiHeader.biPlanes = 1;
//   bi.bmiHeader.biBitCount = 32;
//   GetDIBits(dc, info.hbmColor, 0, h, pixels, &bi, DIB_RGB_COLORS);
#include <cstdint>

#include "win32/base.h"

#define BI_RGB 0L
#define DIB_RGB_COLORS 0

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

extern "C" {
// With bits null, fills the header's size fields from the bitmap (biBitCount
// left 0 asks for the bitmap's own depth). Otherwise copies `lines` rows from
// `start` (counted from the bottom) as 32-bit pixels, the only depth given;
// returns the rows copied, 0 on a bad handle or request.
int WINAPI GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
}

#pragma once
// The mouse cursor's picture as the system shows it: the current cursor with
// its visibility and position, its colour and mask bitmaps, and the frames of
// an animated cursor. Tests set the shape through ValtorInjectCursor and its
// visibility through ValtorInjectCursorShown; the position is the pointer's
// (GetCursorPos). The shape is kept per process.
//
//   ValtorCursorFrame f{};                     // one 2 x 2 colour frame
//   uint32_t colour[4] = {...};                 // 32-bit BGRA pixels
//   uint16_t mask[2] = {0, 0};                  // rows of whole 16-bit words
//   f.colour = {2, 2, 32, colour};
//   f.mask = {2, 2, 1, mask};
//   ValtorInjectCursor(&f, 1, 0);
#include <cstdint>

#include "win32/base.h"

#define CURSOR_SHOWING 0x00000001
#define ERROR_INVALID_CURSOR_HANDLE 1402L

struct CURSORINFO {
    DWORD cbSize;
    DWORD flags;
    HCURSOR hCursor;
    POINT ptScreenPos;
};
typedef CURSORINFO* PCURSORINFO;

struct ICONINFO {
    BOOL fIcon;
    DWORD xHotspot;
    DWORD yHotspot;
    HBITMAP hbmMask;
    HBITMAP hbmColor;
};
typedef ICONINFO* PICONINFO;

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

// One bitmap of a cursor frame: rows of whole 16-bit words, as device bitmaps
// keep them ((width x bits + 15) / 16 x 2 bytes a row).
struct ValtorCursorBitmap {
    int32_t width;
    int32_t height;
    uint16_t bitsPerPixel;
    const void* bits; // null: no such bitmap
};

// A monochrome frame has no colour bitmap and a mask twice as high as the
// cursor (AND mask above, XOR mask below).
struct ValtorCursorFrame {
    int32_t hotspotX;
    int32_t hotspotY;
    ValtorCursorBitmap mask;
    ValtorCursorBitmap colour;
};

// The undocumented frame query of animated cursors, looked up by name.
typedef HCURSOR(WINAPI* GetCursorFrameInfoProc)(HCURSOR cursor, LPCWSTR name, DWORD frame, DWORD* rate, DWORD* count);

extern "C" {
BOOL WINAPI GetCursorInfo(PCURSORINFO info);
// Fresh copies of a cursor's or an icon's bitmaps (an icon's colour as 32-bit
// BGRA pixels); the caller deletes them.
BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info);
// Bitmaps only: fills a BITMAP header (bmBits null for cursor bitmaps, the
// bits of a DIB section).
int WINAPI GetObjectW(HANDLE object, int size, LPVOID out);
LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits);
BOOL WINAPI DeleteObject(HGDIOBJ object);

// Makes frames the current cursor (count 1: a still cursor); FALSE on bad
// sizes or a missing mask. rate is reported as the display rate.
BOOL WINAPI ValtorInjectCursor(const ValtorCursorFrame* frames, UINT count, DWORD rate);
BOOL WINAPI ValtorInjectCursorShown(BOOL shown);
}

#pragma once
// Screen copies into memory bitmaps, as a screen grabber takes them:
//
//   HDC screen = GetDC(nullptr);
//   HDC memory = CreateCompatibleDC(screen);
//   HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);  // 32-bit
//   HGDIOBJ old = SelectObject(memory, dib);
//   BitBlt(memory, 0, 0, w, h, screen, left, top, SRCCOPY);
//
// The screen's pixels come from the reader the graphics layer installs
// (ValtorSetScreenReader); without one a copy from the screen fails with
// ERROR_NOT_SUPPORTED. Only 32-bit DIB sections and SRCCOPY are built.
#include "win32/base.h"
#include "win32/dib.h"

#define SRCCOPY 0x00CC0020u

// The initial mode of a printer's context; a display's context takes none.
struct DEVMODEA;

extern "C" {
HDC WINAPI CreateCompatibleDC(HDC dc);
// A display's device context: the driver "DISPLAY" without a device gives
// the primary desktop's, a desktop's GDI name ("\\.\DISPLAY2", without
// regard to case) as driver or device gives that desktop's. Null for any
// other name (printers are not built). The mode is ignored.
HDC WINAPI CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const DEVMODEA* mode);
// Memory and display contexts.
BOOL WINAPI DeleteDC(HDC dc);
// A 32-bit BI_RGB section; bits receives the first row's address (the top
// row when the height is negative). The bits live until DeleteObject.
HBITMAP WINAPI CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// A memory context takes a DIB section; answers the one it held (or a
// stand-in for the context's first, empty bitmap), null on a bad handle.
HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object);
// From the screen into the DIB section selected into a memory context.
// Parts of the rectangle outside the screen come out black.
BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);

// Stretch modes (SetStretchBltMode); the layer copies pixels one to one, so
// the mode is kept for the context and changes nothing it draws.
#define BLACKONWHITE 1
#define COLORONCOLOR 3
#define HALFTONE 4
// The window context's previous mode; 0 for a handle that is no window's
// context, or a mode outside BLACKONWHITE..HALFTONE.
int WINAPI SetStretchBltMode(HDC dc, int mode);
// Draws the rectangle (sourceX, sourceY, width, height) of a 32-bit BI_RGB
// bitmap at (x, y) of a window's client area (a GetDC of the window) or of
// the DIB section a memory context holds, clipped to either. bits holds
// `lines` scan lines from scan `startScan`, scan 0 being the bitmap's bottom
// row unless its height is negative (top-down rows); as in GDI, a bottom-up
// bitmap's sourceY counts from its bottom row. Rows outside the scan lines
// given are not drawn. Answers the scan lines given, 0 on a failure:
// ERROR_INVALID_PARAMETER for another depth or compression, a colour use
// other than DIB_RGB_COLORS or null bits; ERROR_INVALID_HANDLE for another
// context or a window that is gone; ERROR_NOT_SUPPORTED for a window while
// no painter is installed.
int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse);

// Shows width x height pixels at (x, y) of a window's client area (already
// clipped to it): blue, green, red, reserved, top row first, rows `pitch`
// bytes apart. The layer that composes the windows on the display installs
// one (the simulated kernel-mode graphics layer does as it loads), so what
// GDI draws into a window lands where the window's presents do.
typedef BOOL(WINAPI* ValtorWindowPainter)(HWND window, LONG x, LONG y, LONG width, LONG height, const BYTE* bgra,
                                          LONG pitch);
// Null removes the painter.
void WINAPI ValtorSetWindowPainter(ValtorWindowPainter painter);

// Fills width x height pixels of the virtual screen from (left, top) as
// blue, green, red, reserved rows of `pitch` bytes; FALSE when it cannot.
typedef BOOL(WINAPI* ValtorScreenReader)(LONG left, LONG top, LONG width, LONG height, BYTE* bgra, LONG pitch);
// Null removes the reader.
void WINAPI ValtorSetScreenReader(ValtorScreenReader reader);
// The GDI name of the desktop a display context of CreateDCA was made for,
// as the kernel-mode graphics layer learns it from the context: copies it
// with its terminator into name; FALSE for another handle or too small a
// buffer.
BOOL WINAPI ValtorGetDisplayDcName(HDC dc, LPSTR name, UINT size);
}

#pragma once
// The header of a 32-bit uncompressed bitmap of the given size (a negative
// height for top-down rows), as the GDI tests hand it over.
#include <windows.h>

namespace gditest {

inline BITMAPINFO Header(LONG width, LONG height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

} // namespace gditest

/*
 * Borrows a window's device context for one SetDIBitsToDevice call and gives it back before
 * judging the result. The red and blue swap works in place on the same row layout, so it has to
 * run before the draw.
 */
#include "wddm/GdiRows.h"

#include "core/Formats.h"
#include "core/Image.h"

#include <windows.h>

namespace Wddm {

::Platform::Result DrawRowsIntoWindow(uint64_t window, uint32_t width, const ::Platform::Image& rowsImage,
                                      const uint8_t* first) {
    const HWND hwnd = reinterpret_cast<HWND>(static_cast<uintptr_t>(window));
    HDC dc = ::GetDC(hwnd);
    if (dc == nullptr) {
        return ::Platform::ErrorUnknown;
    }
    const ::Platform::SubresourceRecord& rows = rowsImage.Subresources()[0];
    const ::Platform::FormatInfo* format = ::Platform::GetFormatInfo(rows.format.format);
    BITMAPINFO bitmap{};
    bitmap.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // The bitmap is as wide as the pitch, not the image: a pitch of 1024 bytes gives 256 pixels
    // even for a 250-pixel image, so the padding is stepped over.
    bitmap.bmiHeader.biWidth = static_cast<LONG>(rows.rowPitch / 4);
    // A negative height tells GDI that the first row in memory is the top one.
    bitmap.bmiHeader.biHeight = -static_cast<LONG>(rows.height);
    bitmap.bmiHeader.biPlanes = 1;
    bitmap.bmiHeader.biBitCount = static_cast<WORD>(format != nullptr ? format->bitsPerElement : 0);
    bitmap.bmiHeader.biCompression = BI_RGB;
    ::SetStretchBltMode(dc, HALFTONE);
    const int drawn =
        ::SetDIBitsToDevice(dc, 0, 0, width, rows.height, 0, 0, 0, rows.height, first, &bitmap, DIB_RGB_COLORS);
    ::ReleaseDC(hwnd, dc);
    // SetDIBitsToDevice returns the number of lines it set, so zero counts as failure.
    return drawn != 0 ? ::Platform::Success : ::Platform::ErrorUnknown;
}

void SwapRedAndBlueRows(const ::Platform::Image& rowsImage, uint8_t* first) {
    const ::Platform::SubresourceRecord& rows = rowsImage.Subresources()[0];
    for (uint32_t y = 0; y < rows.height; ++y) {
        uint8_t* pixel = first + y * rows.rowPitch;
        for (uint32_t x = 0; x < rows.width; ++x, pixel += 4) {
            const uint8_t red = pixel[0];
            pixel[0] = pixel[2];
            pixel[2] = red;
        }
    }
}

} // namespace Wddm

// The cursor's picture, visibility and bitmaps (see win32/cursorshape.h).
#include <algorithm>
#include <cstring>

#include "cursor/CursorShapes.h"
#include "gdi/DibSections.h"
#include "win32/cursor.h"
#include "win32/dib.h"
#include "win32/errors.h"
#include "window/IconImage.h"

using win32::cursor::Bitmap;
using win32::cursor::CursorShapes;

extern "C" {

// The caller must set cbSize to exactly this structure's size first. A hidden cursor still reports
// its handle, with flags 0; with no cursor set the handle is null and the flags are 0 as well.
BOOL WINAPI GetCursorInfo(PCURSORINFO info) {
    if (!info || info->cbSize != sizeof(CURSORINFO)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    bool shown = false;
    info->hCursor = CursorShapes::Instance().Current(&shown);
    info->flags = shown ? CURSOR_SHOWING : 0;
    return GetCursorPos(&info->ptScreenPos);
}

// Exported by name only, as the system's own is.
HCURSOR WINAPI GetCursorFrameInfo(HCURSOR cursor, LPCWSTR, DWORD frame, DWORD* rate, DWORD* count);
HCURSOR WINAPI GetCursorFrameInfo(HCURSOR cursor, LPCWSTR, DWORD frame, DWORD* rate, DWORD* count) {
    DWORD r = 0, c = 0;
    // Frame writes through both pointers without testing them, so it gets locals here; the
    // caller's rate and count may then be null, and they stay untouched when the handle is
    // unknown.
    HCURSOR h = CursorShapes::Instance().Frame(cursor, frame, &r, &c);
    if (!h) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    if (rate) *rate = r;
    if (count) *count = c;
    return h;
}

// Looks the handle up among the current cursor's frames first, then among the icons. Each success
// registers new bitmaps that stay in the table until the caller passes them to DeleteObject, so
// repeated calls without that keep adding entries.
BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<win32::cursor::Shape> shape = CursorShapes::Instance().Find(icon);
    if (!shape) {
        // An icon of this process or one another process handed over.
        std::optional<win32::window::Icon> found = win32::window::IconTable::Instance().Find(icon);
        std::optional<win32::window::IconPixels> pixels = found ? win32::window::DecodeIconImage(*found) : std::nullopt;
        if (!pixels) {
            // A known icon whose image can't be decoded is told apart from a handle that neither
            // table knows.
            SetLastError(found ? ERROR_NOT_SUPPORTED : ERROR_INVALID_CURSOR_HANDLE);
            return FALSE;
        }
        info->fIcon = TRUE;
        // Icons carry no hotspot here, so the centre is reported: a 32x32 icon gives (16, 16).
        info->xHotspot = static_cast<DWORD>(pixels->width / 2);
        info->yHotspot = static_cast<DWORD>(pixels->height / 2);
        info->hbmMask = CursorShapes::Instance().AddBitmap(Bitmap{pixels->width, pixels->height, 1, pixels->mask});
        info->hbmColor =
            CursorShapes::Instance().AddBitmap(Bitmap{pixels->width, pixels->height, 32, std::move(pixels->colour)});
        return TRUE;
    }
    info->fIcon = FALSE;
    info->xHotspot = static_cast<DWORD>(shape->hotspotX);
    info->yHotspot = static_cast<DWORD>(shape->hotspotY);
    info->hbmMask = CursorShapes::Instance().AddBitmap(std::move(shape->mask));
    // A cursor without a colour bitmap is monochrome; a null hbmColor tells the caller that the
    // mask alone holds the picture.
    info->hbmColor = shape->colour ? CursorShapes::Instance().AddBitmap(std::move(*shape->colour)) : nullptr;
    return TRUE;
}

// Serves two kinds of bitmap, told apart by the handle: DIB sections describe themselves, others
// come from the cursor bitmap table. A null out asks for the size needed, but the handle must
// still be valid.
int WINAPI GetObjectW(HANDLE object, int size, LPVOID out) {
    if (win32::gdi::DibSections::IsSectionHandle(object)) {
        BITMAP header{};
        if (!win32::gdi::DibSections::Instance().Describe(object, &header)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        if (!out) return sizeof(BITMAP);
        if (size < static_cast<int>(sizeof(BITMAP))) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        std::memcpy(out, &header, sizeof header);
        return sizeof(BITMAP);
    }
    std::optional<Bitmap> b = CursorShapes::Instance().FindBitmap(object);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!out) return sizeof(BITMAP);
    if (size < static_cast<int>(sizeof(BITMAP))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // bmBits stays null because these pixels live inside the table; callers fetch them with
    // GetBitmapBits or GetDIBits.
    BITMAP header{};
    header.bmWidth = b->width;
    header.bmHeight = b->height;
    header.bmWidthBytes = b->RowBytes();
    header.bmPlanes = 1;
    header.bmBitsPixel = b->bitsPerPixel;
    std::memcpy(out, &header, sizeof header);
    return sizeof(BITMAP);
}

// Copies the rows as stored, with their 16-bit aligned stride. A short buffer gets a truncated
// copy, and the return value says how many bytes were written.
LONG WINAPI GetBitmapBits(HBITMAP bitmap, LONG size, LPVOID bits) {
    std::optional<Bitmap> b = CursorShapes::Instance().FindBitmap(bitmap);
    if (!b || size < 0 || !bits) {
        SetLastError(b ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return 0;
    }
    const size_t n = std::min(static_cast<size_t>(size), b->bits.size());
    std::memcpy(bits, b->bits.data(), n);
    return static_cast<LONG>(n);
}

// Works in two modes: with null bits it only fills in the header, otherwise it copies rows
// converted to 32 bits per pixel. FindBitmap returns a copy, so the table's lock isn't held during
// the conversion.
int WINAPI GetDIBits(HDC, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage) {
    std::optional<Bitmap> b = CursorShapes::Instance().FindBitmap(bitmap);
    if (!b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    BITMAPINFOHEADER& h = info->bmiHeader;
    if (!bits) {
        h.biWidth = b->width;
        h.biHeight = b->height;
        h.biPlanes = 1;
        // A bit count the caller has already chosen is kept, and the image size below follows it.
        if (h.biBitCount == 0) h.biBitCount = b->bitsPerPixel;
        h.biCompression = BI_RGB;
        // DIB rows are padded to 32 bits, unlike the stored rows: 33 pixels at 1 bit take 8 bytes
        // here but 6 in RowBytes.
        h.biSizeImage = static_cast<DWORD>((b->width * h.biBitCount + 31) / 32 * 4 * b->height);
        return 1;
    }
    // No scaling and no other output depth: the header must repeat the bitmap's own size, where a
    // negative height only asks for top-down rows.
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != b->width ||
        (h.biHeight != b->height && h.biHeight != -b->height) || (b->bitsPerPixel != 32 && b->bitsPerPixel != 1)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Must come before the subtraction below, which is unsigned and would wrap for a start beyond
    // the height.
    if (start >= static_cast<UINT>(b->height)) return 0;
    lines = std::min(lines, static_cast<UINT>(b->height) - start);
    const bool topDown = h.biHeight < 0;
    auto* out = static_cast<uint8_t*>(bits);
    for (UINT i = 0; i < lines; ++i) {
        // Row i of the copy is row start + i counted from the bottom.
        const int32_t fromBottom = static_cast<int32_t>(start + i);
        // Stored rows run from the top down. With height 4, start 1 and 2 lines, i = 0 reads
        // stored row 2 and i = 1 reads row 1; a top-down copy puts them in output rows 1 and 0, a
        // bottom-up one in rows 0 and 1.
        const int32_t srcRow = b->height - 1 - fromBottom;
        uint8_t* dst = out + size_t(topDown ? lines - 1 - i : i) * size_t(b->width) * 4;
        const size_t rowAt = size_t(srcRow) * size_t(b->RowBytes());
        for (int32_t x = 0; x < b->width; ++x) {
            if (b->bitsPerPixel == 32) {
                std::memcpy(dst + 4 * x, b->bits.data() + rowAt + 4 * size_t(x), 4);
            } else {
                // The leftmost pixel is the highest bit of its byte: x = 10 is read from byte 1,
                // shifted right by 5.
                const bool set = (static_cast<uint8_t>(b->bits[rowAt + size_t(x) / 8]) >> (7 - x % 8)) & 1;
                const uint8_t v = set ? 0xFF : 0;
                const uint8_t px[4] = {v, v, v, 0};
                std::memcpy(dst + 4 * x, px, 4);
            }
        }
    }
    return static_cast<int>(lines);
}

// The handle's kind picks the owner, as in GetObjectW; a handle the owner doesn't know gives
// FALSE.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
    if (win32::gdi::DibSections::IsSectionHandle(object))
        return win32::gdi::DibSections::Instance().Delete(object) ? TRUE : FALSE;
    return CursorShapes::Instance().DeleteBitmap(object) ? TRUE : FALSE;
}

// The new cursor is taken whole or not at all: if one frame is refused, the earlier cursor and its
// handles remain in use.
BOOL WINAPI ValtorInjectCursor(const ValtorCursorFrame* frames, UINT count, DWORD rate) {
    if (!CursorShapes::Instance().Set(frames, count, rate)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

// Changes only the shown flag, so it can be called before or after the cursor itself is set;
// ShowCursor's counts play no part in it.
BOOL WINAPI ValtorInjectCursorShown(BOOL shown) {
    CursorShapes::Instance().SetShown(shown != FALSE);
    return TRUE;
}

} // extern "C"

// The cursor's picture, visibility and bitmaps (see win32/cursorshape.h).
#include <algorithm>
#include <cstring>

#include "cursor/CursorShapes.h"
#include "win32/cursor.h"
#include "win32/errors.h"

using win32::cursor::Bitmap;
using win32::cursor::CursorShapes;

extern "C" {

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
    HCURSOR h = CursorShapes::Instance().Frame(cursor, frame, &r, &c);
    if (!h) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return nullptr;
    }
    if (rate) *rate = r;
    if (count) *count = c;
    return h;
}

BOOL WINAPI GetIconInfo(HICON icon, PICONINFO info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::optional<win32::cursor::Shape> shape = CursorShapes::Instance().Find(icon);
    if (!shape) {
        SetLastError(ERROR_INVALID_CURSOR_HANDLE);
        return FALSE;
    }
    info->fIcon = FALSE;
    info->xHotspot = static_cast<DWORD>(shape->hotspotX);
    info->yHotspot = static_cast<DWORD>(shape->hotspotY);
    info->hbmMask = CursorShapes::Instance().AddBitmap(std::move(shape->mask));
    info->hbmColor = shape->colour ? CursorShapes::Instance().AddBitmap(std::move(*shape->colour)) : nullptr;
    return TRUE;
}

int WINAPI GetObjectW(HANDLE object, int size, LPVOID out) {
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
    BITMAP header{};
    header.bmWidth = b->width;
    header.bmHeight = b->height;
    header.bmWidthBytes = b->RowBytes();
    header.bmPlanes = 1;
    header.bmBitsPixel = b->bitsPerPixel;
    std::memcpy(out, &header, sizeof header);
    return sizeof(BITMAP);
}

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

BOOL WINAPI DeleteObject(HGDIOBJ object) { return CursorShapes::Instance().DeleteBitmap(object) ? TRUE : FALSE; }

BOOL WINAPI ValtorInjectCursor(const ValtorCursorFrame* frames, UINT count, DWORD rate) {
    if (!CursorShapes::Instance().Set(frames, count, rate)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI ValtorInjectCursorShown(BOOL shown) {
    CursorShapes::Instance().SetShown(shown != FALSE);
    return TRUE;
}

} // extern "C"

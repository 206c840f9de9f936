#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include "gdi/DibSections.h"
#include "gdi/DisplayDcs.h"
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/monitor.h"

using win32::gdi::DibSection;
using win32::gdi::DibSections;

namespace {

std::atomic<ValtorScreenReader> g_reader{nullptr};

bool IsScreen(HDC dc) { return dc && dc == GetDC(nullptr); }

} // namespace

extern "C" {

void WINAPI ValtorSetScreenReader(ValtorScreenReader reader) { g_reader.store(reader); }

HDC WINAPI CreateCompatibleDC(HDC dc) {
    if (dc && !IsScreen(dc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return DibSections::Instance().AddContext();
}

BOOL WINAPI DeleteDC(HDC dc) {
    if (DibSections::Instance().DeleteContext(dc) || win32::gdi::DisplayDcs::Instance().Delete(dc)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset) {
    if (bits) *bits = nullptr;
    if (!info || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) || usage != DIB_RGB_COLORS || section || offset) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // Up to 32,767 pixels a side, the bits within what a 32-bit size holds.
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biPlanes != 1 || h.biWidth <= 0 || rows <= 0 ||
        h.biWidth > 32767 || rows > 32767) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto dib = std::make_unique<DibSection>();
    dib->width = h.biWidth;
    dib->height = h.biHeight;
    dib->bits.assign(size_t(h.biWidth) * size_t(rows) * 4, 0);
    void* first = dib->bits.data();
    HBITMAP handle = DibSections::Instance().Add(std::move(dib));
    if (bits) *bits = first;
    return handle;
}

HGDIOBJ WINAPI SelectObject(HDC dc, HGDIOBJ object) {
    HGDIOBJ previous = nullptr;
    if (DibSections::Instance().Select(dc, object, &previous)) return previous;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop) {
    if (rop != SRCCOPY || width < 0 || height < 0 || !IsScreen(source)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    ValtorScreenReader reader = g_reader.load();
    if (!reader) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    BOOL read = FALSE;
    const bool found = DibSections::Instance().WithSelected(dest, [&](DibSection& dib) {
        // Clipped to the section; rows kept in the section's own order.
        const int left = std::max(x, 0), top = std::max(y, 0);
        const int right = std::min(x + width, dib.width), bottom = std::min(y + height, dib.Rows());
        if (right <= left || bottom <= top) {
            read = TRUE;
            return;
        }
        const int w = right - left, h = bottom - top;
        std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 4, 0);
        read = reader(sourceX + (left - x), sourceY + (top - y), w, h, pixels.data(), w * 4);
        if (!read) return;
        for (int row = 0; row < h; ++row) {
            const int at = top + row;
            const int stored = dib.height < 0 ? at : dib.Rows() - 1 - at;
            std::memcpy(dib.bits.data() + size_t(stored) * dib.RowBytes() + size_t(left) * 4,
                        pixels.data() + size_t(row) * w * 4, size_t(w) * 4);
        }
    });
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!read) SetLastError(ERROR_GEN_FAILURE);
    return read;
}

} // extern "C"

// Bitmaps drawn into windows and memory bitmaps (SetDIBitsToDevice). What
// lands in a window goes to the painter of the layer that composes the
// windows; without one, drawing into a window fails rather than pretending.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "gdi/DibSections.h"
#include "gdi/WindowDcs.h"
#include "win32/errors.h"
#include "win32/gdi.h"
#include "win32/window.h"

using win32::gdi::DibSection;
using win32::gdi::DibSections;
using win32::gdi::WindowDcs;

namespace {

std::atomic<ValtorWindowPainter> g_painter{nullptr};

struct Span {
    int64_t first;
    int64_t end;
    bool Empty() const { return end <= first; }
};

// The part of the request both the bitmap and the target hold: columns
// and rows of the destination rectangle, counted from its top left.
struct DrawPlan {
    Span columns;
    Span rows;
};

DrawPlan Plan(const BITMAPINFOHEADER& h, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY,
              UINT startScan, UINT lines, int64_t targetWidth, int64_t targetHeight) {
    const int64_t w = h.biWidth;
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    const int64_t lo = std::max<int64_t>(startScan, 0);
    const int64_t hi = std::min<int64_t>(int64_t(startScan) + lines, rows);
    DrawPlan plan{};
    plan.columns.first = std::max<int64_t>({0, -int64_t(sourceX), -int64_t(x)});
    plan.columns.end = std::min<int64_t>({int64_t(width), w - sourceX, targetWidth - x});
    // Scan s of a top-down bitmap is its row s from the top; of a bottom-up
    // one, its row s from the bottom, where sourceY counts too.
    Span byScan{};
    if (h.biHeight < 0) {
        byScan = {lo - sourceY, hi - sourceY};
    } else {
        byScan = {int64_t(sourceY) + height - hi, int64_t(sourceY) + height - lo};
    }
    plan.rows.first = std::max<int64_t>({0, -int64_t(y), byScan.first});
    plan.rows.end = std::min<int64_t>({int64_t(height), targetHeight - y, byScan.end});
    return plan;
}

// The bitmap's pixels for destination row i, from column plan.columns.first.
const uint8_t* SourceRow(const BITMAPINFOHEADER& h, const void* bits, int sourceX, int sourceY, DWORD height,
                         UINT startScan, const DrawPlan& plan, int64_t i) {
    const int64_t scan = h.biHeight < 0 ? sourceY + i : int64_t(sourceY) + height - 1 - i;
    const size_t stride = size_t(h.biWidth) * 4;
    return static_cast<const uint8_t*>(bits) + size_t(scan - startScan) * stride +
           size_t(sourceX + plan.columns.first) * 4;
}

bool ValidBitmap(const BITMAPINFO* info, const void* bits, UINT colorUse) {
    if (!info || !bits || colorUse != DIB_RGB_COLORS || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER)) return false;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    return h.biBitCount == 32 && h.biCompression == BI_RGB && h.biPlanes == 1 && h.biWidth > 0 && h.biHeight != 0 &&
           h.biWidth <= 32767 && h.biHeight <= 32767 && h.biHeight >= -32767;
}

} // namespace

extern "C" {

void WINAPI ValtorSetWindowPainter(ValtorWindowPainter painter) { g_painter.store(painter); }

int WINAPI SetStretchBltMode(HDC dc, int mode) {
    int previous = 0;
    if (mode < BLACKONWHITE || mode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (!WindowDcs::Instance().SwapStretchMode(dc, mode, &previous)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return previous;
}

int WINAPI SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int sourceX, int sourceY, UINT startScan,
                             UINT lines, const void* bits, const BITMAPINFO* info, UINT colorUse) {
    if (!ValidBitmap(info, bits, colorUse)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const BITMAPINFOHEADER& h = info->bmiHeader;
    HWND window = nullptr;
    if (WindowDcs::Instance().WindowOf(dc, &window)) {
        RECT client{};
        if (!IsWindow(window) || !GetClientRect(window, &client)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return 0;
        }
        const ValtorWindowPainter painter = g_painter.load();
        if (!painter) {
            SetLastError(ERROR_NOT_SUPPORTED);
            return 0;
        }
        const DrawPlan plan = Plan(h, x, y, width, height, sourceX, sourceY, startScan, lines,
                                   client.right - client.left, client.bottom - client.top);
        if (plan.columns.Empty() || plan.rows.Empty()) return int(lines);
        const size_t w = size_t(plan.columns.end - plan.columns.first);
        const size_t rows = size_t(plan.rows.end - plan.rows.first);
        std::vector<uint8_t> block(w * rows * 4);
        for (size_t r = 0; r < rows; ++r) {
            const int64_t i = plan.rows.first + int64_t(r);
            std::memcpy(block.data() + r * w * 4, SourceRow(h, bits, sourceX, sourceY, height, startScan, plan, i),
                        w * 4);
        }
        if (!painter(window, LONG(x + plan.columns.first), LONG(y + plan.rows.first), LONG(w), LONG(rows), block.data(),
                     LONG(w * 4))) {
            SetLastError(ERROR_GEN_FAILURE);
            return 0;
        }
        return int(lines);
    }
    const bool found = DibSections::Instance().WithSelected(dc, [&](DibSection& dib) {
        const DrawPlan plan = Plan(h, x, y, width, height, sourceX, sourceY, startScan, lines, dib.width, dib.Rows());
        if (plan.columns.Empty() || plan.rows.Empty()) return;
        const size_t w = size_t(plan.columns.end - plan.columns.first);
        for (int64_t i = plan.rows.first; i < plan.rows.end; ++i) {
            // The section keeps its own row order.
            const int64_t at = y + i;
            const int64_t stored = dib.height < 0 ? at : dib.Rows() - 1 - at;
            std::memcpy(dib.bits.data() + size_t(stored) * dib.RowBytes() + size_t(x + plan.columns.first) * 4,
                        SourceRow(h, bits, sourceX, sourceY, height, startScan, plan, i), w * 4);
        }
    });
    if (!found) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return int(lines);
}

} // extern "C"

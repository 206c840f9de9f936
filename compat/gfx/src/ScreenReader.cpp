/*
 * Serves screen reads by copying rectangles out of a virtual desktop. InstallScreenReader
 * registers ReadScreen, which opens the shared desktop when there is none yet and captures a fresh
 * frame for each valid call; RemoveScreenReader unregisters it and drops the desktop. g_lock
 * guards g_desktop in both.
 */
#include "gfx/ScreenReader.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "gfx/VirtualDesktop.h"
#include "win32/monitor.h"

namespace gfx {
namespace {

std::mutex g_lock;
std::unique_ptr<VirtualDesktop> g_desktop;

BOOL WINAPI ReadScreen(LONG left, LONG top, LONG width, LONG height, BYTE* bgra, LONG pitch) {
    if (!bgra || width <= 0 || height <= 0 || pitch < width * 4) return FALSE;
    std::lock_guard<std::mutex> guard(g_lock);
    if (!g_desktop) {
        HDC screen = GetDC(nullptr);
        g_desktop = VirtualDesktop::Open(GetDeviceCaps(screen, HORZRES), GetDeviceCaps(screen, VERTRES));
        ReleaseDC(nullptr, screen);
        if (!g_desktop) return FALSE;
    }
    std::vector<uint8_t> frame;
    g_desktop->Capture(frame);
    const int64_t w = g_desktop->Width(), h = g_desktop->Height();
    if (frame.size() < size_t(w * h * 4)) return FALSE;
    for (LONG row = 0; row < height; ++row) {
        BYTE* out = bgra + size_t(row) * size_t(pitch);
        // Zeroed first, so parts of the rectangle outside the desktop read as zero bytes.
        std::memset(out, 0, size_t(width) * 4);
        const int64_t y = int64_t(top) + row;
        if (y < 0 || y >= h) continue;
        // With left -10 and width 100 on a wider desktop, columns 0 to 89 are copied, starting 40
        // bytes into the output row.
        const int64_t from = std::max<int64_t>(left, 0), to = std::min<int64_t>(int64_t(left) + width, w);
        if (to <= from) continue;
        std::memcpy(out + (from - left) * 4, frame.data() + (y * w + from) * 4, size_t(to - from) * 4);
    }
    return TRUE;
}

} // namespace

void InstallScreenReader() { ValtorSetScreenReader(ReadScreen); }

void RemoveScreenReader() {
    ValtorSetScreenReader(nullptr);
    std::lock_guard<std::mutex> guard(g_lock);
    g_desktop.reset();
}

} // namespace gfx

// Presents into windows: the picture each window shows, kept for tests, and
// drawn into the X window the window is tied to. A present names its picture
// by allocation, offset, pitch and pixel order, so the kernel never guesses a
// layout; everything it reads is checked against the allocation first.
#include "Bytes.h"
#include "Kernel.h"
#include "XWindowOutput.h"

#include <win32/gdi.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kmt {

namespace {

// Large enough for any display mode the catalogue describes.
constexpr int32_t kMaxPresentExtent = 16384;
// LinkWindow writes these two window properties and DrawBlocks reads them back; the link lives on
// the window itself, so both must use the same names.
const char16_t kLinkWindowProp[] = u"ValtorKmtXWindow";
const char16_t kLinkDisplayProp[] = u"ValtorKmtXDisplay";

// Checks that a rectangle can be read from the allocation. Rows are addressed from x = 0, so the
// right edge counts, not the width, and the last row needs only its own pixels, not a whole pitch.
// With right 100, bottom 50, pitch 512 and offset 256, rowBytes is 400 and last is 49 * 512 + 400
// = 25488, so the allocation must hold at least 25744 bytes.
bool RectFits(const RECT& r, const D3DKMT_PRESENT& a, uint64_t allocationSize) {
    if (r.left < 0 || r.top < 0 || r.left >= r.right || r.top >= r.bottom || r.right > kMaxPresentExtent ||
        r.bottom > kMaxPresentExtent) {
        return false;
    }
    const uint64_t rowBytes = uint64_t(r.right) * 4;
    // The offset is compared with the size here so that the subtraction in the return below cannot
    // wrap around.
    if (a.SourcePitch < rowBytes || a.SourceOffset > allocationSize) {
        return false;
    }
    const uint64_t last = uint64_t(r.bottom - 1) * a.SourcePitch + rowBytes;
    return last <= allocationSize - a.SourceOffset;
}

// Present lets only two formats through and PaintWindow passes B8G8R8A8, so a false flag here
// means the pixel is already blue first.
uint32_t ToBgra(const uint8_t* p, UINT format) { return PixelAsBgra(p, format == KMT_PRESENT_FORMAT_R8G8B8A8); }

} // namespace

// Checks the request, copies the pixels under lock_ and draws them after the lock is dropped. A
// present either writes into the window's redirection surface and composes from there, or composes
// straight from the source allocation.
NTSTATUS Kernel::Present(const D3DKMT_PRESENT* a) {
    // Flips leave before the sub-rectangle and format checks, which apply to copying presents
    // only.
    if (a != nullptr && (a->Flags & KMT_PRESENT_FLAG_FLIP) != 0) {
        return Flip(a);
    }
    if (a == nullptr || a->SubRectCnt == 0 || a->SubRectCnt > KMT_PRESENT_MAX_SUBRECTS || a->pSrcSubRects == nullptr ||
        (a->SourceFormat != KMT_PRESENT_FORMAT_B8G8R8A8 && a->SourceFormat != KMT_PRESENT_FORMAT_R8G8B8A8)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    if (a->hWindow == nullptr || !IsWindow(a->hWindow)) {
        return KMT_STATUS_INVALID_PARAMETER;
    }
    // A present into another allocation is only the redirected one: into
    // the window's own surface, which the window manager then shows.
    if (a->hDestination != 0 && a->hWindowSurface == 0) {
        return KMT_STATUS_NOT_IMPLEMENTED;
    }
    // Declared outside the locked scope, because the blocks carry the pixels to DrawBlocks once
    // the source memory may no longer be touched.
    std::vector<PresentBlock> blocks;
    {
        std::lock_guard g(lock_);
        auto context = contexts_.find(a->hContext);
        auto source = allocations_.find(a->hSource);
        if (context == contexts_.end() || source == allocations_.end() ||
            !DeviceReaches(context->second.device, a->hSource)) {
            return KMT_STATUS_INVALID_PARAMETER;
        }
        const Allocation& allocation = source->second;
        // Every rectangle is checked before the first pixel is copied, so a bad one late in the
        // list leaves surface and picture unchanged.
        for (UINT i = 0; i < a->SubRectCnt; ++i) {
            if (!RectFits(a->pSrcSubRects[i], *a, allocation.size)) {
                return KMT_STATUS_INVALID_PARAMETER;
            }
        }
        const uint8_t* base = allocation.memory.get() + a->SourceOffset;
        if (a->hWindowSurface != 0) {
            // The destination may be named by the surface's global share or by its allocation
            // handle; any other handle is refused before anything is written.
            RedirectionSurface* surface = SurfaceOfWindow(a->hWindow, a->hWindowSurface);
            if (surface == nullptr ||
                (a->hDestination != surface->globalShare && a->hDestination != surface->allocation)) {
                return KMT_STATUS_INVALID_PARAMETER;
            }
            // The surface takes what of each rectangle lies on the client
            // area, stored blue first as the window manager reads it; the
            // window then shows that part.
            uint8_t* target = allocations_.at(surface->allocation).memory.get();
            const RECT& c = surface->client;
            for (UINT i = 0; i < a->SubRectCnt; ++i) {
                const RECT& r = a->pSrcSubRects[i];
                // Only right and bottom are clamped, as RectFits has refused negative left and
                // top. On a client area 640 wide, a rectangle from 600 to 700 becomes 600 to 640.
                const RECT on{r.left, r.top, std::min<LONG>(r.right, c.right - c.left),
                              std::min<LONG>(r.bottom, c.bottom - c.top)};
                // A rectangle wholly outside the client area is passed over and the present still
                // succeeds.
                if (on.left >= on.right || on.top >= on.bottom) {
                    continue;
                }
                for (LONG y = on.top; y < on.bottom; ++y) {
                    const uint8_t* row = base + uint64_t(y) * a->SourcePitch;
                    // Surface rows are packed, width * 4 bytes each, and the client area starts at
                    // (c.left, c.top) within them. With width 800, left 8 and top 30, row 0 starts
                    // at (30 * 800 + 8) * 4 = 96032.
                    uint8_t* out = target + (uint64_t(y + c.top) * surface->width + uint64_t(c.left)) * 4;
                    for (LONG x = on.left; x < on.right; ++x) {
                        const uint32_t bgra = ToBgra(row + size_t(x) * 4, a->SourceFormat);
                        std::memcpy(out + size_t(x) * 4, &bgra, 4);
                    }
                }
                const RECT onSurface{on.left + c.left, on.top + c.top, on.right + c.left, on.bottom + c.top};
                // Reads back from the surface, now blue first whatever the source format was. The
                // negative shift turns surface coordinates into client ones: with c.left 8,
                // surface column 8 lands in picture column 0.
                ComposeLocked(a->hWindow, target, surface->width * 4, KMT_PRESENT_FORMAT_B8G8R8A8, onSurface, -c.left,
                              -c.top, &blocks);
            }
        } else {
            for (UINT i = 0; i < a->SubRectCnt; ++i) {
                ComposeLocked(a->hWindow, base, a->SourcePitch, a->SourceFormat, a->pSrcSubRects[i], 0, 0, &blocks);
            }
        }
        // Counts one for the whole present, however many rectangles it has; the refusals above
        // return before it, and PaintWindow does not count.
        ++presentCount_;
    }
    DrawBlocks(a->hWindow, blocks);
    return KMT_STATUS_SUCCESS;
}

// Copies one source rectangle into the window's kept picture and appends the same pixels as a
// block for DrawBlocks. The caller holds lock_ and has checked r against the source; dx and dy
// shift source coordinates to window coordinates, and the shifted rectangle must not be negative.
void Kernel::ComposeLocked(HWND hwnd, const uint8_t* base, uint32_t pitch, UINT format, const RECT& r, LONG dx, LONG dy,
                           std::vector<PresentBlock>* blocks) {
    WindowPicture& picture = pictures_[hwnd];
    // Growing comes before any indexing, since it may replace the pixels and change picture.width,
    // the row stride used below. Right and bottom are exclusive, so they are also the size needed.
    picture.Grow(uint32_t(r.right + dx), uint32_t(r.bottom + dy));
    PresentBlock block{{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}, {}};
    const uint32_t width = uint32_t(r.right - r.left);
    block.pixels.resize(size_t(width) * uint32_t(r.bottom - r.top));
    for (int32_t y = r.top; y < r.bottom; ++y) {
        const uint8_t* row = base + uint64_t(y) * pitch;
        uint32_t* out = &block.pixels[size_t(y - r.top) * width];
        for (int32_t x = r.left; x < r.right; ++x) {
            const uint32_t bgra = ToBgra(row + size_t(x) * 4, format);
            picture.pixels[size_t(y + dy) * picture.width + uint32_t(x + dx)] = bgra;
            // The picture keeps the top byte, while the block drops it because DrawIntoXWindow
            // takes 0x00RRGGBB: 0xFF112233 becomes 0x00112233.
            out[x - r.left] = bgra & 0xFFFFFF;
        }
    }
    blocks->push_back(std::move(block));
}

// Drawn outside the lock: the X server may be slow, and an X window that is
// gone makes the picture no less presented.
void Kernel::DrawBlocks(HWND hwnd, const std::vector<PresentBlock>& blocks) {
    const auto xWindow = reinterpret_cast<uintptr_t>(GetPropW(hwnd, kLinkWindowProp));
    const auto display = reinterpret_cast<uintptr_t>(GetPropW(hwnd, kLinkDisplayProp));
    // Both properties are needed. Zero means absent for each, which is why a linked display is
    // stored as its number plus one and reduced again below.
    if (xWindow == 0 || display == 0) {
        return;
    }
    for (const PresentBlock& block : blocks) {
        DrawIntoXWindow(uint32_t(display - 1), xWindow, block.rect.left, block.rect.top,
                        uint32_t(block.rect.right - block.rect.left), uint32_t(block.rect.bottom - block.rect.top),
                        block.pixels.data());
    }
}

// Enlarges the picture without ever shrinking it, keeping old pixels at the top left and zeroing
// the rest. A 640 x 480 picture asked for 100 x 600 becomes 640 x 600.
void WindowPicture::Grow(uint32_t newWidth, uint32_t newHeight) {
    if (newWidth <= width && newHeight <= height) {
        return;
    }
    const uint32_t w = std::max(width, newWidth);
    const uint32_t h = std::max(height, newHeight);
    std::vector<uint32_t> grown(size_t(w) * h, 0);
    // Copied row by row, because a wider picture has a longer stride than the old one.
    for (uint32_t y = 0; y < height; ++y) {
        std::memcpy(&grown[size_t(y) * w], &pixels[size_t(y) * width], size_t(width) * 4);
    }
    pixels.swap(grown);
    width = w;
    height = h;
}

bool Kernel::LinkWindow(HWND hwnd, uint32_t display, uint64_t xWindow) {
    // Both values must fit a pointer-sized property. The highest display number is refused because
    // adding one to it would wrap to 0 where pointers have 32 bits.
    if (hwnd == nullptr || !IsWindow(hwnd) || xWindow > UINTPTR_MAX || display >= UINT32_MAX) {
        return false;
    }
    // X window 0 removes the link, and this succeeds even if there was none.
    if (xWindow == 0) {
        RemovePropW(hwnd, kLinkWindowProp);
        RemovePropW(hwnd, kLinkDisplayProp);
        return true;
    }
    // The display is kept one up so that display 0 is told from no link.
    return SetPropW(hwnd, kLinkDisplayProp, reinterpret_cast<HANDLE>(uintptr_t(display) + 1)) != FALSE &&
           SetPropW(hwnd, kLinkWindowProp, reinterpret_cast<HANDLE>(uintptr_t(xWindow))) != FALSE;
}

// Returns the byte size of the whole picture, or 0 if the window has none, even when size cuts the
// copy short. A caller can pass a null out to learn the size first, but the picture may grow
// before the second call.
uint32_t Kernel::ReadWindowPicture(HWND hwnd, uint32_t* width, uint32_t* height, void* out, uint32_t size) {
    std::lock_guard g(lock_);
    auto it = pictures_.find(hwnd);
    if (it == pictures_.end()) {
        return 0;
    }
    const WindowPicture& picture = it->second;
    if (width != nullptr) {
        *width = picture.width;
    }
    if (height != nullptr) {
        *height = picture.height;
    }
    const size_t bytes = picture.pixels.size() * 4;
    if (out != nullptr) {
        std::memcpy(out, picture.pixels.data(), std::min<size_t>(bytes, size));
    }
    return uint32_t(bytes);
}

bool Kernel::PaintWindow(HWND hwnd, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* bgra,
                         int32_t pitch) {
    // The sums are written as subtractions so that large values cannot overflow: x 16000 with
    // width 400 fails because 16000 > 15984. The pitch test comes last, when width is known to be
    // at most 16384 and width * 4 fits.
    if (hwnd == nullptr || bgra == nullptr || !IsWindow(hwnd) || x < 0 || y < 0 || width <= 0 || height <= 0 ||
        x > kMaxPresentExtent - width || y > kMaxPresentExtent - height || pitch < width * 4) {
        return false;
    }
    std::vector<PresentBlock> blocks;
    {
        std::lock_guard g(lock_);
        // The source rectangle starts at (0, 0) of the given pixels; x and y only say where it
        // lands in the window.
        ComposeLocked(hwnd, bgra, uint32_t(pitch), KMT_PRESENT_FORMAT_B8G8R8A8, RECT{0, 0, width, height}, x, y,
                      &blocks);
    }
    DrawBlocks(hwnd, blocks);
    return true;
}

namespace {

BOOL WINAPI PaintIntoWindow(HWND window, LONG x, LONG y, LONG width, LONG height, const BYTE* bgra, LONG pitch) {
    return Kernel::Instance().PaintWindow(window, x, y, width, height, bgra, pitch) ? TRUE : FALSE;
}

// This layer composes the windows, so GDI's drawing into them comes here
// from the moment it loads until it is unloaded.
struct PainterInstallation {
    PainterInstallation() { ValtorSetWindowPainter(PaintIntoWindow); }
    // Clears the hook so that GDI does not call into this code after it is unloaded.
    ~PainterInstallation() { ValtorSetWindowPainter(nullptr); }
};
const PainterInstallation g_painter;

} // namespace

// Takes the lock because Present changes the counter under it.
uint32_t Kernel::PresentCount() {
    std::lock_guard g(lock_);
    return presentCount_;
}

} // namespace kmt

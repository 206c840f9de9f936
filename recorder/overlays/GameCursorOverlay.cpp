/*
 * Reads the system's cursor picture, turns it into 32-bit pixels with alpha and places it in the
 * video frames. Cursor-change events run UpdateCursor, which reads and uploads the picture and its
 * hot spot; SubmitInput runs for each frame and only moves or hides what was uploaded. Both work
 * under elementLock_, since they share the hot spot and the placement. Configure starts the
 * overlay and subscribes it, StopInput undoes both, and a later Configure can start it again.
 */
#include "overlays/GameCursorOverlay.h"

#include <cstring>

#include "capture/KZRDSurface.h"
#include "core/Configurations.h"
#include "core/EventManager.h"
#include "core/ServiceLocator.h"
#include "core/base/EventIds.h"
#include "core/base/Logger.h"

namespace Pipelines {
namespace {

constexpr int kPipelineComponent = 7;
// System cursors are at most a few hundred pixels a side; a larger bitmap
// is not a cursor and is not read.
constexpr LONG kMaxCursorSide = 512;

// Resolved by name: older systems lack it, and then every cursor is still.
GetCursorFrameInfoProc g_getCursorFrameInfo = nullptr;

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 of the row, shifted right
// by 7 - 2 = 5.
bool Bit(const GameCursorOverlay::CursorBitmap& mask, LONG x, LONG y) {
    const uint8_t byte = mask.pixels[size_t(y) * size_t(mask.header.bmWidthBytes) + size_t(x / 8)];
    return (byte >> (7 - x % 8)) & 1;
}

} // namespace

GameCursorOverlay::GameCursorOverlay() {
    if (HMODULE user32 = LoadLibraryA("user32.dll"))
        g_getCursorFrameInfo = reinterpret_cast<GetCursorFrameInfoProc>(
            reinterpret_cast<void*>(GetProcAddress(user32, "GetCursorFrameInfo")));
}

GameCursorOverlay::~GameCursorOverlay() {
    if (subscribed_)
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
            events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_GD_CURSOR_CHANGED, this);
}

void GameCursorOverlay::Configure(const OverlayParameters& parameters) {
    Core::ScopedLock guard(&elementLock_);
    AlphaBlendElementNV12::Configure(parameters);
    frameIndex_ = displayRate_ = frameCount_ = 0;
    frameCursor_ = nullptr;
    colour_ = CursorBitmap{};
    mask_ = CursorBitmap{};
    hotspotX_ = hotspotY_ = 0;
    // The desktop must be set before UpdateCursor, which subtracts its origin from the pointer
    // position.
    SetDesktop(parameters.desktop);
    active_ = true;
    UpdateCursor();
    if (!subscribed_)
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager()) {
            events->RegisterForEvent(kPipelineComponent, Core::DVR_EVENT_GD_CURSOR_CHANGED, this);
            subscribed_ = true;
        }
}

int32_t GameCursorOverlay::OnEvent(const Core::EventArgs*) {
    Core::ScopedLock guard(&elementLock_);
    // An event that still arrives after StopInput must not read and upload a picture again.
    if (active_) UpdateCursor();
    return 0;
}

MediaResultCode GameCursorOverlay::StopInput(int32_t slot) {
    Core::ScopedLock guard(&elementLock_);
    active_ = false;
    if (subscribed_) {
        if (Core::EventManager* events = Core::ServiceLocator::GetEventManager())
            events->UnregisterForEvent(kPipelineComponent, Core::DVR_EVENT_GD_CURSOR_CHANGED, this);
        subscribed_ = false;
    }
    colour_ = CursorBitmap{};
    mask_ = CursorBitmap{};
    return AlphaBlendElementNV12::StopInput(slot);
}

MediaResultCode GameCursorOverlay::SubmitInput(const nqs::NQSDataPtr& item) {
    Core::ScopedLock guard(&elementLock_);
    // The base element takes the surface as its current one.
    auto* surface = dynamic_cast<KZRDSurface*>(item.Get());
    if (!surface || !surface->GetFlags().gameCursorEnabled || surface->GetPrivacy()) {
        SetHidden(true);
    } else {
        // Stays false when the cursor cannot be queried, so the overlay is hidden for that frame
        // and keeps its last placement.
        bool visible = false;
        CURSORINFO info{};
        info.cbSize = sizeof info;
        if (GetCursorInfo(&info)) {
            visible = (info.flags & CURSOR_SHOWING) != 0;
            // The picture's corner lies up and left of the pointer by the hot spot. A pointer at x
            // = 2000 with a hot spot of 4, on a desktop starting at 1920, gives x = 76.
            int32_t x = info.ptScreenPos.x - hotspotX_ - desktop_.x;
            int32_t y = info.ptScreenPos.y - hotspotY_ - desktop_.y;
            Core::Configurations* config = Core::ServiceLocator::GetConfigurations();
            if (config && config->IsRegionCaptureMode()) {
                // The region is measured from the desktop's corner, so it is subtracted after the
                // desktop's origin. Only the picture's top left corner is tested: in a region 400
                // wide, x = 400 still shows, while 401 and -1 hide the cursor.
                const Core::RegionRect region = config->GetRegionCaptureRect();
                x -= region.left;
                y -= region.top;
                // A cursor on the region's right or bottom edge still shows.
                if (x < 0 || x > region.right - region.left || y < 0 || y > region.bottom - region.top) visible = false;
            }
            placementX_ = x;
            placementY_ = y;
        }
        SetHidden(!visible);
    }
    return AlphaBlendElementNV12::SubmitInput(item);
}

void GameCursorOverlay::UpdateCursor() {
    Core::ScopedLock guard(&elementLock_);
    CURSORINFO info{};
    info.cbSize = sizeof info;
    if (!GetCursorInfo(&info)) return;
    HCURSOR cursor = info.hCursor;
    // These values stand for a still cursor when the frame function is not available.
    DWORD rate = 0, count = 1;
    HCURSOR frame =
        g_getCursorFrameInfo ? g_getCursorFrameInfo(info.hCursor, u"", frameIndex_, &rate, &count) : nullptr;
    displayRate_ = rate;
    frameCount_ = count;
    if (!frame || count <= 1) {
        frameIndex_ = 0;
    } else {
        cursor = frame;
        // The next event takes the following frame and wraps at the end: three frames run 0, 1, 2,
        // 0.
        frameIndex_ = (frameIndex_ + 1) % count;
    }
    frameCursor_ = cursor;
    ICONINFO icon{};
    // GetIconInfo creates new bitmaps that the caller owns, so both are deleted below whether or
    // not they could be read.
    if (!GetIconInfo(cursor, &icon)) return;
    // The reads go into copies, so that a failure halfway leaves the members as they were.
    CursorBitmap mask = mask_, colour = colour_;
    const bool maskRead = icon.hbmMask && ReadCursorBitmap(icon.hbmMask, &mask);
    bool pictureRead = false;
    if (icon.hbmColor) {
        pictureRead = ReadCursorBitmap(icon.hbmColor, &colour);
        // Only a 32-bit picture can be uploaded as it is.
        if (pictureRead && colour.header.bmBitsPixel != 32) pictureRead = false;
        // A mask that is missing or does not match is logged, but the picture is still used with
        // the alpha it has.
        if (pictureRead && !(maskRead && ApplyCursorMask(mask, &colour)))
            Core::Logger::LogError(kPipelineComponent, "Bad cursor alpha mask");
    } else {
        // Without a colour bitmap the cursor is monochrome and its mask holds the whole picture.
        pictureRead = maskRead && ConvertMonochromeCursor(mask, &colour);
    }
    if (icon.hbmMask) DeleteObject(icon.hbmMask);
    if (icon.hbmColor) DeleteObject(icon.hbmColor);
    // A picture that could not be read leaves the previous one in place.
    if (!pictureRead) return;
    if (maskRead) mask_ = std::move(mask);
    colour_ = std::move(colour);
    // The hot spot changes only together with the picture, since SubmitInput places the uploaded
    // picture by it.
    hotspotX_ = static_cast<int32_t>(icon.xHotspot);
    hotspotY_ = static_cast<int32_t>(icon.yHotspot);
    const BITMAP& h = colour_.header;
    UploadImage(colour_.pixels.data(), uint32_t(h.bmWidth), uint32_t(h.bmHeight), uint32_t(h.bmWidthBytes));
    SetPlacement(h.bmWidth, h.bmHeight, info.ptScreenPos.x - desktop_.x - hotspotX_,
                 info.ptScreenPos.y - desktop_.y - hotspotY_, 1.0f);
}

bool GameCursorOverlay::ReadCursorBitmap(HBITMAP bitmap, CursorBitmap* out) {
    BITMAP header{};
    if (GetObjectW(bitmap, sizeof header, &header) != static_cast<int>(sizeof header)) return false;
    // The height may be twice the side limit because a monochrome cursor stacks two masks in one
    // bitmap. A row must hold its pixels, so 32 pixels need 4 bytes at 1 bit and 128 at 32 bits.
    // With at most 2048 bytes a row and 1024 rows, the size fits a LONG.
    if (header.bmWidth <= 0 || header.bmHeight <= 0 || header.bmWidth > kMaxCursorSide ||
        header.bmHeight > 2 * kMaxCursorSide || (header.bmBitsPixel != 1 && header.bmBitsPixel != 32) ||
        header.bmWidthBytes < (header.bmWidth * header.bmBitsPixel + 7) / 8 ||
        header.bmWidthBytes > 4 * kMaxCursorSide) {
        return false;
    }
    const size_t size = size_t(header.bmWidthBytes) * size_t(header.bmHeight);
    std::vector<uint8_t> pixels(size);
    // A short read counts as a failure, and out is filled only after the whole bitmap has arrived.
    if (GetBitmapBits(bitmap, LONG(size), pixels.data()) != LONG(size)) return false;
    out->pixels = std::move(pixels);
    out->header = header;
    return true;
}

bool GameCursorOverlay::ApplyCursorMask(const CursorBitmap& mask, CursorBitmap* colour) {
    const BITMAP& c = colour->header;
    if (mask.header.bmWidth != c.bmWidth || mask.header.bmHeight != c.bmHeight || c.bmBitsPixel != 32 ||
        mask.header.bmBitsPixel != 1) {
        return false;
    }
    // A single pixel with non-zero alpha shows that the picture carries its own, and then the mask
    // is not applied.
    for (LONG y = 0; y < c.bmHeight; ++y)
        for (LONG x = 0; x < c.bmWidth; ++x)
            if (colour->pixels[size_t(y) * size_t(c.bmWidthBytes) + size_t(x) * 4 + 3] != 0) return true;
    // Mask rows are padded to whole words, so each row starts afresh.
    for (LONG y = 0; y < c.bmHeight; ++y)
        for (LONG x = 0; x < c.bmWidth; ++x)
            if (!Bit(mask, x, y)) colour->pixels[size_t(y) * size_t(c.bmWidthBytes) + size_t(x) * 4 + 3] = 255;
    return true;
}

bool GameCursorOverlay::ConvertMonochromeCursor(const CursorBitmap& mask, CursorBitmap* colour) {
    const BITMAP& m = mask.header;
    // The bitmap holds the AND mask above the XOR mask, so a 32 by 64 mask gives a 32 by 32
    // cursor, and row y pairs with row y + 32. Only square cursors pass; for others colour stays
    // untouched.
    if (m.bmBitsPixel != 1 || m.bmHeight != 2 * m.bmWidth) return false;
    const LONG width = m.bmWidth, height = m.bmHeight / 2;
    CursorBitmap out;
    // Rows of 32-bit pixels need no padding, so the stride is exactly four bytes a pixel.
    out.header = BITMAP{0, width, height, width * 4, 1, 32, nullptr};
    out.pixels.assign(size_t(width) * size_t(height) * 4, 0);
    for (LONG y = 0; y < height; ++y)
        for (LONG x = 0; x < width; ++x)
            if (Bit(mask, x, y) && Bit(mask, x, y + height))
                out.pixels[(size_t(y) * size_t(width) + size_t(x)) * 4 + 3] = 255;
    *colour = std::move(out);
    return true;
}

} // namespace Pipelines

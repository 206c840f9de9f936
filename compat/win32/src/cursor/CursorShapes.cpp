/*
 * Keeps one current cursor as a list of frames, plus a table of bitmaps, in a single process-wide
 * object. Set copies the caller's pictures and gives the frames consecutive handles, which Frame
 * and Find turn back into an index by subtracting the first handle. Bitmaps are added, looked up
 * and deleted independently of the cursor, so they outlive its replacement. One mutex guards all
 * this state, and lookups return copies, so results stay valid after it is released.
 */
#include "cursor/CursorShapes.h"

namespace win32::cursor {

namespace {

constexpr uintptr_t kCursorBase = 0x30000000;
constexpr uintptr_t kBitmapBase = 0x38000000;
// Cursors are small; larger pictures are refused rather than copied.
constexpr int32_t kMaxSide = 256;

// Takes a deep copy, so the caller may free its pixels afterwards. The source rows must be padded
// to 16 bits, as RowBytes computes.
std::optional<Bitmap> CopyBitmap(const ValtorCursorBitmap& in) {
    // Twice the height is allowed because a monochrome cursor's mask stacks its AND and XOR halves
    // in one bitmap.
    if (!in.bits || in.width <= 0 || in.height <= 0 || in.width > kMaxSide || in.height > 2 * kMaxSide) {
        return std::nullopt;
    }
    if (in.bitsPerPixel != 1 && in.bitsPerPixel != 8 && in.bitsPerPixel != 24 && in.bitsPerPixel != 32) {
        return std::nullopt;
    }
    Bitmap b;
    b.width = in.width;
    b.height = in.height;
    b.bitsPerPixel = in.bitsPerPixel;
    b.bits.assign(static_cast<const char*>(in.bits), size_t(b.RowBytes()) * size_t(b.height));
    return b;
}

} // namespace

CursorShapes& CursorShapes::Instance() {
    static CursorShapes shapes;
    return shapes;
}

bool CursorShapes::Set(const ValtorCursorFrame* frames, uint32_t count, uint32_t rate) {
    if (!frames || count == 0 || count > 64) return false;
    // Everything is copied and checked before the lock is taken, so a bad frame leaves the current
    // cursor as it was.
    std::vector<Shape> shapes;
    for (uint32_t i = 0; i < count; ++i) {
        Shape s;
        s.hotspotX = frames[i].hotspotX;
        s.hotspotY = frames[i].hotspotY;
        std::optional<Bitmap> mask = CopyBitmap(frames[i].mask);
        if (!mask) return false;
        s.mask = std::move(*mask);
        if (frames[i].colour.bits) {
            s.colour = CopyBitmap(frames[i].colour);
            if (!s.colour) return false;
        }
        shapes.push_back(std::move(s));
    }
    std::lock_guard<std::mutex> hold(lock_);
    frames_ = std::move(shapes);
    firstHandle_ = kCursorBase + nextCursor_;
    // Advancing by the frame count gives the next cursor fresh handles: after a first set of 3
    // frames the next starts at 0x30000003, so old handles fall below firstHandle_.
    nextCursor_ += count;
    rate_ = rate;
    return true;
}

void CursorShapes::SetShown(bool shown) {
    std::lock_guard<std::mutex> hold(lock_);
    shown_ = shown;
}

HCURSOR CursorShapes::Current(bool* shown) {
    std::lock_guard<std::mutex> hold(lock_);
    *shown = shown_ && !frames_.empty();
    return frames_.empty() ? nullptr : reinterpret_cast<HCURSOR>(firstHandle_);
}

HCURSOR CursorShapes::Frame(HCURSOR cursor, uint32_t index, uint32_t* rate, uint32_t* count) {
    std::lock_guard<std::mutex> hold(lock_);
    const uintptr_t h = reinterpret_cast<uintptr_t>(cursor);
    if (frames_.empty() || h < firstHandle_ || h >= firstHandle_ + frames_.size()) return nullptr;
    *rate = rate_;
    *count = static_cast<uint32_t>(frames_.size());
    // The index wraps, so with 3 frames index 4 gives the second one. Any frame's handle is
    // accepted, not just the first.
    return reinterpret_cast<HCURSOR>(firstHandle_ + index % frames_.size());
}

std::optional<Shape> CursorShapes::Find(HCURSOR cursor) {
    std::lock_guard<std::mutex> hold(lock_);
    const uintptr_t h = reinterpret_cast<uintptr_t>(cursor);
    if (frames_.empty() || h < firstHandle_ || h >= firstHandle_ + frames_.size()) return std::nullopt;
    return frames_[h - firstHandle_];
}

HBITMAP CursorShapes::AddBitmap(Bitmap bitmap) {
    std::lock_guard<std::mutex> hold(lock_);
    const uintptr_t h = kBitmapBase + (nextBitmap_++ % 0x07FFFFFF);
    bitmaps_[h] = std::move(bitmap);
    return reinterpret_cast<HBITMAP>(h);
}

std::optional<Bitmap> CursorShapes::FindBitmap(HGDIOBJ handle) {
    std::lock_guard<std::mutex> hold(lock_);
    auto it = bitmaps_.find(reinterpret_cast<uintptr_t>(handle));
    if (it == bitmaps_.end()) return std::nullopt;
    return it->second;
}

bool CursorShapes::DeleteBitmap(HGDIOBJ handle) {
    std::lock_guard<std::mutex> hold(lock_);
    return bitmaps_.erase(reinterpret_cast<uintptr_t>(handle)) > 0;
}

} // namespace win32::cursor

#pragma once
// The process's cursor pictures: the current cursor (its frames, each a
// cursor handle of its own) and the bitmaps handed out for them. Handles are
// numbers of ranges of their own, apart from icons and kernel objects.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "win32/cursorshape.h"

namespace win32::cursor {

struct Bitmap {
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bitsPerPixel = 0;
    std::string bits;

    int32_t RowBytes() const { return (width * bitsPerPixel + 15) / 16 * 2; }
};

struct Shape {
    int32_t hotspotX = 0;
    int32_t hotspotY = 0;
    Bitmap mask;
    std::optional<Bitmap> colour;
};

class CursorShapes {
public:
    static CursorShapes& Instance();

    // Replaces the current cursor; its handles of earlier shapes stop
    // answering.
    bool Set(const ValtorCursorFrame* frames, uint32_t count, uint32_t rate);
    void SetShown(bool shown);
    // The current cursor (first frame's handle) and whether it is shown.
    HCURSOR Current(bool* shown);
    // The handle of frame index % count, with the rate and count.
    HCURSOR Frame(HCURSOR cursor, uint32_t index, uint32_t* rate, uint32_t* count);
    std::optional<Shape> Find(HCURSOR cursor);

    HBITMAP AddBitmap(Bitmap bitmap);
    std::optional<Bitmap> FindBitmap(HGDIOBJ handle);
    bool DeleteBitmap(HGDIOBJ handle);

private:
    std::mutex lock_;
    std::vector<Shape> frames_;
    uintptr_t firstHandle_ = 0;
    uintptr_t nextCursor_ = 0;
    uint32_t rate_ = 0;
    bool shown_ = true;
    std::unordered_map<uintptr_t, Bitmap> bitmaps_;
    uintptr_t nextBitmap_ = 0;
};

} // namespace win32::cursor

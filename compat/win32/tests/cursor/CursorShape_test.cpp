// The cursor's picture as the recording host reads it: the current cursor
// with its visibility and position, fresh bitmaps per query, and the frames
// of an animated cursor through the query looked up by name.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "win32/inject.h"

namespace {

TEST(CursorShape, ColourCursorGivesItsBitmapsHotspotAndPosition) {
    const uint32_t colour[4] = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000, 0x00000000};
    const uint16_t mask[2] = {0, 0};
    ValtorCursorFrame f{};
    f.hotspotX = 1;
    f.hotspotY = 0;
    f.colour = {2, 2, 32, colour};
    f.mask = {2, 2, 1, mask};
    ASSERT_TRUE(ValtorInjectCursor(&f, 1, 0));
    ASSERT_TRUE(ValtorInjectMouse(40, 30, 0, 0, VALTOR_MOUSE_ABSOLUTE));

    CURSORINFO info{};
    EXPECT_FALSE(GetCursorInfo(&info)) << "size not set";
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, DWORD(CURSOR_SHOWING));
    EXPECT_EQ(info.ptScreenPos.x, 40);
    EXPECT_EQ(info.ptScreenPos.y, 30);

    ICONINFO icon{};
    ASSERT_TRUE(GetIconInfo(info.hCursor, &icon));
    EXPECT_EQ(icon.xHotspot, 1u);
    ASSERT_TRUE(icon.hbmColor);
    BITMAP header{};
    EXPECT_EQ(GetObjectW(icon.hbmColor, sizeof header - 1, &header), 0);
    ASSERT_EQ(GetObjectW(icon.hbmColor, sizeof header, &header), int(sizeof header));
    EXPECT_EQ(header.bmWidth, 2);
    EXPECT_EQ(header.bmHeight, 2);
    EXPECT_EQ(header.bmWidthBytes, 8);
    EXPECT_EQ(header.bmBitsPixel, 32);
    uint32_t read[5] = {};
    EXPECT_EQ(GetBitmapBits(icon.hbmColor, sizeof read, read), LONG(sizeof colour)) << "never past the bitmap";
    EXPECT_EQ(std::memcmp(read, colour, sizeof colour), 0);
    ASSERT_EQ(GetObjectW(icon.hbmMask, sizeof header, &header), int(sizeof header));
    EXPECT_EQ(header.bmWidthBytes, 2) << "mask rows are whole words";

    EXPECT_TRUE(DeleteObject(icon.hbmColor));
    EXPECT_TRUE(DeleteObject(icon.hbmMask));
    EXPECT_FALSE(DeleteObject(icon.hbmMask));
    EXPECT_EQ(GetObjectW(icon.hbmColor, sizeof header, &header), 0);

    ASSERT_TRUE(ValtorInjectCursorShown(FALSE));
    ASSERT_TRUE(GetCursorInfo(&info));
    EXPECT_EQ(info.flags, 0u);
    ASSERT_TRUE(ValtorInjectCursorShown(TRUE));
}

TEST(CursorShape, AnimatedCursorFramesWrapAndMonochromeHasNoColour) {
    std::vector<uint16_t> masks(8 * 4, 0);
    std::vector<ValtorCursorFrame> frames(8);
    for (int i = 0; i < 8; ++i) {
        masks[size_t(i) * 4] = uint16_t(i); // tells the frames apart
        frames[size_t(i)].mask = {2, 4, 1, &masks[size_t(i) * 4]};
    }
    ASSERT_TRUE(ValtorInjectCursor(frames.data(), 8, 6));
    CURSORINFO info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetCursorInfo(&info));

    HMODULE user32 = LoadLibraryA("user32.dll");
    auto frameInfo =
        reinterpret_cast<GetCursorFrameInfoProc>(reinterpret_cast<void*>(GetProcAddress(user32, "GetCursorFrameInfo")));
    ASSERT_TRUE(frameInfo);
    for (DWORD index : {0u, 7u, 8u}) {
        DWORD rate = 0, count = 0;
        HCURSOR frame = frameInfo(info.hCursor, u"", index, &rate, &count);
        ASSERT_TRUE(frame);
        EXPECT_EQ(count, 8u);
        EXPECT_EQ(rate, 6u);
        ICONINFO icon{};
        ASSERT_TRUE(GetIconInfo(frame, &icon));
        EXPECT_FALSE(icon.hbmColor) << "monochrome";
        uint16_t first = 0xFFFF;
        EXPECT_EQ(GetBitmapBits(icon.hbmMask, 2, &first), 2);
        EXPECT_EQ(first, index % 8) << "frame " << index;
        DeleteObject(icon.hbmMask);
    }

    // A new shape retires the old handles; bad shapes are refused.
    const uint16_t mask[2] = {};
    ValtorCursorFrame still{};
    still.mask = {2, 2, 1, mask};
    ASSERT_TRUE(ValtorInjectCursor(&still, 1, 0));
    ICONINFO icon{};
    EXPECT_FALSE(GetIconInfo(info.hCursor, &icon));
    ValtorCursorFrame bad = still;
    bad.mask.bits = nullptr;
    EXPECT_FALSE(ValtorInjectCursor(&bad, 1, 0));
    bad = still;
    bad.mask.width = 0;
    EXPECT_FALSE(ValtorInjectCursor(&bad, 1, 0));
}

} // namespace
